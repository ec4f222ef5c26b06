#!/usr/bin/env bash
# Start-up of the real program under Xvfb: the time from exec to the mapped
# practice window and the resident memory 3 s later, for this tree's build
# and, interleaved run by run so that both see the same machine, for a
# baseline build of an older commit and for a peer program.
#
#   bench_startup.sh [BASELINE_COMMIT] [RUNS]
#
# BASELINE_COMMIT (for example the last release) is exported with git
# archive into a temporary folder and built there; without it only this
# tree is measured. RUNS defaults to 15. When TAPPORA_PEER_CMD holds a
# command (program and arguments, split at blanks), that program is run the
# same way in each round; without it the peer is skipped. Every run starts
# with fresh, empty data and configuration folders. Prints every run, the
# medians and the ratios of the medians (this build / baseline, this build
# / peer).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
baseline=${1:-}
runs=${2:-15}

bash scripts/setup.sh
for tool in Xvfb cc; do
  command -v "$tool" >/dev/null || { echo "bench_startup: '$tool' is missing"; exit 1; }
done

work=$(mktemp -d /tmp/tappora-startup.XXXXXX)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

build_app() { # source folder, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAPPORA_BUILD_TESTS=OFF \
    -DTAPPORA_BUILD_BENCH=OFF -DTAPPORA_BUILD_APP=ON >/dev/null
  cmake --build "$2" -j "$(nproc)" --target tappora >/dev/null
}

echo "== building this tree"
build_app "$root" "$root/build/startup"
names=(this) commands=("$root/build/startup/app/tappora")
if [ -n "$baseline" ]; then
  echo "== building the baseline $baseline"
  mkdir -p "$work/baseline"
  git archive "$baseline" | tar -x -C "$work/baseline"
  build_app "$work/baseline" "$work/baseline/build"
  names+=(baseline) commands+=("$work/baseline/build/app/tappora")
fi
if [ -n "${TAPPORA_PEER_CMD:-}" ]; then
  names+=(peer) commands+=("$TAPPORA_PEER_CMD")
else
  echo "== no peer (TAPPORA_PEER_CMD is not set): skipped"
fi

cc -O2 -o "$work/startup_probe" scripts/startup_probe.c -lX11

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "bench_startup: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

div() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }
declare -A map rss
for round in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    home="$work/run"
    rm -rf "$home" && mkdir -p "$home/data" "$home/config" "$home/runtime"
    chmod 700 "$home/runtime"
    read -ra cmd <<<"${commands[$i]}"
    out=$(env XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
      XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb QT_IM_MODULE= \
      "$work/startup_probe" 3 "${cmd[@]}" 2>"$work/probe.err") || {
      echo "bench_startup: ${names[$i]} failed: $(cat "$work/probe.err")"
      exit 1
    }
    m=${out#map_ms=}; m=${m%% *}; r=${out##*rss_kib=}
    map[${names[$i]}]+="$m " rss[${names[$i]}]+="$r "
    printf 'round %2d  %-8s  %7.1f ms  %8.1f MiB\n' "$round" "${names[$i]}" "$m" "$(div "$r" 1024)"
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
echo "== medians over $runs rounds"
declare -A mm mr
for n in "${names[@]}"; do
  mm[$n]=$(echo "${map[$n]}" | median)
  mr[$n]=$(echo "${rss[$n]}" | median)
  printf '%-8s  exec to mapped window %7.1f ms   memory 3 s later %6.1f MiB\n' "$n" "${mm[$n]}" \
    "$(div "${mr[$n]}" 1024)"
done
for n in "${names[@]}"; do
  [ "$n" = this ] && continue
  printf 'this / %-8s  time %.3f   memory %.3f\n' "$n" "$(div "${mm[this]}" "${mm[$n]}")" \
    "$(div "${mr[this]}" "${mr[$n]}")"
done
