#!/usr/bin/env bash
# Takes docs/any-address-playlist.png: the program under openbox in a virtual
# X display, handed a playlist address of the demo site (a feed of song pages)
# as its document argument, with a fresh user folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
PORT=${PORT:-47877}
OUT=${OUT:-docs/any-address-playlist.png}
ADDRESS=${ADDRESS:-http://127.0.0.1:$PORT/feed?genre=pop}
WORK=$(mktemp -d)
# shellcheck source=shot-common.sh
source tools/art/shot-common.sh
trap 'shot_stop_site; rm -rf "$WORK"' EXIT
shot_start_site "$BUILD_DIR/bin" "$PORT" "$WORK/site.log"

cat >"$WORK/inside.sh" <<INSIDE
set -euo pipefail
source "$PWD/tools/art/shot-common.sh"
shot_fresh_user "$WORK"
openbox >"$WORK/openbox.log" 2>&1 &
WM=\$!
sleep 1
"$BUILD_DIR/bin/tunewell" "$ADDRESS" >"$WORK/tunewell.log" 2>&1 &
APP=\$!
WID=\$(shot_wait_window '^Tunewell' "any-address-shot: the window") || { kill \$APP \$WM; exit 1; }
# The extractor reads the feed; the page follows.
sleep \${WAIT_SECONDS:-15}
xwd -root -silent | convert xwd:- "$OUT"
kill \$APP
wait \$APP 2>/dev/null || true
kill \$WM
INSIDE
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
  xvfb-run -a -s "-screen 0 1024x860x24" bash "$WORK/inside.sh"
echo "any-address-shot: $OUT"
