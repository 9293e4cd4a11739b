#!/usr/bin/env bash
# The web page's tests: builds the page (scripts/build-web.sh) and
# korvent-tool, then runs
#   tests/web/module_test.js  the wasm module against korvent-tool's frames,
#                             camera values, refusals and gen's landscapes,
#                             and the page's zips and links, in Node;
#   tests/web/page_test.js    the served page in headless Chromium through
#                             puppeteer-core (installed with npm ci from
#                             tests/web/package-lock.json into build/web-npm),
#                             against korvent-tool's frames, gen, import,
#                             check and camera.
# KORVENT_SCREENSHOT=FILE also saves a screenshot of the page at 34 s.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

"$root/scripts/install-deps.sh" --web --web-test
command -v npm >/dev/null || "$root/scripts/install-deps.sh" --npm

"$root/scripts/build-web.sh"
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target korvent-tool

# npm ci again only when the lock file changed.
npm_dir="$root/build/web-npm"
if ! cmp -s "$root/tests/web/package-lock.json" "$npm_dir/package-lock.json" ||
    [[ ! -d "$npm_dir/node_modules/puppeteer-core" ]]; then
    rm -rf "$npm_dir"
    mkdir -p "$npm_dir"
    cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$npm_dir/"
    (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error --cache "$root/build/npm-cache")
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export NODE_PATH="$npm_dir/node_modules"
export KORVENT_SITE="$root/build/web"
export KORVENT_TOOL="$root/build/release/korvent-tool"
export KORVENT_SCRATCH="$scratch"
status=0
for t in module_test.js page_test.js; do
    echo "== web: $t"
    node --test-reporter=tap "$root/tests/web/$t" || status=1
done
exit $status
