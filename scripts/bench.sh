#!/usr/bin/env bash
# The benchmark: builds Tolkara and bench/ in an optimised build folder of
# their own, starts a private Xvfb when DISPLAY is not set, and runs
# bench_runner, which starts the fake service on 127.0.0.1 itself and
# prints one row per figure (median, min, max, the floor's median, the
# ratio or difference, the target and whether it is met).
#
# Usage: bash scripts/bench.sh [--runs N] [--warmup N] [--only 1234]
#   BENCH_BUILD_DIR   build folder (default build-bench)
# Exit code 0 when every figure was measured (met or not), 1 when one could
# not be measured, 2 on a set-up failure.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_runner

. scripts/xvfb.sh
private_xvfb

"$build/bench/bench_runner" "$@"
