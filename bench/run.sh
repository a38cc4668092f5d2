#!/usr/bin/env bash
# Measures the engine against the tools people use for the same jobs, on the same generated
# files, in one run, and prints a table of median wall times, ratios and peak memory.
#
#   bench/run.sh [--big | --big-only] [RUNS]   RUNS timed runs of each command after one warm-up
#                                              (default 3); --big-only: the section beyond memory
#                                              alone
#
# The corpus (10 million lines, CR LF, about half duplicates, a UTF-16 LE copy of them, and a
# 43 MB prose text) is made once under bench/work/ from a fixed seed. Not part of the tests.
#
# With --big, a file of about 4 GB (150 million such lines) is made as well and the operations
# that work beyond memory (and the statistics) run on it with a budget of 512 MB, against the tools with the same
# memory and temporary folder; each command runs once (they take minutes), and its peak memory is
# compared with the budget. It needs about 20 GB free under bench/work/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
big=0
case "${1:-}" in
    --big) big=1; shift ;;
    --big-only) big=2; shift ;;
esac
runs=${1:-3}
warmup=1
scripts/install-deps.sh bench

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAZERADAV_TESTS=OFF \
    -DVAZERADAV_GUI=OFF >/dev/null
cmake --build build/bench >/dev/null
cli=$root/build/bench/src/cli/vazeradav-cli
gen=$root/build/bench/bench/vazeradav-gencorpus

