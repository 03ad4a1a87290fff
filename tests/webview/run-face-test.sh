#!/usr/bin/env bash
# The face in the real editor under a private Xvfb, used with a real pointer: the probe drags
# the Threshold knob, moves it from the host's side, writes face text through the face's host
# script, closes and reopens the editor, saves and restores the state and picks 150 % in the
# size menu; it checks each step from the host's side and prints its verdict.
# Then the standalone program itself must show the face: its window, pictured, holds the
# thousands of colours of the scene (over 10000 here), not a blank page (about 700, its chrome).
#   run-face-test.sh <vt_face_probe> <standalone program>
# VT_FACE_SHOTS=<folder> keeps the screenshots (face-100.png, face-150.png, standalone.png).
set -uo pipefail
probe=$1
standalone=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb-session.sh"

xdotool=$(vt_need xdotool xdotool) || exit 1
vt_need import imagemagick >/dev/null || exit 1

vt_session_begin
work=$VT_WORK
mkdir -p "$work/shots"

log="$work/probe.log"
vt_session_program "$log" "$probe" "$xdotool" "$work/shots"
failed=0
if ! vt_wait_for_line "$log" "PROBE \(PASS\|FAIL\)" "$VT_PROGRAM_PID" 150; then
  echo "no verdict within 150 s" >&2
  failed=1
fi
vt_session_stop_program || failed=1
grep "^probe:" "$log"
grep -q "PROBE PASS" "$log" || { failed=1; grep -v "^probe:" "$log" | tail -n 20 >&2; }
grep -q "shut down cleanly" "$log" || { echo "did not shut down cleanly" >&2; failed=1; }
vt_session_program "$work/standalone.log" "$standalone"
colours=0
for i in $(seq 1 20); do
  sleep 2
  kill -0 "$VT_PROGRAM_PID" 2>/dev/null || break
  win=$(xdotool search --name '^Vantrel Gate Lite$' 2>/dev/null | head -n 1)
  [ -n "$win" ] || continue
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root "$work/shots/standalone.png" 2>/dev/null || continue
  colours=$(convert "$work/shots/standalone.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -format %k info: 2>/dev/null || echo 0)
  [ "$colours" -ge 4000 ] && break
done
vt_session_stop_program || failed=1
if [ "$colours" -ge 4000 ]; then
  echo "the standalone program shows the face ($colours colours in its window)"
else
  echo "the standalone program's window shows no face ($colours colours)" >&2
  failed=1
fi

for program in "$probe" "$standalone"; do
  if pgrep -u "$(id -u)" -f -- "$program --juce-gtkwebkitfork-child" >/dev/null; then
    echo "web view helper processes of $program left behind" >&2
    failed=1
  fi
done

if [ -n "${VT_FACE_SHOTS:-}" ]; then
  mkdir -p "$VT_FACE_SHOTS" && cp "$work"/shots/*.png "$VT_FACE_SHOTS"/ 2>/dev/null
fi

if [ "$failed" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$failed"
