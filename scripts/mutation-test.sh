#!/usr/bin/env bash
# Mutation testing: puts small faults into the C++ sources one at a time and
# runs the test suite against each, to show which faults no test catches.
#
#   scripts/mutation-test.sh [--base REV] [--build DIR] [--tests REGEX]
#                            [--jobs N] [--max N] [--timeout S] [FILE...]
#
# The lines mutated are those of the sources of module/ params/ masks/ qxcp/
# platform/ host/ (not tests/, bench/, fuzz/) added or changed since the
# common ancestor of REV and HEAD, uncommitted changes and untracked files
# included. FILE... keeps only those files; FILE:A-B names the lines A to B of
# a file whatever the history says (FILE:A a single line).
#
# Mutants, each on one line:
#   comparisons   < <= > >= == != flipped: == and != into each other, each
#                 ordering into its negation and its off-by-one neighbour
#                 (< into >= and <=)
#   constants     a decimal or hexadecimal integer off by one (0 into 1,
#                 1 into 0, N into N+1)
#   conditions    the condition of an if or a while negated
#   logic         && and || into each other
#   statements    a line holding one simple statement (a call, an
#                 assignment, an increment, break, continue, return;) dropped
# Text in comments, string and character literals and preprocessor lines is
# never mutated, nor are lines that only a Windows build compiles (under
# #ifdef _WIN32, or the #else of #ifndef _WIN32): the native suite never
# builds them.
#
# Each mutant is written into the file in place, built incrementally in DIR
# and run against the native CTest suite (or the tests REGEX selects), each
# test limited to S seconds (default: twice the unmutated run, at least 10);
# the run stops at its first failing test. The file is restored after each
# mutant, also on Ctrl-C, on a signal and on errors; a file left mutated by a
# run that was killed outright is restored by the next run over the same DIR.
#
#   --base REV    default main
#   --build DIR   default build-mutation; configured, when it is not yet, as
#                 the native stage of scripts/test.sh configures its build
#   --tests REGEX CTest's -R: only the tests whose names match
#   --jobs N      build jobs and tests run at once (default: KORVEL_JOBS, or
#                 all processors)
#   --max N       at most N mutants, spread evenly over all of them
#   --timeout S   the limit of each test, in seconds
#
# Before the first mutant the unmutated tree is built and tested; when that
# fails the run stops (exit 2). A mutant the suite fails is killed; one it
# passes survived; one that does not build counts as neither. Each survivor
# is printed as "FILE:LINE: original -> mutant", and a closing line
# "mutants: K killed, S survived, U did not build". Exit status: 0 when no
# mutant survived, 1 when some did, 2 on a usage error or a failing suite.
set -euo pipefail
exec python3 "$(dirname "${BASH_SOURCE[0]}")/mutation_test.py" "$@"
