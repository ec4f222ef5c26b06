#!/usr/bin/env bash
# End-to-end: starts the real program under Xvfb with a temporary data
# folder, picks the learner's own category with the mouse wheel, presses
# Start, types one exercise with real X key events (xdotool, XTEST), presses
# Stop, and checks the new session and its events in history.sqlite3. Then
# Ctrl+Q quits the program. A second run, started with
# "-TCJapaneseInput romaji", types しんぶん as romaji keys (sinbunn, with one
# wrong key) and checks that the session is stored as romaji letters. A
# third, with "-TCJapaneseInput kana", types it as kana keys on the US
# layout the X server has (d y 2 for し ん ふ, ] where ゛ belongs, then [ y:
# the keys in the places of ゛ and ん on a JIS keyboard) and checks that the
# session is stored as "kana" with the key caps.
#
#   e2e_practice.sh PROGRAM
#
# Exit status 77 (skipped) when Xvfb, xdotool or sqlite3 is missing.
set -uo pipefail
prog=${1:?usage: e2e_practice.sh PROGRAM}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh" || { echo "e2e: FAILED: cannot read $here/lib.sh"; exit 1; }
need_tools e2e Xvfb xdotool sqlite3
begin_work e2e
start_xvfb

# The learner's own category with one exercise; it comes last in the pop-up.
data="$work/data"
mkdir -p "$data/Wordloom/problems"
printf 'fj jf\n' >"$data/Wordloom/problems/e2e.txt"
db="$data/Wordloom/history.sqlite3"

practise() { start_last_category; xdotool type --delay 60 "$1"; press_stop; }

launch -TCLanguage en
practise 'fj jf'
until_ok 15 sessions_saved 1 || fail "no session was recorded in $db"

row=$(sqlite3 -separator '|' "$db" \
  "SELECT set_id, genre, practice, judge, completed, correct_chars, attempts, misses FROM sessions")
[ "$row" = "my:e2e|e2e (custom)|free|strict|1|5|5|0" ] || fail "session row is '$row'"
typed=$(sqlite3 "$db" "SELECT group_concat(actual, ',') FROM (SELECT actual FROM events ORDER BY seq)")
[ "$typed" = "102,106,32,106,102" ] || fail "events are '$typed'"
kinds=$(sqlite3 "$db" "SELECT count(*) FROM events WHERE kind = 0 AND correct = 1 AND expected = actual")
[ "$kinds" = 5 ] || fail "$kinds of 5 events are correct character inputs"
shown=$(sqlite3 "$db" "SELECT text FROM session_problems WHERE seq = 0")
[ "$shown" = "fj jf" ] || fail "first exercise is '$shown'"

quit_app

# Romaji: しんぶん typed as s i n, a wrong m (the guide wants b: the n
# before b was a ん), then b u n n. The new category comes last.
printf 'しんぶん\n' >"$data/Wordloom/problems/kana.txt"
launch -TCLanguage en -TCJapaneseInput romaji
practise 'sinmbunn'
until_ok 15 sessions_saved 2 || fail "no romaji session was recorded in $db"
romaji=$(sqlite3 -separator '|' "$db" "SELECT set_id, input_method, judge, completed, \
  correct_chars, attempts, misses FROM sessions WHERE id = 2")
[ "$romaji" = "my:kana|romaji|strict|1|7|8|1" ] || fail "romaji session row is '$romaji'"
keys=$(sqlite3 "$db" "SELECT group_concat(actual, ',') FROM \
  (SELECT actual FROM events WHERE session_id = 2 ORDER BY seq)")
[ "$keys" = "115,105,110,109,98,117,110,110" ] || fail "romaji events are '$keys'"
miss=$(sqlite3 -separator '|' "$db" "SELECT pos, expected, actual FROM events \
  WHERE session_id = 2 AND correct = 0")
[ "$miss" = "3|98|109" ] || fail "the wrong key was recorded as '$miss'"
first=$(sqlite3 -separator '|' "$db" "SELECT text, reading, typed FROM session_problems \
  WHERE session_id = 2 AND seq = 0")
[ "$first" = "しんぶん|しんぶん|sinbunn" ] || fail "the romaji exercise was stored as '$first'"
# The choice came from the launch argument: nothing was stored for it.
stored=$(sqlite3 "$db" "SELECT count(*) FROM settings WHERE key = 'japanese_input'")
[ "$stored" = 0 ] || fail "the launch argument stored the Japanese input"
quit_app

# Kana keys: the same category, judged by the X key codes on a US layout.
launch -TCLanguage en -TCJapaneseInput kana
practise 'dy2][y'
until_ok 15 sessions_saved 3 || fail "no kana session was recorded in $db"
kana=$(sqlite3 -separator '|' "$db" "SELECT set_id, input_method, judge, completed, \
  correct_chars, attempts, misses FROM sessions WHERE id = 3")
[ "$kana" = "my:kana|kana|strict|1|5|6|1" ] || fail "kana session row is '$kana'"
caps=$(sqlite3 "$db" "SELECT group_concat(actual, ',') FROM \
  (SELECT actual FROM events WHERE session_id = 3 ORDER BY seq)")
# し ん ふ ゜ ゛ ん
[ "$caps" = "12375,12435,12405,12444,12443,12435" ] || fail "kana events are '$caps'"
first=$(sqlite3 -separator '|' "$db" "SELECT text, reading, typed FROM session_problems \
  WHERE session_id = 3 AND seq = 0")
[ "$first" = "しんぶん|しんぶん|しんふ゛ん" ] || fail "the kana exercise was stored as '$first'"
quit_app

echo "e2e: passed (session $row, events $typed; romaji $romaji, keys $keys; kana $kana)"
