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
# Debian's Wine has no preloader, which would keep Windows' fixed addresses
# free before its loader runs; the kernel places the loader's heap at random
# within a gigabyte after it, and now and then (about one start in some
# thousands) over the shared user data page at 0x7ffe0000, and the program
# ends at once: "failed to map the shared user data". Without address
# randomization (setarch -R, inherited by every process it starts) the heap
# lies right after the loader, clear of those pages. KORVENT_WINE_LAUNCH is
# that prefix, for every command that starts Wine; empty where the system
# forbids it (some containers), and then said.
set(KORVENT_WINE_LAUNCH "")
find_program(KORVENT_SETARCH setarch)
if(KORVENT_SETARCH)
  execute_process(COMMAND ${KORVENT_SETARCH} -R true RESULT_VARIABLE no_randomization)
  if(no_randomization EQUAL 0)
    set(KORVENT_WINE_LAUNCH ${KORVENT_SETARCH} -R)
  endif()
endif()
if(NOT KORVENT_WINE_LAUNCH)
  message(STATUS "setarch -R is not available: a test under Wine may now and then fail to start")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVENT_WINE_LAUNCH} ${KORVENT_WINE})
