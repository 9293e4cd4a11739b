#!/usr/bin/env bash
# The Windows stage of the test command: cross-builds korvent.exe,
# korvent-tool.exe and the unit tests with MinGW-w64 (preset windows), runs
# them under Wine, runs the end-to-end tests (label e2e: the real
# korvent.exe under Wine on a private X server, and korvent-tool.exe against
# the Linux tool, and the release zip of the package preset windows).
#
# Wine runs in a private prefix under build/, prepared before the build
# (GoogleTest's discovery runs the test programs at build time) and shut
# down at the end.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
echo "== Windows: MinGW-w64 build, its tests under Wine"
"$root/scripts/install-deps.sh" --windows || exit 1

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
jobs="${KORVENT_JOBS:-4}"
trap stop_wine EXIT

start_wine || { echo "Wine could not prepare its prefix $WINEPREFIX" >&2; exit 1; }

status=0
cmake --preset windows >/dev/null &&
    cmake --build --preset windows -j "$jobs" || exit 1
# The e2e tests write the zip (cpack) before they test what it holds. A test
# that fails is not run again: a failure is ours to find.
ctest --preset windows -j "$jobs" || status=1
exit $status
