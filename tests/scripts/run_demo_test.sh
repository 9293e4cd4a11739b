#!/usr/bin/env bash
# The run command's arguments for korvent: its defaults (the bundled scene,
# --scale 3, --vsync) stay unless the arguments given set their own.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/demo-arguments.sh"

failed=0
# expect "ARGUMENTS GIVEN" "ARGUMENTS KORVENT GETS" (words split at spaces)
expect() {
  local given=() wanted
  read -r -a given <<<"$1"
  demo_arguments /scenes/default "${given[@]}"
  wanted="$2"
  if [[ "${demo_args[*]}" != "$wanted" ]]; then
    echo "run-demo.sh $1: korvent gets \"${demo_args[*]}\", not \"$wanted\""
    failed=1
  fi
}

expect "" "--scene /scenes/default --scale 3 --vsync"
expect "--free" "--scene /scenes/default --scale 3 --vsync --free"
expect "--free --record out" "--scene /scenes/default --scale 3 --vsync --free --record out"
expect "--scale 2" "--scene /scenes/default --vsync --scale 2"
expect "--scale=5 --show-fps" "--scene /scenes/default --vsync --scale=5 --show-fps"
expect "--fullscreen" "--scene /scenes/default --vsync --fullscreen"
expect "--no-vsync" "--scene /scenes/default --scale 3 --no-vsync"
expect "--vsync --scale 2" "--scene /scenes/default --vsync --scale 2"
expect "--scene mine --free" "--scale 3 --vsync --scene mine --free"
expect "--scene=mine" "--scale 3 --vsync --scene=mine"
expect "--help" "--scene /scenes/default --scale 3 --vsync --help"
exit $failed
