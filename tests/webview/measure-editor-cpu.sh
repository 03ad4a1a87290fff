#!/usr/bin/env bash
# What an open editor costs: CPU time of the standalone program and its web view helper
# processes (all its descendants), read from /proc over a window of seconds once the face has
# settled, under a private Xvfb, at 100 % scale. A measurement, not a test.
#   bash tests/webview/measure-editor-cpu.sh <standalone program> [seconds, default 20] [settle, default 8]
# Prints the share of one core per process and in total; the X server's share is shown apart.
set -uo pipefail
program=$1
seconds=${2:-20}
settle=${3:-8}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb-session.sh"

vt_session_begin
vt_session_program /dev/null "$program"
vt_session_settle "$settle" "the program ended early"

descendants() {
  local p
  echo "$1"
  for p in $(pgrep -P "$1"); do descendants "$p"; done
}

# utime + stime in clock ticks (fields 14 and 15; the name in field 2 may hold spaces).
ticks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'; }
name() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | cut -c1-70; }

declare -A start
for p in $(descendants "$VT_PROGRAM_PID") "$VT_XVFB_PID"; do start[$p]=$(ticks "$p"); done
t0=$(date +%s.%N)
sleep "$seconds"
t1=$(date +%s.%N)

hz=$(getconf CLK_TCK)
total=0
for p in $(descendants "$VT_PROGRAM_PID"); do
  now=$(ticks "$p")
  [ -n "$now" ] || continue
  used=$(( now - ${start[$p]:-0} ))   # a process born during the window counts from its start
  total=$(( total + used ))
  awk -v u="$used" -v hz="$hz" -v a="$t0" -v b="$t1" -v n="$(name "$p")" -v p="$p" \
    'BEGIN { printf "%7.1f %%  %s  %s\n", 100 * u / hz / (b - a), p, n }'
done
xvfb=$(( $(ticks "$VT_XVFB_PID") - ${start[$VT_XVFB_PID]} ))
awk -v u="$total" -v x="$xvfb" -v hz="$hz" -v a="$t0" -v b="$t1" 'BEGIN {
  printf "editor open, %.1f s: program and web view helpers %.1f %% of one core (X server apart: %.1f %%)\n",
         b - a, 100 * u / hz / (b - a), 100 * x / hz / (b - a) }'
