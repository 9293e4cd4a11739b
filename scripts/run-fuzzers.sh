#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer) and runs each one for SECONDS
# on a fresh working corpus in a temporary directory. The seeds come from the
# tests' BMP builder, from `korvent-tool gen` and from the kept regression
# inputs. Exits non-zero on any finding: a crash, an overrun, undefined
# behaviour, a leak, a hang or running out of memory.
#
#   scripts/run-fuzzers.sh [SECONDS]     SECONDS per target, default 30
#   scripts/run-fuzzers.sh 3600          the longer run: an hour per target
#
#   FUZZ_FORK=N             N fuzzing processes per target (libFuzzer -fork)
#   FUZZ_CORPUS_DIR=DIR     keep the working corpora in DIR/<target> and go on
#                           from them next time, instead of fresh ones
#   KORVENT_FUZZ_BUILD_DIR  build directory (default: the preset's, build/fuzz)
#
# A finding is left in <build>/fuzz-findings/<target>/; replay it with
#   <build>/tests/fuzz/fuzz_<target> <file>
# and, once understood, keep it in tests/fuzz/regressions/<target>/, where the
# ordinary test run replays it in every build.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -eq 0 ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi
build="${KORVENT_FUZZ_BUILD_DIR:-$root/build/fuzz}"
fork="${FUZZ_FORK:-0}"

# Memory: a scene may hold up to 1,048,576 keys, which under the sanitizers
# takes a few hundred MiB; the limits sit well above that so that the key
# limit itself is never reported, and well below what would hide a runaway.
rss_limit_mb=3072
malloc_limit_mb=2048
# Seconds one input may take; loading the largest scene stays far below it.
input_timeout=60

echo "== fuzz build in $build"
build_log="$(mktemp)"
if ! { cmake --preset fuzz -B "$build" -DKORVENT_BUILD_TESTS=ON &&
    cmake --build "$build" -j "$(nproc)" --target korvent_fuzzers; } >"$build_log" 2>&1; then
    tail -n 60 "$build_log"
    rm -f "$build_log"
    exit 1
fi
rm -f "$build_log"

targets_file="$build/tests/fuzz/fuzz-targets.txt"
mapfile -t targets < <(grep -v '^$' "$targets_file" 2>/dev/null)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "no fuzz targets were built (see $targets_file)" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/korvent-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
seeds="$work/seeds"

echo "== seed corpora"
"$build/tests/fuzz/fuzz_make_seeds" "$seeds" || exit 1
for gen_args in "--seed 1" "--seed 7 --duration 10"; do
    gen_dir="$work/gen-${gen_args// /}"
    # shellcheck disable=SC2086 # the arguments are split on purpose
    if ! "$build/korvent-tool" gen $gen_args --out "$gen_dir" >/dev/null; then
        echo "korvent-tool gen $gen_args failed: its scene is missing from the seeds" >&2
        exit 1
    fi
    "$build/tests/fuzz/fuzz_make_seeds" --pack-scene "$gen_dir" "$seeds" || exit 1
done
if [[ -f "$root/scenes/default/keys2.txt" ]]; then
    "$build/tests/fuzz/fuzz_make_seeds" --pack-scene "$root/scenes/default" "$seeds" || exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

status=0
for target in "${targets[@]}"; do
    binary="$build/tests/fuzz/fuzz_$target"
    corpus="${FUZZ_CORPUS_DIR:-$work/corpus}/$target"
    findings="$build/fuzz-findings/$target"
    log="$work/$target.log"
    rm -rf "$findings"
    mkdir -p "$corpus" "$findings" "$seeds/$target"
    flags=(-max_total_time="$seconds" -rss_limit_mb="$rss_limit_mb"
           -malloc_limit_mb="$malloc_limit_mb" -timeout="$input_timeout"
           -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$findings/")
    [[ -f "$root/tests/fuzz/$target.dict" ]] && flags+=(-dict="$root/tests/fuzz/$target.dict")
    [[ "$fork" -gt 0 ]] && flags+=(-fork="$fork")
    echo "== fuzz_$target for ${seconds}s ($(ls "$seeds/$target" | wc -l) seeds)"
    "$binary" "${flags[@]}" "$corpus" "$seeds/$target" "$root/tests/fuzz/regressions/$target" \
        >"$log" 2>&1
    rc=$?
    grep -E '^(stat::|#[0-9]+ +DONE)' "$log" | tail -n 8
    if [[ $rc -ne 0 ]]; then
        status=1
        echo "!! fuzz_$target found a fault (exit $rc):"
        grep -E -A 30 '^(==[0-9]+==ERROR|.*runtime error:|.*broken promise:|==[0-9]+== ERROR: libFuzzer)' \
            "$log" | head -n 60
        echo "   full log: $findings/fuzz.log; inputs:"
        cp "$log" "$findings/fuzz.log"
        find "$findings" -type f ! -name fuzz.log -printf '     %p\n'
    else
        echo "   fuzz_$target: clean, $(ls "$corpus" | wc -l) inputs in the working corpus"
    fi
done
exit $status
