#!/usr/bin/env bash
# The standalone program while its JACK server flaps:
#   run-flapping-test.sh <standalone program> <vt_jack_take>
# The server is stopped and started again many times in quick succession, sometimes again
# before the program has reconnected, and killed within the program's first second; after
# every restart the program must still run, come back to the server and pass audio.
set -uo pipefail
client=$2
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/jack-session.sh" "$1"

restarts=0
# The program is back on the server and a tone comes through it.
expect_back() {
  local what=$1
  wait_for_ports 15 || { stuck_in_libjack_close "$what"; fail "$what: the program's ports did not come back"; }
  probe_audio || { tail -n 3 "$work/probe.log"; fail "$what: no audio through the program"; }
  kill -0 "$program_pid" 2>/dev/null || fail "$what: the program died"
}
# A tone through the program; a probe that hung in libjack (jack_tool's time limit) tries again.
probe_audio() {
  local attempt rc
  for attempt in 1 2; do
    jack_tool 30 "$client" --probe >>"$work/probe.log" 2>&1
    rc=$?
    [ "$rc" = 124 ] || [ "$rc" = 137 ] || return "$rc"
  done
  return 1
}
# libjack 1.9.21 can cancel a client's notification thread inside a lock of its own, and
# jack_client_close then waits for that lock for ever (jack2 issue 395, unmended in Debian 12
# and 13). The program closes a client whose server is lost only once libjack's threads for it
# have ended, so a close of a lost device caught there is the program's fault. A close while a
# server runs (JUCE's device scan at start-up) can still meet libjack's race when another
# client comes or goes at that moment, which no client can rule out: the run then ends as
# skipped, with the stack. Any other way of not coming back fails.
stuck_in_libjack_close() {
  local threads stack
  threads=$(gdb -batch -p "$program_pid" -ex "thread apply all bt" 2>/dev/null) || return 0
  stack=$(awk '/^Thread 1 /{ main = 1 } main' <<<"$threads")   # gdb lists the message thread last
  if ! grep -q 'jack_client_close' <<<"$stack"; then
    echo "$1: the program's threads:"
    grep '^#\|^Thread' <<<"$threads" | head -n 80
    return 0
  fi
  if grep -q 'watchRunningDevice' <<<"$stack"; then
    echo "$1: the program's message thread hangs closing its lost JACK client; its stack:"
    grep '^#' <<<"$stack" | head -n 12
    return 0
  fi
  echo "SKIP: $1: the program's message thread is blocked inside libjack's jack_client_close" \
    "(libjack's own deadlock, jack2 issue 395); its stack:"
  grep '^#' <<<"$stack" | head -n 12
  exit 77
}
restart_jack() {
  stop_jack "${2:-TERM}"
  sleep "$1"
  start_jack
  restarts=$((restarts + 1))
}

vt_xvfb_start || exit 1
start_jack
start_program
expect_back "at start-up"

echo "--- quick restarts"
# Down for no time at all, a moment, a second; a signal as a restart sends it or a crash.
for pause in 0 0.2 0.5 1 0 0.3; do
  restart_jack "$pause"
  expect_back "restart $restarts (down ${pause} s)"
  restart_jack "$pause" KILL
  expect_back "restart $restarts (killed, down ${pause} s)"
done
# Again before the program has had time to reconnect, then once more while it does.
for i in 1 2 3; do
  restart_jack 0
  sleep 0.$((i * 3))
  restart_jack 0.1
  expect_back "restart $restarts (twice in a row)"
done

echo "--- the server lost within the program's first second"
for pause in 0 0.5 1 2; do
  vt_stop_program "$program_pid" || fail "the program did not stop on SIGINT"
  start_program
  wait_for_ports 30 || { stuck_in_libjack_close "start-up"; fail "the program's ports did not appear"; }
  restart_jack "$pause"
  expect_back "restart $restarts (the server lost just after start-up, down ${pause} s)"
done
vt_stop_program "$program_pid" || fail "the program did not stop on SIGINT"
program_pid=
echo "the program came back after each of $restarts restarts of its JACK server"
