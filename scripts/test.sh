#!/usr/bin/env bash
# Installs what the tests need, builds Tolkara and its tests and runs every
# test.  The window suites need a display: ctest starts a private Xvfb for
# them when DISPLAY is not set (tests/support/display.sh).
#
# Run as root (CI), the suite then runs a second time as the unprivileged
# user 65534, so that no test comes to rely on root: ctest works in a copy
# of the build folder that this user owns and runs the same test programs,
# with a home of its own and without DISPLAY.  TOLKARA_NONROOT_UID chooses
# another user; TOLKARA_NONROOT=0 leaves the second run out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"

(cd build && ctest --output-on-failure -j"$(nproc)" "$@")

if [ "$(id -u)" = 0 ] && [ "${TOLKARA_NONROOT:-1}" != 0 ]; then
  uid=${TOLKARA_NONROOT_UID:-65534}
  as_user() { setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"; }
  scratch=$(mktemp -d /tmp/tolkara-nonroot-XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/home"
  if as_user test -x "$PWD/build/tests/test_platform_dos" -a -r "$PWD/tests/fixtures"; then
    # The test programs name this tree by its absolute path; the copy
    # only gives ctest a folder of this user's own for its logs.
    cp -a build "$scratch/build"
    rm -rf "$scratch/build/Testing" "$scratch/build/tests/private-display" \
           "$scratch/build/DartConfiguration.tcl" # a build made by include(CTest)
  else
    # This tree is out of the user's reach (say, under /root): a build of
    # its own from a copy of the sources.
    cp -a --no-preserve=ownership . "$scratch/src"
    rm -rf "$scratch"/src/build*
  fi
  chown -R "$uid:$uid" "$scratch"
  if [ -d "$scratch/src" ]; then
    as_user env HOME="$scratch/home" cmake -S "$scratch/src" -B "$scratch/build" -DBUILD_TESTING=ON >/dev/null
    as_user env HOME="$scratch/home" cmake --build "$scratch/build" -j"$(nproc)" >/dev/null
  fi
  echo "== the suite again as user $uid, without DISPLAY"
  (cd "$scratch" && as_user env -u DISPLAY -u XDG_RUNTIME_DIR HOME="$scratch/home" \
     ctest --test-dir "$scratch/build" --output-on-failure -j"$(nproc)" "$@")
fi
