#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all (or those whose names
# match the first argument), printing Google Benchmark's table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
filter=${1:-}
export QT_QPA_PLATFORM=offscreen # the window benchmarks need no display
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAPPORA_BUILD_TESTS=OFF \
  -DTAPPORA_BUILD_APP=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
for exe in "$dir"/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  echo "== $name"
  "$exe" --benchmark_counters_tabular=true
done
