#!/usr/bin/env bash
# Where the open face's CPU goes: the standalone program under a private Xvfb with the noisy
# drum take looping through it over a private dummy JACK server (as face-cpu.sh runs it), and
# perf sampling WebKit's web process and JUCE's web view helper for a while. Prints each
# process's share per library and per thread, and its hottest code addresses (Debian ships
# WebKit without its symbols, so its own code shows as addresses; the library and the thread
# still tell painting from script, the kernel from the copy of each update). A benchmark
# tool, not a test:
#   bash bench/face/face-profile.sh <standalone program> <vt_jack_loop> [seconds, default 8]
# VT_REST=1 profiles the face at rest (the take stopped and settled) instead of playing.
# VT_PROFILE_KEEP=<folder> keeps perf's recordings there for perf report.
set -uo pipefail
program=$1 loop=$2
seconds=${3:-8}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../tests/webview/xvfb-session.sh"
. "$here/jack-bench.sh"

command -v perf >/dev/null || { echo "FAIL: perf is missing (Debian's linux-perf)" >&2; exit 1; }
jack_pid= loop_pid=
cleanup() {
  [ -n "$loop_pid" ] && kill "$loop_pid" 2>/dev/null
  vt_session_stop_program
  [ -n "$jack_pid" ] && { kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; }
  vt_session_end
}
fail() { echo "FAIL: $*" >&2; exit 1; }
# The first process below the program whose command line holds the pattern.
process_like() {
  local p
  for p in $(vt_bench_descendants "$VT_PROGRAM_PID"); do
    grep -qa -- "$1" "/proc/$p/cmdline" 2>/dev/null && { echo "$p"; return 0; }
  done
  return 1
}

echo "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores; $seconds s of samples"
vt_session_begin
trap cleanup EXIT
vt_bench_jack_start "vt-profile-$$"
vt_session_program "$VT_WORK/program.log" "$program"
for i in $(seq 1 300); do
  [ "$(vt_bench_jack_lsp 2>/dev/null | grep -c '^Vantrel Gate Lite:')" -ge 4 ] && break
  sleep 0.1
done
sleep 6   # the face loads and settles
"$loop" "Vantrel Gate Lite:in_1" "Vantrel Gate Lite:in_2" >"$VT_WORK/loop.log" 2>&1 &
loop_pid=$!
sleep 3
if [ -n "${VT_REST:-}" ]; then
  kill "$loop_pid" 2>/dev/null; wait "$loop_pid" 2>/dev/null; loop_pid=
  sleep 10   # the fog fades and the meters fall to their floor
fi
web=$(process_like WebKitWebProcess) || fail "no WebKit web process below the program"
helper=$(for p in $(pgrep -P "$VT_PROGRAM_PID"); do grep -qa WebKit "/proc/$p/cmdline" || echo "$p"; done | head -n 1)
out=${VT_PROFILE_KEEP:-$VT_WORK/perf}
mkdir -p "$out"

# Samples both processes at once, so both see the same frames.
perf record -F 997 -o "$out/web.data" -p "$web" -- sleep "$seconds" >/dev/null 2>&1 &
web_rec=$!
if [ -n "$helper" ]; then perf record -F 997 -o "$out/helper.data" -p "$helper" -- sleep "$seconds" >/dev/null 2>&1; fi
wait "$web_rec"

report() {
  local data=$1 keys=$2 lines=$3
  perf report -i "$data" --no-children --sort "$keys" --stdio -g none 2>/dev/null |
    grep -v '^#' | grep -v '^$' | head -n "$lines"
}
for name in web helper; do
  data=$out/$name.data
  [ -s "$data" ] || continue
  echo "$([ $name = web ] && echo "WebKit's web process" || echo "JUCE's web view helper"), by library:"
  report "$data" dso 10
  echo "  by thread:"
  report "$data" comm 6
  echo "  hottest code:"
  report "$data" dso,sym 12
done
