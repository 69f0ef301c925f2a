#!/usr/bin/env bash
# Takes the picture of a followed list picking up a new song at the next
# start: the tool follows a demo-site list and saves its two songs; the list
# then gains a song and loses one; the program, started under openbox in a
# virtual X display, reads the list, queues the new song and asks about the
# lost one's file. SHOT=page takes the list's result page with its "Follow
# this list" instead (docs/follow-link.png), before anything is followed.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
PORT=${PORT:-47879}
SHOT=${SHOT:-next-start}
if [ "$SHOT" = page ]; then OUT=${OUT:-docs/follow-link.png}; else OUT=${OUT:-docs/followed-list.png}; fi
WORK=$(mktemp -d)
SITE_PID=""
cleanup() {
  [ -n "$SITE_PID" ] && kill "$SITE_PID" 2>/dev/null && wait "$SITE_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config"
export XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/run" TUNEWELL_COMMON_DATA="$WORK/common"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TUNEWELL_COMMON_DATA/Tunewell" "$WORK/lists" && chmod 700 "$XDG_RUNTIME_DIR"

# Three short songs of the catalogue with plain titles.
mapfile -t IDS < <("$BUILD_DIR/bin/tunewell-sitesim" --catalogue |
  awk -F'\t' '$8 == "normal" && $4 <= 8 && $2 ~ /^[A-Za-z ]+$/ { print $1 }' | head -3)
printf '%s\n%s\n' "${IDS[0]}" "${IDS[1]}" >"$WORK/lists/evening"

"$BUILD_DIR/bin/tunewell-sitesim" --port "$PORT" --data "$BUILD_DIR/sitesim-data" --lists "$WORK/lists" >/dev/null &
SITE_PID=$!
for _ in $(seq 50); do curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$PORT/info" && break; sleep 0.2; done

LIST="http://127.0.0.1:$PORT/feed?list=evening"
CLI="$BUILD_DIR/bin/tunewell-cli"
"$CLI" config set DownloadListVisible 1 >/dev/null
DOCUMENT=""
if [ "$SHOT" = page ]; then
  DOCUMENT=$LIST
else
  "$CLI" follow "$LIST" --dir "$WORK/music" --bitrate 64
  "$CLI" follow --check
  # Online the list now starts with a new song and has lost its second.
  printf '%s\n%s\n' "${IDS[2]}" "${IDS[0]}" >"$WORK/lists/evening"
fi

cat >"$WORK/inside.sh" <<INSIDE
set -euo pipefail
DOCUMENT='$DOCUMENT'
openbox >"$WORK/openbox.log" 2>&1 &
WM=\$!
sleep 1
"$BUILD_DIR/bin/tunewell" \${DOCUMENT:+"\$DOCUMENT"} >"$WORK/tunewell.log" 2>&1 &
APP=\$!
WID=""
for _ in \$(seq 100); do
  WID=\$(xdotool search --onlyvisible --name '^Tunewell' 2>/dev/null | head -1 || true)
  [ -n "\$WID" ] && break
  sleep 0.2
done
[ -n "\$WID" ] || { echo "follow-shot: the window did not appear" >&2; kill \$APP \$WM; exit 1; }
# The extractor reads the list, the new song is saved, the question follows.
sleep \${WAIT_SECONDS:-20}
xwd -root -silent | convert xwd:- "$OUT"
kill \$APP
wait \$APP 2>/dev/null || true
kill \$WM
INSIDE
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
  xvfb-run -a -s "-screen 0 1024x860x24" bash "$WORK/inside.sh"
echo "follow-shot: $OUT"
