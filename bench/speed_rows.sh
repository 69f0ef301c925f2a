#!/usr/bin/env bash
# The speed table, side by side in one run, each row with wall time and peak
# memory (maximum resident set of the largest process, /usr/bin/time -v):
#   1. one 3.5-minute AAC song: tunewell-cli download (download, MP3 192 kbit/s,
#      ID3 tags) against curl followed by the ffmpeg tool writing the same tags;
#   2. one 10-minute song, the same way;
#   3. ten 3.5-minute songs: one tunewell-cli run against ten curl + ffmpeg
#      pairs one after another;
#   4. conversion alone of the 10-minute song: bench_convert against ffmpeg;
#   5. the task list file, save and load of 1,000 and 10,000 tasks.
# Rounds alternate ours and theirs so both see the same machine load; the
# figures are medians. A ratio below 1.0 means ours is faster.
#   bench/speed_rows.sh [ROUNDS]     (BUILD_DIR defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-3}
BIN="$BUILD_DIR/bin"
for f in "$BIN/tunewell-cli" "$BIN/tunewell-sitesim" "$BUILD_DIR/bench/bench_convert" \
  "$BUILD_DIR/bench/bench_downloadlist"; do
  [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }
done

# The task list file: time per save and load at 1,000 and 10,000 tasks (and,
# for the record, freeing a loaded list), medians of repeated runs. Measured
# first, while the disk has no songs' writes of its own to finish.
LIST_CSV=$(mktemp)
sync
"$BUILD_DIR/bench/bench_downloadlist" --benchmark_filter='BM_(Save|Load|Free)List/(1000|10000)$' \
  --benchmark_format=csv --benchmark_min_time=0.5 --benchmark_repetitions="$((ROUNDS > 5 ? ROUNDS : 5))" \
  --benchmark_report_aggregates_only=true 2>/dev/null >"$LIST_CSV"
LIST_ROWS=$(awk -F, '/^"BM_(Save|Load|Free)List\/[0-9]+_median"/ {
    split($1, p, "/"); gsub(/"/, "", p[1]); sub(/_median"/, "", p[2]); t[p[1], p[2]] = $3 }
  END {
    split("BM_SaveList BM_LoadList BM_FreeList", names, " ")
    split("save load free", words, " ")
    for (k = 1; k <= 3; k++) {
      b = names[k]
      printf "| task list %s, 1,000 -> 10,000 tasks | %.1f ms -> %.1f ms | | %.1fx (linear: 10x) |\n",
        words[k], t[b, "1000"], t[b, "10000"], t[b, "10000"] / t[b, "1000"]
    }
  }' "$LIST_CSV")
rm -f "$LIST_CSV"

# The site serves its media from a private folder, where the songs of the
# bench get music-like files of the lengths the table asks for.
SITE_DATA=$(mktemp -d)
# shellcheck source=site-common.sh
source bench/site-common.sh
trap 'bench_cleanup; rm -rf "$SITE_DATA"' EXIT

make_song() { # seconds file: a tone over pink noise, so the encoders have real work
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$1" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.2:duration=$1" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a aac -b:a 128k -f mp4 "$2"
}
mapfile -t IDS < <("$SITE" --catalogue | awk -F'\t' '$5 == "m4a" && $8 == "normal" { print $1 }' | head -11)
[ "${#IDS[@]}" -eq 11 ] || { echo "the catalogue has too few songs" >&2; exit 1; }
echo "making the songs (210 s and 600 s, AAC 128 kbit/s, 44,100 Hz stereo)..." >&2
make_song 210 "$WORK/short.m4a"
MEDIA="$SITE_DATA/media-cache"
mkdir -p "$MEDIA"
make_song 600 "$MEDIA/${IDS[10]}.m4a"
for ((i = 0; i < 10; i++)); do cp "$WORK/short.m4a" "$MEDIA/${IDS[i]}.m4a"; done
SHORT_IDS=("${IDS[@]:0:10}")
LONG_ID=${IDS[10]}

bench_program

