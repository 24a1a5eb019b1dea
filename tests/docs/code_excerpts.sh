#!/usr/bin/env bash
# Checks that every cpp and cmake block of a Markdown page is cut, verbatim,
# out of one of the source files given, so that the page shows code that is
# built and run.
#
#   code_excerpts.sh PAGE SOURCE...
set -uo pipefail

if (($# < 2)); then
    echo "usage: code_excerpts.sh PAGE SOURCE..." >&2
    exit 2
fi
page=$1
shift
sources=()
for file in "$@"; do
    sources+=("$(<"$file")") || exit 2
done

checked=0 failed=0 in_block=0 block="" start=0 number=0
while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if ((in_block)); then
        if [[ $line == '```' ]]; then
            in_block=0
            checked=$((checked + 1))
            found=0
            for source in "${sources[@]}"; do
                [[ $source == *"$block"* ]] && found=1 && break
            done
            if ((!found)); then
                failed=$((failed + 1))
                echo "$page:$start: this block is in none of: $*"
            fi
        else
            block+=${block:+$'\n'}$line
        fi
    elif [[ $line == '```cpp' || $line == '```cmake' ]]; then
        in_block=1 block="" start=$number
    fi
done <"$page"

echo "$page: $((checked - failed)) of $checked code blocks found in the sources"
((checked > 0 && failed == 0))
