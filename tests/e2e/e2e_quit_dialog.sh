#!/usr/bin/env bash
# End-to-end, under a real window manager (openbox on Xvfb): quitting with a
# record that could not be saved. Another program holds the history's lock;
# a session typed and stopped is kept in history.sqlite3.kept; Ctrl+Q shows
# the dialog, which has the keyboard focus, and Return dismisses it and ends
# the program with status 0. The kept record is in the file on the disk,
# and once the lock is gone the next start saves it to the history and
# removes the file.
#
#   e2e_quit_dialog.sh PROGRAM
#
# With TAPPORA_E2E_SHOTS=DIR a screenshot of the dialog is left in DIR.
#
# Exit status 77 (skipped) when Xvfb, openbox, xdotool, xprop or sqlite3 is
# missing.
set -uo pipefail
prog=${1:?usage: e2e_quit_dialog.sh PROGRAM}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh" || { echo "e2e_quit_dialog: FAILED: cannot read $here/lib.sh"; exit 1; }
need_tools e2e_quit_dialog Xvfb openbox xdotool xprop sqlite3
begin_work e2e_quit_dialog
start_xvfb
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
lpid=
trap '[ -n "$lpid" ] && kill "$lpid" 2>/dev/null; kill "$wm" 2>/dev/null; cleanup' EXIT
# A window mapped while openbox is still starting may be left unmanaged.
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
until_ok 10 wm_up || fail "openbox did not start: $(cat "$work/openbox.log")"

data="$work/data"
mkdir -p "$data/Wordloom/problems"
printf 'fj jf fj jf\n' >"$data/Wordloom/problems/e2e.txt"
db="$data/Wordloom/history.sqlite3"
exited() { ! kill -0 "$apid" 2>/dev/null; }

# A first run makes the history.
launch -TCLanguage en
quit_app
[ -f "$db" ] || fail "the first run made no history"

# Another program holds the history's write lock until told to let go.
mkfifo "$work/lock.in"
sqlite3 "$db" <"$work/lock.in" >"$work/lock.out" 2>&1 &
lpid=$!
exec 4>"$work/lock.in"
# The holder waits for the lock: a poll below may hold a read lock just
# when it asks, and a shell without a timeout gives up at once.
printf '.timeout 5000\nBEGIN EXCLUSIVE;\n' >&4
locked() { ! sqlite3 -cmd '.timeout 50' "$db" 'SELECT count(*) FROM sessions' >/dev/null 2>&1; }
until_ok 10 locked || fail "the other program did not lock the history: $(cat "$work/lock.out")"

launch -TCLanguage en
start_last_category
xdotool type --delay 60 'fj jf fj jf'
press_stop
until_ok 15 test -s "$db.kept" || fail "the session that could not be saved was not kept in a file"

# Ctrl+Q: the program asks before it ends, in a dialog of its own that the
# window manager gives the focus.
xdotool key --window "$win" ctrl+q
dialog=
dialog_up() {
  dialog=$(xdotool search --onlyvisible --pid "$apid" 2>/dev/null | grep -vx "$win" | head -1)
  [ -n "$dialog" ]
}
until_ok 15 dialog_up || fail "quitting with a record unsaved showed no dialog"
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ]; }
until_ok 5 focused || fail "the dialog does not have the keyboard focus"
kill -0 "$apid" 2>/dev/null || fail "the program ended without waiting for the dialog"
if command -v import >/dev/null; then
  import -window root "$work/quit-dialog.png" 2>/dev/null || true
  [ -n "${TAPPORA_E2E_SHOTS:-}" ] && cp "$work/quit-dialog.png" "$TAPPORA_E2E_SHOTS/" 2>/dev/null
fi
xdotool key Return
until_ok 10 exited || fail "Return on the dialog did not end the program"
wait "$apid"; status=$?; apid=
[ "$status" = 0 ] || fail "after the dialog the program exited with status $status"

# The kept record is on the disk, the history (still locked) without it.
kept=$(sqlite3 "$db.kept" 'SELECT count(*) FROM sessions' 2>&1)
[ "$kept" = 1 ] || fail "the kept file holds '$kept' sessions after quitting"

# The lock let go: the next start saves the kept record once.
echo 'ROLLBACK;' >&4
exec 4>&-
wait "$lpid"; lpid=
sessions_saved 0 || fail "the history gained a session while it was locked"
launch -TCLanguage en
until_ok 10 sessions_saved 1 || fail "the next start did not save the kept record"
# The file goes right after the move into the history is committed.
kept_gone() { [ ! -e "$db.kept" ]; }
until_ok 5 kept_gone || fail "the kept file is still there after its record was saved"
row=$(sqlite3 -separator '|' "$db" "SELECT completed, correct_chars FROM sessions")
[ "$row" = "1|11" ] || fail "the saved record is '$row'"
quit_app

echo "e2e_quit_dialog: passed (dialog focused under openbox, dismissed by Return; kept record $row saved by the next start)"
