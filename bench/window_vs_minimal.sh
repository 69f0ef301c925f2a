#!/usr/bin/env bash
# The window's start and memory beside two floors built in bench/: a plain Qt
# Widgets window (bench_min_widgets) and a window of one web view
# (bench_min_webview). Each round starts the three one after another on a
# private Xvfb display, against a local tunewell-sitesim, with a fresh private
# HOME for the program.
#   bench/window_vs_minimal.sh [ROUNDS]     (BUILD_DIR defaults to build)
# WINDOW_BIN names another build of the window to measure (an earlier one, to
# compare); it runs with this build's data.
#
# Times: each program is started with TUNEWELL_START_TRACE set and prints the
# realtime clock at its marks on standard error; the script takes the clock
# right before exec. "mapped" is the main window's first expose, "page" the
# first page load finished (the program's welcome page; the one view's page).
# Memory: the summed proportional set size (PSS, /proc/PID/smaps_rollup) of
# the process and every process below it (the web engine's zygote, renderers,
# GPU and utility processes), taken after the page (the minimal windows) or
# after a search (the program: a second start hands it a song's address, as a
# user's link would), 3 s after it settled, and again after 10 s idle; for the
# program also after ten downloads: a second start hands it ten songs'
# addresses, and the keyboard (xdotool) presses each result's Download and
# the dialog's OK, as a user would, through the window's own queue; the figure
# is taken 3 s after the tenth MP3 is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-5}
SETTLE=${SETTLE:-3}
IDLE=${IDLE:-10}
MINW="$BUILD_DIR/bench/bench_min_widgets"
MINV="$BUILD_DIR/bench/bench_min_webview"
WINDOW_BIN=${WINDOW_BIN:-$BUILD_DIR/bin/tunewell}
for bin in "$MINW" "$MINV" "$WINDOW_BIN"; do
  [ -x "$bin" ] || { echo "build $bin first (TARGETS=\"tunewell tunewell-sitesim bench_min_widgets bench_min_webview\")" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/setup installs it)" >&2; exit 1; }
# The site notes every request: what the program asks of it at start.
SITE_OPTIONS=--log-requests
# shellcheck source=site-common.sh
source bench/site-common.sh

export QTWEBENGINE_DISABLE_SANDBOX=1
XVFB_PID=""
window_cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null || true; fi
  bench_cleanup
}
trap window_cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"
unset WAYLAND_DISPLAY

ID=$("$SITE" --catalogue | awk -F'\t' '$8 == "normal" { print $1; exit }')
SONG="$BASE/watch?v=$ID"
# Ten short songs, one address a line, as a user's pasted list.
TEN=$("$SITE" --catalogue | awk -F'\t' -v b="$BASE" '$8 == "normal" && n < 10 { print b "/watch?v=" $1; n++ }')

# The private program folder: the window, its data, const.dat at the site.
PROGRAM="$WORK/program"
mkdir -p "$PROGRAM"
cp "$WINDOW_BIN" "$PROGRAM/tunewell"
for d in lang res skins; do [ -d "$BUILD_DIR/bin/$d" ] && cp -r "$BUILD_DIR/bin/$d" "$PROGRAM/"; done
cp "$BUILD_DIR/bin/const.dat" "$PROGRAM/const.dat"
sed "s/127\.0\.0\.1:47800/$HOSTPORT/g" "$BUILD_DIR/bin/oem.const.dat" >"$PROGRAM/oem.const.dat"

fresh_home() {
  rm -rf "$WORK/home" "$WORK/common"
  mkdir -p "$WORK/home" "$WORK/common"
  export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config"
  export XDG_CACHE_HOME="$WORK/home/.cache" TUNEWELL_COMMON_DATA="$WORK/common"
}

