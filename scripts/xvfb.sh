# Sourced by the scripts that run window tests or benchmarks.
#
# private_xvfb: when DISPLAY is not set, starts an Xvfb of its own (it
# picks a free display number itself and tells it through -displayfd),
# exports DISPLAY and stops that Xvfb when the calling script ends.  With
# DISPLAY set it does nothing, so a developer's own display is used.
private_xvfb() {
  [ -n "${DISPLAY:-}" ] && return 0
  # -noreset: otherwise it starts anew whenever its last client leaves and
  # refuses whoever connects meanwhile (the tests' tools come and go).
  exec 9< <(Xvfb -displayfd 1 -noreset -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
  PRIVATE_XVFB_PID=$!
  trap 'kill "$PRIVATE_XVFB_PID" 2>/dev/null || true' EXIT
  local num
  if ! read -r -t 30 num <&9; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$num"
}
