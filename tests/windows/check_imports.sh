#!/usr/bin/env bash
# check_imports.sh OBJDUMP MODULE DLL...
#
# MODULE must import each DLL named: the modules of KORVEL share the
# toolchain's C++ runtime and the parameter library as DLLs. A module linked
# with a static copy of the runtime would throw and catch with its own
# unwinder and own its own heap and std::wstring, which breaks errors thrown
# across modules and the host's string filled in by the plug-in.
set -euo pipefail
objdump=$1
module=$2
shift 2

# Windows compares DLL names without regard to case.
imports=$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')

status=0
for dll in "$@"; do
    if ! grep -qxF "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" <<<"$imports"; then
        echo "$module does not import $dll"
        status=1
    fi
done
if ((status != 0)); then
    echo "it imports:" $imports
else
    echo "$module imports $*"
fi
exit $status
