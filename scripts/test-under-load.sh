#!/usr/bin/env bash
# Runs the whole test suite of an existing build several times while CPU-bound processes run
# beside it, the way a user's busy machine or a shared CI machine runs it, and says how many
# runs passed. The tests must not depend on timing: every run has to pass.
#
#   scripts/test-under-load.sh [--busy N] [RUNS] [BUILD-DIR]   (defaults: 2, 3, build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: $0 [--busy N] [RUNS] [BUILD-DIR]" >&2; exit 2; }
count=2
positional=()
while [ $# -gt 0 ]; do
    case $1 in
        --busy) [ $# -ge 2 ] || usage; count=$2; shift 2 ;;
        --busy=*) count=${1#--busy=}; shift ;;
        -h|--help) usage ;;
        -*) echo "unknown option: $1" >&2; usage ;;
        *) positional+=("$1"); shift ;;
    esac
done
[ ${#positional[@]} -le 2 ] || usage
runs=${positional[0]:-3}
build=${positional[1]:-build/test}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number, not \"$runs\"" >&2; exit 2; }
[[ $count =~ ^[0-9]+$ ]] || { echo "--busy takes a number, not \"$count\"" >&2; exit 2; }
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
for _ in $(seq "$count"); do
    bash -c 'while :; do :; done' &
    busy+=($!)
done
echo "== $count busy processes on $jobs cores: ${busy[*]}"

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
echo "== $passed of $runs runs passed with $count busy processes beside them"
if [ "$passed" -ne "$runs" ]; then
    exit 1
fi
rm -rf "$logs"
