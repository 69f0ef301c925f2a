#!/usr/bin/env bash
# The whole chain of one song, side by side in one run: `tunewell-cli download`
# of the site's long song (first address, resolver, media download, MP3 at
# 192 kbit/s, ID3 tags) against `curl` of the same media followed by the
# ffmpeg tool with the same settings writing the same tags. Prints the wall
# times and their ratio (at or below 1.0: the tool is as fast or faster).
#   bench/cli_vs_curl_ffmpeg.sh [ROUNDS]     (BUILD_DIR defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-1}
BIN="$BUILD_DIR/bin"
[ -x "$BIN/tunewell-cli" ] || { echo "build $BIN/tunewell-cli first" >&2; exit 1; }
# shellcheck source=site-common.sh
source bench/site-common.sh
ID=$LARGE_ID
SECONDS_LONG=$LARGE_SECONDS
URL="$BASE/media/$ID"

bench_program

echo "preparing the long song (made once, then cached)..." >&2
curl -sS -o "$WORK/warm" "$URL"
SIZE=$(stat -c %s "$WORK/warm")
rm -f "$WORK/warm"
echo "song $ID: ${SECONDS_LONG}s, $SIZE bytes of media; MP3 192 kbit/s, stereo, 44,100 Hz, tags" >&2

TITLE="Endless Drive"
ARTIST="Neon Circuit"
ALBUM="Bench"
now() { date +%s.%N; }
run_ours() {
  rm -f "$WORK/ours/"*
  local start end
  start=$(now)
  "$PROGRAM/tunewell-cli" download "$ID" --dir "$WORK/ours" --title "$TITLE" --artist "$ARTIST" \
    --album "$ALBUM" --bitrate 192 >"$WORK/ours.out"
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
run_theirs() {
  rm -f "$WORK/theirs/"* "$WORK/media"
  local start end
  start=$(now)
  curl -sS -o "$WORK/media" "$URL"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$WORK/media" -vn -ac 2 -ar 44100 -c:a libmp3lame \
    -b:a 192k -id3v2_version 3 -write_id3v1 1 -metadata title="$TITLE" -metadata artist="$ARTIST" \
    -metadata album="$ALBUM" "$WORK/theirs/$ARTIST-$TITLE.mp3"
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

ours=() ; theirs=()
for ((i = 1; i <= ROUNDS; i++)); do   # alternating, so both see the same machine load
  o=$(run_ours); t=$(run_theirs)
  ours+=("$o"); theirs+=("$t")
  echo "round $i: tunewell-cli ${o}s, curl + ffmpeg ${t}s"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
O=$(median "${ours[@]}")
T=$(median "${theirs[@]}")
for f in "$WORK/ours/"*.mp3 "$WORK/theirs/"*.mp3; do
  printf '%s: ' "${f#"$WORK"/}"
  ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,bit_rate:format=duration \
    -of csv=p=0 "$f" | tr '\n' ' '; echo
done
echo "median wall time: tunewell-cli ${O}s, curl + ffmpeg ${T}s"
awk -v a="$O" -v b="$T" 'BEGIN { printf "time ratio (tunewell-cli / curl+ffmpeg): %.3f (goal <= 1.0)\n", a / b }'
