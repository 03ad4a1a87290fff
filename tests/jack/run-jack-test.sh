#!/usr/bin/env bash
# The standalone program in a JACK graph, end to end:
#   run-jack-test.sh <standalone program> <vt_jack_take> <renderer>
# A private JACK server (dummy backend: no sound card), the program under a private Xvfb
# with settings that choose JACK and unmute the input, the drum take played through it and
# compared with the renderer; then the server goes away and comes back, and the program
# must follow; a start without any server must not hang, and the program connects once a
# server starts; SIGINT leaves no client behind.
# While the take plays, the program's own face must show it: its In meter, fed by the
# engine's live report through the state stream, lights up.
set -uo pipefail
client=$2 renderer=$3
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/jack-session.sh" "$1"

# Plays the take through the program; a pass spoiled by xruns (a busy machine) is played again.
play_take() {
  local attempt rc
  for attempt in 1 2 3; do
    "$client" "$work/demo/demo-take.wav" "$work/demo/demo-take-gated.wav" "$latency"
    rc=$?
    [ "$rc" = 3 ] || return "$rc"
  done
  return 1
}
# Brightness (0 ... 1) of the face's In meter, from a picture of the screen: the editor is
# the program's 900 x 560 window, and the meter's bar rises from the bottom of the plate's
# left column.
in_meter_level() {
  local shot=$1 window x y
  for window in $(xdotool search --name "Vantrel Gate Lite" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    if [ "$WIDTH" = 900 ] && [ "$HEIGHT" = 560 ]; then x=$X y=$Y; break; fi
  done
  [ -n "${x:-}" ] || { echo "no 900 x 560 editor window" >&2; return 1; }
  convert "$shot" -crop "6x40+$((x + 72))+$((y + 440))" +repage -colorspace Gray -format '%[fx:mean]' info:
}

# The reference: the renderer's output for the same take, at the server's block size.
mkdir -p "$work/demo"
summary=$("$renderer" --demo-dir "$work/demo" --block 256) || fail "the renderer failed"
latency=$(sed -n 's/^latency: \([0-9]*\) samples.*/\1/p' <<<"$summary")
[ -n "$latency" ] || fail "the renderer named no latency"

vt_xvfb_start || exit 1
start_jack
start_program
wait_for_ports 30 || fail "the program's four JACK ports did not appear"
echo "ports: $(jack_lsp | grep '^Vantrel Gate Lite:' | tr '\n' ' ')"
# The face comes up (a web view is white until its page paints) and its meters rest.
rest_level=1
for i in $(seq 1 60); do
  import -window root "$work/rest.png" || fail "no picture of the screen"
  rest_level=$(in_meter_level "$work/rest.png" 2>/dev/null) || rest_level=1
  awk -v r="$rest_level" 'BEGIN { exit !(r < 0.1) }' && break
  sleep 0.5
done
# A picture while the take (or the probe tone before it) plays; the client runs meanwhile.
(sleep 3.2; import -window root "$work/playing.png") &
shot_pid=$!
play_take || fail "the take through the program"
wait "$shot_pid"
playing_level=$(in_meter_level "$work/playing.png") || fail "the face's window was not found"
echo "the face's In meter: $rest_level at rest, $playing_level while the take plays"
awk -v r="$rest_level" -v p="$playing_level" 'BEGIN { exit !(r < 0.1 && p > 0.25) }' \
  || fail "the face's In meter did not show the audio (rest $rest_level, playing $playing_level)"

echo "--- the server goes away"
stop_jack
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "the program died with the server"
grep -q "lost the JACK device" "$work/program.log" || fail "the program did not notice the lost server"
start_jack
vt_wait_for_line "$work/program.log" 'JACK device "system" is back' "$program_pid" 15 \
  || fail "the program did not reconnect to the restarted server"
wait_for_ports 5 || fail "the program's ports did not come back"
sleep 1   # let the reopened device settle before playing
play_take || fail "the take after reconnecting"

echo "--- SIGINT"
vt_stop_program "$program_pid" || fail "the program did not stop on SIGINT"
program_pid=
sleep 0.3
[ "$(program_ports)" = 0 ] || fail "a JACK client of the program is left behind"
grep -q 'deviceType="JACK"' "$HOME/.config/Vantrel Gate Lite.settings" || fail "the JACK choice was not kept"

echo "--- a start without a server"
stop_jack
: >"$work/program.log"   # from here on, only what this start prints
start_program
sleep 4
kill -0 "$program_pid" 2>/dev/null || fail "the program did not survive a start without a JACK server"
start_jack
vt_wait_for_line "$work/program.log" 'JACK device "system" is back' "$program_pid" 15 \
  || fail "the program did not connect to a server that started after it"
wait_for_ports 5 || fail "the program's ports did not appear once the server was there"
vt_stop_program "$program_pid" || fail "without a server the program did not stop on SIGINT"
program_pid=
echo "the standalone program gates real audio in a JACK graph"
