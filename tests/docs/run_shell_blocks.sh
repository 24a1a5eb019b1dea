#!/usr/bin/env bash
# Runs the sh blocks of a Markdown page word for word, in their order, as a
# reader runs them from the root of the repository, and fails at the first
# block that fails.
#
#   run_shell_blocks.sh PAGE SOURCE_DIR BUILD_NAME BUILD_DIR linux|windows
#
# A block's first line, a comment, says where it runs: the blocks whose
# first line names Windows run with "windows", the others with "linux". They
# run under bash with -e and pipefail, one after the other, in a fresh
# folder that stands for the repository's root: it links the folders of
# SOURCE_DIR, and BUILD_NAME (as build or build-win) to BUILD_DIR. HOME and
# TMPDIR are fresh folders of their own, so that what the blocks install and
# make stays in the test.
set -uo pipefail

if (($# != 5)) || [[ $5 != linux && $5 != windows ]]; then
    echo "usage: run_shell_blocks.sh PAGE SOURCE_DIR BUILD_NAME BUILD_DIR linux|windows" >&2
    exit 2
fi
page=$1 source=$(cd "$2" && pwd) build_name=$3 build=$(cd "$4" && pwd) platform=$5
[[ -r $page ]] || { echo "run_shell_blocks.sh: cannot read $page" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/root" "$work/home" "$work/tmp"
for folder in "$source"/*/; do
    name=$(basename "$folder")
    # Build folders of the sources are not the repository's.
    [[ $name == build* || $name == out* ]] || ln -s "$folder" "$work/root/$name"
done
ln -s "$build" "$work/root/$build_name"

ran=0 other=0 in_block=0 block="" start=0 number=0
run_block() {
    local first=${block%%$'\n'*}
    local runs_on=linux
    [[ $first == '#'* && $first == *Windows* ]] && runs_on=windows
    if [[ $runs_on != "$platform" ]]; then
        other=$((other + 1))
        return 0
    fi
    ran=$((ran + 1))
    local output status
    output=$(cd "$work/root" && HOME="$work/home" TMPDIR="$work/tmp" \
        bash -e -o pipefail -c "$block" 2>&1 </dev/null)
    status=$?
    if ((status != 0)); then
        echo "$page:$start: the block failed with exit status $status:"
        printf '%s\n' "$block" | sed 's/^/    /'
        echo "  output:"
        printf '%s\n' "$output" | tail -n 40 | sed 's/^/    /'
        exit 1
    fi
}

while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if ((in_block)); then
        if [[ $line == '```' ]]; then
            in_block=0
            run_block
        else
            block+=${block:+$'\n'}$line
        fi
    elif [[ $line == '```sh' ]]; then
        in_block=1 block="" start=$number
    fi
done <"$page"
((in_block)) && { echo "$page: an sh block is never closed"; exit 1; }

if ((ran == 0)); then
    echo "$page: no sh blocks for $platform"
    exit 1
fi
echo "$page: $ran sh blocks for $platform ran (and $other for the other platform are run there)"
