#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz/), and runs each for a bounded time
# from its seed corpus fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [TARGET...]     the targets named (default: all)
#
#   KORVEL_FUZZ_SECONDS  time per target (default: 60)
#   KORVEL_FUZZ_BUILD    build directory (default: build-fuzz)
#   KORVEL_JOBS          parallel build jobs (default: all processors)
#
# Prints one result line per target. Exits non-zero when the build fails or
# a target finds anything: a crash, a sanitizer report, a leak, an input
# slower than 10 s or one that takes more than 2 GB. The finding is kept in
# the build directory's findings/<target>/, the inputs that added coverage in
# its corpus/<target>/, and the fuzzer's output in logs/<target>.log.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVEL_FUZZ_BUILD:-$root/build-fuzz}
seconds=${KORVEL_FUZZ_SECONDS:-60}

jobs=${KORVEL_JOBS:-$(nproc)}

echo "==== fuzz: configure and build $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKORVEL_SANITIZE=ON -DKORVEL_FUZZ=ON -DBUILD_TESTING=OFF -DKORVEL_MAN_PAGE=OFF

# The targets as the build defines them.
mapfile -t all_targets <"$build/fuzz-targets.txt"
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $target "* ]] || {
        echo "fuzz.sh: unknown target '$target' (targets: ${all_targets[*]})" >&2
        exit 2
    }
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1
# Temporary files of the targets go below the build directory.
export TMPDIR=$build/tmp
mkdir -p "$TMPDIR" "$build/logs"

results=()
failed=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    log=$build/logs/$target.log
    mkdir -p "$corpus" "$findings"
    findings_before=$(find "$findings" -type f | wc -l)
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
    dict=$root/fuzz/${target#fuzz_}.dict
    [[ -f $dict ]] && options+=(-dict="$dict")

    echo "==== fuzz: $target for ${seconds}s"
    rc=0
    # New inputs go to the build's corpus; the seeds are only read.
    "$build/bin/$target" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 ||
        rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if ((rc == 0)); then
        results+=("$(printf '%-20s passed  %s runs in %ss' "$target" "${runs:-?}" "$seconds")")
    else
        failed=1
        finding=
        if (($(find "$findings" -type f | wc -l) > findings_before)); then
            finding=$(ls -t "$findings"/* | head -n 1)
        fi
        results+=("$(printf '%-20s FAILED  exit %s after %s runs; %s (log: %s)' "$target" "$rc" \
            "${runs:-?}" "${finding:-no input saved}" "$log")")
        tail -n 40 "$log"
    fi
done

echo
echo "==== fuzz: results"
printf '%s\n' "${results[@]}"
exit "$failed"
