#!/usr/bin/env bash
# Installs the Debian 12 packages Tolkara needs.  "run" installs what the
# program needs; "test" adds what its tests need, "bench" what
# scripts/bench.sh needs, "package" what building the Debian package
# needs (scripts/package.sh).  Packages already there are not fetched again,
# so this is quick on a machine that has them.
set -euo pipefail

# gettext: xgettext, msgfmt and msgmerge for the catalogues of po/.
run_pkgs=(g++ cmake make pkg-config libgtk-3-dev libjansson-dev curl gettext)
# The end-to-end suite reads the window over the accessibility bus: a
# session bus of its own (dbus-daemon), the bus launcher (at-spi2-core)
# and the client library (libatspi2.0-dev).  The Debian package's test
# builds the package (dpkg-dev), checks it with lintian, reads its manual
# page (man-db, groff-base) and validates its desktop entry and metainfo
# (desktop-file-utils, appstream).  The fuzz build holds the client's
# SERVER check against libcurl's URL parser (libcurl4-openssl-dev).  The
# Wayland suite runs the program under sway's headless backend (wlroots);
# the selection suite sets the selection there with wl-copy (wl-clipboard)
# and holds a virtual keyboard with wtype.  The language suite makes the
# locales it runs the program under with localedef from the definitions
# of locales, in a folder of its own (LOCPATH).  The window suite's icon
# case loads an SVG icon through GDK's SVG loader (librsvg2-common, only a
# recommendation of GTK, so not there with --no-install-recommends).
# Every shell script of the tree is checked with shellcheck.
package_pkgs=(dpkg-dev)
test_pkgs=(libgtest-dev xvfb xdotool xclip x11-utils imagemagick python3 xauth util-linux clang libclang-rt-14-dev
           libcurl4-openssl-dev
           dbus-daemon at-spi2-core libatspi2.0-dev
           "${package_pkgs[@]}" lintian man-db groff-base desktop-file-utils appstream
           sway wl-clipboard wtype locales librsvg2-common shellcheck)
# The benchmark drives the window from outside (XTest, DAMAGE, XFIXES),
# makes its TLS link's certificate with openssl, and runs a session bus
# of its own for the hand-over (dbus-daemon, dbus-send of dbus-bin).
bench_pkgs=(xvfb python3 openssl libxtst-dev libxdamage-dev libxfixes-dev dbus-daemon dbus-bin)

want=("${run_pkgs[@]}")
if [ "${1:-run}" = test ]; then
  want+=("${test_pkgs[@]}")
elif [ "${1:-run}" = bench ]; then
  want+=("${bench_pkgs[@]}")
elif [ "${1:-run}" = package ]; then
  want+=("${package_pkgs[@]}")
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
