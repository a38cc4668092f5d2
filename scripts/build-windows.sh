#!/usr/bin/env bash
# Cross builds the engine, vazeradav-cli.exe and the engine and CLI tests for Windows with
# MinGW-w64, and runs the tests under Wine.
# Usage: scripts/build-windows.sh [build folder, default build/windows]
# Exit status: 0 when every test passed, 77 when Wine cannot start at all (nothing was tested),
# 1 otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/windows}

scripts/install-deps.sh windows || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 2 ] && jobs=2

echo "== configure for Windows (MinGW-w64)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DVAZERADAV_GUI=OFF -DVAZERADAV_WERROR=ON || exit 1

# The text layer first: it builds on its own, whatever the rest of the engine does.
targets=(vazeradav_text_tests vazeradav_base vazeradav-cli vazeradav_base_tests vazeradav_cli_tests)
built=()
failed=()
for target in "${targets[@]}"; do
    echo "== build $target"
    if cmake --build "$build" -j "$jobs" --target "$target"; then
        built+=("$target")
    else
        failed+=("$target")
    fi
done

echo "== Wine"
export WINEPREFIX="$root/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no dialogs offering Mono or Gecko
mkdir -p "$WINEPREFIX"
wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ] || ! timeout 300 "$wine" cmd /c exit 0 >/dev/null 2>&1; then
    echo "Wine cannot start here: the Windows tests were not run."
    echo "Built: ${built[*]:-nothing}; failed to build: ${failed[*]:-nothing}"
    exit 77
fi

# Only the programs that were built are run: the labels of the others are left out.
labels=()
for target in "${built[@]}"; do
    case "$target" in
        vazeradav_text_tests) labels+=(text) ;;
        vazeradav_base_tests) labels+=(base) ;;
        vazeradav_cli_tests) [[ " ${built[*]} " == *" vazeradav-cli "* ]] && labels+=(cli) ;;
    esac
done
if [[ " ${built[*]} " == *" vazeradav_base_tests "* ]]; then
    # The engine's own test program holds the text tests too.
    labels=("${labels[@]/text/}")
fi
label_regex=$(IFS='|'; echo "${labels[*]}" | sed 's/||*/|/g; s/^|//; s/|$//')

log="$build/windows-tests.log"
status=0
if [ -n "$label_regex" ]; then
    echo "== tests under Wine (labels: $label_regex; each test program runs as one test)"
    # Verbose into the log, for GoogleTest's own counts of each program.
    ctest --test-dir "$build" -L "^($label_regex)\$" -V --output-on-failure -j "$jobs" \
        --timeout 1800 >"$log" 2>&1
    status=$?
    grep -E 'Test +#[0-9]+:|tests passed|\[  FAILED  \]' "$log"
else
    echo "No test program was built." | tee "$log"
    status=1
fi

# GoogleTest's summaries of the programs (ctest -V puts "N: " before each line).
count() { grep -oE "$1" "$log" | sed -E 's/[^0-9]*([0-9]+).*/\1/' | awk '{ n += $1 } END { print n + 0 }'; }
ran=$(count '\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran')
passed=$(count '\[  PASSED  \] [0-9]+ tests?')
skipped=$(count '\[  SKIPPED \] [0-9]+ tests?, listed below')
failed_tests=$(count '[0-9]+ FAILED TESTS?')
echo "== Windows summary"
echo "built: ${built[*]:-nothing}"
echo "failed to build: ${failed[*]:-nothing}"
echo "tests run: $ran, passed: $passed, skipped: $skipped, failed: $failed_tests (log: $log)"
if [ ${#failed[@]} -ne 0 ] || [ "$status" -ne 0 ]; then
    exit 1
fi
exit 0
