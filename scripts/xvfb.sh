# shellcheck shell=bash
# Sourced by the scripts that run window tests or benchmarks.
#
# private_xvfb: when DISPLAY is not set, starts an Xvfb of its own through
# tests/support/display.sh (a free display number, local connections only,
# an authorization cookie of its own), exports DISPLAY and XAUTHORITY and
# stops that Xvfb when the calling script ends.  With DISPLAY set it does
# nothing, so a developer's own display is used.
private_xvfb() {
  [ -n "${DISPLAY:-}" ] && return 0
  local sh
  sh="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/display.sh"
  PRIVATE_XVFB_STATE=$(mktemp -d "${TMPDIR:-/tmp}/tolkara-xvfb-XXXXXX")
  export TOLKARA_DISPLAY_STATE="$PRIVATE_XVFB_STATE"
  PRIVATE_XVFB_SH=$sh
  trap 'TOLKARA_DISPLAY_STATE="$PRIVATE_XVFB_STATE" bash "$PRIVATE_XVFB_SH" stop; rmdir "$PRIVATE_XVFB_STATE" 2>/dev/null || true' EXIT
  bash "$sh" start >/dev/null
  if [ ! -s "$PRIVATE_XVFB_STATE/display" ]; then
    echo "Xvfb did not start: $(cat "$PRIVATE_XVFB_STATE/reason" 2>/dev/null)" >&2
    return 1
  fi
  DISPLAY=":$(head -n 1 "$PRIVATE_XVFB_STATE/display")"
  export DISPLAY
  export XAUTHORITY="$PRIVATE_XVFB_STATE/xauthority"
  unset TOLKARA_DISPLAY_STATE
}
