#!/usr/bin/env bash
# Brings the Linux build that drives the Windows e2e tests up to date: the
# driver korvent-wine-e2e and the reference korvent-tool.
#   build-linux-driver.sh SOURCE_DIR LINUX_BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"
# The Windows build's environment is not the Linux build's.
unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVENT_WERROR=ON >/dev/null
fi
cmake --build "$build_dir" --target korvent-tool korvent-wine-e2e -j "${KORVENT_JOBS:-4}"
