# The picture scripts' shared steps, sourced by them (and by the scripts they
# run inside a virtual display): a fresh user's folders, the demo site, a
# program folder that points at it, and finding and cropping a window.
# shellcheck shell=bash

# HOME, the XDG folders and the all-users folder below dir, as a first start sees them.
shot_fresh_user() { # dir
  export HOME="$1/home" XDG_DATA_HOME="$1/home/.local/share" XDG_CONFIG_HOME="$1/home/.config"
  export XDG_CACHE_HOME="$1/home/.cache" XDG_RUNTIME_DIR="$1/run" TUNEWELL_COMMON_DATA="$1/common"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TUNEWELL_COMMON_DATA/Tunewell" && chmod 700 "$XDG_RUNTIME_DIR"
}

# The demo site on port (0: a free one), its audio in the build's cache; sets
# SHOT_SITE_PID and SHOT_PORT once it answers. shot_stop_site ends it.
shot_start_site() { # bin-dir port log [site arguments...]
  local bin=$1 port=$2 log=$3
  shift 3
  "$bin/tunewell-sitesim" --port "$port" --data "$bin/../sitesim-data" "$@" >"$log" 2>&1 &
  SHOT_SITE_PID=$!
  SHOT_PORT=""
  for _ in $(seq 100); do
    SHOT_PORT=$(sed -n 's#.*listening on http://127.0.0.1:\([0-9]*\)/.*#\1#p' "$log")
    [ -n "$SHOT_PORT" ] && break
    sleep 0.1
  done
  [ -n "$SHOT_PORT" ] || { echo "the demo site did not start" >&2; return 1; }
}

shot_stop_site() {
  if [ -n "${SHOT_SITE_PID:-}" ]; then
    kill "$SHOT_SITE_PID" 2>/dev/null || true
    wait "$SHOT_SITE_PID" 2>/dev/null || true
  fi
}

# A copy of the build's program folder whose demo profile names the site's port.
shot_program_folder() { # bin-dir target port
  cp -r "$1" "$2"
  sed -i "s/127\.0\.0\.1:47800/127.0.0.1:$3/g" "$2/oem.const.dat"
  rm -f "$2/tunewell-cli"
}

# The same settings and task list in the user's and the all-users folder, so
# whichever the program picks holds them.
shot_user_files() { # settings-text task-list-file
  local folder
  for folder in "$XDG_DATA_HOME/Tunewell" "$TUNEWELL_COMMON_DATA/Tunewell"; do
    mkdir -p "$folder"
    printf '%s\n' "$1" >"$folder/setting.dat"
    cp "$2" "$folder/downloadlist.sav"
  done
}

# The first visible window whose title matches pattern, waited for up to 20 s.
shot_wait_window() { # pattern [what, for the message]
  local wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { echo "${2:-the window} did not appear" >&2; return 1; }
  echo "$wid"
}

# The screen cut to a window with its frame.
shot_window() { # window-id out.png
  local info x y w h
  info=$(xwininfo -id "$1" -frame)
  x=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
  y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(echo "$info" | awk '/Width:/ {print $2}')
  h=$(echo "$info" | awk '/Height:/ {print $2}')
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$2"
}
