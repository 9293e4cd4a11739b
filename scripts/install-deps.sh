#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --tests, the tests) need.
# --web, --web-test and --npm add scripts/packages-web.txt (the web page's
# build), packages-web-test.txt (its tests) and packages-npm.txt; --windows
# adds packages-windows.txt (the Windows build and its tests under Wine).
# Installs only what is missing, so it is quick and safe to run again.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=("$here/packages-build.txt")
for option in "$@"; do
    case "$option" in
    --tests) lists+=("$here/packages-test.txt") ;;
    --web | --web-test | --npm | --windows) lists+=("$here/packages-${option#--}.txt") ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=()
for pkg in $(grep -hv '^\s*#' "${lists[@]}"); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
