#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAZERADAV_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "There is no display to show the desktop program on."
    echo "The command-line front end works without one: build/release/src/cli/vazeradav-cli --help"
    exit 1
fi
exec build/release/src/gui/vazeradav "$@"
