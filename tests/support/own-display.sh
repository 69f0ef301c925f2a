#!/usr/bin/env bash
# Runs one test on an X display of its own. Tests that check keyboard focus
# cannot share a display with tests running beside them: without a window
# manager, any window that another test shows may take the focus away.
set -uo pipefail
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
# -displayfd lets the server pick a free display number itself, so two of
# these starting at once never race for the same one.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo_dir/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$fifo_dir"' EXIT
number=
read -r -t 30 number <"$fifo_dir/display"
if [[ -z $number ]]; then
  echo "own-display: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
