#!/usr/bin/env bash
# The include-circle check over small trees: a circle between two units is
# named and fails; a header and its own .cpp including each other are one
# unit; an include beside the including file is followed as the compiler
# follows it; tests/ and build trees are not the product's.
set -uo pipefail
check="$(dirname "${BASH_SOURCE[0]}")/../../scripts/check-includes.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# expect NAME WANTED_EXIT WANTED_TEXT: runs the check over $work/NAME.
expect() {
  local output code
  output=$(python3 "$check" "$work/$1")
  code=$?
  if [[ $code -ne $2 ]]; then
    echo "$1: exit $code, not $2: $output"
    failed=1
  fi
  if [[ "$output" != *"$3"* ]]; then
    echo "$1: says \"$output\", not \"$3\""
    failed=1
  fi
}
# file TREE/PATH INCLUDED...: a source file including the named files.
file() {
  local path="$work/$1"
  shift
  mkdir -p "$(dirname "$path")"
  : >"$path"
  for included in "$@"; do
    echo "#include \"$included\"" >>"$path"
  done
}

file circle/a/one.h
file circle/a/one.cpp a/one.h b/two.h
file circle/b/two.h
file circle/b/two.cpp b/two.h a/one.h
expect circle 1 "include circle: a/one -> b/two -> a/one"

file own/a/one.h a/one_detail.h
file own/a/one.cpp a/one.h
file own/a/one_detail.h
file own/b/two.cpp a/one.h
expect own 0 "no include circle among 3 units"

file beside/a/one.cpp two.h
file beside/a/two.h
file beside/a/two.cpp one.h
file beside/a/one.h
expect beside 1 "include circle: a/one -> a/two -> a/one"

file outside/a/one.cpp b/two.h
file outside/b/two.h
file outside/tests/b/two.cpp a/one.h
file outside/build/b/two.cpp a/one.h
file outside/out/CMakeCache.txt
file outside/out/b/two.cpp a/one.h
expect outside 0 "no include circle among 2 units"
exit $failed
