#!/usr/bin/env bash
# Installs what building and testing KORVEL needs on Debian 12 (run as root).
# Does nothing, and says nothing, when all is in place.
#
#   scripts/setup.sh          everything scripts/test.sh needs: the native
#                             build and its tests, the sanitizer and fuzzing
#                             builds, the Windows cross build and Wine, whose
#                             prefix it also makes ready
#   scripts/setup.sh native   only what the native build of the tool and the
#                             plug-in needs (scripts/example.sh)
#
#   KORVEL_WINEPREFIX  the prefix to prepare (default: build-win/wine-prefix,
#                      where the Windows build of scripts/test.sh runs)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
profile=${1:-all}

native=(cmake ninja-build g++ nlohmann-json3-dev)
packages=("${native[@]}"
    # tests, benchmarks, packages and their check, source format; CPack's
    # Debian generator picks the files for dpkg-shlibdeps with file(1)
    libgtest-dev libbenchmark-dev pkg-config binutils dpkg-dev file lintian unzip clang-format
    # the wildcard matcher's peers in the benchmarks (benchmark-only)
    libre2-dev libpcre2-dev
    # simdjson: a peer of the settings reader in its benchmark only
    libsimdjson-dev
    # the mutation tester and its test
    python3 git
    # sanitizer and fuzzing builds with clang
    clang libclang-rt-14-dev
    # cross build for 32-bit Windows, and Wine to run it
    g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
    wine wine32:i386
)
case $profile in
native) packages=("${native[@]}") ;;
all) ;;
*)
    echo "usage: setup.sh [native]" >&2
    exit 2
    ;;
esac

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

if [[ $profile == all ]]; then
    "$root/scripts/wine-run.sh" "${KORVEL_WINEPREFIX:-$root/build-win/wine-prefix}"
fi