# Summed PSS in kB of PID and all its descendants.
tree_pids() {
  local p=$1
  echo "$p"
  for c in $(ps -o pid= --ppid "$p" 2>/dev/null); do tree_pids "$c"; done
}
tree_pss() {
  local sum=0 n=0 v
  for p in $(tree_pids "$1"); do
    v=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    [ -n "$v" ] && { sum=$((sum + v)); n=$((n + 1)); }
  done
  echo "$sum $n"
}
# Waits (up to 60 s) until the trace file has COUNT lines matching PATTERN.
wait_marks() {
  local file=$1 pattern=$2 count=$3
  for _ in $(seq 600); do
    [ "$(grep -c -- "$pattern" "$file" 2>/dev/null || true)" -ge "$count" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$pattern' in $file" >&2
  return 1
}
# Waits (up to SECONDS, default 60) until a window named NAME is shown (PRESENT=1) or gone (0).
wait_window() {
  for _ in $(seq $((${3:-60} * 10))); do
    if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
      [ "$2" = 1 ] && return 0
    else
      [ "$2" = 0 ] && return 0
    fi
    sleep 0.1
  done
  echo "timed out waiting for window '$1' ($2)" >&2
  return 1
}
# Keys one at a time: the page takes its focus from the window asynchronously.
keys() { xdotool key --delay 400 "$@"; sleep 0.5; }
# Ten downloads through the window: the results of the ten addresses, each
# row's Download pressed from the keyboard (the keyword box has the focus;
# Tab goes to Search MP3 Now!, then into the page: Download all, Play,
# Download, Play, ...)
# and the dialog accepted with Enter. Waits for the ten MP3s. Fails (and the
# figure is left out) when a Download press brings no dialog.
ten_downloads() {
  local trace=$1 music="$HOME/Music" loaded
  loaded=$(grep -c " loaded [^ ]*/ [0-9]*$" "$trace" || true)
  "$PROGRAM/tunewell" "$TEN" >/dev/null 2>&1 || true
  wait_marks "$trace" "tunewell-start loaded [^ ]*/ [0-9]*$" $((loaded + 1)) || return 1
  sleep 1
  # The main window ("Tunewell  <version>"), not the 1x1 leader window.
  xdotool search --onlyvisible --name '^Tunewell ' windowfocus >/dev/null 2>&1 || true
  keys Tab Tab Tab
  # A "Download all" link in the page's header comes before the first row.
  grep -q 'id="all"' "$PROGRAM/res/result_en.html" 2>/dev/null && keys Tab
  for i in $(seq 10); do
    # The focus stays on the row's Download while the dialog is open and after.
    [ "$i" -gt 1 ] && keys Tab Tab
    keys Return
    wait_window '^Download MP3$' 1 20 || return 1
    keys Return
    wait_window '^Download MP3$' 0 || return 1
  done
  for _ in $(seq 1200); do
    [ "$(find "$music" -name '*.mp3' 2>/dev/null | wc -l)" -ge 10 ] && return 0
    sleep 0.1
  done
  echo "ten downloads: only $(find "$music" -name '*.mp3' 2>/dev/null | wc -l) MP3s saved" >&2
  return 1
}
mark_ms() { # file regex start_ns -> milliseconds from start to the first such mark
  awk -v s="$3" -v p="$2" '$1 == "tunewell-start" && $0 ~ p { printf "%.0f", ($NF - s) / 1e6; exit }' "$1"
}
stop_tree() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# One run of NAME: prints "name mapped_ms page_ms pss_kb idle_pss_kb downloads_pss_kb procs".
run_one() {
  local name=$1 trace="$WORK/$1.trace" start pid pss idle downloads=-
  : >"$trace"
  case $name in
  widgets)
    start=$(date +%s%N)
    TUNEWELL_START_TRACE=1 "$MINW" 2>"$trace" &
    pid=$!
    wait_marks "$trace" "tunewell-start mapped" 1
    ;;
  webview)
    start=$(date +%s%N)
    TUNEWELL_START_TRACE=1 "$MINV" "$BASE/results?search_query=lanterns" 2>"$trace" &
    pid=$!
    wait_marks "$trace" "tunewell-start loaded" 1
    ;;
  tunewell)
    fresh_home
    wc -l <"$WORK/site.err" >"$WORK/site-lines-before"
    start=$(date +%s%N)
    TUNEWELL_START_TRACE=1 "$PROGRAM/tunewell" 2>"$trace" &
    pid=$!
    wait_marks "$trace" "tunewell-start loaded .*welcome" 1
    sleep "$SETTLE"
    tail -n +"$(($(cat "$WORK/site-lines-before") + 1))" "$WORK/site.err" | grep '^sitesim-request' \
      >"$WORK/last-start-requests" || true
    # A second start hands the address to the running window and ends; the
    # results are built into a page whose address is the program's folder.
    "$PROGRAM/tunewell" "$SONG" >/dev/null 2>&1 || true
    wait_marks "$trace" "tunewell-start loaded [^ ]*/ [0-9]*$" 1
    ;;
  esac
  sleep "$SETTLE"
  read -r pss n < <(tree_pss "$pid")
  sleep "$IDLE"
  read -r idle _ < <(tree_pss "$pid")
  if [ "$name" = tunewell ] && ten_downloads "$trace"; then
    sleep "$SETTLE"
    read -r downloads _ < <(tree_pss "$pid")
  fi
  local mapped page
  mapped=$(mark_ms "$trace" " mapped " "$start")
  # The program's welcome page; the one view's only page.
  page=$(mark_ms "$trace" "$([ "$name" = tunewell ] && echo ' loaded .*welcome' || echo ' loaded ')" "$start")
  stop_tree "$pid"
  echo "$name ${mapped:-0} ${page:--} $pss $idle $downloads $n"
  cp "$trace" "$WORK/last-$name.trace"
  echo "$start" >"$WORK/last-$name.start"
}

