# The demo host (WinMain, the window procedure and the render thread's body).
# Besides the framework's services it needs the demo hooks (demoinit,
# demomain, demoquit) and the platform layer from whatever it is linked with:
# the demo and its layer in the program, test hooks and the recording
# stand-in in the host tests.
add_library(korvent_demohost STATIC ${CMAKE_CURRENT_LIST_DIR}/demohost.cpp)
target_link_libraries(korvent_demohost PUBLIC korvent_demosys)
