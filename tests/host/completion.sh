#!/usr/bin/env bash
# Completes korvel command lines with the bash completion that the build
# made, and checks what it offers: the commands and flags the tool's own help
# lists, and file names exactly where a file is expected.
#
#   completion.sh COMPLETION KORVEL
set -uo pipefail

if (($# != 2)); then
    echo "usage: completion.sh COMPLETION KORVEL" >&2
    exit 2
fi
korvel=$(realpath "$2") || exit 2
export LC_ALL=C
# shellcheck source=/dev/null
source "$1" || exit 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
touch settings.json secret.txt
mkdir sub

failed=0

# complete LINE: what completing LINE's last word offers, sorted, on one
# line; a LINE ending in a blank completes an empty word. Words are split at
# blanks, so "--update = x" stands for what bash makes of "--update=x".
complete_line() {
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _korvel
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

expect() {
    local got
    got=$(complete_line "$1")
    if [[ $got != "$2" ]]; then
        echo "'$1' offers '$got', not '$2'"
        failed=$((failed + 1))
    fi
}

files='secret.txt settings.json'
expect 'korvel -' '--help --log --plugin --settings --version -h'
expect 'korvel --se' '--settings'
expect 'korvel --settings se' "$files"
expect 'korvel --settings = se' "$files"
expect 'korvel --log x.log --plugin su' 'sub'
expect 'korvel --settings settings.json ch' 'check'
expect 'korvel -- ch' 'check'
expect 'korvel update se' "$files"
expect 'korvel update --dry-run se' "$files"
expect 'korvel update x.json se' ''
expect 'korvel lint --update se' "$files"
expect 'korvel lint --update = se' "$files"
expect 'korvel lint --update x.json --js' '--json'
expect 'korvel lint --json se' ''
expect 'korvel check se' ''
expect 'korvel check a.exe se' ''
expect 'korvel check -- --' ''
expect 'korvel string --why AV_FILTER\Key se' ''
expect 'korvel help ch' 'check'
expect 'korvel diff se' "$files"
expect 'korvel diff old.json se' "$files"
expect 'korvel diff old.json new.json se' ''
expect 'korvel search --include ' '0 1'
expect 'korvel search --like se' ''
expect 'korvel help check ch' ''

# Every command of --help, and each one's flags as its usage line shows them.
commands=$("$korvel" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z]*\).*/\1/p' |
    sort | paste -sd ' ')
[[ -n $commands ]] || { echo "no commands in korvel --help"; exit 1; }
expect 'korvel ' "$commands"
for command in $commands; do
    flags=$("$korvel" help "$command" | head -n 1 | grep -o '\[--[a-z-]*' | tr -d '[' |
        { cat; echo --help; } | sort | paste -sd ' ')
    expect "korvel $command --" "$flags"
done

echo "completion: $failed failed"
((failed == 0))
