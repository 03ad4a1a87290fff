#!/usr/bin/env bash
# Takes a picture of the standalone program with its editor open, under a private Xvfb.
#   bash tests/webview/screenshot.sh <standalone program> <out.png> [seconds to wait]
# The web view shows its page about a second after launch under software GL; the default
# wait leaves room for a loaded machine. The program is stopped with SIGINT afterwards.
# VT_SIZE=<a size menu entry> (0.75, 0.9, 1.1, 1.25, 1.5, fit) picks that entry in the face's
# window-size menu with the keyboard first, as a user would (needs xdotool); the default
# screen (1920x1200) leaves room for 150 %.
set -uo pipefail
program=$1
out=$2
wait_s=${3:-6}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb-session.sh"

VT_SCREEN=${VT_SCREEN:-1920x1200x24}
sizes=(0.75 0.9 1 1.1 1.25 1.5 fit)
vt_session_begin   # a first run: no remembered window, size or web view storage
vt_session_program /dev/null "$program"
vt_session_settle "$wait_s" "the program ended before the picture"
if [ -n "${VT_SIZE:-}" ] && [ "$VT_SIZE" != 1 ]; then
  steps=
  for i in "${!sizes[@]}"; do [ "${sizes[$i]}" = "$VT_SIZE" ] && steps=$((i - 2)); done
  [ -n "$steps" ] || { echo "no size menu entry $VT_SIZE" >&2; exit 2; }
  win=$(xdotool search --name '^Vantrel Gate Lite$' | head -n 1)
  [ -n "$win" ] || { echo "no program window" >&2; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"
  keys=()
  for i in $(seq 1 "${steps#-}"); do keys+=("$([ "$steps" -gt 0 ] && echo Down || echo Up)"); done
  # A click into the scene puts the keyboard into the page; the menu is the control before it.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 sleep 0.3 key shift+Tab sleep 0.3 \
          key --delay 150 "${keys[@]}" mousemove 0 0
  sleep 2
fi
import -display "$DISPLAY" -window root "$out" || exit 1
echo "screenshot: $out"
