#!/usr/bin/env bash
# Installs what the tests need, builds Tolkara and its tests and runs every
# test.  The window tests need a display: when DISPLAY is not set, a private
# Xvfb is started for the run and stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"

. scripts/xvfb.sh
private_xvfb

cd build
ctest --output-on-failure -j"$(nproc)" "$@"
