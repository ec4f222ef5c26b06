#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for SECONDS
# (default 10), or only the one named: scripts/fuzz.sh 300 fuzz_loader.
# Corpora live in build/fuzz/corpus/NAME; findings stop the run with a
# non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
only=${2:-}

dir=build/fuzz
# Undefined behaviour is a finding too, not only a message; leaks are checked
# after every input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAPPORA_BUILD_FUZZ=ON -DTAPPORA_BUILD_APP=OFF -DTAPPORA_BUILD_TESTS=OFF \
  -DTAPPORA_BUILD_BENCH=OFF -DTAPPORA_WERROR="${TAPPORA_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$(nproc)"

status=0
for exe in "$dir"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "$only" ] && [ "$name" != "$only" ]; then continue; fi
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  if [ -d "fuzz/seeds/$name" ]; then seeds=("fuzz/seeds/$name"); fi
  echo "-- $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$dir/" "$corpus" "${seeds[@]}" 2>"$dir/$name.log"; then
    tail -50 "$dir/$name.log"
    status=1
  fi
  grep -aE '^(stat::number_of_executed_units|#[0-9]+[[:space:]]+DONE)' "$dir/$name.log" | tail -2 || true
done
exit $status
