#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs, when any is missing.
# Usage: scripts/install-deps.sh run|test|bench|windows
set -euo pipefail

packages=(build-essential cmake ninja-build ccache pkg-config qt6-base-dev libgl-dev libgtest-dev libicu-dev libre2-dev qt6-charts-dev libqt6opengl6-dev)
case "${1:-run}" in
    run) ;;
    test) packages+=(xvfb xauth x11-utils xdotool clang libclang-rt-dev) ;;
    bench) packages+=(mawk coreutils time ripgrep) ;;
    # The cross build for Windows and its test run under Wine: no Qt, no ICU (Windows' own
    # National Language Support stands in for it), GoogleTest and RE2 built from their sources
    # (RE2's from Debian's source package, whose tables are generated from unicode-data).
    windows) packages=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix wine wine64 googletest
                       dpkg-dev unicode-data python3 perl) ;;
    *) echo "usage: $0 run|test|bench|windows" >&2; exit 2 ;;
esac

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ ${#sudo[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
        echo "Please install as root: ${missing[*]}" >&2
        exit 1
    fi
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# RE2's sources for the cross build, where GoogleTest's are: /usr/src/re2. Debian's source
# package leaves out the generated Unicode and Perl tables; they are made here as Debian's own
# build makes them.
re2_source=/usr/src/re2
if [ "${1:-run}" = windows ] && [ ! -f "$re2_source/re2/unicode_groups.cc" ]; then
    echo "Fetching the sources of RE2 (Debian's source package re2)"
    list=/etc/apt/sources.list.d/vazeradav-sources.sources
    if [ ! -f "$list" ]; then
        . /etc/os-release
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$VERSION_CODENAME" | "${sudo[@]}" tee "$list" >/dev/null
    fi
    "${sudo[@]}" apt-get update -q -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
        -o APT::Get::List-Cleanup=0
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # apt checks every file it fetches against the archive's signed index; the uploader's own
    # signature on the .dsc needs a keyring Debian does not install by default.
    (cd "$work" && apt-get source --download-only re2 && dpkg-source --no-check -x re2_*.dsc re2) \
        >/dev/null
    (cd "$work/re2/re2" &&
        perl make_perl_groups.pl >perl_groups.cc &&
        python3 make_unicode_casefold.py >unicode_casefold.cc &&
        python3 make_unicode_groups.py >unicode_groups.cc)
    "${sudo[@]}" rm -rf "$re2_source"
    "${sudo[@]}" cp -r "$work/re2" "$re2_source"
fi