work=$root/bench/work
mkdir -p "$work"
lines=$work/lines.txt
text=$work/text.txt
[ -s "$lines" ] || "$gen" lines "$lines" 10000000 20261212
[ -s "$text" ] || "$gen" text "$text" 43000000 20261212
# The same lines as Windows tools write them: UTF-16 LE with its byte-order mark.
lines16=$work/lines-utf16le.txt
[ -s "$lines16" ] || { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$lines"; } >"$lines16"
folder=$work/combine
if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    split -n l/8 -d --additional-suffix=.txt "$lines" "$folder/part"
fi
out=$work/out
mkdir -p "$out"
line_count=$(wc -l <"$lines")
lines_size=$(stat -L -c %s "$lines")
text_size=$(stat -L -c %s "$text")

# median of the wall times and the largest peak RSS (KiB) over the runs: "seconds kib". Every
# run writes new targets, as a user's first run does.
measure() {
    local i times=() peak=0 t m report
    report=$(mktemp)
    if ((warmup)); then "$@" >/dev/null 2>&1 || true; fi
    for ((i = 0; i < runs; i++)); do
        rm -f "$out"/*
        /usr/bin/time -o "$report" -f '%e %M' "$@" >/dev/null 2>&1 || true
        read -r t m < <(tail -n 1 "$report")
        times+=("$t")
        if ((m > peak)); then peak=$m; fi
    done
    rm -f "$report"
    printf '%s\n' "${times[@]}" | sort -n | awk -v n="${#times[@]}" -v p="$peak" \
        '{ a[NR] = $1 } END { printf "%s %s\n", a[int((n + 1) / 2)], p }'
}

available() {
    # An operation that is not built yet says so and fails.
    local said
    said=$("$cli" run "$1" /dev/null /dev/null 2>&1 || true)
    [[ $said != *"Not available yet"* ]]
}

# Times our command and theirs (split at "--"), into ot/om and tt/tm: seconds and peak KiB.
pair() {
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    read -r ot om < <(measure "${ours[@]}")
    rm -f "$out"/*
    read -r tt tm < <(measure "${theirs[@]}")
    rm -f "$out"/*
}
row() {  # name required-ratio required-peak-ratio size label our-cmd -- their-cmd
    local name=$1 need=$2 needpeak=$3 size=$4 label=$5
    shift 5
    pair "$@"
    awk -v name="$name" -v ot="$ot" -v tt="$tt" -v om="$om" -v need="$need" \
        -v needpeak="$needpeak" -v size="$size" -v label="$label" 'BEGIN {
        ratio = tt > 0 ? ot / tt : 0
        peak = om * 1024 / size
        printf "%-34s %8.2fs %-22s %8.2fs %7.2f %8s %9.0f %5.2f%s\n", name, ot, label, tt, ratio,
               "<= " need, om / 1024, peak, (needpeak != "-" ? " (<= " needpeak ")" : "")
    }'
}

q="Quick Sort In Memory"
if ((big < 2)); then
printf '%-34s %9s %-22s %9s %7s %8s %9s %s\n' operation ours "compared with" theirs ratio \
    required "peak MB" "peak/file"
row "$q" 0.5 2.0 "$lines_size" "LC_ALL=C sort" \
    "$cli" run "$q" "$lines" "$out/sorted.txt" -- env LC_ALL=C sort -o "$out/gnu-sorted.txt" "$lines"
row "$q (UTF-16 LE copy)" 2.0 - "$(stat -L -c %s "$lines16")" "\"$q\" on UTF-8" \
    "$cli" run "$q" "$lines16" "$out/sorted16.txt" -- "$cli" run "$q" "$lines" "$out/sorted.txt"
for n in 1 2 3; do
    row "$q$n" 1.0 - "$lines_size" "\"$q\"" \
        "$cli" run --answer "aeiou" "$q$n" "$lines" "$out/sorted$n.txt" -- \
        "$cli" run "$q" "$lines" "$out/sorted.txt"
done
if available "Dedupe Strings"; then
    row "Dedupe Strings" 0.4 2.0 "$lines_size" "LC_ALL=C sort -u" \
        "$cli" run "Dedupe Strings" "$lines" "$out/dedupe.txt" -- \
        env LC_ALL=C sort -u -o "$out/gnu-dedupe.txt" "$lines"
    row "Dedupe Strings" - 2.0 "$lines_size" "awk '!seen[\$0]++'" \
        "$cli" run "Dedupe Strings" "$lines" "$out/dedupe.txt" -- \
        sh -c "exec mawk '!seen[\$0]++' '$lines' >'$out/awk-dedupe.txt'"
fi
if available "Revert Strings"; then
    row "Revert Strings" 1.5 1.7 "$lines_size" "tac" \
        "$cli" run "Revert Strings" "$lines" "$out/reverted.txt" -- \
        sh -c "exec tac '$lines' >'$out/tac.txt'"
fi
if available "Split Files"; then
    row "Split Files (4 parts)" 1.0 - "$lines_size" "split -l" \
        "$cli" run --answer 4 "Split Files" "$lines" "$out/part.txt" -- \
        split -l $(((line_count + 3) / 4)) "$lines" "$out/gnu-part"
fi
if available "Combine all Files"; then
    row "Combine all Files" 1.5 - "$lines_size" "cat" \
        "$cli" run "Combine all Files" "$folder/part00.txt" "$out/combined.txt" -- \
        sh -c "exec cat '$folder'/*.txt >'$out/cat.txt'"
fi
if available "Count Lines"; then
    row "Count Lines" 0.3 - "$lines_size" "sort | uniq -c | sort -rn" \
        "$cli" run "Count Lines" "$lines" "$out/count.txt" -- \
        sh -c "LC_ALL=C sort '$lines' | LC_ALL=C uniq -c | LC_ALL=C sort -rn >'$out/gnu-count.txt'"
fi
if available "Subtract File"; then
    # A second file of 1 million lines: every tenth line of the corpus.
    second=$work/second-1m.txt
    [ -s "$second" ] || awk 'NR % 10 == 0' "$lines" >"$second"
    row "Subtract File (1M lines)" 0.5 - "$lines_size" "grep -Fxv -f" \
        "$cli" run --answer "$second" "Subtract File" "$lines" "$out/subtract.txt" -- \
        sh -c "LC_ALL=C grep -Fxv -f '$second' '$lines' >'$out/grep-subtract.txt'"
fi
# Lines by text and by pattern: the text and the expressions hit about 7 % of the corpus's lines
# ("ing " and words ending in "ing"); the tools read the same CR LF lines.
if available "Keep Lines Containing"; then
    row "Keep Lines Containing" 1.0 - "$lines_size" "LC_ALL=C grep -F" \
        "$cli" run --answer "ing " "Keep Lines Containing" "$lines" "$out/containing.txt" -- \
        sh -c "LC_ALL=C grep -F 'ing ' '$lines' >'$out/grep-containing.txt'"
    row "Keep Lines Matching" 1.5 - "$lines_size" "LC_ALL=C grep -E" \
        "$cli" run --answer '[a-z]+ing\b' "Keep Lines Matching" "$lines" "$out/matching.txt" -- \
        sh -c "LC_ALL=C grep -E '[a-z]+ing\\b' '$lines' >'$out/grep-matching.txt'"
    row "Remove Lines Matching" 1.5 - "$lines_size" "LC_ALL=C grep -vE" \
        "$cli" run --answer '[a-z]+ing\b' "Remove Lines Matching" "$lines" "$out/removed.txt" -- \
        sh -c "LC_ALL=C grep -vE '[a-z]+ing\\b' '$lines' >'$out/grep-removed.txt'"
    row "Replace In Lines" 0.5 - "$lines_size" "LC_ALL=C sed -E s///g" \
        "$cli" run --answer '([a-z]+)ing\b' --answer '\1ed' "Replace In Lines" "$lines" \
        "$out/replaced.txt" -- \
        sh -c "LC_ALL=C sed -E 's/([a-z]+)ing\\b/\\1ed/g' '$lines' >'$out/sed-replaced.txt'"
    row "Extract Matches" 1.0 - "$lines_size" "LC_ALL=C grep -oE" \
        "$cli" run --answer '[a-z]+ing\b' "Extract Matches" "$lines" "$out/extracted.txt" -- \
        sh -c "LC_ALL=C grep -oE '[a-z]+ing\\b' '$lines' >'$out/grep-extracted.txt'"
    if command -v rg >/dev/null; then
        row "Keep Lines Matching" - - "$lines_size" "rg" \
            "$cli" run --answer '[a-z]+ing\b' "Keep Lines Matching" "$lines" "$out/matching.txt" \
            -- sh -c "rg --no-config -N '[a-z]+ing\\b' '$lines' >'$out/rg-matching.txt'"
    fi
fi
if "$cli" stats --html "$out/Stat.html" "$text" >/dev/null 2>&1; then
    row "statistics (43 MB text)" 8 - "$text_size" "wc -w" \
        "$cli" stats --html "$out/Stat.html" "$text" -- wc -w "$text"
fi
# The word table of a text of 2 million lines and about 546,000 distinct words (62 MB, from a
# fixed seed, frequencies falling off as in real text): the count and the table the statistics
# window shows, made by the same code, against counting the words with the usual tools.
words=$work/words-546k.txt
[ -s "$words" ] || mawk -v seed=20261213 'BEGIN {
    srand(seed); n = 700000; l = log(n)
    for (k = 0; k < 2000000; k++) {
        w = 2 + int(rand() * 4); line = ""
        for (i = 0; i < w; i++) {
            id = int(exp(rand() * l))
            line = line (i ? " " : "") sprintf("%x", (id * 2654435761) % 4294967296)
        }
        print line
    }
}' >"$words"
row "statistics table (62 MB, 546k words)" - 3.0 "$(stat -L -c %s "$words")" \
    "tr | sort | uniq -c" "$cli" stats --format tsv "$words" -- \
    sh -c "tr -s ' ' '\\n' <'$words' | LC_ALL=C sort | uniq -c | sort -rn"

# The sorts by a key: case folded, the number at the start (on lines of numbers made from a
# fixed seed: signs, decimals, and a word after most), and one field.
if available "Sort Ignoring Case"; then
    row "Sort Ignoring Case" 0.5 - "$lines_size" "LC_ALL=C sort -f" \
        "$cli" run "Sort Ignoring Case" "$lines" "$out/folded.txt" -- \
        env LC_ALL=C sort -f -o "$out/gnu-folded.txt" "$lines"
fi
numbers=$work/numbers.txt
[ -s "$numbers" ] || awk -v n=10000000 'BEGIN {
    srand(20261213)
    for (i = 0; i < n; i++) {
        r = rand()
        printf "%s%d", (r < 0.3 ? "-" : ""), int(rand() * 1000000)
        if (r > 0.5) printf ".%d", int(rand() * 1000)
        if (r > 0.2) printf " item%d", int(rand() * 100)
        printf "\r\n"
    }
}' >"$numbers"
if available "Sort Numeric"; then
    row "Sort Numeric (numbers)" 0.5 - "$(stat -c %s "$numbers")" "LC_ALL=C sort -n" \
        "$cli" run "Sort Numeric" "$numbers" "$out/numeric.txt" -- \
        env LC_ALL=C sort -n -o "$out/gnu-numeric.txt" "$numbers"
fi
if available "Sort By Field"; then
    row "Sort By Field (space, 2)" 0.5 - "$lines_size" "LC_ALL=C sort -t -k" \
        "$cli" run --answer " " --answer 2 "Sort By Field" "$lines" "$out/field.txt" -- \
        env LC_ALL=C sort -t " " -k2,2 -o "$out/gnu-field.txt" "$lines"
fi
fi

if ((big)); then
    huge=$work/lines-4g.txt
    [ -s "$huge" ] || "$gen" lines "$huge" 150000000 20261213
    huge_size=$(stat -c %s "$huge")
    temp=$work/temp
    mkdir -p "$temp"
    budget=512M
    runs=1
    warmup=0
    echo
    printf '%-34s %9s %-22s %9s %7s %8s %9s %s\n' "operation ($((huge_size >> 20)) MB, $budget)" \
        ours "compared with" theirs ratio required "peak MB" "(<= budget + 64 MB)"
    bigrow() {  # name required-ratio label our-cmd -- their-cmd
        local name=$1 need=$2 label=$3
        shift 3
        pair "$@"
        awk -v name="$name" -v ot="$ot" -v tt="$tt" -v om="$om" -v need="$need" \
            -v label="$label" 'BEGIN {
            # Inside printf, a bare ">" would redirect its output.
            ratio = tt > 0 ? ot / tt : 0
            over = om <= (512 + 64) * 1024 ? "" : " too much"
            printf "%-34s %8.2fs %-22s %8.2fs %7.2f %8s %9.0f %s\n", name, ot, label, tt,
                   ratio, "<= " need, om / 1024, over
        }'
    }
    bigrow "$q" 0.5 "sort -S $budget -T" \
        "$cli" run --memory $budget --temp "$temp" "$q" "$huge" "$out/sorted.txt" -- \
        env LC_ALL=C sort -S $budget -T "$temp" -o "$out/gnu-sorted.txt" "$huge"
    bigrow "Dedupe Strings" 0.5 "sort -u -S $budget -T" \
        "$cli" run --memory $budget --temp "$temp" "Dedupe Strings" "$huge" "$out/dedupe.txt" -- \
        env LC_ALL=C sort -u -S $budget -T "$temp" -o "$out/gnu-dedupe.txt" "$huge"
    bigrow "Revert Strings" 1.5 "tac" \
        "$cli" run --memory $budget --temp "$temp" "Revert Strings" "$huge" "$out/reverted.txt" -- \
        sh -c "exec tac '$huge' >'$out/tac.txt'"
    bigrow "statistics" 8 "wc -w" \
        "$cli" stats --memory $budget --temp "$temp" --html "$out/Stat-big.html" "$huge" -- \
        wc -w "$huge"
fi
rm -rf "$out"
