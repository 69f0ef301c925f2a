#!/usr/bin/env bash
# Throughput of TSingleDownloader::GetFile against `curl -o` on the same large
# media file of a local tunewell-sitesim, alternating in one run; then the
# memory a large GetString costs compared with its body.
#   bench/fetch_vs_curl.sh [ROUNDS]     (BUILD_DIR defaults to build)
# Both write into OUT_DIR, by default a folder in /dev/shm (memory-backed, so
# the disk does not set the pace); the fetcher's temporary file goes where the
# program puts it (the system's temporary folder, TMPDIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-9}
FETCH="$BUILD_DIR/bench/bench_fetch"
# shellcheck source=site-common.sh
source bench/site-common.sh
ID=$LARGE_ID
if [ -z "${OUT_DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  OUT_DIR=$(mktemp -d /dev/shm/tw-fetch-bench.XXXXXX)
  trap 'rm -rf "$OUT_DIR"; bench_cleanup' EXIT
fi
OUT=${OUT_DIR:-$WORK}
URL="$BASE/media/$ID"

echo "preparing the large media file (made once, then cached)..." >&2
curl -sS -o "$WORK/warm" "$URL"
SIZE=$(stat -c %s "$WORK/warm")
rm -f "$WORK/warm"
echo "file: $URL ($SIZE bytes), $ROUNDS rounds, into $OUT; load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# Alternating rounds see the same machine load; the best and the median of
# each side are compared (the machine may be shared, so single rounds vary).
: >"$WORK/curl.mbs"
: >"$WORK/tw.mbs"
for round in $(seq "$ROUNDS"); do
  t_curl=$(curl -sS -o "$OUT/curl.out" -w '%{time_total}' "$URL")
  rm -f "$OUT/curl.out"
  read -r bytes t_tw < <("$FETCH" file "$URL" "$OUT/tw.out")
  [ "$bytes" = "$SIZE" ] || { echo "size mismatch: $bytes" >&2; exit 1; }
  rm -f "$OUT/tw.out"
  mb_curl=$(awk -v s="$SIZE" -v t="$t_curl" 'BEGIN { printf "%.1f", s / t / 1e6 }')
  mb_tw=$(awk -v s="$SIZE" -v t="$t_tw" 'BEGIN { printf "%.1f", s / t / 1e6 }')
  echo "$mb_curl" >>"$WORK/curl.mbs"
  echo "$mb_tw" >>"$WORK/tw.mbs"
  echo "round $round: curl -o ${mb_curl} MB/s, GetFile ${mb_tw} MB/s"
done
best() { sort -g "$1" | tail -1; }
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
bc_=$(best "$WORK/curl.mbs"); bt=$(best "$WORK/tw.mbs")
mc=$(median "$WORK/curl.mbs"); mt=$(median "$WORK/tw.mbs")
echo "best:   curl -o ${bc_} MB/s, GetFile ${bt} MB/s, ratio GetFile/curl = $(ratio "$bt" "$bc_")"
echo "median: curl -o ${mc} MB/s, GetFile ${mt} MB/s, ratio GetFile/curl = $(ratio "$mt" "$mc") (goal >= 0.95)"

# GetString of a large text page: peak memory growth in bodies.
N=$((64 * 1024 * 1024))
read -r chars t_str rss < <("$FETCH" string "$BASE/bytes?n=$N&kind=text")
awk -v n="$N" -v r="$rss" -v t="$t_str" 'BEGIN {
  printf "GetString of %d bytes: %.2f s, peak memory growth %.2f x body ", n, t, r / n
  printf "(the received bytes plus one decoded UTF-16 copy make 3.0)\n" }'
read -r _ t_1mb _ < <("$FETCH" string "$BASE/bytes?n=1048576&kind=text")
echo "GetString of a 1 MB page: $(awk -v t="$t_1mb" 'BEGIN { printf "%.1f", t * 1000 }') ms"
