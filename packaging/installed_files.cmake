# Run by cmake --install (and so by cpack) before the files are copied: makes
# in the build folder the files that name the prefix installed to, the
# desktop entry and the manual pages, and compresses the pages and the
# changelog as Debian wants them (gzip -9n: no name, no time stamp). So an
# install needs no more of the build than the programs, and names the folder
# it went to (cmake --install --prefix DIR, or /usr in the package).
#
# Set by the install rule that includes this: KORVENT_PACKAGING_SOURCE and
# KORVENT_PACKAGING_BINARY (packaging's folders), PROJECT_VERSION, and the
# the install folders, relative to the prefix, of the programs, KORVENT_BINDIR,
# and of the default scene, KORVENT_SCENE.

set(demo "${CMAKE_INSTALL_PREFIX}/${KORVENT_BINDIR}/korvent")
set(scene "${CMAKE_INSTALL_PREFIX}/${KORVENT_SCENE}")

# The desktop entry's grammar quotes an argument that holds a blank.
function(desktop_argument path out)
  if(path MATCHES " ")
    set(path "\"${path}\"")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
desktop_argument("${demo}" KORVENT_DEMO)
desktop_argument("${scene}" KORVENT_SCENE_DIR)
configure_file("${KORVENT_PACKAGING_SOURCE}/korvent.desktop.in"
               "${KORVENT_PACKAGING_BINARY}/korvent.desktop" @ONLY)

# In a page a backslash is \e and a hyphen \-; the examples are commands, so
# a path with a blank is quoted for the shell.
string(REPLACE "\\" "\\e" KORVENT_SCENE_DIR "${scene}")
string(REPLACE "-" "\\-" KORVENT_SCENE_DIR "${KORVENT_SCENE_DIR}")
if(scene MATCHES " ")
  set(KORVENT_SCENE_DIR "'${KORVENT_SCENE_DIR}'")
endif()
foreach(page korvent.1 korvent-tool.1 changelog)
  set(source "${KORVENT_PACKAGING_SOURCE}/${page}")
  if(page STREQUAL "changelog")
    set(source "${source}.in")
  endif()
  set(made "${KORVENT_PACKAGING_BINARY}/${page}")
  configure_file("${source}" "${made}" @ONLY)
  execute_process(COMMAND gzip -9n -c "${made}" OUTPUT_FILE "${made}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${made}")
  endif()
endforeach()
