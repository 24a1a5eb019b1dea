#!/usr/bin/env bash
# Checks that the README's quick start shows exactly what scripts/example.sh
# shows after its build: its command line with the names it uses, and the
# answers, here of the built tool. (The README's own example run checks the
# answers again; this one ties them to the script.)
#
#   quick_start.sh README EXAMPLE_SCRIPT BIN_DIR
set -uo pipefail

if (($# != 3)); then
    echo "usage: quick_start.sh README EXAMPLE_SCRIPT BIN_DIR" >&2
    exit 2
fi
readme=$1 script=$2
bin=$(cd "$3" && pwd) || exit 2

# The first console block after the "Quick start" heading, without its fences.
shown=$(sed -n '/^## Quick start$/,$p' "$readme" |
    sed -n '/^```console$/,/^```$/{p;/^```$/q}' | sed '1d;$d')
if [[ -z $shown ]]; then
    echo "$readme: no console block under \"Quick start\""
    exit 1
fi

# shellcheck source=/dev/null
source "$script" || exit 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
actual=$(cd "$work" && PATH="$bin:$PATH" LC_ALL=C.UTF-8 TMPDIR="$work" \
    show_answers "${example_names[@]}" 2>&1 </dev/null)

if [[ $actual != "$shown" ]]; then
    echo "$readme: the quick start differs from what $script shows"
    diff <(printf '%s\n' "$shown") <(printf '%s\n' "$actual") | sed 's/^/  /'
    exit 1
fi
echo "$readme: the quick start is what $script shows"
