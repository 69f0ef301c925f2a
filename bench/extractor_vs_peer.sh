#!/usr/bin/env bash
# Songs by their page addresses through the extractor (Debian's yt-dlp and
# its generic extractor, on the demo site's /v/ID pages and its /feed),
# side by side with the peer command on the same pages:
#   yt-dlp -x --audio-format mp3 --audio-quality 192K --embed-metadata --embed-thumbnail
# and beside the demo site's own path (the site's ids, no extractor), so the
# extractor's share shows. Rows: one 3.5-minute song, one 10-minute song, ten
# addresses in one call, a feed of ten entries. Rounds interleave ours and
# the peer; the figures are medians; every MP3 is checked for its length.
#   bench/extractor_vs_peer.sh [ROUNDS]        (BUILD_DIR defaults to build)
#   CORES=0,1 pins every command to those cores with taskset (the default);
#   CORES= runs them unpinned.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-3}
CORES=${CORES-0,1}
BIN="$BUILD_DIR/bin"
for f in "$BIN/tunewell-cli" "$BIN/tunewell-sitesim"; do
  [ -x "$f" ] || { echo "build $f first" >&2; exit 1; }
done
command -v yt-dlp >/dev/null || { echo "yt-dlp is not installed (scripts/setup installs it)" >&2; exit 1; }
PIN=()
[ -n "$CORES" ] && PIN=(taskset -c "$CORES")

SITE_DATA=$(mktemp -d)
# shellcheck source=site-common.sh
source bench/site-common.sh
trap 'bench_cleanup; rm -rf "$SITE_DATA"' EXIT

