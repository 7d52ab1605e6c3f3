#!/usr/bin/env bash
# Builds Tolkara and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (-DTOLKARA_SANITIZE=ON) in a build folder of its
# own and runs every test suite.  Fails on a failing test and on any
# sanitizer report.
#
# The window suites get their displays from CTest as in the normal build
# (tests/support/display.sh): without DISPLAY one private Xvfb for the
# shared suites and one of its own for each suite that needs the focus and
# the grabs to itself.  A DISPLAY exported here would put them all on one
# server, where one suite's pop-up grab makes another's pop-up fail and one
# suite's window takes another's keys.
#
# Every report, also one from a child process whose error output a test
# swallows (the tests start the real program), is written to a file under
# $SAN_LOG_DIR (log_path); the step fails when any such file exists.
#
# Leak reports from the window system's libraries are suppressed by
# tests/sanitizer-suppressions.txt, which says what it matches and why.
#
# The sanitizer variables only steer instrumented programs: curl and
# python3 (the fake service), which the tests start, are not instrumented
# and ignore them, and nothing is preloaded into them.
#
# Usage: bash scripts/sanitize.sh [ctest arguments]
#   SAN_BUILD_DIR   build folder (default build-sanitize)
#   SAN_JOBS        parallel build jobs (default: nproc)
#   SAN_TEST_JOBS   parallel test jobs (default: half of SAN_JOBS): the
#                   instrumented programs run several times slower, and the
#                   end-to-end suites' windows answer real key presses, so
#                   fewer at once keep them from starving each other
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${SAN_BUILD_DIR:-build-sanitize}
jobs=${SAN_JOBS:-$(nproc)}
test_jobs=${SAN_TEST_JOBS:-$(( (jobs + 1) / 2 ))}
supp="$root/tests/sanitizer-suppressions.txt"

cmake -S . -B "$build" -DBUILD_TESTING=ON -DTOLKARA_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs"

logdir="$root/$build/sanitizer-logs"
rm -rf "$logdir"
mkdir -p "$logdir"

# fast_unwind_on_malloc=0: Debian's GTK, GLib and fontconfig are built
# without frame pointers; only the slow unwinder gives the full stacks that
# the suppressions have to match.
export ASAN_OPTIONS="fast_unwind_on_malloc=0:detect_leaks=1:abort_on_error=0:log_path=$logdir/asan"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logdir/ubsan"

status=0
(cd "$build" && ctest --output-on-failure -j"$test_jobs" "$@") || status=$?

shopt -s nullglob
reports=("$logdir"/*)
if [ "${#reports[@]}" -gt 0 ]; then
  echo "sanitizer reports (${#reports[@]} file(s)):"
  for f in "${reports[@]}"; do
    echo "==== $f"
    cat "$f"
  done
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "sanitize: all suites passed, no sanitizer report"
fi
exit "$status"
