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
    echo "== tests under Wine (labels: $label_regex)"
    ctest --test-dir "$build" -L "^($label_regex)\$" --output-on-failure -j "$jobs" \
        --timeout 600 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
else
    echo "No test program was built." | tee "$log"
    status=1
fi

# ctest counts a skipped test as passed; GoogleTest's own note tells them apart.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed_tests=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
skipped=$(grep -cE '\(Skipped\)$' "$log")
echo "== Windows summary"
echo "built: ${built[*]:-nothing}"
echo "failed to build: ${failed[*]:-nothing}"
if [ -n "$summary" ]; then
    echo "tests run: ${total:-0}, passed: $(( ${total:-0} - ${failed_tests:-0} - skipped )), skipped: $skipped, failed: ${failed_tests:-0}"
fi
if [ ${#failed[@]} -ne 0 ] || [ "$status" -ne 0 ]; then
    exit 1
fi
exit 0
