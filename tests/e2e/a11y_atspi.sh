#!/usr/bin/env bash
# End-to-end: what a screen reader gets from the real program, over a real
# AT-SPI bus. A private D-Bus session bus starts the AT-SPI bus launcher;
# the program runs under Xvfb with Qt's AT-SPI bridge switched on, its
# history and weak-spot windows open. a11y_atspi.py then checks, as a
# screen reader reads it, that every window is a frame (not a filler) with
# its title, that the pop-up menus are named by their labels and the
# typing box, the keyboard and the chart by their names, and that nothing
# reachable is unnamed. Then it listens while a session starts and a key
# is typed: the typing box and the keyboard must tell each next key and
# finger as a description change.
#
#   a11y_atspi.sh PROGRAM
#
# Exit status 77 (skipped) when Xvfb, xdotool, dbus-daemon, the AT-SPI bus
# launcher or Python's AT-SPI bindings (gir1.2-atspi-2.0, python3-gi) are
# missing.
set -uo pipefail
prog=${1:?usage: a11y_atspi.sh PROGRAM}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh" || { echo "a11y_atspi: FAILED: cannot read $here/lib.sh"; exit 1; }
need_tools a11y_atspi Xvfb xdotool dbus-daemon python3
# Debian's own Python, which the bindings are installed for.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
if ! "$py" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
  echo "a11y_atspi: SKIPPED: Python's AT-SPI bindings are missing (gir1.2-atspi-2.0, python3-gi)"
  exit 77
fi
if [ ! -x /usr/libexec/at-spi-bus-launcher ]; then
  echo "a11y_atspi: SKIPPED: the AT-SPI bus launcher is missing (at-spi2-core)"
  exit 77
fi
begin_work a11y_atspi
# The session bus goes last; the AT-SPI bus launcher and registry it
# started end with it.
dpid=
trap 'cleanup; [ -n "$dpid" ] && kill "$dpid" 2>/dev/null' EXIT
start_xvfb

dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
  3>"$work/bus.address" 4>"$work/bus.pid" || fail "dbus-daemon did not start"
dpid=$(head -1 "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "no session bus address"

data="$work/data"
mkdir -p "$data/Wordloom/problems"
printf 'fj jf\n' >"$data/Wordloom/problems/a11y.txt"
env XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
  QT_QPA_PLATFORM=xcb QT_IM_MODULE= LC_ALL=C.UTF-8 \
  "$prog" -TCLanguage en >"$work/app.out" 2>"$work/app.err" &
apid=$!
until_ok 15 find_window || fail "the practice window did not appear"
practice=$win
xdotool windowfocus --sync "$practice" || fail "could not focus the window"
# Listen, choose the learner's category (it comes last), start and type
# the first key.
"$py" "$here/a11y_atspi.py" listen "$apid" "$work/ready" >"$work/told.out" 2>&1 &
lpid=$!
until_ok 15 test -s "$work/ready" || fail "the listener did not start"
# The program learns of the new listener from the registry's signal.
sleep 2
win=$practice
start_last_category
sleep 0.5
xdotool type --delay 80 f
wait "$lpid" || fail "listener: $(cat "$work/told.out")"

# After f, the next key is J, typed with the right index finger.
grep -q "^Typing box	Next key: J .*right index" "$work/told.out" ||
  fail "the typing box did not tell the next key: $(cat "$work/told.out")"
grep -q "^Keyboard	Next key: J .*right index" "$work/told.out" ||
  fail "the keyboard did not tell the next key: $(cat "$work/told.out")"
# Then the history and weak-spot windows open beside it (over it: there is
# no window manager) and the whole tree is read.
xdotool key --window "$practice" ctrl+y
xdotool key --window "$practice" ctrl+j
windows() { [ "$(xdotool search --onlyvisible --pid "$apid" 2>/dev/null | wc -l)" -ge 3 ]; }
until_ok 15 windows || fail "the history and weak-spot windows did not open"

tree() { "$py" "$here/a11y_atspi.py" tree "$apid" >"$work/tree.out" 2>&1; }
until_ok 20 tree || fail "accessibility tree: $(cat "$work/tree.out")"

echo "a11y_atspi: passed"
