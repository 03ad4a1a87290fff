#!/usr/bin/env bash
# The LV2 plug-in in jalv.gtk3, its face in jalv's window, under a private Xvfb with a private
# dummy-backend JACK server; jalv dumps what passes between plug-in and host (-d):
# - the face appears (a picture of jalv's window shows it painted, not blank);
# - a real drag on Threshold reaches jalv as a new threshold value from the plug-in;
# - the On button bypasses, and bypass stays on (no value sends it back);
# - a preset chosen in jalv's own menu ("Default") moves the Threshold knob back;
# - closing jalv leaves no web view helper behind.
#   run-jalv-test.sh LV2_BUNDLE_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../webview/xvfb-session.sh"
work=$(mktemp -d)
jack_pid= jalv_pid= helper=
cleanup() {
  [ -n "$jalv_pid" ] && kill -KILL "$jalv_pid" 2>/dev/null
  [ -n "$helper" ] && kill -KILL "$helper" 2>/dev/null
  [ -n "$jack_pid" ] && { kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; }
  vt_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; grep -v dconf "$work/jalv.log" | tail -n 30; exit 1; }

vt_private_home "$work/home"
export LV2_PATH="$1:/usr/lib/lv2" JACK_DEFAULT_SERVER="vt-lv2-$$" JACK_NO_AUDIO_RESERVATION=1
VT_SCREEN=1280x800x24 vt_xvfb_start || exit 1
jackd -S -t 5000 -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 1 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log"; fail "the JACK server did not start"; }

stdbuf -oL jalv.gtk3 -d urn:vantrel:gate-lite >"$work/jalv.log" 2>&1 &   # line by line: read while it runs
jalv_pid=$!

# The face inside jalv's window: 900 x 560 under jalv's menu bar.
window=
for _ in $(seq 1 300); do
  window=$(xdotool search --name "Vantrel Gate Lite" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$jalv_pid" 2>/dev/null || fail "jalv ended"
  sleep 0.1
done
[ -n "$window" ] || fail "no jalv window"
eval "$(xdotool getwindowgeometry --shell "$window")"
face_x=$X face_y=$((Y + HEIGHT - 560))
shot() { import -window root "$work/$1.png"; }
# Spread of the grey levels over a part of the face (x y w h in face pixels).
spread() { convert "$work/$1.png" -crop "${4}x${5}+$((face_x + $2))+$((face_y + $3))" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
# How far two pictures differ over a part of the face, 0 ... 1.
change() {
  convert "$work/$1.png" "$work/$2.png" -crop "${5}x${6}+$((face_x + $3))+$((face_y + $4))" +repage \
    -compose difference -composite -colorspace Gray -format '%[fx:mean]' info:
}
painted=no
for _ in $(seq 1 60); do
  shot face
  if awk -v s="$(spread face 0 0 900 560)" 'BEGIN { exit !(s > 0.08) }'; then painted=yes; break; fi
  sleep 0.5
done
[ "$painted" = yes ] || fail "the face did not appear in jalv's window"
helper=$(pgrep -P "$jalv_pid" | head -n 1)
[ -n "$helper" ] || fail "no web view helper under jalv"
echo "ok: the face shows in jalv's window"
sleep 6   # the face's scripts attach to the bridge once the page has loaded

# Plug-in => host messages that set a parameter, as "property value" lines, in order. jalv
# heads each message in its dump with "## Plugin => UI" (1.6.6, Debian 12) or "# Plugin => UI"
# (1.6.8, Debian 13).
sets() {
  awk '/^##? Plugin => UI/ { inside = 1; next } /^##? / { inside = 0 }
       inside && /patch:property/ { sub(/.*gate-lite:/, ""); sub(/>.*/, ""); name = $0 }
       inside && /patch:value/ { v = $0; sub(/.*patch:value /, "", v)
                                 if (match(v, /"[^"]*"/)) v = substr(v, RSTART + 1, RLENGTH - 2); else sub(/[ ;.]*$/, "", v)
                                 print name, v }' "$work/jalv.log"
}

# A drag up on the Threshold knob, as a hand makes it.
knob_x=$((face_x + 260)) knob_y=$((face_y + 435))
shot before-drag
for attempt in 1 2 3; do   # a busy machine may still be loading the page's scripts
  xdotool mousemove "$knob_x" "$knob_y" mousedown 1
  for dy in 5 10 15 20 25 30 35 40; do xdotool mousemove "$knob_x" $((knob_y - dy)); sleep 0.05; done
  xdotool mouseup 1
  sleep 1.5
  sets | grep -q '^threshold ' && break
  xdotool mousemove "$knob_x" $((knob_y + 200))
  sleep 3
done
sets | grep -q '^threshold ' || fail "the drag on Threshold sent jalv no threshold value"
shot after-drag
awk -v d="$(change before-drag after-drag 215 395 90 90)" 'BEGIN { exit !(d > 0.002) }' || fail "the knob did not move under the drag"
echo "ok: a drag on Threshold reached jalv ($(sets | grep '^threshold ' | tail -n 1))"

# The On button bypasses, and the bypass holds.
xdotool mousemove $((face_x + 783)) $((face_y + 22)) click 1
sleep 1
sets | grep '^bypass ' | tail -n 1 | grep -q true || fail "the On button sent jalv no bypass"
before=$(sets | grep -c '^bypass ')
sleep 2
[ "$(sets | grep -c '^bypass ')" = "$before" ] || fail "something sent bypass again after the On button: $(sets | grep '^bypass ' | tail -n 1)"
echo "ok: the On button bypassed, and it stays bypassed"

# jalv's own Presets menu: "Default" brings the defaults back, and the knob with them.
shot before-preset
xdotool mousemove $((X + 53)) $((Y + 11)) click 1
sleep 0.7
xdotool mousemove $((X + 93)) $((Y + 88)) click 1   # the menu's last entry, below Save and Delete: the bundle's one preset
sleep 2
shot after-preset
sets | tail -n 8 | awk '$1 == "threshold" && $2 + 0 == -26 { found = 1 } END { exit !found }' || fail "the Default preset from jalv did not set Threshold to -26 dB"
awk -v d="$(change before-preset after-preset 215 395 90 90)" 'BEGIN { exit !(d > 0.002) }' || fail "the knob did not follow the preset"
echo "ok: the Default preset chosen in jalv moved the knob back"

kill -INT "$jalv_pid"
for _ in $(seq 1 100); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$jalv_pid" 2>/dev/null && fail "jalv did not end on SIGINT"
wait "$jalv_pid" 2>/dev/null
jalv_pid=
for _ in $(seq 1 100); do
  if ! kill -0 "$helper" 2>/dev/null || grep -q '^State:.*Z' "/proc/$helper/status" 2>/dev/null; then
    helper=
    echo "ok: closing jalv left no web view helper"
    exit 0
  fi
  sleep 0.1
done
fail "the web view helper $helper still runs 10 s after jalv closed"
