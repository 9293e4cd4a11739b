# Compiler settings shared by every target.
#
# Frames and camera values must be bit-identical to the arithmetic rules, so
# floating point is never contracted into fused multiply-adds and fast-math is
# never allowed in.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wimplicit-fallthrough
  -Wcast-qual -Wformat=2 -Wundef
  -ffp-contract=off -fno-fast-math)

# x86-64 evaluates float in SSE registers, so there is no excess precision to
# turn off; refuse a target where floats would be kept wider than declared.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86")
  message(FATAL_ERROR "32-bit x86 keeps floats in wider registers; build for x86-64")
endif()

# The page's renderer runs its lanes in WebAssembly SIMD, through
# Emscripten's SSE2 intrinsics.
if(EMSCRIPTEN)
  add_compile_options(-msimd128 -msse2)
endif()

if(KORVENT_WERROR)
  add_compile_options(-Werror)
endif()

if(KORVENT_SANITIZE)
  add_compile_options(-fsanitize=${KORVENT_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KORVENT_SANITIZE})
endif()

# Every include is written from the repository root: #include "spline/spline.h".
include_directories(${PROJECT_SOURCE_DIR})

# Windows: the real <windows.h> without its min/max macros and rarely used
# parts, and MinGW's own C99 printf/scanf family instead of msvcrt's, whose
# decimal rounding differs and which lacks %lli: the scene file's numbers
# must read to the same bits as on Linux.
if(WIN32)
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
