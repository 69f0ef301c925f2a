#!/usr/bin/env bash
# Takes docs/download-dialog-tracks.png: the program under openbox in a
# virtual X display, handed a video address whose extractor answer lists
# chapters (the stand-in extractor, answering from the demo site), with the
# Download MP3 dialog opened from the result's Download link and its offer
# "Save as N tracks" taken. CLICK_X/CLICK_Y: where the Download link lies.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
PORT=${PORT:-47879}
OUT=${OUT:-docs/download-dialog-tracks.png}
PAGE_OUT=${PAGE_OUT:-}
CLICK_X=${CLICK_X:-0}
CLICK_Y=${CLICK_Y:-0}
WORK=$(mktemp -d)
# shellcheck source=shot-common.sh
source tools/art/shot-common.sh
trap 'shot_stop_site; rm -rf "$WORK"' EXIT
shot_start_site "$BUILD_DIR/bin" "$PORT" "$WORK/site.log"
# The first song of at least four minutes, as the stand-in's album.
ID=$(curl -s "http://127.0.0.1:$PORT/catalogue.txt" | awk -F'\t' '$4 >= 240 && $8 != "large" { print $1; exit }')
[ -n "$ID" ] || { echo "chapters-shot: no long song in the catalogue" >&2; exit 1; }

cat >"$WORK/inside.sh" <<INSIDE
set -euo pipefail
source "$PWD/tools/art/shot-common.sh"
shot_fresh_user "$WORK"
export TW_STANDIN_SITE="http://127.0.0.1:$PORT"
export TW_STANDIN_CHAPTERS='{"$ID": [[0, "Sunrise Over the Bay"], [41.5, "Open Road"], [97, "Night Drive"], [150.25, "Homecoming"]]}'
"$BUILD_DIR/bin/tunewell-cli" config set Extractor.Command "$PWD/tests/support/standin-extractor.py" >/dev/null
"$BUILD_DIR/bin/tunewell-cli" config set ShowMp3TagEdit 1 >/dev/null || true
openbox >"$WORK/openbox.log" 2>&1 &
WM=\$!
sleep 1
"$BUILD_DIR/bin/tunewell" "https://www.youtube.com/watch?v=$ID" >"$WORK/tunewell.log" 2>&1 &
APP=\$!
WID=\$(shot_wait_window '^Tunewell' "chapters-shot: the window") || { kill \$APP \$WM; exit 1; }
sleep \${WAIT_SECONDS:-12}
if [ -n "$PAGE_OUT" ]; then xwd -root -silent | convert xwd:- "$PAGE_OUT"; fi
if [ "$CLICK_X" != 0 ]; then
  xdotool mousemove $CLICK_X $CLICK_Y click 1
  DLG=\$(shot_wait_window '^Download MP3' "chapters-shot: the dialog") || { kill \$APP \$WM; exit 1; }
  # The chapters come from the extractor in the background; then the offer is taken.
  sleep 4
  eval \$(xdotool getwindowgeometry --shell "\$DLG")
  xdotool windowactivate --sync "\$DLG" 2>/dev/null || true
  xdotool key --window "\$DLG" alt+t 2>/dev/null || true
  sleep 1
  xwd -root -silent | convert xwd:- "$OUT"
  # With SAVED_OUT: OK, and the download list once the tracks are saved.
  if [ -n "${SAVED_OUT:-}" ]; then
    xdotool key Return
    for _ in \$(seq 150); do
      ls "\$HOME/Music"/*/*.m3u8 >/dev/null 2>&1 && break
      sleep 0.2
    done
    sleep 2
    xwd -root -silent | convert xwd:- "${SAVED_OUT:-}"
    find "\$HOME/Music" -type f | sort >"${SAVED_OUT:-}.txt"
  fi
fi
kill \$APP
wait \$APP 2>/dev/null || true
kill \$WM
INSIDE
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
  xvfb-run -a -s "-screen 0 1024x860x24" bash "$WORK/inside.sh"
echo "chapters-shot: $OUT"
