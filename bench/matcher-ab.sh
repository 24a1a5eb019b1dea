#!/usr/bin/env bash
# The matcher of revision REV against the one in the working tree, in one
# process (bench/matcher_ab.cpp): both compiled with the flags of the
# Release build, their functions renamed by the preprocessor, linked in both
# orders; per row the geometric mean of the two orders' median ratios
# new / old. The same revision on both sides shows the method's spread.
#
#   bench/matcher-ab.sh REV [MAX_N] [FILTER] [CPU]
#
#   MAX_N   family rows up to this many units of text (default 1000)
#   FILTER  only rows whose name holds it
#   CPU     the processor both runs are pinned to (default 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] || { sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
rev=$1 max=${2:-1000} filter=${3:-} cpu=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git -C "$root" show "$rev:masks/matcher.cpp" > "$work/old.cpp"
flags=(-std=c++17 -O3 -DNDEBUG -falign-functions=64 -falign-loops=32 "-I$root")
renamed() {
    local p=$1
    echo "-DMatchMask=${p}MatchMask -DMatchMaskUpperCased=${p}MatchMaskUpperCased" \
        "-DMatchMaskBySegments=${p}MatchMaskBySegments -DInCharRange=${p}InCharRange" \
        "-DRangeKey=${p}RangeKey"
}
# shellcheck disable=SC2046
g++ "${flags[@]}" $(renamed A) -c "$work/old.cpp" -o "$work/old.o"
# shellcheck disable=SC2046
g++ "${flags[@]}" $(renamed B) -c "$root/masks/matcher.cpp" -o "$work/new.o"
g++ -std=c++17 -O2 "-I$root" -c "$root/bench/matcher_ab.cpp" -o "$work/main.o"
g++ "$work/main.o" "$work/old.o" "$work/new.o" -o "$work/old-first"
g++ "$work/main.o" "$work/new.o" "$work/old.o" -o "$work/new-first"

taskset -c "$cpu" "$work/old-first" "$max" "$filter" > "$work/1.txt"
taskset -c "$cpu" "$work/new-first" "$max" "$filter" > "$work/2.txt"
echo "row  MatchMask: old new ratio | plug-in's call: old new ratio (ns; ratio = new / old)"
paste "$work/1.txt" "$work/2.txt" | awk '{
    printf "%-28s MatchMask %9.1f %9.1f %.3f | plug-in %9.1f %9.1f %.3f\n",
        $1, $3, $4, sqrt($6 * $18), $9, $10, sqrt($12 * $24) }'
