#!/usr/bin/env bash
# Runs the examples of a Markdown page and compares what each command prints
# with what the page shows, so that the page stays true.
#
#   run_examples.sh PAGE BIN_DIR EXAMPLES_DIR
#
# An example lives in a fenced block whose info string is `console`. Each line
# starting with "$ " is a command; a line ending in a backslash continues it on
# the next line. The lines after a command, up to the next command or the end
# of the block, are its expected output: standard output and standard error
# together, exactly. A non-zero exit status is shown as a last line "[exit N]".
# Blocks of any other kind are not run.
#
# The commands of one page run in order, under bash, in one fresh directory
# that holds a copy of EXAMPLES_DIR as examples/, with BIN_DIR first on PATH,
# LC_ALL=C.UTF-8 and TMPDIR a fresh folder of their own. Trailing empty lines
# of an output are not compared.
set -uo pipefail

if (($# != 3)); then
    echo "usage: run_examples.sh PAGE BIN_DIR EXAMPLES_DIR" >&2
    exit 2
fi
page=$1
bin=$(cd "$2" && pwd) || exit 2
examples=$3
[[ -r $page ]] || { echo "run_examples.sh: cannot read $page" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$examples" "$work/examples"
mkdir "$work/tmp"

passed=0
failed=0

# run_example LINE COMMAND EXPECTED
run_example() {
    local line=$1 command=$2 expected=$3 actual status
    actual=$(cd "$work" && PATH="$bin:$PATH" LC_ALL=C.UTF-8 TMPDIR="$work/tmp" \
        bash -c "$command" 2>&1 </dev/null)
    status=$?
    ((status == 0)) || actual+=$'\n'"[exit $status]"
    # Compare without trailing line feeds on either side.
    while [[ $expected == *$'\n' ]]; do expected=${expected%$'\n'}; done
    while [[ $actual == *$'\n' ]]; do actual=${actual%$'\n'}; done
    if [[ $actual == "$expected" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "$page:$line: the example's output differs"
        echo "  command:"
        printf '%s\n' "$command" | sed 's/^/    /'
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") |
            sed 's/^/  /'
    fi
}

in_block=0 indent="" command="" command_line=0 expected="" continuing=0
flush() {
    if [[ -n $command ]]; then
        run_example "$command_line" "$command" "$expected"
    fi
    command="" expected="" continuing=0
}

number=0
while IFS= read -r raw || [[ -n $raw ]]; do
    number=$((number + 1))
    if ((!in_block)); then
        if [[ $raw =~ ^([[:space:]]*)\`\`\`console[[:space:]]*$ ]]; then
            in_block=1
            indent=${BASH_REMATCH[1]}
        fi
        continue
    fi
    text=${raw#"$indent"}
    if [[ $text =~ ^[[:space:]]*\`\`\`[[:space:]]*$ ]]; then
        flush
        in_block=0
        continue
    fi
    if ((continuing)); then
        command+=$'\n'"$text"
        [[ $text == *\\ ]] || continuing=0
    elif [[ $text == '$ '* ]]; then
        flush
        command=${text#'$ '}
        command_line=$number
        [[ $text == *\\ ]] && continuing=1
    elif [[ -n $command ]]; then
        expected+="$text"$'\n'
    fi
done <"$page"
((in_block)) && { echo "$page: a console block is never closed"; failed=$((failed + 1)); }

if ((passed + failed == 0)); then
    echo "$page: no console examples found"
    exit 1
fi
echo "$page: $passed examples passed, $failed failed"
((failed == 0))
