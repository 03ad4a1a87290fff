# Sourced by the JACK test scripts: a private JACK server (dummy backend: no sound card), a
# private Xvfb and home folder, settings that make the standalone program choose JACK with
# its input unmuted, and helpers to start, stop and watch the server and the program.
#   . jack-session.sh <standalone program>
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../webview/xvfb-session.sh"

program=$1
work=$(mktemp -d)
export HOME="$work/home" JACK_DEFAULT_SERVER="vt-test-$$" JACK_NO_AUDIO_RESERVATION=1
jack_pid= program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
  [ -n "$jack_pid" ] && { kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; }
  vt_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/program.log" ] && tail -n 20 "$work/program.log"
  [ -f "$work/jackd.log" ] && { echo "--- the server's log:"; tail -n 10 "$work/jackd.log"; }
  exit 1
}

# libjack 1.9.21 can hang a client inside jack_client_close when another client comes or goes
# at that moment (jack2 issue 395). The tests' own clients (jack_lsp, the take client) get a
# time limit, so that a hang in one of them is met as a failed try, never as a stuck test.
jack_tool() { timeout -k 2 "$@"; }

start_jack() {
  # Synchronous, with a generous client timeout: on a busy machine a late cycle then waits
  # for the graph instead of dropping a period.
  jackd -S -t 5000 -d dummy -r 48000 -p 256 >>"$work/jackd.log" 2>&1 &
  jack_pid=$!
  local i
  for i in $(seq 1 100); do
    jack_tool 5 jack_lsp >/dev/null 2>&1 && return 0
    kill -0 "$jack_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/jackd.log"; fail "the JACK server did not start"
}
# Stops the server, as a restart does (SIGTERM) or as a crash does (SIGKILL).
stop_jack() { kill "-${1:-TERM}" "$jack_pid"; wait "$jack_pid" 2>/dev/null; jack_pid=; }
program_ports() { jack_tool 5 jack_lsp 2>/dev/null | grep -c '^Vantrel Gate Lite:'; }
wait_for_ports() {
  local i
  for i in $(seq 1 $(($1 * 10))); do
    [ "$(program_ports)" = 4 ] && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program died"
    sleep 0.1
  done
  return 1
}
start_program() {
  "$program" >>"$work/program.log" 2>&1 &
  program_pid=$!
}

mkdir -p "$HOME/.config"
cp "$here/jack-standalone.settings" "$HOME/.config/Vantrel Gate Lite.settings"
