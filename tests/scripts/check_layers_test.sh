#!/usr/bin/env bash
# The layer check on a small tree of its own: an include into the own layer or one below passes,
# one into a layer above fails naming the file and the include, a file outside every layer fails,
# and the longest folder of the table decides (a subfolder listed in a higher row).
set -euo pipefail
check=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

mkdir -p "$root"/src/base/{platform/windows/text,text,trace,ops}
cat > "$root/src/base/README.md" <<'TABLE'
| layer | what |
|---|---|
| `platform/` | system calls |
| `text/`, `platform/windows/text/` | text |
| `trace/` | trace |
| `ops/` | operations |
TABLE
printf '#include "base/platform/file.h"\n' > "$root/src/base/text/encoding.cpp"
printf '#include "base/text/encoding.h"\n' > "$root/src/base/platform/windows/text/codepage.cpp"
printf '#include "base/text/encoding.h"\n#include "base/trace/logger.h"\n' > "$root/src/base/ops/sort.cpp"
printf '#pragma once\n' > "$root/src/base/trace/logger.h"

fail() { echo "FAIL: $*"; exit 1; }

"$check" "$root" > "$root/out" 2>&1 || { cat "$root/out"; fail "a tree whose includes all point down was refused"; }

printf '#include "base/ops/textoperations.h"\n' >> "$root/src/base/trace/logger.h"
if "$check" "$root" > "$root/out" 2>&1; then fail "trace/ including ops/ passed"; fi
grep -q 'src/base/trace/logger.h (trace) includes base/ops/textoperations.h (ops)' "$root/out" ||
    { cat "$root/out"; fail "the message does not name the file and the include"; }
printf '#pragma once\n' > "$root/src/base/trace/logger.h"

printf '#include "base/platform/windows/text/codepages.h"\n' > "$root/src/base/platform/file.cpp"
if "$check" "$root" > "$root/out" 2>&1; then fail "platform/ including platform/windows/text/ passed"; fi
rm "$root/src/base/platform/file.cpp"

mkdir -p "$root/src/base/misc"
printf '#pragma once\n' > "$root/src/base/misc/thing.h"
if "$check" "$root" > "$root/out" 2>&1; then fail "a folder missing from the table passed"; fi
grep -q 'misc/thing.h is in no layer' "$root/out" || { cat "$root/out"; fail "no word of the unlisted folder"; }
echo "check-layers: all cases behave"
