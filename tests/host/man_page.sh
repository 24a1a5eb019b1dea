#!/usr/bin/env bash
# Checks the manual page that the build made: groff reads it without a
# warning, it has a manual page's sections in their order, and it shows the
# tool's usage and every command that the tool's help lists.
#
#   man_page.sh MAN_PAGE_GZ KORVEL
set -uo pipefail

if (($# != 2)); then
    echo "usage: man_page.sh MAN_PAGE_GZ KORVEL" >&2
    exit 2
fi
page=$(gzip -dc "$1") || exit 2
korvel=$2
failed=0
fail() {
    echo "$1"
    failed=$((failed + 1))
}

warnings=$(printf '%s\n' "$page" | groff -man -Tutf8 -ww -z -k 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"

# The sections a manual page has, in this order; others may stand between.
sections=$(printf '%s\n' "$page" | sed -n 's/^\.SH //p' | tr -d '"')
last=0
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS 'EXIT STATUS' ENVIRONMENT FILES \
    EXAMPLES 'SEE ALSO'; do
    at=$(grep -nx "$section" <<<"$sections" | cut -d: -f1)
    if [[ -z $at ]]; then
        fail "no section $section"
    elif ((at < last)); then
        fail "the section $section stands too early"
    else
        last=$at
    fi
done

# As text, the page shows the usage lines and each command's usage line of
# the tool's help, and names the environment the plug-in reads.
text=$(printf '%s\n' "$page" | LC_ALL=C.UTF-8 MANWIDTH=200 man -l - 2>/dev/null | col -b)
while IFS= read -r usage; do
    grep -qF -- "$usage" <<<"$text" || fail "no usage line '$usage'"
done < <("$korvel" --help | sed -n '1s/^Usage: //p; 2s/^ *//p'
    "$korvel" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z]*\).*/\1/p' |
        while read -r command; do "$korvel" help "$command" | sed -n '1s/^Usage: korvel //p'; done)
# Dashes in code are minus signs in the source too, which renderers other
# than Debian's groff set apart from hyphens.
grep -qF -- '\fBa\-z\fR' <<<"$page" || fail "the code a-z is not written with a minus sign"

# Each command's summary, as its own help begins it.
while read -r command; do
    summary=$("$korvel" help "$command" | sed -n 3p)
    grep -qF -- "$summary" <<<"$text" || fail "no summary '$summary' of $command"
done < <("$korvel" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z]*\).*/\1/p')
# Text of the README's paragraphs, tables (of two columns and of more) and
# code.
for shown in 'Options may also be written --settings=FILE; -- ends them.' \
    '^[[:space:]]+appends the parameter library.s failure reports to FILE' \
    '^[[:space:]]+1041[[:space:]]+module: QXPAR; raised by: parameter helper' 'single characters, and ranges a-z;' \
    "korvel match --fold data.zip '\\*\\.zip\\*\\*'"; do
    grep -qE -- "$shown" <<<"$text" || fail "the page does not show '$shown'"
done
# What the page takes from a README section is the piece named, not all of
# its kind: the description holds the section's first paragraph alone.
grep -qF 'Everything reaches the plug-in' <<<"$text" && fail "the description holds more than it takes"

for word in TMPDIR TMP TEMP USERPROFILE; do
    grep -qw "$word" <<<"$text" || fail "ENVIRONMENT does not name $word"
done

echo "man page: $failed failed"
((failed == 0))
