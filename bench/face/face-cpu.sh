#!/usr/bin/env bash
# What the open face costs, beside a peer's animated window in the same run: the standalone
# program under a private Xvfb (software drawing) with the noisy drum take looping through
# it over a private dummy JACK server, and LSP Gate Stereo's LV2 window in jalv.gtk3 on the
# same display with the same take. CPU time from /proc, per process (the program, JUCE's web
# view helper, WebKit's processes, jalv), over a window of seconds per case. A benchmark,
# not a test:
#   bash bench/face/face-cpu.sh <standalone program> <vt_jack_loop> [seconds, default 15]
# Cases: the peer playing; our face playing, at rest (input silent, 10 s after the take
# stopped), its window unmapped while playing, and mapped again. The program's own line
# includes its audio; "(its-message-thread)" is the part of it the editor and stream run in. A busy machine shows in the figures: the load average is
# printed first.
set -uo pipefail
program=$1 loop=$2
seconds=${3:-15}
settle=${VT_SETTLE:-4}
rest_settle=${VT_REST_SETTLE:-10}
peer_uri=http://lsp-plug.in/plugins/lv2/gate_stereo
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../tests/webview/xvfb-session.sh"
. "$here/jack-bench.sh"

jack_pid= loop_pid= peer_pid=
# The program goes before the JACK server it plays through, the display after both.
cleanup() {
  [ -n "$loop_pid" ] && kill "$loop_pid" 2>/dev/null
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null
  vt_session_stop_program
  [ -n "$jack_pid" ] && { kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; }
  vt_session_end
}
fail() { echo "FAIL: $*" >&2; exit 1; }

# utime + stime in clock ticks (fields 14 and 15; the name in field 2 may hold spaces) of a
# process, or of one thread given as pid/task/tid.
ticks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'; }
# What a process is: the program itself, JUCE's web view helper (the program started again
# as a helper), WebKit's processes by their own names.
role() {
  local pid=$1 root=$2 exe
  exe=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)
  if [ "$pid" = "$root" ]; then echo "${root_role:-program}"
  elif [[ $exe == *WebKitWebProcess* ]]; then echo WebKitWebProcess
  elif [[ $exe == *WebKitNetworkProcess* ]]; then echo WebKitNetworkProcess
  elif [[ $exe == *WebKitGPUProcess* ]]; then echo WebKitGPUProcess
  else echo web-view-helper
  fi
}

# Share of one core, per role, of a process and everything below it over `seconds`:
# lines "role share", then "total share".
measure() {
  local root=$1 p now t0 t1
  declare -A start
  local main=$root/task/$root   # the program's main thread: JUCE's message thread, the editor's side
  for p in $(vt_bench_descendants "$root") "$main"; do start[$p]=$(ticks "$p"); done
  t0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(date +%s.%N)
  {
    for p in $(vt_bench_descendants "$root"); do
      now=$(ticks "$p")
      [ -n "$now" ] || continue
      echo "$(role "$p" "$root") $(( now - ${start[$p]:-0} ))"   # one born meanwhile counts from its start
    done
    echo "(its-message-thread) $(( $(ticks "$main") - ${start[$main]} ))"
  } | awk -v hz="$(getconf CLK_TCK)" -v span="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
    { used[$1] += $2; if ($1 !~ /^\(/) total += $2 }
    END { for (r in used) printf "%s %.3f\n", r, used[r] / hz / span; printf "total %.3f\n", total / hz / span }'
}

declare -A figure
# Measures one case and prints it; the figures are kept as figure[case/role].
run_case() {
  local name=$1 root=$2 role share
  while read -r role share; do
    figure[$name/$role]=$share
    [ "$role" = total ] || printf '    %-22s %s\n' "$role" "$share"
  done < <(measure "$root")
  printf '  %-44s %s of one core\n' "$name" "${figure[$name/total]}"
}

start_loop() {
  "$loop" "$@" >>"$VT_WORK/loop.log" 2>&1 &
  loop_pid=$!
  sleep 0.5
  kill -0 "$loop_pid" 2>/dev/null || { cat "$VT_WORK/loop.log" >&2; fail "the take player did not start"; }
}
stop_loop() { kill "$loop_pid" 2>/dev/null; wait "$loop_pid" 2>/dev/null; loop_pid=; }
wait_for_ports() {
  local prefix=$1 count=$2 i
  for i in $(seq 1 300); do
    [ "$(vt_bench_jack_lsp 2>/dev/null | grep -c "^$prefix:")" -ge "$count" ] && return 0
    sleep 0.1
  done
  return 1
}
# The top-level window of a process (the first one xdotool finds that is mapped).
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1; }

echo "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores; $seconds s per case"
vt_session_begin
trap cleanup EXIT
vt_bench_jack_start "vt-bench-$$"

# The peer: LSP Gate Stereo's own window in jalv.gtk3, the take through it.
jalv.gtk3 -n vt-peer "$peer_uri" >"$VT_WORK/peer.log" 2>&1 </dev/null &
peer_pid=$!
wait_for_ports vt-peer 4 || { cat "$VT_WORK/peer.log" >&2; fail "jalv's ports did not appear"; }
mapfile -t peer_in < <(vt_bench_jack_lsp -p 2>/dev/null | awk '/^vt-peer:/ { port = $0 } /input/ && port ~ /_in|in_/ { print port; port = "" }')
[ "${#peer_in[@]}" -ge 2 ] || peer_in=(vt-peer:in_l vt-peer:in_r)
start_loop "${peer_in[0]}" "${peer_in[1]}"
sleep "$settle"
echo "LSP Gate Stereo in jalv.gtk3 (ports ${peer_in[0]}, ${peer_in[1]}):"
root_role=jalv.gtk3 run_case "peer, take playing" "$peer_pid"
stop_loop
kill "$peer_pid" 2>/dev/null; wait "$peer_pid" 2>/dev/null; peer_pid=

# Our face, in the standalone program.
vt_session_program "$VT_WORK/program.log" "$program"
wait_for_ports "Vantrel Gate Lite" 4 || { tail "$VT_WORK/program.log" >&2; fail "the program's JACK ports did not appear"; }
sleep 6   # the face loads and settles
window=$(window_of "$VT_PROGRAM_PID")
[ -n "$window" ] || fail "the program's window was not found"
echo "Vantrel Gate Lite, standalone:"
start_loop "Vantrel Gate Lite:in_1" "Vantrel Gate Lite:in_2"
sleep "$settle"
run_case "ours, take playing" "$VT_PROGRAM_PID"
stop_loop
sleep "$rest_settle"   # the fog poured out fades and the held peaks fall to the meters' floor
run_case "ours, at rest (input silent)" "$VT_PROGRAM_PID"
start_loop "Vantrel Gate Lite:in_1" "Vantrel Gate Lite:in_2"
xdotool windowunmap --sync "$window"
sleep "$settle"
run_case "ours, window unmapped while playing" "$VT_PROGRAM_PID"
xdotool windowmap --sync "$window"
sleep "$settle"
run_case "ours, mapped again, take playing" "$VT_PROGRAM_PID"
stop_loop

peer=${figure[peer, take playing/total]}
echo "against the peer's window in this run (${peer} of one core):"
for name in "ours, take playing" "ours, at rest (input silent)" "ours, window unmapped while playing" \
            "ours, mapped again, take playing"; do
  awk -v n="$name" -v v="${figure[$name/total]}" -v p="$peer" \
    'BEGIN { printf "  %-44s %.2f x\n", n, (p > 0 ? v / p : 0) }'
done
