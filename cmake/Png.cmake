# korvent_png: PNG reading and writing, for import's pictures and the tool's
# frames. libpng on Linux; on Windows the single-header reader and writer of
# Debian's libstb-dev, which take the same pixels.
if(WIN32)
  find_path(KORVENT_STB_DIR stb_image_write.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  add_library(korvent_png INTERFACE)
  target_include_directories(korvent_png SYSTEM INTERFACE ${KORVENT_STB_DIR})
  target_compile_definitions(korvent_png INTERFACE KORVENT_PNG_STB=1)
else()
  find_package(PNG REQUIRED)
  add_library(korvent_png INTERFACE)
  target_link_libraries(korvent_png INTERFACE PNG::PNG)
endif()
