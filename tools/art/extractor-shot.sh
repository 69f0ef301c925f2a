#!/usr/bin/env bash
# Pictures of the extractor's panel under openbox in a virtual X display:
# the program's first start with an extractor older than the site needs (its
# notice), then Options → Site before, during and after "Get the current
# extractor" against a local release (the panel's test, with TW_SHOT_DIR).
# OUT_DIR receives them; docs/extractor-site.png is the one after.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
OUT_DIR=${OUT_DIR:-$PWD/build/shots}
mkdir -p "$OUT_DIR"
OUT_DIR=$(cd "$OUT_DIR" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/inside.sh" <<INSIDE
set -euo pipefail
source "$PWD/tools/art/shot-common.sh"
shot_fresh_user "$WORK"
# A writable all-users folder holds the settings.
printf '[setting]\nExtractor.MinVersion=2030.01.01\n' >"\$TUNEWELL_COMMON_DATA/Tunewell/setting.dat"
openbox >"$WORK/openbox.log" 2>&1 &
WM=\$!
sleep 1
"$BUILD_DIR/bin/tunewell" >"$WORK/tunewell.log" 2>&1 &
APP=\$!
WID=""
for _ in \$(seq 150); do
  WID=\$(xdotool search --onlyvisible --name '^Extractor\$' 2>/dev/null | head -1 || true)
  [ -n "\$WID" ] && break
  sleep 0.2
done
[ -n "\$WID" ] || { echo "extractor-shot: no notice appeared" >&2; kill \$APP \$WM; exit 1; }
sleep 2
xwd -root -silent | convert xwd:- "$OUT_DIR/0-start-notice.png"
kill \$APP
wait \$APP 2>/dev/null || true
TW_SHOT_DIR="$OUT_DIR" TW_BIN_DIR="$PWD/$BUILD_DIR/bin" TW_SOURCE_DIR="$PWD" \
  "$BUILD_DIR/tests/bin/tst_ExtractorPanel" getTheCurrentExtractorFromOptions >"$WORK/test.log" 2>&1 ||
  { cat "$WORK/test.log" >&2; kill \$WM; exit 1; }
kill \$WM
INSIDE
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$WORK/inside.sh"
convert "$OUT_DIR/3-options-installed.png" -trim +repage docs/extractor-site.png
echo "extractor-shot: $OUT_DIR, docs/extractor-site.png"
