#!/usr/bin/env bash
# --help and --version print their answer and exit with status 0 without a
# window: no display is given (the X platform would fail without one) and
# no history is made.
#
#   command_line.sh PROGRAM
set -uo pipefail
prog=${1:?usage: command_line.sh PROGRAM}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh" || { echo "command line: FAILED: cannot read $here/lib.sh"; exit 1; }
begin_work command-line

# arguments | the first line printed
cases=(
  "--help -TCLanguage en|Usage: tappora [-TCLanguage ja|en] [-TCJapaneseInput ime|romaji]"
  "-TCLanguage ja -h|使い方: tappora [-TCLanguage ja|en] [-TCJapaneseInput ime|romaji]"
  "--version|Tappora $(sed -n 's/^tappora (\(.*\)).*/\1/p;q' "$here/../../packaging/changelog")"
  "-TCLanguage en -v|Tappora $("$prog" --version | sed 's/^Tappora //')"
)
for c in "${cases[@]}"; do
  args=${c%%|*} first=${c#*|}
  # shellcheck disable=SC2086 # the arguments are split on purpose
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" LC_ALL=C.UTF-8 "$prog" $args >"$work/app.out" 2>"$work/app.err"
  status=$?
  [ "$status" = 0 ] || fail "'$args' exited with status $status"
  [ "$(head -1 "$work/app.out")" = "$first" ] || fail "'$args' printed '$(head -1 "$work/app.out")'"
done
grep -q -- '--version' "$work/app.out" && fail "the version answer holds the help"
env -u DISPLAY HOME="$work/home" "$prog" --help | grep -q -- '-TCJapaneseInput' || fail "the help lacks -TCJapaneseInput"
[ ! -e "$work/data" ] || fail "answering made $(find "$work/data" | head -3)"
echo "command line: passed"
