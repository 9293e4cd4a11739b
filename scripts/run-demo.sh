#!/usr/bin/env bash
# Builds the demo and flies the bundled default scene in a window three times
# the frame's size (--scale 3), paced with the display (--vsync). Arguments go
# on to korvent as they are and keep those defaults unless they set their
# own: --scale N or --fullscreen the size, --no-vsync frames flat out, --scene
# DIR another scene (--free, --show-fps, ...: korvent --help lists them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/demo-arguments.sh"
"$root/scripts/install-deps.sh"
# The presets are found in the source's top folder; korvent itself runs
# where this was started, so that a relative --scene DIR means what it says.
# A first configure leaves the tests out (their packages come with the test
# command); a build tree that has them keeps them.
(
    cd "$root"
    if [[ -f build/release/CMakeCache.txt ]]; then
        cmake --preset release >/dev/null
    else
        cmake --preset release -DKORVENT_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build --preset release --target korvent korvent-tool
)
demo_arguments "$root/scenes/default" "$@"
exec "$root/build/release/korvent" "${demo_args[@]}"
