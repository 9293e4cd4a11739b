# The demo host (WinMain, the window procedure and the render thread's body).
# It needs the demo hooks (demoinit, demomain, demoquit) and the platform
# layer from whatever it is linked with: the demo and its layer in the
# program, test hooks and the recording stand-in in the host tests.
add_library(korvent_demohost STATIC ${CMAKE_CURRENT_LIST_DIR}/demohost.cpp)
