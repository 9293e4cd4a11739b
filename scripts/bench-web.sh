#!/usr/bin/env bash
# The page's frame time against the native one on this machine: builds the
# page (scripts/build-web.sh) and korvent-tool, then runs
# scripts/bench-web.js, which times both in turns in one run (and the page
# in headless Chromium once scripts/test-web.sh has installed puppeteer-core).
#   scripts/bench-web.sh [SCENE_DIR] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/build-web.sh" >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target korvent-tool >/dev/null
# puppeteer-core, when scripts/test-web.sh has installed it, adds the page in Chromium.
export NODE_PATH="$root/build/web-npm/node_modules"
exec node "$root/scripts/bench-web.js" "$root/build/web" "$root/build/release/korvent-tool" "$@"
