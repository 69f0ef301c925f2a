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
SITE_PID=""
cleanup() {
  [ -n "$SITE_PID" ] && kill "$SITE_PID" 2>/dev/null && wait "$SITE_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BUILD_DIR/bin/tunewell-sitesim" --port "$PORT" --data "$BUILD_DIR/sitesim-data" >/dev/null &
SITE_PID=$!
for _ in $(seq 50); do curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$PORT/info" && break; sleep 0.2; done

cat >"$WORK/inside.sh" <<INSIDE
set -euo pipefail
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config"
export XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/run" TUNEWELL_COMMON_DATA="$WORK/common"
mkdir -p "\$HOME" "\$XDG_RUNTIME_DIR" "\$TUNEWELL_COMMON_DATA/Tunewell" && chmod 700 "\$XDG_RUNTIME_DIR"
openbox >"$WORK/openbox.log" 2>&1 &
WM=\$!
sleep 1
"$BUILD_DIR/bin/tunewell" "$ADDRESS" >"$WORK/tunewell.log" 2>&1 &
APP=\$!
WID=""
for _ in \$(seq 100); do
  WID=\$(xdotool search --onlyvisible --name '^Tunewell' 2>/dev/null | head -1 || true)
  [ -n "\$WID" ] && break
  sleep 0.2
done
[ -n "\$WID" ] || { echo "any-address-shot: the window did not appear" >&2; kill \$APP \$WM; exit 1; }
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
