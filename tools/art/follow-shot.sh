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
# shellcheck source=shot-common.sh
source tools/art/shot-common.sh
trap 'shot_stop_site; rm -rf "$WORK"' EXIT
shot_fresh_user "$WORK"
mkdir -p "$WORK/lists"

# Three short songs of the catalogue with plain titles.
mapfile -t IDS < <("$BUILD_DIR/bin/tunewell-sitesim" --catalogue |
  awk -F'\t' '$8 == "normal" && $4 <= 8 && $2 ~ /^[A-Za-z ]+$/ { print $1 }' | head -3)
printf '%s\n%s\n' "${IDS[0]}" "${IDS[1]}" >"$WORK/lists/evening"

shot_start_site "$BUILD_DIR/bin" "$PORT" "$WORK/site.log" --lists "$WORK/lists"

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
source "$PWD/tools/art/shot-common.sh"
DOCUMENT='$DOCUMENT'
openbox >"$WORK/openbox.log" 2>&1 &
WM=\$!
sleep 1
"$BUILD_DIR/bin/tunewell" \${DOCUMENT:+"\$DOCUMENT"} >"$WORK/tunewell.log" 2>&1 &
APP=\$!
WID=\$(shot_wait_window '^Tunewell' "follow-shot: the window") || { kill \$APP \$WM; exit 1; }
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
