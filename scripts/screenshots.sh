#!/usr/bin/env bash
# Renders the application's windows and views offscreen into PNG files under
# build/screenshots/, so a person can look at them.
#
#   bash scripts/screenshots.sh            every shot
#   bash scripts/screenshots.sh NAME...    only the shots named
#   bash scripts/screenshots.sh --screen=1024x600 [--scale=2] [--font=14] [NAME...]
#       as on a learner's desktop of that screen size, scale factor and font
#       size (points), into build/screenshots/<the options>/; a window that
#       does not fit the screen says so
#
# Each renderer below is a small Qt program that knows its shots
# (`--list` prints their names) and writes OUTDIR/NAME.png. To add a window,
# add a renderer app/tools/WINDOW_screenshots.cpp: it is built as
# tappora_WINDOW_screenshots and run from here.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/screenshots-build
out=build/screenshots
renderers=()
for src in app/tools/*screenshots.cpp; do
  renderers+=("tappora_$(basename "$src" .cpp)")
done

cmake -S . -B "$build" -G Ninja -DTAPPORA_BUILD_APP=ON -DTAPPORA_BUILD_TESTS=OFF \
  -DTAPPORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${renderers[@]}"

# The desktop options go to every renderer and name the output folder.
desktop=()
while [ $# -gt 0 ] && [[ $1 == --* ]]; do
  desktop+=("$1")
  shift
done
if [ ${#desktop[@]} -gt 0 ]; then
  out="$out/$(IFS=_; echo "${desktop[*]}" | tr -d '-' | tr '=' '-')"
fi

mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
for r in "${renderers[@]}"; do
  if [ $# -eq 0 ]; then
    "$build/app/$r" "${desktop[@]}" "$out"
  else
    # Only the names this renderer knows.
    known=$("$build/app/$r" --list)
    names=()
    for n in "$@"; do
      if grep -qx -- "$n" <<<"$known"; then names+=("$n"); fi
    done
    if [ ${#names[@]} -gt 0 ]; then "$build/app/$r" "${desktop[@]}" "$out" "${names[@]}"; fi
  fi
done
echo "screenshots: PNG files in $out/"
