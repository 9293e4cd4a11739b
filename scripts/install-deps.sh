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
# Another apt or dpkg (another build's install, the system's updates) may
# hold the locks: wait for it, up to this long, rather than stop at once.
lock_wait=600
apt_get=("${sudo[@]}" apt-get -o "DPkg::Lock::Timeout=$lock_wait")

# apt-get install waits for dpkg's lock as told; apt-get update does not wait
# for the package lists' lock, so it is tried again while another holds it.
update_lists() {
    local deadline=$((SECONDS + lock_wait)) errors said=""
    while true; do
        errors="$(LC_ALL=C "${apt_get[@]}" update -qq 2>&1 >/dev/null)" && {
            [[ -z "$errors" ]] || echo "$errors" >&2
            return 0
        }
        if [[ "$errors" != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
            echo "$errors" >&2
            return 1
        fi
        [[ -n "$said" ]] || echo "waiting for another apt to finish with the package lists"
        said=yes
        sleep 3
    done
}
update_lists
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
