#!/usr/bin/env bash
# Installs what building the Debian package needs, builds the program and
# makes the package build/tolkara_<version>-<revision>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd build
cpack -G DEB
