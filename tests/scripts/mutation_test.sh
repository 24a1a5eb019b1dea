#!/usr/bin/env bash
# mutation_test.sh SCRIPTS FIXTURE WORK
# Runs the mutation tester of SCRIPTS over a copy of the project FIXTURE in
# WORK, a git repository whose main branch holds the first lines of the
# fixture's source and whose working tree the rest: only those are mutated.
set -euo pipefail
scripts=$1 fixture=$2 work=$3
source_file=masks/clamp.cpp

rm -rf "$work"
mkdir -p "$work"
cp -r "$fixture"/. "$work"
mkdir "$work/scripts"
cp "$scripts/mutation-test.sh" "$scripts/mutation_test.py" "$work/scripts"
cd "$work"
git init -q -b main .
git -c user.name=fixture -c user.email=fixture@example.invalid commit -q --allow-empty -m base
cp "$source_file" full.cpp
head -n 4 full.cpp >"$source_file"
git add CMakeLists.txt clamp_test.cpp "$source_file"
git -c user.name=fixture -c user.email=fixture@example.invalid commit -q -m base
cp full.cpp "$source_file"
rm full.cpp

failures=0
# expect NAME EXPECTED ACTUAL
expect() {
    if [[ $2 != "$3" ]]; then
        printf '%s: expected\n%s\n---- got\n%s\n' "$1" "$2" "$3" >&2
        failures=$((failures + 1))
    fi
}
unchanged() {
    cmp -s "$source_file" "$work/original.cpp" || {
        echo "$1: $source_file was left changed" >&2
        failures=$((failures + 1))
    }
}
cp "$source_file" original.cpp

# The lines changed since main, in the working tree: equivalent mutants
# survive, duplicate case labels do not build, the rest is killed.
status=0
out=$(scripts/mutation-test.sh --tests clamp --jobs 2 2>log) || status=$?
expect "changed lines" "masks/clamp.cpp:8: if (value < low) return low; -> if (value <= low) return low;
masks/clamp.cpp:9: if (value > high) return high; -> if (value >= high) return high;
masks/clamp.cpp:20: break; -> // break;
mutants: 6 killed, 3 survived, 2 did not build" "$out"
expect "status with survivors" 1 "$status"
unchanged "changed lines"

# Lines named by number, whatever the history: none survives.
status=0
out=$(scripts/mutation-test.sh --tests clamp "$source_file:3-3" 2>>log) || status=$?
expect "named lines" "mutants: 1 killed, 0 survived, 0 did not build" "$out"
expect "status without survivors" 0 "$status"

# --max keeps that many, spread over all.
out=$(scripts/mutation-test.sh --tests clamp --max 2 2>>log) || true
expect "at most two" "mutants: 1 killed, 0 survived, 1 did not build" "$out"

# Ctrl-C while a mutant's tests run: the file comes back as it was.
scripts/mutation-test.sh --tests slow "$source_file:3" 2>>log &
tester=$!
for _ in $(seq 600); do
    cmp -s "$source_file" original.cpp || break
    sleep 0.05
done
if cmp -s "$source_file" original.cpp; then
    echo "interrupt: the mutant was never written" >&2
    failures=$((failures + 1))
fi
kill -INT "$tester"
status=0
wait "$tester" || status=$?
expect "status when interrupted" 130 "$status"
unchanged "interrupt"

# A file left mutated by a run killed outright is restored by the next run.
printf 'broken\n' >"$source_file"
python3 - "$source_file" build-mutation/mutation-pending.json <<'PY'
import base64, json, sys
with open("original.cpp", "rb") as f:
    original = f.read()
with open(sys.argv[2], "w") as f:
    json.dump({"path": sys.argv[1], "original": base64.b64encode(original).decode()}, f)
PY
out=$(scripts/mutation-test.sh --tests clamp "$source_file:3" 2>>log) || true
expect "after a killed run" "mutants: 1 killed, 0 survived, 0 did not build" "$out"
unchanged "after a killed run"

if ((failures)); then
    echo "---- the tester's log:" >&2
    cat log >&2
    exit 1
fi
