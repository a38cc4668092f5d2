#!/usr/bin/env bash
# Runs the same operations with the Linux and the Windows command-line front ends (the latter
# under Wine) on the benchmark corpus's first 100,000 lines, from a folder and a file whose
# names are not ASCII, and compares the targets byte for byte.
#
#   scripts/compare-windows.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# Both builds must be done: the Linux one provides the corpus generator and the reference.
# Exit status: 0 when every target is the same, 77 when Wine cannot start at all, 1 otherwise.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 LINUX_BUILD_DIR WINDOWS_BUILD_DIR" >&2; exit 2; }
linux_cli=$(realpath "$1")/src/cli/vazeradav-cli
gen=$(realpath "$1")/bench/vazeradav-gencorpus
windows_build=$(realpath "$2")
windows_cli=$windows_build/src/cli/vazeradav-cli.exe
for f in "$linux_cli" "$gen" "$windows_cli"; do
    [ -x "$f" ] || [ -f "$f" ] || { echo "missing: $f" >&2; exit 2; }
done

export WINEPREFIX=${WINEPREFIX:-$windows_build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no dialogs offering Mono or Gecko
mkdir -p "$WINEPREFIX"
if ! command -v wine >/dev/null || ! timeout 300 wine cmd /c exit 0 >/dev/null 2>&1; then
    echo "Wine cannot start here: the Windows front end was not compared."
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/Prüfung äöü"
mkdir -p "$folder/linux" "$folder/windows"
source="$folder/Quelle – Straße.txt"
"$gen" lines "$source" 100000 20261212

# Wine maps the Unix root to drive Z:, so the same file has a Windows path too.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

failed=0
compare() {  # NAME TARGET-NAME [CLI ARGUMENTS BEFORE THE OPERATION...]
    local name=$1 target=$2
    shift 2
    "$linux_cli" run --quiet "$@" "$name" "$source" "$folder/linux/$target"
    wine "$windows_cli" run --quiet "$@" "$name" "$(windows_path "$source")" \
        "$(windows_path "$folder/windows/$target")" </dev/null
    local produced
    produced=$(cd "$folder/linux" && ls)
    for f in $produced; do
        if cmp -s "$folder/linux/$f" "$folder/windows/$f"; then
            echo "  same      $name: $f ($(stat -c %s "$folder/linux/$f") bytes)"
        else
            echo "  DIFFERENT $name: $f"
            failed=1
        fi
    done
    rm -f "$folder/linux/"* "$folder/windows/"*
}

echo "== the Linux and the Windows front end on 100,000 corpus lines in \"$folder\""
compare "Quick Sort In Memory" sorted.txt
compare "Dedupe Strings" unique.txt
compare "Split Files" part.txt --answer 4
[ $failed -eq 0 ] || { echo "the Windows targets differ from the Linux ones" >&2; exit 1; }
echo "== every target is byte-identical"
