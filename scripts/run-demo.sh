#!/usr/bin/env bash
# Builds the demo and flies the bundled default scene in a window three times
# the frame's size (--scale 3). Arguments given replace that and go on to
# korvent as they are (--fullscreen, --scale 2 --vsync, ...); korvent --help
# lists them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake --preset release -S "$root" -DKORVENT_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target korvent korvent-tool
[[ $# -gt 0 ]] || set -- --scale 3
exec "$root/build/release/korvent" --scene "$root/scenes/default" "$@"
