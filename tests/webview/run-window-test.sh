#!/usr/bin/env bash
# The window and the face on screens of other densities and sizes, under private Xvfbs:
#  - the real editor (face probe, opening only) under GDK_SCALE=2 and under Xft.dpi 192: the
#    scene's canvas holds the pixels it covers, no browser menu, the face never leaves;
#  - the standalone program under the same two settings: its window follows the scale (twice
#    the size it has without them);
#  - the standalone program at 150 % on a 1280 x 800 screen: its window stays on the screen.
#   run-window-test.sh <vt_face_probe> <standalone program>
# VT_WINDOW_SHOTS=<folder> keeps the screenshots.
set -uo pipefail
probe=$1
standalone=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb-session.sh"

xdotool=$(vt_need xdotool xdotool) || exit 1
vt_need xprop x11-utils >/dev/null || exit 1
vt_need import imagemagick >/dev/null || exit 1

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && vt_stop_program "$pid"
  vt_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/shots"
failed=0

# The desktop's font resolution, as xrdb would set it (empty: none).
font_dpi() {
  if [ -n "$1" ]; then xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1"
  else xprop -root -remove RESOURCE_MANAGER; fi
}

# Runs the face probe's opening checks with extra environment; prints its lines.
probe_opening() {
  local name=$1 log="$work/probe-$1.log"; shift
  vt_private_home "$work/home-$name"
  mkdir -p "$work/shots/$name"
  env "$@" "$probe" "$xdotool" "$work/shots/$name" --opening-only >"$log" 2>&1 &
  pid=$!
  vt_wait_for_line "$log" "PROBE \(PASS\|FAIL\)" "$pid" 90 || { echo "[$name] no verdict within 90 s" >&2; failed=1; }
  vt_stop_program "$pid" || failed=1
  pid=
  grep "^probe:" "$log" | grep -v "types as\|face up" | sed "s/^/[$name] /"
  grep -q "PROBE PASS" "$log" || failed=1
}

# Starts the standalone program with extra environment and waits for its window to show the
# face; sets WIN X Y WIDTH HEIGHT. Leaves it running (pid).
standalone_up() {
  local name=$1 i; shift
  vt_private_home "$work/home-$name"
  env "$@" "$standalone" >"$work/standalone-$name.log" 2>&1 &
  pid=$!
  WIN=
  for i in $(seq 1 40); do
    sleep 1
    kill -0 "$pid" 2>/dev/null || break
    WIN=$(xdotool search --name '^Vantrel Gate Lite$' 2>/dev/null | head -n 1)
    [ -n "$WIN" ] && [ "$i" -ge 8 ] && break   # a few seconds for the page to draw
  done
  [ -n "$WIN" ] || { echo "[$name] the standalone program shows no window" >&2; failed=1; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  import -window root "$work/shots/standalone-$name.png" 2>/dev/null
  echo "[$name] window ${WIDTH}x${HEIGHT} at ${X},${Y}"
}

standalone_down() {
  vt_stop_program "$pid" || failed=1
  pid=
}

# 1. Densities, on a screen large enough for twice the window.
VT_SCREEN=3840x2400x24 vt_xvfb_start || exit 1
probe_opening gdk-scale-2 GDK_SCALE=2
font_dpi 192
probe_opening xft-dpi-192
font_dpi ""

standalone_up plain && standalone_down
plain_w=$WIDTH plain_h=$HEIGHT
for run in "gdk-scale-2 GDK_SCALE=2" "xft-dpi-192"; do
  set -- $run
  name=$1; shift
  [ "$name" = xft-dpi-192 ] && font_dpi 192
  if standalone_up "$name" "$@"; then
    # The window's content follows the scale; JUCE's own title bar scales with it.
    if [ "$WIDTH" -ne $((2 * plain_w)) ] || [ "$HEIGHT" -ne $((2 * plain_h)) ]; then
      echo "[$name] the window is ${WIDTH}x${HEIGHT}, not twice ${plain_w}x${plain_h}" >&2
      failed=1
    fi
    standalone_down
  fi
  font_dpi ""
done
vt_xvfb_stop

# 2. 150 % on a small screen: the size menu, from the keyboard (three entries down from 100 %).
VT_SCREEN=1280x800x24 vt_xvfb_start || exit 1
if standalone_up small; then
  before="${WIDTH}x${HEIGHT}"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 sleep 0.3 key shift+Tab sleep 0.3 \
          key --delay 150 Down Down Down mousemove 0 0
  sleep 3
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  import -window root "$work/shots/standalone-small-150.png" 2>/dev/null
  echo "[small] after the size menu: window ${WIDTH}x${HEIGHT} at ${X},${Y} (was $before)"
  if [ "${WIDTH}x${HEIGHT}" = "$before" ]; then
    echo "[small] the size menu did not grow the window" >&2; failed=1
  fi
  if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1280 ] || [ $((Y + HEIGHT)) -gt 800 ]; then
    echo "[small] the window runs off the 1280 x 800 screen" >&2; failed=1
  fi
  standalone_down
fi

if [ -n "${VT_WINDOW_SHOTS:-}" ]; then
  mkdir -p "$VT_WINDOW_SHOTS" && cp -r "$work"/shots/* "$VT_WINDOW_SHOTS"/ 2>/dev/null
fi

if [ "$failed" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$failed"
