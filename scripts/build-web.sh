#!/usr/bin/env bash
# Builds the web page with Emscripten into build/web/: index.html, korvent.js,
# korvent.wasm and the default scene (scenes/default/). Plain static files.
#   scripts/build-web.sh                 build only
#   scripts/build-web.sh --serve [PORT]  build, then serve build/web/ on
#                                        localhost (default port 8000)
# Emscripten works from a cache of its own C and C++ libraries; the build uses
# a frozen copy in build/emcache (links to Debian's prebuilt one), so nothing
# is written outside the project.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

serve=0
port=8000
if [[ "${1:-}" == "--serve" ]]; then
    serve=1
    port="${2:-8000}"
    [[ "$port" =~ ^[0-9]+$ ]] || { echo "build-web.sh: PORT must be a number, not $port" >&2; exit 2; }
elif [[ $# -gt 0 ]]; then
    echo "usage: scripts/build-web.sh [--serve [PORT]]" >&2
    exit 2
fi

"$root/scripts/install-deps.sh" --web

# The modules of Debian's emscripten (acorn and friends) live in its node path.
export NODE_PATH=/usr/share/nodejs
cache="$root/build/emcache"
if [[ ! -f "$cache/sysroot_install.stamp" ]]; then
    system_cache="$(EM_FROZEN_CACHE=1 em-config CACHE)"
    rm -rf "$cache"
    mkdir -p "$cache"
    cp -rs "$system_cache/sysroot" "$cache/"
    cp "$system_cache/sysroot_install.stamp" "$cache/"
fi
export EM_CACHE="$cache"
export EM_FROZEN_CACHE=1
# Emscripten's temporary files too.
export TMPDIR="$root/build/emtmp"
mkdir -p "$TMPDIR"

build="$root/build/web-cmake"
toolchain="$(dirname "$(readlink -f "$(command -v emcc)")")/cmake/Modules/Platform/Emscripten.cmake"
[[ -f "$toolchain" ]] || toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DKORVENT_WERROR=ON -DKORVENT_BUILD_TESTS=OFF \
    -DKORVENT_BUILD_DEMO=OFF >/dev/null
cmake --build "$build" -j4

site="$root/build/web"
rm -rf "$site"
mkdir -p "$site/scenes/default"
cp "$build/web/korvent.js" "$build/web/korvent.wasm" "$site/"
cp "$root/scenes/default/"* "$site/scenes/default/"
python3 "$root/web/make_page.py" "$root/web/index.html" "$root/scenes/default" \
    "$site/index.html" "$root/web/share.js" "$root/web/page.js"
echo "the page is in $site ($(stat -c %s "$site/korvent.wasm") bytes of wasm)"

if [[ $serve -eq 1 ]]; then
    echo "serving the page at http://127.0.0.1:$port/ (Ctrl-C ends it)"
    cd "$site"
    exec python3 -m http.server --bind 127.0.0.1 "$port"
fi
