#!/usr/bin/env bash
# The settings loader of revision REV against the working tree's build,
# process against process: `korvel --settings FILE string ...` of each
# build run in turn (each first in every other round), ROUNDS times per
# file, on files of the five shapes of bench_settings_memory; per file the
# least and the median processor time of the whole command (load, one
# answer, release) and their ratios new / old. The same build on both sides
# (REV = "-") shows the method's spread.
#
#   bench/load-ab.sh REV [ROUNDS] [CPU] [MB]
#
#   REV     a revision, built RelWithDebInfo in a temporary worktree; "-"
#           for the working tree's build on both sides
#   ROUNDS  runs of each build per file (default 21)
#   CPU     the processor every run is pinned to (default 6)
#   MB      size of each file in megabytes (default 20)
#
#   KORVEL_BUILD  the working tree's build, with bin/korvel and
#                 bin/bench_settings_memory built (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] || { sed -n '2,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
rev=$1 rounds=${2:-21} cpu=${3:-6} megabytes=${4:-20}
new=$(realpath "${KORVEL_BUILD:-$root/build}")
for program in korvel bench_settings_memory; do
    [ -x "$new/bin/$program" ] || { echo "load-ab: no $new/bin/$program" >&2; exit 2; }
done
work=$(mktemp -d)
cleanup() {
    [ -d "$work/src" ] && git -C "$root" worktree remove --force "$work/src"
    rm -rf "$work"
}
trap cleanup EXIT

old=$new
if [ "$rev" != - ]; then
    git -C "$root" worktree add --detach -q "$work/src" "$rev"
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF > "$work/configure.log"
    cmake --build "$work/build" --target korvel > "$work/build.log"
    old=$work/build
fi
mkdir "$work/files"
mapfile -t files < <("$new/bin/bench_settings_memory" --write-shapes "$work/files" "$megabytes")

# Processor time in seconds of one command, user and system together; a
# command that fails ends the comparison.
seconds() {
    local TIMEFORMAT='%3U %3S' status=0
    { time taskset -c "$cpu" "$1/bin/korvel" --settings "$2" string QXMT_SE_TIME_LIMIT d \
        > /dev/null 2> "$work/error.txt"; } 2> "$work/time.txt" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "load-ab: $1/bin/korvel failed on $2:" >&2
        cat "$work/error.txt" >&2
        exit 1
    fi
    awk '{ print $1 + $2 }' "$work/time.txt"
}
# The least and the median of a column of numbers.
least_and_median() { sort -g | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)] }'; }

echo "file  least: old new new/old | median: old new new/old (s, of $rounds runs each)"
for file in "${files[@]}"; do
    : > "$work/old.txt"
    : > "$work/new.txt"
    # Each build goes first in every other round, so that whatever the
    # first of two runs pays falls on both alike.
    for ((round = 0; round < rounds; ++round)); do
        if ((round % 2 == 0)); then
            seconds "$old" "$file" >> "$work/old.txt"
            seconds "$new" "$file" >> "$work/new.txt"
        else
            seconds "$new" "$file" >> "$work/new.txt"
            seconds "$old" "$file" >> "$work/old.txt"
        fi
    done
    read -r a1 a2 < <(least_and_median < "$work/old.txt")
    read -r b1 b2 < <(least_and_median < "$work/new.txt")
    awk -v f="$(basename "$file")" -v a1="$a1" -v b1="$b1" -v a2="$a2" -v b2="$b2" 'BEGIN {
        printf "%-34s %7.3f %7.3f %.3f | %7.3f %7.3f %.3f\n", f, a1, b1, b1 / a1, a2, b2, b2 / a2 }'
done
