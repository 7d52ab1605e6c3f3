#!/usr/bin/env bash
# The benchmark: builds Tolkara and bench/ in an optimised build folder of
# their own, starts a private Xvfb when DISPLAY is not set, and runs
# bench_runner, which starts the fake service on 127.0.0.1 and a slow TLS
# link in front of it itself, and prints each figure round by round, then
# one row per figure (the median of the rounds, the floor, the result,
# the spread of the rounds, the target and whether it is met).
#
# Usage: bash scripts/bench.sh [--runs N] [--warmup N] [--rounds N]
#                              [--delay-ms MS] [--only NAME[,NAME...]] [--list]
#   --list prints the table of figures: each one's name, target, what it
#   measures and its floor; --only measures the figures named (a comma list);
#   the link figures run through the link (MS each way, default 25)
#   BENCH_BUILD_DIR   build folder (default build-bench)
# Exit code 0 when every figure was measured (met or not), 1 when one could
# not be measured, 2 on a set-up failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DBUILD_TESTING=OFF -DTOLKARA_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target bench_runner

. scripts/xvfb.sh
private_xvfb

"$build/bench/bench_runner" "$@"
