#!/usr/bin/env bash
# Checks that no layer of the engine includes one above it; builds with warnings as errors and
# runs every test; then the engine and CLI tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer; then builds them for Windows, runs them
# under Wine and compares what the Windows CLI writes with what the Linux one writes.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

jobs=$(nproc 2>/dev/null || echo 2)

echo "== the engine's layers include only the layers below them"
scripts/check-layers.sh

echo "== build (warnings are errors)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAZERADAV_WERROR=ON
cmake --build build/test -j "$jobs"
echo "== tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer, without the GUI"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVAZERADAV_WERROR=ON \
    -DVAZERADAV_GUI=OFF -DVAZERADAV_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
echo "== engine and CLI tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== the engine, the CLI and their tests built for Windows and run under Wine; the CLI compared"
windows=0
scripts/build-windows.sh --tests build/windows || windows=$?
if [ "$windows" -eq 0 ]; then
    scripts/compare-windows.sh build/test build/windows || windows=$?
fi
if [ "$windows" -eq 77 ]; then
    echo "== Wine cannot start on this machine: the Windows tests and the comparison were not run"
elif [ "$windows" -ne 0 ]; then
    exit "$windows"
fi
echo "== all tests passed"
