#!/usr/bin/env bash
# Draws docs/options-downloads.png: the Options dialog's Downloads page, in a
# fresh user folder under a virtual display (needs a build, Xvfb, xdotool and
# ImageMagick; scripts/setup installs them).
#   xvfb-run -a -s "-screen 0 1024x860x24" bash tools/art/options-shot.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT=${OUT:-docs/options-downloads.png}
WORK=$(mktemp -d)
# shellcheck source=shot-common.sh
source tools/art/shot-common.sh
shot_fresh_user "$WORK"
printf '[setting]\nSkin=%s\nLanguage=English\nSettings.ArchiveEnabled=1\nSettings.ArchiveFile=/home/ana/Music/archive.txt\n' "${SKIN:-Default}" >"$TUNEWELL_COMMON_DATA/Tunewell/setting.dat"
# A real window manager frames the windows, as on a desktop.
openbox --sm-disable >/dev/null 2>&1 &
WM=$!
build/bin/tunewell >"$WORK/log" 2>&1 &
APP=$!
WID=$(shot_wait_window '^Tunewell')
sleep 3
xdotool mousemove --window "$WID" 500 702 click 1
sleep 2
DID=$(xdotool search --onlyvisible --name '^Options$' | head -1)
xdotool windowactivate --sync "$DID" 2>/dev/null || xdotool windowfocus "$DID" || true
xdotool key --window "$DID" ctrl+Tab
sleep 1
shot_window "$DID" "$OUT"
kill $APP; wait $APP 2>/dev/null || true
kill $WM; wait $WM 2>/dev/null || true
rm -rf "$WORK"
