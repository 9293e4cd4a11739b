# korvent_png: PNG reading and writing, for import's pictures and the tool's
# frames. libpng on Linux; on Windows and in the web page the single-header
# reader and writer of Debian's libstb-dev, which take the same pixels. (The
# page could have Emscripten's libpng port, but that is fetched and built on
# first use, which a frozen cache and an offline build do not allow.)
if(WIN32 OR EMSCRIPTEN)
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
