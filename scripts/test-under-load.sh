#!/usr/bin/env bash
# Runs the whole test suite of an existing build several times while two CPU-bound processes
# run beside it, the way a user's busy machine or a shared CI machine runs it, and says how
# many runs passed. The tests must not depend on timing: every run has to pass.
#
#   scripts/test-under-load.sh [RUNS] [BUILD-DIR]      (defaults: 3, build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build=${2:-build/test}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number, not \"$runs\"" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || {
    echo "no build with tests in $build: run ./test.sh (or configure and build it) first" >&2
    exit 2
}
jobs=$(nproc 2>/dev/null || echo 2)
logs=$(mktemp -d)

busy=()
stop_busy() {
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    busy=()
}
trap 'stop_busy' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in 1 2; do
    bash -c 'while :; do :; done' &
    busy+=($!)
done
echo "== two busy processes: ${busy[*]}"

passed=0
for run in $(seq "$runs"); do
    start=$(date +%s.%N)
    status=0
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$jobs" \
        >"$logs/run-$run.log" 2>&1 || status=$?
    seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    summary=$(grep -E "tests passed|tests failed" "$logs/run-$run.log" | tail -n 1 || true)
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "run $run: passed in $seconds s ($summary)"
    else
        echo "run $run: FAILED in $seconds s ($summary); its log:"
        sed -n '/The following tests FAILED/,$p' "$logs/run-$run.log"
        grep -E "^(FAIL!|QFATAL|FAIL:)|Timeout|\*\*\*Failed" "$logs/run-$run.log" | head -n 40 || true
        echo "   full log: $logs/run-$run.log"
    fi
done
stop_busy
echo "== $passed of $runs runs passed with two busy processes beside them"
if [ "$passed" -ne "$runs" ]; then
    exit 1
fi
rm -rf "$logs"
