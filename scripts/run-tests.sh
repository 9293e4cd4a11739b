#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests in an optimised
# build, again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, each fuzz target for a bounded time,
# and the web page (scripts/test-web.sh).
#   FUZZ_SECONDS=N  time per fuzz target (default 30)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh" --tests || exit 1

jobs="$(nproc)"
passed=0
failed=0
status=0

# Runs one ctest preset and adds its counts to the totals.
run_ctest() {
    local preset="$1"
    shift
    local log
    log="$(mktemp)"
    ctest --preset "$preset" -j "$jobs" "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)"
    if [[ -n "$line" ]]; then
        local total bad
        bad="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
        total="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    elif [[ $rc -ne 0 ]]; then
        failed=$((failed + 1))
    fi
    [[ $rc -eq 0 ]] || status=1
    rm -f "$log"
}

build() {
    local preset="$1"
    cmake --preset "$preset" -DKORVENT_BUILD_TESTS=ON >/dev/null &&
        cmake --build --preset "$preset" -j "$jobs"
}

echo "== optimised build: unit and end-to-end tests"
if build release; then run_ctest release; else status=1; failed=$((failed + 1)); fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
if build asan; then run_ctest asan; else status=1; failed=$((failed + 1)); fi

echo "== ThreadSanitizer: threaded tests"
if build tsan; then run_ctest tsan; else status=1; failed=$((failed + 1)); fi

echo "== the Debian package: lintian, unpacked with dpkg -x and run"
if JOBS="$jobs" "$root/scripts/test-package.sh"; then
    passed=$((passed + 1))
else
    status=1
    failed=$((failed + 1))
fi

if "$root/scripts/test-windows.sh"; then passed=$((passed + 1)); else status=1; failed=$((failed + 1)); fi

echo "== fuzzing"
if [[ -x "$root/scripts/run-fuzzers.sh" ]]; then
    if "$root/scripts/run-fuzzers.sh" "${FUZZ_SECONDS:-30}"; then
        passed=$((passed + 1))
    else
        status=1
        failed=$((failed + 1))
    fi
fi

echo "== web page" && if "$root/scripts/test-web.sh"; then passed=$((passed + 1)); else status=1; failed=$((failed + 1)); fi
echo "tests: $passed passed, $failed failed"
exit $status
