# Sourced by the face benchmarks after tests/webview/xvfb-session.sh and vt_session_begin: a
# private dummy JACK server set up as the JACK tests set it up (the standalone program's
# settings choose JACK with its input unmuted), and the walk over a process's children.
#   vt_bench_jack_start NAME    starts the server NAME; jack_pid holds it; fail()s otherwise
#   vt_bench_descendants PID    the process and every process below it, one a line
#   vt_bench_jack_lsp ARGS...   jack_lsp under a time limit: libjack can hang a client in its
#                               close (a race in its own threads), and a listing that hangs
#                               then counts as empty and is asked again

vt_bench_jack_start() {
  local here i
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  export JACK_DEFAULT_SERVER=$1 JACK_NO_AUDIO_RESERVATION=1
  mkdir -p "$HOME/.config"
  cp "$here/../../tests/jack/jack-standalone.settings" "$HOME/.config/Vantrel Gate Lite.settings"
  jackd -S -t 5000 -d dummy -r 48000 -p 256 >"$VT_WORK/jackd.log" 2>&1 &
  jack_pid=$!
  for i in $(seq 1 100); do vt_bench_jack_lsp >/dev/null 2>&1 && return 0; sleep 0.1; done
  cat "$VT_WORK/jackd.log" >&2
  fail "the JACK server did not start"
}

vt_bench_jack_lsp() { timeout -k 2 5 jack_lsp "$@"; }

vt_bench_descendants() {
  local p
  echo "$1"
  for p in $(pgrep -P "$1"); do vt_bench_descendants "$p"; done
}
