#!/usr/bin/env bash
# Soak test of korvent.exe under Wine, not part of the test command: 100
# start/key cycles (or the number given), each of which must end with code 0.
# Builds what it needs as scripts/test-windows.sh does.
#   scripts/soak-windows.sh [CYCLES]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh" --windows || exit 1

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
trap stop_wine EXIT
start_wine || { echo "Wine could not prepare its prefix $WINEPREFIX" >&2; exit 1; }

cmake --preset windows >/dev/null && cmake --build --preset windows -j "${KORVENT_JOBS:-4}" || exit 1
KORVENT_CYCLES="${1:-100}" ctest --preset windows -R 'windows\.(Setup\.(LinuxDriver|Package)|WineDemo\.RepeatedStarts)'
