#!/usr/bin/env bash
# wine-run.sh PREFIX [PROGRAM [ARG...]]
# wine-run.sh PREFIX --serve COMMAND [ARG...]
#
# Runs a Windows program under Wine in the prefix PREFIX, and first makes
# sure that the prefix exists and is initialised. Without a PROGRAM it only
# does the latter. CTest uses it as the emulator of the Windows build, with
# the build tree's own prefix, so that test runs neither need nor touch the
# user's ~/.wine.
#
# With --serve it runs the (Linux) COMMAND, such as ctest, while one
# wineserver with Wine's background services stays up for the prefix, and
# stops that server afterwards. Otherwise the first program to find no
# server starts one and the services, which inherit its standard output and
# hold it open until the server quits, some seconds after the last program:
# ctest would wait those seconds for every test that it runs alone.
#
# The prefix is initialised without a display and without offering to
# install Wine's Mono or Gecko, which none of our programs use. Many runs may
# start at once on a new prefix (ctest -j): the first one initialises it
# while the others wait on a lock beside it. Wine's debug channels are off
# unless WINEDEBUG says otherwise, all but its errors in loading modules:
# those name the DLL without which a program could not start, where Windows
# would have shown a dialog. Wine names Unix files in the character set of
# the locale; under a locale that is not UTF-8 (the C locale of a fresh
# system) a file name beyond that set cannot be made or opened at all, so
# such runs use C.UTF-8, which every Debian system has.
set -euo pipefail

if (($# < 1)) || [[ -z $1 ]]; then
    echo "usage: wine-run.sh PREFIX [PROGRAM [ARG...] | --serve COMMAND [ARG...]]" >&2
    exit 2
fi
export WINEPREFIX
WINEPREFIX=$(realpath -m "$1")
shift
export WINEDEBUG=${WINEDEBUG:--all,err+module}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8

ready=$WINEPREFIX/.korvel-ready
if [[ ! -e $ready ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [[ ! -e $ready ]]; then
        start=$SECONDS
        log=$WINEPREFIX.init.log
        if ! env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init </dev/null >"$log" 2>&1 ||
            ! wineserver -w || [[ ! -e $WINEPREFIX/system.reg ]]; then
            echo "wine-run.sh: could not initialise the Wine prefix $WINEPREFIX:" >&2
            cat "$log" >&2
            exit 1
        fi
        touch "$ready"
        echo "Wine prefix $WINEPREFIX initialised in $((SECONDS - start)) s" >&2
    fi
    exec 9>&-
fi

(($# == 0)) && exit 0
[[ $1 == --serve ]] || exec wine "$@"
shift

# The server stays a minute after the last program, should we be killed
# before we can stop it.
if ! wineserver -p60 </dev/null >/dev/null 2>&1; then
    echo "wine-run.sh: could not start a wineserver for $WINEPREFIX" >&2
    exit 1
fi
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
"$@"
