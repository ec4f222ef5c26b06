#!/usr/bin/env bash
# Start-up of the real program under Xvfb: the time from exec to the mapped
# practice window and to its first paint, and the resident (RSS) and
# proportional (PSS) memory 3 s after the map, for this tree's build and,
# interleaved run by run so that all see the same machine, for a baseline
# build of an older commit and for a peer program.
#
#   bench_startup.sh [BASELINE_COMMIT] [RUNS]
#
# BASELINE_COMMIT (for example the last release) is exported with git
# archive into a temporary folder and built there; without it only this
# tree is measured. RUNS defaults to 15. When TAPPORA_PEER_CMD holds a
# command (program and arguments, split at blanks), that program is run the
# same way in each round; without it the peer is skipped. Each program is
# timed as a returning user starts it: it gets a home folder of its own
# (HOME and the XDG folders), is started once untimed so that any first-run
# set-up is done there, and every timed start reuses that home. The private
# Xvfb picks a free display number itself (-displayfd). Prints every run, the
# medians and the ratios of the medians (this build / baseline, this build
# / peer) with the goals (0.8x the peer to the map, the first paint and in
# PSS).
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

cc -O2 -o "$work/startup_probe" scripts/startup_probe.c -lX11 -lXdamage

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "bench_startup: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

div() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }
# Runs program `i` once in its own home; prints the probe's line.
start_once() {
  local home="$work/home-${names[$1]}"
  mkdir -p "$home/data" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  local cmd
  read -ra cmd <<<"${commands[$1]}"
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
    QT_IM_MODULE= "$work/startup_probe" 3 "${cmd[@]}" 2>"$work/probe.err" || {
    echo "bench_startup: ${names[$1]} failed: $(cat "$work/probe.err")" >&2
    return 1
  }
}
field() { # name, probe line
  local v=${2#*"$1"=}
  echo "${v%% *}"
}

echo "== first starts (untimed: each program sets up its home)"
for i in "${!names[@]}"; do
  start_once "$i" >/dev/null
done
declare -A map paint rss pss
for round in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    out=$(start_once "$i") || exit 1
    n=${names[$i]}
    map[$n]+="$(field map_ms "$out") " paint[$n]+="$(field paint_ms "$out") "
    rss[$n]+="$(field rss_kib "$out") " pss[$n]+="$(field pss_kib "$out") "
    printf 'round %2d  %-8s  map %7.1f ms  paint %7.1f ms  RSS %6.1f MiB  PSS %6.1f MiB\n' \
      "$round" "$n" "$(field map_ms "$out")" "$(field paint_ms "$out")" \
      "$(div "$(field rss_kib "$out")" 1024)" "$(div "$(field pss_kib "$out")" 1024)"
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
echo "== medians over $runs rounds (returning user)"
declare -A mm mp mr ms
for n in "${names[@]}"; do
  mm[$n]=$(echo "${map[$n]}" | median)
  mp[$n]=$(echo "${paint[$n]}" | median)
  mr[$n]=$(echo "${rss[$n]}" | median)
  ms[$n]=$(echo "${pss[$n]}" | median)
  printf '%-8s  exec to map %7.1f ms  to first paint %7.1f ms  RSS %6.1f MiB  PSS %6.1f MiB\n' \
    "$n" "${mm[$n]}" "${mp[$n]}" "$(div "${mr[$n]}" 1024)" "$(div "${ms[$n]}" 1024)"
done
for n in "${names[@]}"; do
  [ "$n" = this ] && continue
  goal=""
  [ "$n" = peer ] && goal="   (goal: at most 0.8 for map, paint and PSS)"
  printf 'this / %-8s  map %.3f  paint %.3f  RSS %.3f  PSS %.3f%s\n' "$n" \
    "$(div "${mm[this]}" "${mm[$n]}")" "$(div "${mp[this]}" "${mp[$n]}")" \
    "$(div "${mr[this]}" "${mr[$n]}")" "$(div "${ms[this]}" "${ms[$n]}")" "$goal"
done
