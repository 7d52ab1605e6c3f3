#!/usr/bin/env bash
# The display of the window suites under CTest: one private Xvfb for the
# whole run, started by a fixture test and stopped by another.
#
#   display.sh start [SCREEN]  fixture set-up: starts Xvfb unless DISPLAY
#                              is set (SCREEN as WIDTHxHEIGHTxDEPTH, by
#                              default 1280x1024x24)
#   display.sh stop            fixture clean-up: stops the Xvfb that start
#                              began
#   display.sh run CMD...      runs one suite with that display
#   display.sh own CMD...      runs one suite on an Xvfb of its own, started
#                              for it and stopped after it (a suite that
#                              needs the keyboard focus and pointer grabs
#                              to itself), unless DISPLAY is set
#
# The display is private: Xvfb takes only local connections (-nolisten
# tcp) that show its authorization cookie, a random MIT-MAGIC-COOKIE-1 made
# at each start.  The cookie stands in ./private-display/xauthority (mode
# 0600), which run hands to the suite as XAUTHORITY; other users, and other
# programs of this user that do not know the file, are refused.
#
# The state (display number, Xvfb's process id, the cookie, or why there is
# no display) lives in ./private-display of the folder CTest runs the tests
# in (TOLKARA_DISPLAY_STATE names another folder), i.e. the
# build's tests folder: two build folders, or two users, never share one,
# and nothing is written to the shared /tmp but Xvfb's own lock and socket.
# Xvfb picks a free display number itself (-displayfd), so parallel runs do
# not collide there either.
#
# With DISPLAY set, start does nothing and run leaves DISPLAY as it is: a
# developer's own display is used.  Without Xvfb (or when it does not come
# up), run starts the suite with TOLKARA_NO_DISPLAY holding the reason, and
# the window suites skip with it instead of failing half-way.
set -u

state="${TOLKARA_DISPLAY_STATE:-$PWD/private-display}"

# The process id of the Xvfb recorded in the state, if it still runs as
# Xvfb (a recycled id of another program is left alone).
recorded_xvfb() {
  local pid
  pid=$(cat "$state/pid" 2>/dev/null) || return 1
  [ -n "$pid" ] || return 1
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ] || return 1
  echo "$pid"
}

# Whether process pid still runs: an ended Xvfb stays in /proc as a
# zombie until its parent (init, or whoever adopted it) reaps it, which
# may take long, so a zombie counts as ended.  The state is the field
# after the name in parentheses in /proc/<pid>/stat.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ -n "$stat" ] && [ "${stat%% *}" != Z ]
}

stop_xvfb() {
  local pid _
  if pid=$(recorded_xvfb); then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do
      running "$pid" || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$state"
}

start_xvfb() {
  local screen=${1:-1280x1024x24}
  # A run that was interrupted may have left one behind.
  if [ -e "$state/pid" ]; then
    stop_xvfb
  fi
  mkdir -p "$state"
  chmod 700 "$state"
  if [ -n "${DISPLAY:-}" ]; then
    echo "using DISPLAY=$DISPLAY"
    return 0
  fi
  local tool
  for tool in Xvfb xauth; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "no DISPLAY and $tool is not installed" >"$state/reason"
      cat "$state/reason"
      return 0
    fi
  done
  # The cookie: 16 random bytes in hex.  The server reads every cookie of
  # its -auth file whatever display the entry names; the clients' file
  # names the display that Xvfb chose.
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && xauth -q -f "$state/server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null)
  # Its own session, so that nothing CTest does to the set-up test's
  # process group reaches it; every stream redirected, so that CTest does
  # not wait for it.  Xvfb writes the display number and a line break to
  # fd 3 once it accepts clients.
  # -noreset: the suites' short-lived clients would otherwise make it start
  # anew each time the last one leaves, refusing whoever connects meanwhile.
  setsid Xvfb -displayfd 3 -noreset -auth "$state/server-auth" -screen 0 "$screen" -nolisten tcp \
    3>"$state/display" </dev/null >/dev/null 2>"$state/xvfb.log" &
  echo $! >"$state/pid"
  local _
  for _ in $(seq 300); do
    # The number is complete once its line break has been written.
    if [ "$(wc -l <"$state/display" 2>/dev/null)" = 1 ]; then
      (umask 077 && xauth -q -f "$state/xauthority" \
         add ":$(head -n 1 "$state/display")" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null)
      echo "private Xvfb on :$(head -n 1 "$state/display")"
      return 0
    fi
    # Still starting: the process runs (it may be setsid still, before it
    # has become Xvfb, so not recorded_xvfb here).
    running "$(cat "$state/pid")" || break
    sleep 0.1
  done
  {
    echo "no DISPLAY and the private Xvfb did not start:"
    tail -n 5 "$state/xvfb.log" 2>/dev/null
  } >"$state/reason"
  cat "$state/reason"
  stop_xvfb_keep_reason
}

# Stops a failed start's Xvfb but keeps the reason for the suites.
stop_xvfb_keep_reason() {
  local reason
  reason=$(cat "$state/reason")
  stop_xvfb
  mkdir -p "$state"
  printf '%s\n' "$reason" >"$state/reason"
}

run_suite() {
  if [ -z "${DISPLAY:-}" ]; then
    if [ -s "$state/display" ] && recorded_xvfb >/dev/null; then
      DISPLAY=":$(head -n 1 "$state/display")"
      export DISPLAY
      export XAUTHORITY="$state/xauthority"
    else
      TOLKARA_NO_DISPLAY=$(cat "$state/reason" 2>/dev/null || echo "no DISPLAY")
      export TOLKARA_NO_DISPLAY
    fi
  fi
  exec "$@"
}

# A display for one suite alone, in a state folder of its own.
own_display() {
  if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
  fi
  state=$(mktemp -d "${TMPDIR:-/tmp}/tolkara-display-XXXXXX") || exit 1
  start_xvfb >/dev/null
  local rc=0
  (run_suite "$@") || rc=$?
  stop_xvfb
  exit "$rc"
}

case "${1:-}" in
start) shift; start_xvfb "$@" ;;
stop) stop_xvfb ;;
run) shift; run_suite "$@" ;;
own) shift; own_display "$@" ;;
*) echo "usage: display.sh start [SCREEN]|stop|run CMD...|own CMD..." >&2; exit 2 ;;
esac
