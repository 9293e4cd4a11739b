# Compiler settings shared by every target.
#
# Frames and camera values must be bit-identical to the arithmetic rules, so
# floating point is never contracted into fused multiply-adds and fast-math is
# never allowed in.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wimplicit-fallthrough
  -Wcast-qual -Wformat=2 -Wundef
  -ffp-contract=off -fno-fast-math)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fexcess-precision=standard)
endif()

if(KORVENT_WERROR)
  add_compile_options(-Werror)
endif()

if(KORVENT_SANITIZE)
  add_compile_options(-fsanitize=${KORVENT_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KORVENT_SANITIZE})
endif()

include_directories(${PROJECT_SOURCE_DIR})
