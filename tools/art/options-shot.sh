#!/usr/bin/env bash
# Draws docs/options-downloads.png: the Options dialog's Downloads page, in a
# fresh user folder under a virtual display (needs a build, Xvfb, xdotool and
# ImageMagick; scripts/setup installs them).
#   xvfb-run -a -s "-screen 0 1024x860x24" bash tools/art/options-shot.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT=${OUT:-docs/options-downloads.png}
WORK=$(mktemp -d)
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config"
export XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/run" TUNEWELL_COMMON_DATA="$WORK/common"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TUNEWELL_COMMON_DATA/Tunewell" && chmod 700 "$XDG_RUNTIME_DIR"
printf '[setting]\nSkin=%s\nLanguage=English\nSettings.ArchiveEnabled=1\nSettings.ArchiveFile=/home/ana/Music/archive.txt\n' "${SKIN:-Default}" >"$TUNEWELL_COMMON_DATA/Tunewell/setting.dat"
# A real window manager frames the windows, as on a desktop.
openbox --sm-disable >/dev/null 2>&1 &
WM=$!
build/bin/tunewell >"$WORK/log" 2>&1 &
APP=$!
for _ in $(seq 100); do WID=$(xdotool search --onlyvisible --name '^Tunewell' 2>/dev/null | head -1 || true); [ -n "$WID" ] && break; sleep 0.2; done
sleep 3
xdotool mousemove --window "$WID" 500 702 click 1
sleep 2
DID=$(xdotool search --onlyvisible --name '^Options$' | head -1)
xdotool windowactivate --sync "$DID" 2>/dev/null || xdotool windowfocus "$DID" || true
xdotool key --window "$DID" ctrl+Tab
sleep 1
INFO=$(xwininfo -id "$DID" -frame)
X=$(echo "$INFO" | awk '/Absolute upper-left X/ {print $4}')
Y=$(echo "$INFO" | awk '/Absolute upper-left Y/ {print $4}')
W=$(echo "$INFO" | awk '/Width:/ {print $2}')
H=$(echo "$INFO" | awk '/Height:/ {print $2}')
xwd -root -silent | convert xwd:- -crop "${W}x${H}+${X}+${Y}" +repage "$OUT"
kill $APP; wait $APP 2>/dev/null || true
kill $WM; wait $WM 2>/dev/null || true
rm -rf "$WORK"
