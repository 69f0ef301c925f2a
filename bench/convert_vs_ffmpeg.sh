#!/usr/bin/env bash
# Converts a ten-minute AAC file to a 192 kbit/s MP3 with bench_convert and
# with the ffmpeg tool (same settings) in the same run, and prints the time
# ratio (below 1.0: the program is faster). Then compares the peak memory of
# converting one minute and ten minutes, which should be about the same.
#   bench/convert_vs_ffmpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
RUNS=${2:-3}
CONVERT="$BUILD_DIR/bench/bench_convert"
[ -x "$CONVERT" ] || { echo "build $CONVERT first (cmake --build $BUILD_DIR --target bench_convert)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Music-like input: a tone over pink noise, so the encoders have real work.
make_input() { # seconds file
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$1" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.2:duration=$1" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a aac -b:a 128k "$2"
}
echo "making inputs..." >&2
make_input 600 "$WORK/ten.m4a"
make_input 60 "$WORK/one.m4a"

# Prints "wall_seconds maxrss_kb cpu_seconds" of one command. CPU time is
# reported beside wall time because it is what a busy machine disturbs least.
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$WORK/time"
}
run_ours() { measure "$CONVERT" "$1" "$WORK/ours.mp3" 192; }
run_ffmpeg() {
  measure ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" -vn -ac 2 -ar 44100 -c:a libmp3lame -b:a 192k \
    "$WORK/ffmpeg.mp3"
}

ours=() ; theirs=() ; ours_cpu=() ; theirs_cpu=()
for ((i = 0; i < RUNS; i++)); do   # interleaved, so both see the same machine load
  read -r wall _ cpu < <(run_ours "$WORK/ten.m4a"); ours+=("$wall"); ours_cpu+=("$cpu")
  read -r wall _ cpu < <(run_ffmpeg "$WORK/ten.m4a"); theirs+=("$wall"); theirs_cpu+=("$cpu")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
OURS=$(median "${ours[@]}")
THEIRS=$(median "${theirs[@]}")
OURS_CPU=$(median "${ours_cpu[@]}")
THEIRS_CPU=$(median "${theirs_cpu[@]}")
echo "10-minute AAC -> 192k MP3, median of $RUNS runs each"
echo "  wall: bench_convert ${OURS}s, ffmpeg ${THEIRS}s   (runs: ${ours[*]} | ${theirs[*]})"
echo "  cpu:  bench_convert ${OURS_CPU}s, ffmpeg ${THEIRS_CPU}s   (runs: ${ours_cpu[*]} | ${theirs_cpu[*]})"
awk -v a="$OURS" -v b="$THEIRS" 'BEGIN {printf "time ratio (bench_convert / ffmpeg), wall: %.3f\n", a / b}'
awk -v a="$OURS_CPU" -v b="$THEIRS_CPU" 'BEGIN {printf "time ratio (bench_convert / ffmpeg), cpu:  %.3f\n", a / b}'

for f in ours.mp3 ffmpeg.mp3; do
  ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,bit_rate:format=duration -of csv=p=0 \
    "$WORK/$f" | tr '\n' ' ' | sed "s|^|$f: |"; echo
done

ONE=$(run_ours "$WORK/one.m4a" | cut -d' ' -f2)
TEN=$(run_ours "$WORK/ten.m4a" | cut -d' ' -f2)
echo "peak memory of bench_convert: 1 minute ${ONE} KB, 10 minutes ${TEN} KB"
awk -v a="$TEN" -v b="$ONE" 'BEGIN {printf "memory ratio (10 min / 1 min): %.3f\n", a / b}'
