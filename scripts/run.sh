#!/usr/bin/env bash
# Installs what Tolkara needs, builds it and starts it with the given
# arguments (for example: bash scripts/run.sh COUNT).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tolkara
exec ./build/tolkara "$@"
