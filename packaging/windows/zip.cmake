# The Windows release: cpack --preset windows writes
# korvent-<version>-windows-x64.zip, one folder holding korvent.exe,
# korvent-tool.exe, the default scene beside them (the demo reads keys2.txt
# from its working directory, which a double click sets to the exe's own
# folder), a README and the licence.
install(TARGETS korvent korvent-tool RUNTIME DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenes/default/ DESTINATION .)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvent)
set(CPACK_PACKAGE_VENDOR "The Korvent developers")
set(KORVENT_WINDOWS_ZIP_NAME korvent-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_FILE_NAME ${KORVENT_WINDOWS_ZIP_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
