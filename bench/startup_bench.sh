#!/usr/bin/env bash
# Start-up of the window: from starting the program until the window is shown and until its
# start page has loaded, over RUNS starts (default 10) on a virtual display with a window
# manager. Prints each run and the median and the fastest, in milliseconds.
#   bench/startup_bench.sh [RUNS] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
program="${2:-build/default/app/sorina}"
if [ -z "${SORINA_WM_BENCH:-}" ]; then
  ./scripts/deps.sh
  [ "$#" -ge 2 ] || { cmake --preset default >/dev/null && cmake --build --preset default --target sorina; }
  SORINA_WM_BENCH=1 exec ./scripts/with_wm.sh "$0" "$runs" "$program"
fi
scratch="$(mktemp -d "${TMPDIR:-/tmp}/sorina-startup-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/home"
cp "$program" "$scratch/bin/sorina"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/share" SORINA_STARTUP_REPORT=1
shown=()
page=()
for i in $(seq "$runs"); do
  log="$scratch/log$i"
  t0="$(date +%s%3N)"
  "$scratch/bin/sorina" 2>"$log" &
  pid=$!
  for _ in $(seq 600); do grep -q 'start page' "$log" && break; sleep 0.01; done
  s="$(sed -n 's/^sorina: window shown at //p' "$log")"
  p="$(sed -n 's/^sorina: start page shown at //p' "$log")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ -n "$s" ] && [ -n "$p" ] || { echo "run $i: no start page"; cat "$log"; exit 1; }
  shown+=($((s - t0)))
  page+=($((p - t0)))
  printf 'run %2d: window shown %5d ms, start page %5d ms\n' "$i" "$((s - t0))" "$((p - t0))"
done
stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "median %d ms, fastest %d ms", a[int((NR+1)/2)], a[1]}'; }
echo "window shown: $(stats "${shown[@]}")"
echo "start page:   $(stats "${page[@]}")"
