#!/usr/bin/env bash
# Cross builds the engine, vazeradav-cli.exe and the engine and CLI tests for Windows with
# MinGW-w64, and with --tests runs the tests under Wine.
# Usage: scripts/build-windows.sh [--tests] [build folder, default build/windows]
# Exit status: 0 when the build (and every test) passed, 77 when Wine cannot start at all
# (nothing was tested), 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tests=0
if [ "${1:-}" = "--tests" ]; then
    tests=1
    shift
fi
build=${1:-build/windows}

scripts/install-deps.sh windows

jobs=$(nproc 2>/dev/null || echo 2)

echo "== configure for Windows (MinGW-w64)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DVAZERADAV_GUI=OFF -DVAZERADAV_WERROR=ON
echo "== build for Windows (warnings are errors)"
cmake --build "$build" -j "$jobs" --target vazeradav-cli vazeradav_base_tests vazeradav_cli_tests

[ "$tests" -eq 1 ] || exit 0

echo "== Wine"
export WINEPREFIX="$root/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no dialogs offering Mono or Gecko
mkdir -p "$WINEPREFIX"
wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ] || ! timeout 300 "$wine" cmd /c exit 0 >/dev/null 2>&1; then
    echo "Wine cannot start here: the Windows tests were not run."
    exit 77
fi

log="$build/windows-tests.log"
echo "== engine and CLI tests under Wine (each test program runs as one test; log: $log)"
status=0
# Verbose into the log, for GoogleTest's own counts of each program.
ctest --test-dir "$build" -V --output-on-failure -j "$jobs" >"$log" 2>&1 || status=$?
grep -E 'Test +#[0-9]+:|tests passed|\[  FAILED  \]' "$log" || true

# GoogleTest's summaries of the programs, from the lines ctest -V marks with "N: " (the output
# of a failed program is printed once more without the mark).
# A count that never appears (no test failed) is 0, not a failure of the script.
count() {
    { grep -E '^[0-9]+: ' "$log" | grep -oE "$1" || true; } | sed -E 's/[^0-9]*([0-9]+).*/\1/' |
        awk '{ n += $1 } END { print n + 0 }'
}
ran=$(count '\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran')
passed=$(count '\[  PASSED  \] [0-9]+ tests?')
skipped=$(count '\[  SKIPPED \] [0-9]+ tests?, listed below')
failed=$(count '[0-9]+ FAILED TESTS?')
echo "== Windows: tests run: $ran, passed: $passed, skipped: $skipped, failed: $failed"
exit $((status != 0))
