#!/usr/bin/env bash
# One program per history: under Xvfb a second start on the same data folder
# ends with status 0 at once, leaving one program and one window; with a
# window manager (openbox) it brings the running window back from minimised.
# A start on another data folder runs beside it.
#
#   e2e_single_instance.sh PROGRAM
#
# Exit status 77 (skipped) when Xvfb, xdotool or xprop is missing.
set -uo pipefail
prog=${1:?usage: e2e_single_instance.sh PROGRAM}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh" || { echo "single instance: FAILED: cannot read $here/lib.sh"; exit 1; }
need_tools "single instance" Xvfb xdotool xprop
begin_work single-instance
start_xvfb
wm=
if command -v openbox >/dev/null; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; cleanup' EXIT
  # A window mapped while openbox is still starting may be left unmanaged.
  wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  until_ok 10 wm_up || fail "openbox did not start: $(cat "$work/openbox.log")"
fi

mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
# run DATA_FOLDER ARGS...: becomes the program (call it in a subshell or in
# the background, so $! is the program's own process).
run() {
  local data=$1
  shift
  exec env XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" QT_QPA_PLATFORM=xcb QT_IM_MODULE= \
    LC_ALL=C.UTF-8 "$prog" -TCLanguage en "$@"
}

run "$work/data" >"$work/app.out" 2>"$work/app.err" &
apid=$!
win=
until_ok 15 find_window || fail "the practice window did not appear"
if [ -n "$wm" ]; then
  until_ok 5 xdotool windowminimize "$win" || fail "openbox could not minimise the window"
  hidden() { ! xdotool search --onlyvisible --pid "$apid" >/dev/null 2>&1; }
  until_ok 5 hidden || fail "the window stayed visible after minimising"
fi

start=$SECONDS
(run "$work/data") >"$work/second.out" 2>"$work/second.err"
status=$?
[ "$status" = 0 ] || fail "the second start exited with status $status: $(cat "$work/second.err")"
[ $((SECONDS - start)) -lt 10 ] || fail "the second start took $((SECONDS - start)) s"
kill -0 "$apid" 2>/dev/null || fail "the first program ended"
if [ -n "$wm" ]; then
  until_ok 5 find_window || fail "the running window did not come back to the front"
fi
count=$(xdotool search --onlyvisible --name '^Tappora' 2>/dev/null | wc -l)
[ "$count" = 1 ] || fail "$count program windows are shown"

# Another history: a program of its own, which quits normally.
other=$work/other
run "$other" >"$work/other.out" 2>"$work/other.err" &
opid=$!
other_up() { xdotool search --onlyvisible --pid "$opid" >/dev/null 2>&1; }
until_ok 15 other_up || fail "a program on another history did not start"
kill "$opid" && wait "$opid" 2>/dev/null

quit_app
echo "single instance: passed${wm:+ (with openbox)}"
