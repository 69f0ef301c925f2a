#!/usr/bin/env bash
# Five song tasks through the scheduler against five `curl -o` processes, all
# five at once, fetching the same large media file of a local tunewell-sitesim,
# alternating in one run. The tasks go the whole way (first address, resolver,
# media stream); the figure is the combined throughput of the five.
#   bench/tasks_vs_curl.sh [ROUNDS]     (BUILD_DIR defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-3}
TASKS="$BUILD_DIR/bench/bench_tasks"
# shellcheck source=site-common.sh
source bench/site-common.sh
ID=$LARGE_ID
URL="$BASE/media/$ID"

echo "preparing the large media file (made once, then cached)..." >&2
curl -sS -o "$WORK/warm" "$URL"
SIZE=$(stat -c %s "$WORK/warm")
rm -f "$WORK/warm"
echo "file: $URL ($SIZE bytes), five at once, $ROUNDS rounds" >&2

best_curl=0
best_tw=0
for round in $(seq "$ROUNDS"); do
  start=$(date +%s.%N)
  pids=()
  for i in 1 2 3 4 5; do
    curl -sS -o "$WORK/curl$i.out" "$URL" &
    pids+=($!)
  done
  wait "${pids[@]}"
  end=$(date +%s.%N)
  total=0
  for i in 1 2 3 4 5; do total=$((total + $(stat -c %s "$WORK/curl$i.out"))); rm -f "$WORK/curl$i.out"; done
  [ "$total" = "$((5 * SIZE))" ] || { echo "curl size mismatch: $total" >&2; exit 1; }
  mb_curl=$(awk -v s="$total" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", s / (b - a) / 1e6 }')
  mkdir -p "$WORK/tasks"
  read -r bytes t_tw < <("$TASKS" "$BASE" "$WORK/tasks" "$ID" 5)
  [ "$bytes" = "$((5 * SIZE))" ] || { echo "task size mismatch: $bytes" >&2; exit 1; }
  rm -rf "$WORK/tasks"
  mb_tw=$(awk -v s="$bytes" -v t="$t_tw" 'BEGIN { printf "%.1f", s / t / 1e6 }')
  echo "round $round: five curl -o ${mb_curl} MB/s, five tasks ${mb_tw} MB/s"
  best_curl=$(awk -v a="$best_curl" -v b="$mb_curl" 'BEGIN { print (b > a ? b : a) }')
  best_tw=$(awk -v a="$best_tw" -v b="$mb_tw" 'BEGIN { print (b > a ? b : a) }')
done
ratio=$(awk -v a="$best_tw" -v b="$best_curl" 'BEGIN { printf "%.2f", a / b }')
echo "best: five curl -o ${best_curl} MB/s, five tasks ${best_tw} MB/s, ratio tasks/curl = ${ratio} (goal >= 0.90)"

echo "task list file, save and load at 1,000 to 30,000 tasks:"
"$BUILD_DIR/bench/bench_downloadlist" --benchmark_min_time=0.5
