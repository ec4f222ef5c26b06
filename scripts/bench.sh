#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all (or those whose names
# match the first argument), printing Google Benchmark's table, then each
# speed and memory goal with the figure this run measured for it (or why
# it has none). The start-up and memory figures against another program
# come from scripts/bench_startup.sh, run here when no filter is given
# (its peer is set with TAPPORA_PEER_CMD).
set -euo pipefail
cd "$(dirname "$0")/.."
# The benchmarks' own packages beside the project's: a sound server and its
# recorder for the key-to-sound benchmark (bench_app_sound), which has no
# place on a build or test machine.
bash scripts/setup.sh pulseaudio pulseaudio-utils
filter=${1:-}
export QT_QPA_PLATFORM=offscreen # the window benchmarks need no display
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAPPORA_BUILD_TESTS=OFF \
  -DTAPPORA_BUILD_APP=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
log=$(mktemp /tmp/tappora-bench.XXXXXX)
trap 'rm -f "$log"' EXIT
for exe in "$dir"/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  echo "== $name"
  "$exe" --benchmark_counters_tabular=true | tee -a "$log"
done
if [ -z "$filter" ] || [[ bench_startup == *"$filter"* ]]; then
  echo "== bench_startup.sh"
  bash scripts/bench_startup.sh "" 9 | tee -a "$log" || echo "bench_startup.sh failed" | tee -a "$log"
fi

# Each goal and the line of this run that gives its figure.
goal() { # goal, pattern of the line with the figure, why none when absent
  local line
  line=$(grep -a -- "$2" "$log" | tail -n 1 || true)
  printf '%-62s %s\n' "$1" "${line:-not measured in this run: $3}"
}
echo "== goals"
goal "keystroke to repaint, offscreen: at most 1.5x the toolkit floor" \
  "key press to repainted window:" "bench_app_keypress"
goal "keystroke to the first screen change on X: at most the peer" \
  "first screen change" "no benchmark times a key on X against the peer"
goal "every weak-spot and speed view under 100 ms at any period" \
  "every view under 100 ms" "bench_views"
goal "Weak Spots, all categories, all time: under 100 ms" \
  "^Weak Spots, all categories, all time" "bench_views"
goal "Speed tab, all categories, all time: under 100 ms" \
  "^Speed tab, all categories, all time" "bench_views"
goal "load 8 MB: at most 3x a line-end and hash pass" \
  "BM_LoadBuffer / finding" "bench_problemset"
goal "import 8 MB: at most 3x a line-end and hash pass" \
  "BM_Import/4 / finding" "bench_problemset"
goal "save: at most 1.5x a bare insert loop" "save / bare event insert loop" "bench_history"
goal "selection and Start hold the window at most 200 ms (every run)" \
  "^window held at selection and Start, worst run" "bench_app_category"
goal "Start never waits for a lock another program took" \
  "^lock taken after the open:" "bench_app_locked_history"
goal "exec to mapped window and first paint: 0.8x the peer" \
  "this / peer" "bench_startup.sh with TAPPORA_PEER_CMD set"
goal "memory 3 s after start (PSS): 0.8x the peer" \
  "this / peer" "bench_startup.sh with TAPPORA_PEER_CMD set"
goal "memory with History and Weak Spots open: at most 1.2x idle" \
  "windows open / idle" "bench_app_memory"
goal "memory after closing them: back to idle (at most 1.05x)" \
  "after closing / idle" "bench_app_memory"
goal "key to its click: low latency (this project's bound 30 ms)" \
  "^key to click:" "bench_app_sound (or it skipped: see its line)"
goal "key to the error sound: low latency (this project's bound 30 ms)" \
  "^key to error:" "bench_app_sound (or it skipped: see its line)"
