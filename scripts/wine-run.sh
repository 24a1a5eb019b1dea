#!/usr/bin/env bash
# wine-run.sh PREFIX [PROGRAM [ARG...]]
#
# Runs a Windows program under Wine in the prefix PREFIX, and first makes
# sure that the prefix exists and is initialised. Without a PROGRAM it only
# does the latter. CTest uses it as the emulator of the Windows build, with
# the build tree's own prefix, so that test runs neither need nor touch the
# user's ~/.wine.
#
# The prefix is initialised without a display and without offering to
# install Wine's Mono or Gecko, which none of our programs use. Many runs may
# start at once on a new prefix (ctest -j): the first one initialises it
# while the others wait on a lock beside it. Wine's debug channels are off
# unless WINEDEBUG says otherwise, all but its errors in loading modules:
# those name the DLL without which a program could not start, where Windows
# would have shown a dialog.
set -euo pipefail

if (($# < 1)) || [[ -z $1 ]]; then
    echo "usage: wine-run.sh PREFIX [PROGRAM [ARG...]]" >&2
    exit 2
fi
export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all,err+module}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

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
exec wine "$@"