echo "site $BASE, song $SONG, $ROUNDS rounds; load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
: >"$WORK/runs"
for round in $(seq "$ROUNDS"); do
  for name in widgets webview tunewell; do
    line=$(run_one "$name")
    echo "round $round: $line"
    echo "$line" >>"$WORK/runs"
  done
done
echo "program's marks of the last round (ms after exec):" >&2
awk -v s="$(cat "$WORK/last-tunewell.start")" '$1 == "tunewell-start" { $NF = sprintf("%.0f", ($NF - s) / 1e6); print "  " $0 }' \
  "$WORK/last-tunewell.trace" >&2 || true
echo "the site's requests from the program's start to its welcome page (last round):" >&2
sed 's/^sitesim-request /  /' "$WORK/last-start-requests" >&2 || true

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v n="$1" -v c="$2" '$1 == n && $c != "-" { print $c }' "$WORK/runs" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "-" || b == 0 || a == "-") print "-"; else printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }'; }
echo "medians of $ROUNDS rounds; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %10s %10s %14s %14s %14s %6s\n' window mapped_ms page_ms pss_MB idle_pss_MB ten_dl_pss_MB procs
for name in widgets webview tunewell; do
  printf '%-10s %10s %10s %14s %14s %14s %6s\n' "$name" "$(col $name 2)" "$(col $name 3)" \
    "$(mb "$(col $name 4)")" "$(mb "$(col $name 5)")" "$(mb "$(col $name 6)")" "$(col $name 7)"
done
echo "tunewell / one web view: mapped $(ratio "$(col tunewell 2)" "$(col webview 2)")," \
  "page $(ratio "$(col tunewell 3)" "$(col webview 3)")," \
  "PSS after search $(ratio "$(col tunewell 4)" "$(col webview 4)")," \
  "idle $(ratio "$(col tunewell 5)" "$(col webview 5)")"
echo "tunewell / widgets window: mapped $(ratio "$(col tunewell 2)" "$(col widgets 2)")," \
  "PSS $(ratio "$(col tunewell 4)" "$(col widgets 4)")"
