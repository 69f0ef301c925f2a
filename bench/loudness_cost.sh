#!/usr/bin/env bash
# What measuring loudness costs a conversion: a ten-minute AAC song converted
# to a 192 kbit/s MP3 on one core by bench_convert without measuring, with the
# tags' measuring (tag) and with levelling (level: a decode-only pass first),
# interleaved, and the medians' ratios to the conversion without measuring.
# CPU time is the figure a shared machine disturbs least; wall time is beside it.
# With OTHER_BUILD_DIR, that build's bench_convert runs interleaved with this
# one's (a before and after), each with its own ratios.
#   bench/loudness_cost.sh [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
RUNS=${2:-3}
OTHER_DIR=${3:-}
builds=("$BUILD_DIR")
[ -n "$OTHER_DIR" ] && builds+=("$OTHER_DIR")
for build in "${builds[@]}"; do
  [ -x "$build/bench/bench_convert" ] ||
    { echo "build $build/bench/bench_convert first (cmake --build $build --target bench_convert)" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "making the input..." >&2
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=600" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.2:duration=600" \
  -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a aac -b:a 128k "$WORK/ten.m4a"

# "wall cpu" of one conversion on one core.
measure() { # build mode
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$1/bench/bench_convert" "$WORK/ten.m4a" "$WORK/out.mp3" 192 0 1 "$2" \
    >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$WORK/time"
}
declare -A wall cpu
for ((i = 0; i < RUNS; i++)); do
  for mode in off tag level; do
    for b in "${!builds[@]}"; do
      read -r w c < <(measure "${builds[$b]}" "$mode")
      wall[$b.$mode]+="$w "; cpu[$b.$mode]+="$c "
    done
  done
done
median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "10-minute AAC -> 192k MP3 on one core, median of $RUNS runs each; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for b in "${!builds[@]}"; do
  echo "${builds[$b]}:"
  for mode in off tag level; do
    echo "  $mode: wall $(median "${wall[$b.$mode]}")s (runs: ${wall[$b.$mode]}), cpu $(median "${cpu[$b.$mode]}")s (runs: ${cpu[$b.$mode]})"
  done
  for mode in tag level; do
    awk -v a="$(median "${cpu[$b.$mode]}")" -v b="$(median "${cpu[$b.off]}")" -v aw="$(median "${wall[$b.$mode]}")" \
      -v bw="$(median "${wall[$b.off]}")" -v m="$mode" \
      'BEGIN {printf "  ratio %s / off: cpu %.3f, wall %.3f\n", m, a / b, aw / bw}'
  done
done
