#!/usr/bin/env bash
# End-to-end: the real program under Xvfb ended without Stop. SIGTERM in
# the middle of an exercise ends the session as Stop does (saved, status
# 0); the X server going away does the same. A history file that is not a
# database is set aside as history.sqlite3.damaged with its bytes, and the
# new history records the next session.
#
#   e2e_abrupt_end.sh PROGRAM
#
# Exit status 77 (skipped) when Xvfb, xdotool or sqlite3 is missing.
set -uo pipefail
prog=${1:?usage: e2e_abrupt_end.sh PROGRAM}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh" || { echo "e2e_abrupt_end: FAILED: cannot read $here/lib.sh"; exit 1; }
need_tools e2e_abrupt_end Xvfb xdotool sqlite3
begin_work e2e_abrupt_end
start_xvfb

data="$work/data"
mkdir -p "$data/Wordloom/problems"
printf 'fj jf fj jf\n' >"$data/Wordloom/problems/e2e.txt"
db="$data/Wordloom/history.sqlite3"
exited() { ! kill -0 "$apid" 2>/dev/null; }

# SIGTERM while typing.
launch -TCLanguage en
start_last_category
xdotool type --delay 60 'fj j'
kill -TERM "$apid"
until_ok 10 exited || fail "SIGTERM did not end the program"
wait "$apid"; status=$?; apid=
[ "$status" = 0 ] || fail "after SIGTERM the program exited with status $status"
sessions_saved 1 || fail "the session typed before SIGTERM was not saved"
row=$(sqlite3 -separator '|' "$db" "SELECT completed, correct_chars FROM sessions WHERE id = 1")
[ "$row" = "0|4" ] || fail "the session ended by SIGTERM is '$row'"

# The X server going away while typing.
launch -TCLanguage en
start_last_category
xdotool type --delay 60 'fj'
kill "$xpid"; wait "$xpid" 2>/dev/null; xpid=
until_ok 10 exited || fail "the program did not end with its X server"
wait "$apid"; apid=
sessions_saved 2 || fail "the session typed before the X server went away was not saved"

# A history that is not a database: set aside, a new one started.
printf 'not a database at all %02000d\n' 0 >"$db"
cp "$db" "$work/garbage"
rm -f "$work/display" # the first server's number must not be read again
start_xvfb
launch -TCLanguage en
[ -f "$db.damaged" ] || fail "no damaged copy beside the unreadable history"
cmp -s "$db.damaged" "$work/garbage" || fail "the damaged copy does not hold the file's bytes"
start_last_category
xdotool type --delay 60 'fj jf fj jf'
press_stop
until_ok 15 sessions_saved 1 || fail "the new history did not record the session"
quit_app

echo "e2e_abrupt_end: passed (SIGTERM $row; X server lost; unreadable history set aside)"
