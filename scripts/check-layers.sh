#!/usr/bin/env bash
# Fails when a file of the engine includes a header of a layer above its own. The layers and their
# order come from the table in src/base/README.md (bottom first): a row names one or more folders,
# and a file belongs to the row whose folder is the longest prefix of its path.
# Usage: scripts/check-layers.sh [SOURCE-ROOT]   (default: this project)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
base=src/base

# "| `platform/` | ..." rows, in order; several folders in one row share its level.
mapfile -t rows < <(grep -E '^\| *`[a-z_/]+/`' "$base/README.md")
[ ${#rows[@]} -gt 0 ] || { echo "check-layers: no layer table in $base/README.md" >&2; exit 2; }
declare -A level=()
for i in "${!rows[@]}"; do
    first_cell=$(cut -d'|' -f2 <<<"${rows[$i]}")
    for folder in $(grep -oE '`[a-z_/]+/`' <<<"$first_cell" | tr -d '`'); do
        level[$folder]=$i
    done
done

# The level of a path below src/base: the longest folder of the table it starts with.
layer_of() {
    local path=$1 best="" folder
    for folder in "${!level[@]}"; do
        if [[ $path == "$folder"* && ${#folder} -gt ${#best} ]]; then best=$folder; fi
    done
    echo "$best"
}

failed=0
while IFS= read -r file; do
    rel=${file#"$base"/}
    own=$(layer_of "$rel")
    if [ -z "$own" ]; then
        echo "check-layers: $file is in no layer of $base/README.md"; failed=1; continue
    fi
    while IFS= read -r include; do
        target=$(layer_of "$include")
        if [ -z "$target" ]; then
            echo "check-layers: $file includes base/$include, which is in no layer"; failed=1
        elif [ "${level[$target]}" -gt "${level[$own]}" ]; then
            echo "check-layers: $file (${own%/}) includes base/$include (${target%/}), a layer above it"
            failed=1
        fi
    done < <(sed -nE 's|^[[:space:]]*#[[:space:]]*include[[:space:]]+"base/([^"]+)".*|\1|p' "$file")
done < <(find "$base" -name '*.h' -o -name '*.cpp' | sort)

if [ "$failed" -ne 0 ]; then
    echo "check-layers: an engine layer reaches up; see the table in $base/README.md" >&2
    exit 1
fi
echo "check-layers: every include of the engine points down or into its own layer (${#rows[@]} layers)"
