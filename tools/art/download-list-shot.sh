#!/usr/bin/env bash
# Draws docs/download-list.png: the program's window under a virtual display
# with the download list holding tasks in several states (finished, failed,
# downloading, waiting), fed by the demo site on a free port.
# Needs a build (build/bin), Xvfb, openbox, x11-apps, x11-utils, xdotool and ImageMagick (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${BIN:-$root/build/bin}"
out="$root/docs/download-list.png"
work="$(mktemp -d)"
# shellcheck source=shot-common.sh
source "$root/tools/art/shot-common.sh"
trap 'shot_stop_site; rm -rf "$work"' EXIT

# The site first, on a port nobody else uses; the program folder's addresses follow it.
shot_start_site "$bin" 0 "$work/site.log"
port=$SHOT_PORT
shot_program_folder "$bin" "$work/program" "$port"
shot_fresh_user "$work"
mkdir -p "$work/music"

# Songs of the catalogue: id, title, artist, seconds (tab-separated).
mapfile -t songs < <("$bin/tunewell-sitesim" --catalogue | awk -F'\t' '$8 == "normal"' | head -6)
field() { printf '%s' "${songs[$1]}" | cut -f"$2"; }
# The program keeps its data in the all-users folder here (both hold a setting.dat).
temp="$TUNEWELL_COMMON_DATA/Tunewell/Downloading"
mkdir -p "$temp"

# Two finished songs, one the site refuses, two that arrive slowly and one
# waiting for a free slot (two at a time). The unfinished ones are resumed at
# start: the restart question was answered OK with "do not ask again".
{
  printf '[Global]\nItemCount=6\n'
  states=(5 5 1 1 1 1)
  faults=("" "" "fault=error" "fault=drip&piece=2048&delay=300" "fault=drip&piece=1024&delay=300" "")
  for i in 0 1 2 3 4 5; do
    id="$(field "$i" 1)"; title="$(field "$i" 2)"; seconds="$(field "$i" 4)"
    file="$(printf '%s' "$title" | tr -d '/\\:*?"<>|'"'")"
    printf '[%d]\nURL=http://127.0.0.1:%s/media/%s?%s\nFileName=%s/%s.mp3.mtd\nCaption=\n' \
      "$i" "$port" "$id" "${faults[$i]}" "$temp" "$file"
    printf 'Comment="Action=2","Id=%s","Title=%s","Long=%s","SavePath=%s/%s.mp3","ConvertType=.mp3","Bitrate=128"\n' \
      "$id" "${title//\"/\"\"}" "$seconds" "$work/music" "${file//\"/\"\"}"
    printf 'State=%s\nINeedRedirect=0\nRedirectTheme=0\nRedirectURL=\n' "${states[$i]}"
    # A finished song's MP3 is there, or the list shows it failed.
    [ "${states[$i]}" = 5 ] && : >"$work/music/$file.mp3"
  done
} >"$work/downloadlist.sav"
settings='[setting]
Settings.MaxTasks=2
Settings.DownloadListVisible=1
MainForm.Height=720
[ShowAgain]
24=0
[ShowAgainModuleResult]
24=1'
shot_user_files "$settings" "$work/downloadlist.sav"

export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x860x24" bash -c '
  source "$3"
  # A real window manager frames the window, as on a desktop.
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  "$1/tunewell" &
  app=$!
  sleep "${SHOT_DELAY:-12}"
  wid=$(xdotool search --onlyvisible --name "^Tunewell" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The list panel taller: its splitter dragged up, as a user would.
  xdotool mousemove $((X + 400)) $((Y + 627)) mousedown 1 mousemove $((X + 400)) $((Y + 520)) \
    mousemove $((X + 400)) $((Y + 470)) mouseup 1
  sleep 1
  shot_window "$wid" "$2"
  kill "$app"; wait "$app" 2>/dev/null || true
  kill "$wm"; wait "$wm" 2>/dev/null || true
' _ "$work/program" "$out" "$root/tools/art/shot-common.sh"
echo "$out"