make_song() { # seconds file format codec: a tone over pink noise, so the encoders have real work
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$1" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.2:duration=$1" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a "$4" -b:a 128k -f "$3" "$2"
}
# A word of the catalogue whose search feed has exactly ten songs, none large.
CATALOGUE=$("$SITE" --catalogue)
WORD=$(printf '%s\n' "$CATALOGUE" | awk -F'\t' '
  $8 != "large" { text[NR] = tolower($2 " " $3); n = split(text[NR], w, /[^a-z]+/); for (i = 1; i <= n; i++) if (length(w[i]) > 1) words[w[i]] = 1 }
  $8 == "large" { large[NR] = tolower($2 " " $3) }
  END { for (word in words) { c = 0; bad = 0
          for (k in text) if (index(text[k], word)) c++
          for (k in large) if (index(large[k], word)) bad = 1
          if (c == 10 && !bad) { print word; exit } } }')
[ -n "$WORD" ] || { echo "no search word gives ten songs" >&2; exit 1; }
mapfile -t TEN < <(printf '%s\n' "$CATALOGUE" | awk -F'\t' -v w="$WORD" '$8 != "large" && index(tolower($2 " " $3), w) { print $1 "\t" $5 }')
LONG=$(printf '%s\n' "$CATALOGUE" | awk -F'\t' -v w="$WORD" '$8 != "large" && $5 == "m4a" && !index(tolower($2 " " $3), w) { print $1; exit }')
echo "making the songs (210 s and 600 s, 128 kbit/s, 44,100 Hz stereo; the feed: /feed?q=$WORD)..." >&2
MEDIA="$SITE_DATA/media-cache"
mkdir -p "$MEDIA"
make_song 210 "$WORK/short.m4a" mp4 aac
make_song 210 "$WORK/short.webm" webm libopus
make_song 600 "$MEDIA/$LONG.m4a" mp4 aac
IDS=()
for entry in "${TEN[@]}"; do
  id=${entry%%$'\t'*}; ext=${entry#*$'\t'}
  cp "$WORK/short.$ext" "$MEDIA/$id.$ext"
  IDS+=("$id")
done

bench_program
# The program's own settings for the bench: Debian's yt-dlp, the demo site's profile.
"$PROGRAM/tunewell-cli" config set Extractor.Command "$(command -v yt-dlp)" >/dev/null

now() { date +%s.%N; }
timed() { # command...: prints its wall seconds; its output goes to $WORK/cmd.*
  local start end
  start=$(now)
  "${PIN[@]}" "$@" >"$WORK/cmd.out" 2>"$WORK/cmd.err" || { cat "$WORK/cmd.out" "$WORK/cmd.err" >&2; exit 1; }
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}
# --length 0: the catalogue's own lengths belong to its short stand-in songs.
ours() { # addresses or ids...
  rm -rf "$WORK/ours" && mkdir -p "$WORK/ours"
  timed "$PROGRAM/tunewell-cli" download "$@" --dir "$WORK/ours" --bitrate 192 --length 0
}
demo() { # ids... (named after the site's titles, as the addresses are)
  rm -rf "$WORK/ours" && mkdir -p "$WORK/ours"
  timed "$PROGRAM/tunewell-cli" download "$@" --dir "$WORK/ours" --bitrate 192 --length 0
}
peer() { # addresses...
  rm -rf "$WORK/theirs" && mkdir -p "$WORK/theirs"
  timed yt-dlp --ignore-config "${PEER_EXTRA[@]}" --no-progress -x --audio-format mp3 --audio-quality 192K --embed-metadata \
    --embed-thumbnail -o "$WORK/theirs/%(title)s [%(id)s].%(ext)s" "$@"
}
# Every MP3 must hold the whole song, or the times mean nothing.
check_outputs() { # folder count seconds
  local n=0 d
  for f in "$1"/*.mp3; do
    [ -e "$f" ] || break
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
    awk -v d="$d" -v s="$3" 'BEGIN { exit !(d > s - 1 && d < s + 1) }' || { echo "$f: $d s, not $3 s" >&2; exit 1; }
    n=$((n + 1))
  done
  [ "$n" -eq "$2" ] || { echo "$1: $n MP3 files, not $2" >&2; exit 1; }
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ROWS=()
PEER_EXTRA=()
row() { # name count seconds: OURS, DEMO (may be empty) and PEER hold the commands
  local name=$1 count=$2 seconds=$3 o=() d=() p=() O D P
  for ((r = 1; r <= ROUNDS; r++)); do
    o+=("$("${OURS[@]}")"); check_outputs "$WORK/ours" "$count" "$seconds"
    if [ "${#DEMO[@]}" -gt 0 ]; then d+=("$("${DEMO[@]}")"); check_outputs "$WORK/ours" "$count" "$seconds"; fi
    p+=("$("${PEER[@]}")"); check_outputs "$WORK/theirs" "$count" "$seconds"
    echo "  $name, round $r: ours ${o[-1]} s${d:+, demo path ${d[-1]} s}, peer ${p[-1]} s" >&2
  done
  O=$(median "${o[@]}"); P=$(median "${p[@]}")
  if [ "${#d[@]}" -gt 0 ]; then
    D=$(median "${d[@]}")
    ROWS+=("$(awk -v n="$name" -v a="$O" -v b="$P" -v c="$D" \
      'BEGIN { printf "| %s | %.2f s | %.2f s | %.2f | %.2f s | %.2f |", n, a, b, a / b, c, a / c }')")
  else
    ROWS+=("$(awk -v n="$name" -v a="$O" -v b="$P" \
      'BEGIN { printf "| %s | %.2f s | %.2f s | %.2f | | |", n, a, b, a / b }')")
  fi
}

echo "$(nproc) cores${CORES:+, pinned to $CORES}, $ROUNDS rounds per row, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
ADDRESSES=()
for id in "${IDS[@]}"; do ADDRESSES+=("$BASE/v/$id"); done
OURS=(ours "${ADDRESSES[0]}"); DEMO=(demo "${IDS[0]}"); PEER=(peer "${ADDRESSES[0]}")
row "one 3.5-minute song" 1 210
# The demo profile names the one extractor the site's pages need
# (Extractor.SiteExtractors); the same row with the peer told it too.
PEER_EXTRA=(--use-extractors generic)
row "one 3.5-minute song, the peer also told the generic extractor" 1 210
PEER_EXTRA=()
OURS=(ours "$BASE/v/$LONG"); DEMO=(demo "$LONG"); PEER=(peer "$BASE/v/$LONG")
row "one 10-minute song" 1 600
OURS=(ours "${ADDRESSES[@]}"); DEMO=(demo "${IDS[@]}"); PEER=(peer "${ADDRESSES[@]}")
row "ten addresses in one call" 10 210
OURS=(ours "$BASE/feed?q=$WORD"); DEMO=(); PEER=(peer "$BASE/feed?q=$WORD")
row "a feed of ten entries" 10 210

echo
echo "$(nproc) cores${CORES:+, pinned to $CORES}, medians of $ROUNDS interleaved rounds, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "| Work | Tunewell, through the extractor | yt-dlp -x | Ratio | Tunewell, the demo site's path | Extractor path / demo path |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
