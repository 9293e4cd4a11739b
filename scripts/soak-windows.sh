#!/usr/bin/env bash
# Soak test of korvent.exe under Wine, not part of the test command: 100
# start/key cycles (or the number given), each of which must end with code 0.
# Builds what it needs as scripts/test-windows.sh does.
#   scripts/soak-windows.sh [CYCLES]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh" --windows || exit 1

export WINEPREFIX="$root/build/windows-wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1
sleep 2

cmake --preset windows >/dev/null && cmake --build --preset windows -j "${KORVENT_JOBS:-4}" || exit 1
KORVENT_CYCLES="${1:-100}" ctest --preset windows -R 'windows\.(Setup\.(LinuxDriver|Package)|WineDemo\.RepeatedStarts)'
