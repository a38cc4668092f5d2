#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs, when any is missing.
# Usage: scripts/install-deps.sh run|test|bench|windows
set -euo pipefail

packages=(build-essential cmake ninja-build ccache pkg-config qt6-base-dev libgl-dev libgtest-dev libicu-dev qt6-charts-dev libqt6opengl6-dev)
case "${1:-run}" in
    run) ;;
    test) packages+=(xvfb xauth x11-utils xdotool clang libclang-rt-dev) ;;
    bench) packages+=(mawk coreutils time) ;;
    # The cross build for Windows and its test run under Wine: no Qt, no ICU (Windows' own
    # National Language Support stands in for it), GoogleTest built from its sources.
    windows) packages=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix wine wine64 googletest) ;;
    *) echo "usage: $0 run|test|bench|windows" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
