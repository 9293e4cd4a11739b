# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model).
#
# Everything is linked statically, so the programs need only the DLLs that
# come with Windows itself. Test programs run under Wine: CTest and GoogleTest
# discovery go through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvent_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korvent_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korvent_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${korvent_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${korvent_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or winpthread DLLs beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(KORVENT_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVENT_WINE})
