#!/usr/bin/env bash
# End-to-end: starts the real program under Xvfb with a temporary data
# folder, picks the learner's own category with the mouse wheel, presses
# Start, types one exercise with real X key events (xdotool, XTEST), presses
# Stop, and checks the new session and its events in history.sqlite3. Then
# Ctrl+Q quits the program.
#
#   e2e_practice.sh PROGRAM
#
# Exit status 77 (skipped) when Xvfb, xdotool or sqlite3 is missing.
set -uo pipefail
prog=${1:?usage: e2e_practice.sh PROGRAM}

for tool in Xvfb xdotool sqlite3; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: SKIPPED: '$tool' is missing (bash scripts/setup.sh installs it)"
    exit 77
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
# In a sanitizer build, leaks of the system's D-Bus library are not ours.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d /tmp/tappora-e2e.XXXXXX)
xpid= apid=
cleanup() {
  [ -n "$apid" ] && kill "$apid" 2>/dev/null && wait "$apid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "e2e: FAILED: $*"; [ -s "$work/app.err" ] && sed 's/^/  app: /' "$work/app.err"; exit 1; }

# until SECONDS COMMAND...: polls every 50 ms until COMMAND succeeds.
until_ok() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# A private X server; its display number arrives on fd 3.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
until_ok 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

# The learner's own category with one exercise; it comes last in the pop-up.
data="$work/data"
mkdir -p "$data/Wordloom/problems"
printf 'fj jf\n' >"$data/Wordloom/problems/e2e.txt"
db="$data/Wordloom/history.sqlite3"

env XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=xcb QT_IM_MODULE= LC_ALL=C.UTF-8 \
  "$prog" -TCLanguage en >"$work/app.out" 2>"$work/app.err" &
apid=$!

win=
find_window() { win=$(xdotool search --onlyvisible --pid "$apid" 2>/dev/null | head -1); [ -n "$win" ]; }
until_ok 15 find_window || fail "the practice window did not appear"
xdotool windowfocus --sync "$win" || fail "could not focus the window"

# Content-relative points inside the controls (the menu bar is 20 to 30
# points high): the category pop-up, Start and Stop.
menu=24
popup_x=174 popup_y=$((menu + 33))
start_x=689 stop_x=755 button_y=$((menu + 34))

xdotool mousemove --window "$win" $popup_x $popup_y click --repeat 30 --delay 10 5
xdotool mousemove --window "$win" $start_x $button_y click 1
xdotool type --delay 60 'fj jf'
xdotool mousemove --window "$win" $stop_x $button_y click 1

session_saved() { [ "$(sqlite3 "$db" 'SELECT count(*) FROM sessions' 2>/dev/null)" = 1 ]; }
until_ok 15 session_saved || fail "no session was recorded in $db"

row=$(sqlite3 -separator '|' "$db" \
  "SELECT set_id, genre, practice, judge, completed, correct_chars, attempts, misses FROM sessions")
[ "$row" = "my:e2e|e2e (custom)|free|strict|1|5|5|0" ] || fail "session row is '$row'"
typed=$(sqlite3 "$db" "SELECT group_concat(actual, ',') FROM (SELECT actual FROM events ORDER BY seq)")
[ "$typed" = "102,106,32,106,102" ] || fail "events are '$typed'"
kinds=$(sqlite3 "$db" "SELECT count(*) FROM events WHERE kind = 0 AND correct = 1 AND expected = actual")
[ "$kinds" = 5 ] || fail "$kinds of 5 events are correct character inputs"
shown=$(sqlite3 "$db" "SELECT text FROM session_problems WHERE seq = 0")
[ "$shown" = "fj jf" ] || fail "first exercise is '$shown'"

# Ctrl+Q quits.
xdotool key --window "$win" ctrl+q 2>/dev/null || xdotool key ctrl+q
exited() { ! kill -0 "$apid" 2>/dev/null; }
until_ok 10 exited || fail "Ctrl+Q did not quit the program"
wait "$apid"; status=$?
apid=
[ "$status" = 0 ] || fail "the program exited with status $status"

echo "e2e: passed (session $row, events $typed)"
