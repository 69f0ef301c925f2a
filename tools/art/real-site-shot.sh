#!/usr/bin/env bash
# Draws the window with a song of the real site as the stand-in extractor
# describes it (tests/support/standin-extractor.py), against the demo site's
# real-site-shaped media on a free port, under openbox in a virtual display:
#   real-site-shot.sh wait OUT.png       the row waits for the media ("starts in N s")
#   real-site-shot.sh botcheck OUT.png   the site's bot check and the offer of a browser's cookies
#   real-site-shot.sh done OUT.png       both songs saved after a short wait (KEEP=DIR keeps the MP3s)
# Needs a build (build/bin), Xvfb, openbox, x11-apps, x11-utils, xdotool and ImageMagick (scripts/setup).
set -euo pipefail
mode="${1:?wait or botcheck}"
out="${2:?the picture to write}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${BIN:-$root/build/bin}"
work="$(mktemp -d)"
# shellcheck source=shot-common.sh
source "$root/tools/art/shot-common.sh"
trap 'shot_stop_site; rm -rf "$work"' EXIT

shot_start_site "$bin" 0 "$work/site.log"
port=$SHOT_PORT
shot_program_folder "$bin" "$work/program" "$port"
shot_fresh_user "$work"
mkdir -p "$work/music"
# Browsers with profile folders, for the offer to list.
mkdir -p "$HOME/.mozilla/firefox" "$XDG_CONFIG_HOME/chromium"

export TW_STANDIN_SITE="http://127.0.0.1:$port" TW_STANDIN_CHUNK=20000
case $mode in
  wait) export TW_STANDIN_AVAILABLE_IN=90 ;;
  botcheck) export TW_STANDIN_BOTCHECK=1 ;;
  done) export TW_STANDIN_AVAILABLE_IN=3 SHOT_DELAY=${SHOT_DELAY:-30} ;;
  *) echo "wait or botcheck" >&2; exit 2 ;;
esac

mapfile -t songs < <("$bin/tunewell-sitesim" --catalogue | awk -F'\t' '$8 == "normal"' | head -2)
temp="$TUNEWELL_COMMON_DATA/Tunewell/Downloading"
mkdir -p "$temp"
# Two songs of the real site, resolved through the extractor when the list is resumed at start.
{
  printf '[Global]\nItemCount=2\n'
  for i in 0 1; do
    id="$(printf '%s' "${songs[$i]}" | cut -f1)"; title="$(printf '%s' "${songs[$i]}" | cut -f2)"
    seconds="$(printf '%s' "${songs[$i]}" | cut -f4)"
    file="$(printf '%s' "$title" | tr -d '/\\:*?"<>|'"'")"
    printf '[%d]\nURL=https://www.youtube.com/watch?v=%s\nFileName=%s/%s.mp3.mtd\nCaption=\n' "$i" "$id" "$temp" "$file"
    printf 'Comment="Action=2","Id=https://www.youtube.com/watch?v=%s","Title=%s","Long=%s","SavePath=%s/%s.mp3","ConvertType=.mp3","Bitrate=128"\n' \
      "$id" "${title//\"/\"\"}" "$seconds" "$work/music" "${file//\"/\"\"}"
    printf 'State=1\nINeedRedirect=1\nRedirectTheme=3\nRedirectURL=\n'
  done
} >"$work/downloadlist.sav"
settings="[setting]
Settings.MaxTasks=2
Settings.DownloadListVisible=1
MainForm.Height=720
Extractor.Command=$root/tests/support/standin-extractor.py
[ShowAgain]
24=0
[ShowAgainModuleResult]
24=1"
shot_user_files "$settings" "$work/downloadlist.sav"

export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x860x24" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  "$1/tunewell" &
  app=$!
  sleep "${SHOT_DELAY:-14}"
  wid=$(xdotool search --onlyvisible --name "^Tunewell" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The list panel taller: its splitter dragged up, as a user would.
  xdotool mousemove $((X + 400)) $((Y + 627)) mousedown 1 mousemove $((X + 400)) $((Y + 520)) \
    mousemove $((X + 400)) $((Y + 470)) mouseup 1
  sleep 2
  # The whole screen: a dialog, when there is one, stands beside the window.
  xwd -root -silent | convert xwd:- "$2"
  kill "$app"; wait "$app" 2>/dev/null || true
  kill "$wm"; wait "$wm" 2>/dev/null || true
' _ "$work/program" "$out"
[ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && cp "$work"/music/*.mp3 "$KEEP"/ 2>/dev/null
echo "$out"
