#!/usr/bin/env bash
# Builds KORVEL and runs the whole test suite:
#   native   optimised build with debug info, warnings as errors; its tests
#            include the source format, the installation with the example
#            host, and the Debian package  (build/)
#   asan     clang build with AddressSanitizer, LeakSanitizer and
#            UndefinedBehaviorSanitizer; any report fails its test (build-asan/)
#   windows  cross build for 32-bit Windows, tests run under Wine, the
#            installation and the ZIP included (build-win/)
#   fuzz     bounded fuzzing, by scripts/fuzz.sh when there is one (build-fuzz/)
#
#   scripts/test.sh [STAGE...]     the stages named, in that order (default: all)
#
#   KORVEL_JOBS          parallel build jobs and tests run at once (default:
#                        all processors)
#   KORVEL_WINE_JOBS     tests run at once under Wine (default: KORVEL_JOBS)
#   KORVEL_FUZZ_SECONDS  fuzzing time per fuzz target (default: 60)
#   KORVEL_BUILD_BASE    base name of the build directories, relative to the
#                        repository or absolute (default: build)
#
# A failing stage does not stop the others; at the end a summary shows each
# stage's time and result. The exit status is non-zero when any stage failed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

jobs=${KORVEL_JOBS:-$(nproc)}
export KORVEL_JOBS=$jobs
base=$(realpath -m "${KORVEL_BUILD_BASE:-build}")
export KORVEL_WINEPREFIX=${KORVEL_WINEPREFIX:-$base-win/wine-prefix}

all_stages=(native asan windows fuzz)
stages=("$@")
((${#stages[@]})) || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
    [[ " ${all_stages[*]} " == *" $stage "* ]] || {
        echo "test.sh: unknown stage '$stage' (stages: ${all_stages[*]})" >&2
        exit 2
    }
done

summary=()
passed=0
failed=0
broken=()

elapsed() {
    local s=$1
    printf '%dm%02ds' $((s / 60)) $((s % 60))
}

# record STAGE RESULT COUNT TIMES: one line of the summary.
record() {
    summary+=("$(printf '%-8s %-7s %-16s %s' "$@")")
    [[ $2 != FAILED ]] || broken+=("$1")
}

# build_and_test STAGE DIR CTEST_JOBS CMAKE_ARGS... [-- RUNNER...]
# Configures and builds DIR, then runs its tests (through the command
# RUNNER, when given), and records the stage's result.
build_and_test() {
    local stage=$1 dir=$2 ctest_jobs=$3
    shift 3
    local cmake_args=() runner=()
    while (($#)) && [[ $1 != -- ]]; do
        cmake_args+=("$1")
        shift
    done
    (($#)) && shift
    runner=("$@")

    echo "==== $stage: configure and build $dir"
    local start=$SECONDS
    if ! cmake -S "$root" -B "$dir" -G Ninja -DBUILD_TESTING=ON "${cmake_args[@]}" ||
        ! cmake --build "$dir" -j "$jobs"; then
        record "$stage" FAILED "to build" "$(elapsed $((SECONDS - start)))"
        return
    fi
    local built=$SECONDS

    echo "==== $stage: test $dir"
    local rc=0 junit
    junit=$(realpath -m "$dir")/ctest-junit.xml
    rm -f "$junit"
    "${runner[@]}" ctest --test-dir "$dir" --output-on-failure --no-tests=error \
        --timeout 300 -j "$ctest_jobs" --output-junit "$junit" || rc=$?
    local tested=$SECONDS

    # CTest's JUnit report: <testsuite ... tests="T" failures="F" ...>.
    local total bad
    total=$(junit_count tests "$junit")
    bad=$(junit_count failures "$junit")
    local times
    times="build $(elapsed $((built - start))), tests $(elapsed $((tested - built)))"
    if [[ -n $total && -n $bad ]] && ((total > 0)); then
        passed=$((passed + total - bad))
        failed=$((failed + bad))
        if ((rc == 0 && bad == 0)); then
            record "$stage" passed "$total tests" "$times"
        else
            record "$stage" FAILED "$bad of $total tests" "$times"
        fi
    else
        record "$stage" FAILED "ran no test" "$times"
    fi
}

# junit_count ATTRIBUTE FILE: that attribute of the report's testsuite.
junit_count() {
    [[ -f $2 ]] || return 0
    sed -n '/<testsuite/,/>/p' "$2" | tr '\n\t' '  ' |
        sed -n 's/^[^>]*<testsuite[^>]*[[:space:]]'"$1"'="\([0-9]*\)".*$/\1/p'
}

run_start=$SECONDS
"$root/scripts/setup.sh"
record setup done "" "$(elapsed $((SECONDS - run_start)))"

for stage in "${stages[@]}"; do
    case $stage in
    native)
        build_and_test native "$base" "$jobs" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_WERROR=ON -DKORVEL_BENCH=ON \
            -DKORVEL_MAN_PAGE=ON
        ;;
    asan)
        build_and_test asan "$base-asan" "$jobs" \
            -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
            -DKORVEL_WERROR=ON -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF \
            -- env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
        ;;
    windows)
        build_and_test windows "$base-win" "${KORVEL_WINE_JOBS:-$jobs}" \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_WERROR=ON -DKORVEL_BENCH=OFF \
            -DKORVEL_WINEPREFIX="$KORVEL_WINEPREFIX" \
            -- "$root/scripts/wine-run.sh" "$KORVEL_WINEPREFIX" --serve
        ;;
    fuzz)
        # Bounded fuzzing runs when scripts/fuzz.sh is there; it exits
        # non-zero on a finding.
        if [[ -f $root/scripts/fuzz.sh ]]; then
            echo "==== fuzz: scripts/fuzz.sh"
            start=$SECONDS
            result=passed
            KORVEL_FUZZ_BUILD=${KORVEL_FUZZ_BUILD:-$base-fuzz} \
                bash "$root/scripts/fuzz.sh" || result=FAILED
            record fuzz "$result" "" "$(elapsed $((SECONDS - start)))"
        else
            record fuzz skipped "" "(no scripts/fuzz.sh)"
        fi
        ;;
    esac
done

echo
echo "==== summary ($(elapsed $((SECONDS - run_start))) in all)"
printf '%s\n' "${summary[@]}"
if ((${#broken[@]})); then
    echo "failed stages: ${broken[*]}"
fi
echo "tests: $passed passed, $failed failed"
((${#broken[@]} == 0))
