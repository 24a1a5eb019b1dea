#!/usr/bin/env bash
# Builds KORVEL and shows what its built-in example configuration makes of a
# few file names: the command `korvel check NAME...` as a shell takes it,
# then for each name whether it falls under the include masks (1 or 0),
# whether it falls under the exclude masks, and the name.
#
#   scripts/example.sh [NAME...]   those names instead of the telling few
#
# Sourced, it only defines example_names and show_answers, so that the
# README's quick start can be held against what this script shows without
# building again.

example_names=(Setup.EXE invoice.pdf report.docm '~$budget.xlsm' '~WRL0003.tmp'
    install.ps1 notes.json photo.JPG)

# show_answers NAME...: the command line, each name quoted where a shell
# needs it, and what the korvel first on PATH answers.
show_answers() {
    local shown="" name
    for name in "$@"; do
        if [[ $name =~ ^[A-Za-z0-9._/+=,:@-]+$ ]]; then
            shown+=" $name"
        else
            shown+=" '${name//\'/\'\\\'\'}'"
        fi
    done
    printf '$ korvel check%s\n' "$shown"
    korvel check "$@"
}

[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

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
((${#names[@]})) || names=("${example_names[@]}")
echo
PATH="$root/build/bin:$PATH" show_answers "${names[@]}"
