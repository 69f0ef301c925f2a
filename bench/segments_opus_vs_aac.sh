#!/usr/bin/env bash
# A 3.5-minute song converted to a 192 kbit/s MP3 by bench_convert from AAC
# (MP4) and from Opus (WebM), the site's two kinds of media, pinned with
# taskset to 1, 2, 4 and 6 cores and given as many segments. Rounds are
# interleaved; medians are printed. Two ratios matter: Opus's CPU time over
# AAC's at the same cores (later segments enter either input by seeking, so
# neither decodes the song more than once), and each core count's wall time
# over one core's (the song's segments spread over the cores).
#   bench/segments_opus_vs_aac.sh [BUILD_DIR] [ROUNDS] [CORES...]
# BEFORE_BIN names another build of bench_convert (an earlier one): it runs
# in the same rounds, interleaved, and its rows are printed below ours.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
ROUNDS=${2:-3}
shift $(($# > 2 ? 2 : $#))
CORES=("$@")
[ ${#CORES[@]} -gt 0 ] || CORES=(1 2 4 6)
CONVERT="$BUILD_DIR/bench/bench_convert"
[ -x "$CONVERT" ] || { echo "build $CONVERT first (TARGETS=bench_convert)" >&2; exit 1; }
BINS=(ours)
if [ -n "${BEFORE_BIN:-}" ]; then
  [ -x "$BEFORE_BIN" ] || { echo "$BEFORE_BIN is not a program" >&2; exit 1; }
  BINS+=(before)
fi
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 1; }
available=$(nproc)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
make_input() { # codec-args... file
  local out=${*: -1}
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=210" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.2:duration=210:seed=7" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" "${@:1:$#-1}" "$out"
}
echo "making inputs..." >&2
make_input -c:a aac -b:a 128k "$WORK/song.m4a"
make_input -c:a libopus -b:a 128k "$WORK/song.webm"

# "wall_seconds cpu_seconds" of one conversion on the first N cores.
measure() { # bin cores input
  local bin=$CONVERT
  [ "$1" = before ] && bin=$BEFORE_BIN
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" taskset -c "0-$(($2 - 1))" \
    "$bin" "$3" "$WORK/out.mp3" 192 0 "$2" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$WORK/time"
}
: >"$WORK/runs"
for round in $(seq "$ROUNDS"); do
  for n in "${CORES[@]}"; do
    [ "$n" -le "$available" ] || { echo "skipping $n cores: only $available here" >&2; continue; }
    for bin in "${BINS[@]}"; do
      for kind in m4a webm; do
        read -r wall cpu < <(measure "$bin" "$n" "$WORK/song.$kind")
        echo "round $round: $bin, $n cores, $kind: ${wall} s, CPU ${cpu} s" >&2
        echo "$bin $n $kind $wall $cpu" >>"$WORK/runs"
      done
    done
  done
done
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v b="$1" -v n="$2" -v k="$3" -v c="$4" '$1 == b && $2 == n && $3 == k { print $c }' "$WORK/runs" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "-" || b == 0 || a == "-") print "-"; else printf "%.2f", a / b }'; }
echo "medians of $ROUNDS rounds; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %-6s %8s %8s %8s %8s %13s %15s %16s\n' build cores aac_s opus_s aac_cpu opus_cpu opus/aac_cpu aac/1core_wall opus/1core_wall
for bin in "${BINS[@]}"; do
  one_aac=$(col "$bin" "${CORES[0]}" m4a 4)
  one_opus=$(col "$bin" "${CORES[0]}" webm 4)
  for n in "${CORES[@]}"; do
    [ "$n" -le "$available" ] || continue
    printf '%-7s %-6s %8s %8s %8s %8s %13s %15s %16s\n' "$bin" "$n" "$(col "$bin" "$n" m4a 4)" \
      "$(col "$bin" "$n" webm 4)" "$(col "$bin" "$n" m4a 5)" "$(col "$bin" "$n" webm 5)" \
      "$(ratio "$(col "$bin" "$n" webm 5)" "$(col "$bin" "$n" m4a 5)")" \
      "$(ratio "$(col "$bin" "$n" m4a 4)" "$one_aac")" "$(ratio "$(col "$bin" "$n" webm 4)" "$one_opus")"
  done
done