TITLE="Bench Song"
ARTIST="Neon Circuit"
ALBUM="Bench"
# Prints "wall_seconds peak_kib" of one command.
measure() {
  /usr/bin/time -v -o "$WORK/time" "$@" >"$WORK/cmd.out" 2>"$WORK/cmd.err" ||
    { cat "$WORK/cmd.out" "$WORK/cmd.err" >&2; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident set size/ { m = $2 } END { printf "%.2f %d\n", s, m }' "$WORK/time"
}
# --length 0: the catalogue's own lengths belong to its short stand-in songs.
ours() { # IDs...
  rm -rf "$WORK/ours" && mkdir -p "$WORK/ours"
  measure "$PROGRAM/tunewell-cli" download "$@" --dir "$WORK/ours" --title "$TITLE" --artist "$ARTIST" \
    --album "$ALBUM" --bitrate 192 --length 0
}
# curl, then the ffmpeg tool, song after song, in one shell whose children's
# largest resident set is the peak reported.
theirs() { # IDs...
  rm -rf "$WORK/theirs" && mkdir -p "$WORK/theirs"
  local script="" n=0
  for id in "$@"; do
    n=$((n + 1))
    script+="curl -sS -o '$WORK/theirs/media' '$BASE/media/$id' && "
    script+="ffmpeg -nostdin -hide_banner -loglevel error -y -i '$WORK/theirs/media' -vn -ac 2 -ar 44100 "
    script+="-c:a libmp3lame -b:a 192k -id3v2_version 3 -write_id3v1 1 -metadata title='$TITLE $n' "
    script+="-metadata artist='$ARTIST' -metadata album='$ALBUM' '$WORK/theirs/$ARTIST-$TITLE $n.mp3' && "
  done
  measure bash -c "${script}rm -f '$WORK/theirs/media'"
}
conv_ours() { measure "$BUILD_DIR/bench/bench_convert" "$MEDIA/$LONG_ID.m4a" "$WORK/conv-ours.mp3" 192; }
conv_theirs() {
  measure ffmpeg -nostdin -hide_banner -loglevel error -y -i "$MEDIA/$LONG_ID.m4a" -vn -ac 2 -ar 44100 \
    -c:a libmp3lame -b:a 192k "$WORK/conv-theirs.mp3"
}
# Every converted file must hold the whole song, or the times mean nothing.
check_outputs() { # folder count seconds
  local n=0 d
  for f in "$1"/*.mp3; do
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
    awk -v d="$d" -v s="$3" 'BEGIN { exit !(d > s - 1 && d < s + 1) }' ||
      { echo "$f: $d s, not $3 s" >&2; exit 1; }
    n=$((n + 1))
  done
  [ "$n" -eq "$2" ] || { echo "$1: $n MP3 files, not $2" >&2; exit 1; }
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ROWS=()
row() { # name, then the ours and theirs commands as function names with arguments in OURS/THEIRS
  local name=$1 count=$2 seconds=$3 ow=() om=() tw=() tm=() w m
  for ((r = 1; r <= ROUNDS; r++)); do
    read -r w m < <("${OURS[@]}"); ow+=("$w"); om+=("$m")
    [ "$count" -gt 0 ] && check_outputs "$WORK/ours" "$count" "$seconds"
    read -r w m < <("${THEIRS[@]}"); tw+=("$w"); tm+=("$m")
    [ "$count" -gt 0 ] && check_outputs "$WORK/theirs" "$count" "$seconds"
    echo "  $name, round $r: ours ${ow[-1]} s ${om[-1]} KiB, theirs ${tw[-1]} s ${tm[-1]} KiB" >&2
  done
  local OW OM TW TM
  OW=$(median "${ow[@]}"); OM=$(median "${om[@]}"); TW=$(median "${tw[@]}"); TM=$(median "${tm[@]}")
  ROWS+=("$(awk -v n="$name" -v a="$OW" -v b="$TW" -v c="$OM" -v d="$TM" \
    'BEGIN { printf "| %s | %.2f s, %.0f MiB | %.2f s, %.0f MiB | %.2f |", n, a, c / 1024, b, d / 1024, a / b }')")
}

echo "$(nproc) cores, $ROUNDS rounds per row, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
OURS=(ours "${SHORT_IDS[0]}"); THEIRS=(theirs "${SHORT_IDS[0]}")
row "one 3.5-minute song, download + convert + tag" 1 210
OURS=(ours "$LONG_ID"); THEIRS=(theirs "$LONG_ID")
row "one 10-minute song" 1 600
OURS=(ours "${SHORT_IDS[@]}"); THEIRS=(theirs "${SHORT_IDS[@]}")
row "ten 3.5-minute songs in one run (tools one after another)" 10 210
OURS=(conv_ours); THEIRS=(conv_theirs)
row "conversion alone, 10-minute song (bench_convert / ffmpeg)" 0 0

echo
echo "$(nproc) cores, medians of $ROUNDS interleaved rounds, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "| Work | Tunewell: wall, peak memory | curl + ffmpeg tool: wall, peak memory | Ratio |"
echo "|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
printf '%s\n' "$LIST_ROWS"
