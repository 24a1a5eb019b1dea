#!/usr/bin/env bash
# Installs what building and testing KORVEL needs on Debian 12 (run as root),
# and makes the Wine prefix of the Windows build ready. Does nothing, and
# says nothing, when all is in place.
#
#   KORVEL_WINEPREFIX  the prefix to prepare (default: build-win/wine-prefix,
#                      where the Windows build of scripts/test.sh runs)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    # native build and tests
    cmake ninja-build g++ pkg-config binutils
    libgtest-dev libbenchmark-dev nlohmann-json3-dev help2man
    # sanitizer and fuzzing builds with clang
    clang libclang-rt-14-dev clang-format
    # cross build for 32-bit Windows, and Wine to run it
    g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
    wine wine32:i386
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    [[ $status == ii* ]] || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    if ((EUID != 0)); then
        echo "setup: installing packages needs root" >&2
        exit 1
    fi
    # 32-bit Wine comes from the i386 architecture.
    if [[ " ${missing[*]} " == *" wine32:i386 "* ]] &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$root/scripts/wine-run.sh" "${KORVEL_WINEPREFIX:-$root/build-win/wine-prefix}"
