#!/usr/bin/env bash
# Windows that fit a small screen: under openbox on a 1024x600 Xvfb screen,
# in English and Japanese, the practice, history and weak-spot windows come
# up with their title bars and frames inside the screen; each shrunk as far
# as the window manager lets it stops at a minimum that fits the screen,
# and each grown to the whole screen stays inside it. Screenshots of every
# state go to $TAPPORA_SHOTS when it names a folder.
#
#   e2e_window_fit.sh PROGRAM
#
# Exit status 77 (skipped) when Xvfb, openbox, xdotool, xprop or xwininfo is
# missing.
set -uo pipefail
prog=${1:?usage: e2e_window_fit.sh PROGRAM}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh" || { echo "window fit: FAILED: cannot read $here/lib.sh"; exit 1; }
need_tools "window fit" Xvfb openbox xdotool xprop xwininfo
begin_work window-fit
screen_w=1024 screen_h=600
start_xvfb ${screen_w}x${screen_h}
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; cleanup' EXIT
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
until_ok 10 wm_up || fail "openbox did not start: $(cat "$work/openbox.log")"
data="$work/data"

# frame WINDOW: "x y w h" of the window with openbox's frame (title bar
# included), in screen coordinates.
frame() {
  local x y w h ext left right top bottom
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
  read -r left right top bottom <<<"${ext:-0 0 0 0}"
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
# fits WINDOW: whether the window's frame lies inside the screen and its
# title bar is at least 10 points high (the frame is known); says why not
# in $why.
fits() {
  local x y w h top
  read -r x y w h <<<"$(frame "$1")"
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',' | awk '{print $3}')
  why="openbox drew no title bar (frame extents '${top:-none}')"
  [ "${top:-0}" -ge 10 ] || return 1
  why="the window with its frame ($w x $h at $x,$y) leaves the ${screen_w}x${screen_h} screen"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $screen_w ] && [ $((y + h)) -le $screen_h ]
}
# inside WINDOW WHAT: fails unless the window fits within 5 s (the program
# fits it again once openbox has framed it).
inside() { until_ok 5 fits "$1" || fail "$2: $why"; }
shot() {
  [ -n "${TAPPORA_SHOTS:-}" ] || return 0
  mkdir -p "$TAPPORA_SHOTS"
  sleep 1 # the program repaints after the window manager moved it
  command -v import >/dev/null && import -window root "$TAPPORA_SHOTS/$1.png" 2>/dev/null
}
# window_named TITLE: the program's visible window of that title into $named.
window_named() { named=$(xdotool search --onlyvisible --pid "$apid" --name "^$1\$" 2>/dev/null | head -1); [ -n "$named" ]; }
settle() { sleep 0.4; }

# check WINDOW WHAT: where it first shows, shrunk and grown.
check() {
  local w=$1 what=$2 x y fw fh mw mh w_now h_now
  inside "$w" "$what"
  shot "$what"
  # As small as openbox lets it: the window's minimum, which fits.
  xdotool windowsize "$w" 50 50
  settle
  inside "$w" "$what at its minimum"
  read -r x y fw fh <<<"$(frame "$w")"
  read -r mw mh <<<"$(xprop -id "$w" WM_NORMAL_HINTS | awk '/minimum size/ {print $5, $7}')"
  [ -n "${mw:-}" ] || fail "$what: no minimum size in WM_NORMAL_HINTS"
  w_now=$(xwininfo -id "$w" | awk '/Width:/ {print $2}')
  h_now=$(xwininfo -id "$w" | awk '/Height:/ {print $2}')
  [ "$w_now" -le $((mw + 1)) ] && [ "$h_now" -le $((mh + 1)) ] ||
    fail "$what: shrunk to ${w_now}x${h_now}, its minimum is ${mw}x${mh}"
  shot "$what-minimum"
  # The whole screen, frame included.
  local left right top bottom
  read -r left right top bottom <<<"$(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')"
  xdotool windowsize "$w" $((screen_w - left - right)) $((screen_h - top - bottom))
  xdotool windowmove "$w" 0 0
  settle
  # A window whose gravity is static is placed by its content, not its
  # frame: move it by the frame's part that went off.
  read -r x y fw fh <<<"$(frame "$w")"
  if [ "$x" -lt 0 ] || [ "$y" -lt 0 ]; then
    xdotool windowmove "$w" $((-x)) $((-y))
    settle
  fi
  inside "$w" "$what grown to the screen"
  shot "$what-full"
}

for lang in en ja; do
  rm -rf "$work/config"
  launch -TCLanguage $lang
  settle
  check "$win" "practice-$lang"
  [ $lang = en ] && history_title="Practice History" weak_title="Weak Spots"
  [ $lang = ja ] && history_title="練習の履歴" weak_title="苦手分析"
  xdotool windowfocus --sync "$win"
  xdotool key ctrl+y
  until_ok 10 window_named "$history_title" || fail "the history window ($lang) did not appear"
  settle
  check "$named" "history-$lang"
  xdotool windowfocus --sync "$win"
  xdotool key ctrl+j
  until_ok 10 window_named "$weak_title" || fail "the weak-spot window ($lang) did not appear"
  settle
  check "$named" "weak-$lang"
  xdotool windowfocus --sync "$win"
  quit_app
done
echo "window fit: OK"
