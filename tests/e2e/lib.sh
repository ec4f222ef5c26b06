# shellcheck shell=bash
# What the shell tests that run the program under Xvfb share (sourced by
# tests/e2e/e2e_practice.sh and tests/package/package_install.sh): the skip
# when a tool is missing, a temporary folder removed on exit with the
# program and the X server, failing with the program's error output,
# polling, and the private X server.
#
#   . tests/e2e/lib.sh
#   need_tools NAME TOOL...   # exit status 77 (skipped) when a TOOL is missing
#   begin_work NAME           # $work, $xpid, $apid, the clean-up on exit
#   fail MESSAGE              # prints NAME: FAILED: MESSAGE and exits 1
#   until_ok SECONDS COMMAND...
#   start_xvfb [WxH]          # $xpid, $DISPLAY (a 1280x900 screen by default)
#   find_window               # $win: the program's visible window
#   quit_app                  # Ctrl+Q must end the program with status 0
#   launch ARGS...            # the program ($prog) on $data, its window in $win
#   start_last_category       # the last category (mouse wheel), then Start
#   press_stop                # Stop
#   sessions_saved N          # $db holds N sessions
lib_dir=$(cd "${BASH_SOURCE[0]%/*}" && pwd)

# need_tools NAME TOOL...: exits with status 77 (skipped) when a TOOL is
# not on the PATH.
need_tools() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$name: SKIPPED: '$tool' is missing (bash scripts/setup.sh installs it)"
      exit 77
    fi
  done
}

# begin_work NAME: a new folder $work (/tmp/tappora-NAME.XXXXXX), removed
# on exit after the program ($apid) and the X server ($xpid) are stopped.
# In a sanitizer build, leaks of the system's D-Bus library are not ours.
begin_work() {
  test_name=$1
  export LSAN_OPTIONS="suppressions=$lib_dir/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  work=$(mktemp -d "/tmp/tappora-$1.XXXXXX")
  xpid= apid=
  trap cleanup EXIT
}
cleanup() {
  [ -n "$apid" ] && kill "$apid" 2>/dev/null && wait "$apid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
fail() { echo "$test_name: FAILED: $*"; [ -s "$work/app.err" ] && sed 's/^/  app: /' "$work/app.err"; exit 1; }

# until_ok SECONDS COMMAND...: polls every 50 ms until COMMAND succeeds.
until_ok() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# start_xvfb [WxH]: a private X server; its display number arrives on fd 3.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-1280x900}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xpid=$!
  until_ok 10 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
}

# find_window: the first visible window of the program ($apid) into $win;
# fails while there is none.
find_window() { win=$(xdotool search --onlyvisible --pid "$apid" 2>/dev/null | head -1); [ -n "$win" ]; }

# quit_app: Ctrl+Q to the window ($win) ends the program ($apid) with
# status 0.
quit_app() {
  xdotool key --window "$win" ctrl+q 2>/dev/null || xdotool key ctrl+q
  exited() { ! kill -0 "$apid" 2>/dev/null; }
  until_ok 10 exited || fail "Ctrl+Q did not quit the program"
  wait "$apid"; status=$?
  apid=
  [ "$status" = 0 ] || fail "the program exited with status $status"
}

# launch ARGS...: starts the program ($prog) in the background with its data
# in $data and focuses its window ($apid, $win). The session bus is named
# and absent, so that D-Bus never starts one of its own (autolaunch) that
# would outlive the test.
launch() {
  env XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
    QT_QPA_PLATFORM=xcb QT_IM_MODULE= LC_ALL=C.UTF-8 \
    "$prog" "$@" >"$work/app.out" 2>"$work/app.err" &
  apid=$!
  until_ok 15 find_window || fail "the practice window did not appear"
  xdotool windowfocus --sync "$win" || fail "could not focus the window"
}

# The category pop-up, a point inside it (content-relative: the menu bar is
# 20 to 30 points high, the pop-up follows its label at the window's top).
menu=24
popup_x=174 popup_y=$((menu + 24))

# start_last_category: the last category (the mouse wheel on the pop-up),
# then Start (Ctrl+Return).
start_last_category() {
  xdotool mousemove --window "$win" $popup_x $popup_y click --repeat 30 --delay 10 5
  xdotool key ctrl+Return
}
# press_stop: Stop (Escape).
press_stop() { xdotool key Escape; }
sessions_saved() { [ "$(sqlite3 "$db" 'SELECT count(*) FROM sessions' 2>/dev/null)" = "$1" ]; }
