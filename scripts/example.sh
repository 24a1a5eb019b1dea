#!/usr/bin/env bash
# Builds KORVEL and shows what its built-in example configuration makes of a
# few file names: for each, whether it falls under the include masks (1 or
# 0), whether it falls under the exclude masks, and the name.
#
#   scripts/example.sh [NAME...]   those names instead of the telling few
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# What the native build needs, installed when missing: neither the test
# frameworks nor the Windows toolchain.
scripts/setup.sh native

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "example: building the tool and the plug-in in build/"
if ! { cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF -DKORVEL_MAN_PAGE=OFF &&
    cmake --build build -j "${KORVEL_JOBS:-$(nproc)}" --target korvel; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "example: the build failed" >&2
    exit 1
fi

names=("$@")
if ((${#names[@]} == 0)); then
    names=(Setup.EXE invoice.pdf report.docm '~$budget.xlsm' ~WRL0003.tmp
           install.ps1 notes.json photo.JPG)
fi
echo
echo "build/bin/korvel check ${names[*]}"
printf 'include\texclude\tname\n'
build/bin/korvel check "${names[@]}"
