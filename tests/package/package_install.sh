#!/usr/bin/env bash
# The Debian package, installed as a learner gets it: builds it from the
# build tree with cpack, checks what it holds and what it depends on,
# extracts it into a throwaway root (dpkg -x) and runs the installed program
# under Xvfb with a temporary home and data folder. The program must take
# its built-in exercises from the installed resource folder (the first
# English category is replaced there by one known exercise, so exercises
# from anywhere else would show) and write its history into the data folder.
#
#   package_install.sh BUILD_DIR
#
# Exit status 77 (skipped) when a tool it needs is missing.
set -uo pipefail
build=${1:?usage: package_install.sh BUILD_DIR}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../e2e/lib.sh
. "$here/../e2e/lib.sh" || { echo "package: FAILED: cannot read $here/../e2e/lib.sh"; exit 1; }
need_tools package cpack dpkg-deb dpkg-shlibdeps Xvfb xdotool sqlite3

# The exercise files have Japanese names: cpack's archiver cannot read them
# and tar quotes them in a locale without UTF-8.
export LC_ALL=C.UTF-8

begin_work package

# --- build the package
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/pkg/tappora_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single tappora_*.deb in $work/pkg"
deb=${debs[0]}

# --- its contents: everything under /usr, the program and its resources
dpkg-deb --fsys-tarfile "$deb" | tar -t --quoting-style=literal | sed 's|^\./||; s|/$||' | grep -v '^$' >"$work/files"
outside=$(grep -v '^usr\(/\|$\)' "$work/files")
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in usr/bin/tappora usr/share/applications/io.github.tappora.tappora.desktop \
  usr/share/icons/hicolor/scalable/apps/tappora.svg \
  usr/share/metainfo/io.github.tappora.tappora.metainfo.xml \
  usr/share/man/man1/tappora.1.gz \
  "usr/share/tappora/problems/01_ホームポジション_home.txt" \
  "usr/share/tappora/problems/en/01_Home row_drill.txt" \
  usr/share/tappora/problems/courses/en.course usr/share/tappora/problems/courses/ja-romaji.course \
  usr/share/doc/tappora/copyright; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
builtin=$(find "$here/../../problems" -name '*.txt' | wc -l)
shipped=$(grep -c '^usr/share/tappora/problems/.*\.txt$' "$work/files")
[ "$builtin" = "$shipped" ] || fail "$shipped of $builtin exercise files are in the package"

# Dependencies come from the program's libraries; no maintainer scripts, so
# installing or removing the package runs nothing (nor touches a home folder).
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6core6 libsqlite3-0 libc6; do
  grep -q "\\b$lib\\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# xdg-open shows the exercises folder; without it the window says so.
grep -q '\bxdg-utils\b' <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks xdg-utils"
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(pre|post)(inst|rm)$|config$')
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

# --- installed into a throwaway root
root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
prog="$root/usr/bin/tappora"
[ -x "$prog" ] || fail "$prog is not executable"
printf 'fj jf\n' >"$root/usr/share/tappora/problems/en/01_Home row_drill.txt"

start_xvfb

home="$work/home"
data="$work/data"
mkdir -p "$home" "$data"
# The session bus is named and absent: with none named, D-Bus would start one
# itself (autolaunch, where dbus-x11 is installed) and write its address into
# the home folder, which is the bus's doing, not the program's.
env HOME="$home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  XDG_CACHE_HOME="$work/cache" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
  QT_QPA_PLATFORM=xcb QT_IM_MODULE= LC_ALL=C.UTF-8 \
  "$prog" -TCLanguage en >"$work/app.out" 2>"$work/app.err" &
apid=$!

db="$data/Wordloom/history.sqlite3"
until_ok 15 test -s "$db" || fail "no history database in the data folder ($db)"
win=
until_ok 15 find_window || fail "the practice window did not appear"
xdotool windowfocus --sync "$win" || fail "could not focus the window"

# The first category is selected at start; Start (Ctrl+Return), type its
# exercise, Stop (Escape).
xdotool key ctrl+Return
xdotool type --delay 60 'fj jf'
xdotool key Escape

session_saved() { [ "$(sqlite3 "$db" 'SELECT count(*) FROM sessions' 2>/dev/null)" = 1 ]; }
until_ok 15 session_saved || fail "no session was recorded in $db"
row=$(sqlite3 -separator '|' "$db" "SELECT set_id, completed, correct_chars FROM sessions")
[ "$row" = "en:01_Home row_drill|1|5" ] || fail "session row is '$row'"
shown=$(sqlite3 "$db" "SELECT text FROM session_problems WHERE seq = 0")
[ "$shown" = "fj jf" ] || fail "the exercise shown was '$shown', not the installed one"

quit_app
# The program keeps everything under the XDG folders it was given; what the
# session bus's own tools keep in ~/.dbus is theirs, should a bus still be
# started by anything but the program.
stray=$(find "$home" -mindepth 1 -path "$home/.dbus" -prune -o -print | head -5)
[ -z "$stray" ] || fail "the program wrote into the home folder: $stray"

echo "package: passed ($(basename "$deb"); session $row)"
