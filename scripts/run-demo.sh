#!/usr/bin/env bash
# Builds the demo and flies the bundled default scene in a window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake --preset release -S "$root" -DKORVENT_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target korvent korvent-tool
cd "$root/scenes/default"
exec "$root/build/release/korvent"
