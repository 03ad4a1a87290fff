#!/usr/bin/env bash
# End to end through the real web view under a private Xvfb: the probe page drives the
# bridge and the probe host checks what arrived. Two runs on one private home folder:
# the first with the bare -dev library names hidden (as on a user's machine), the second
# normally, which also shows whether the page's browser storage outlived the first run.
set -uo pipefail
probe=$1
hide=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb-session.sh"

vt_session_begin
work=$VT_WORK

failed=0
run_probe() {
  local name=$1 preload=$2 log="$work/$1.log"
  if [ -n "$preload" ]; then
    LD_PRELOAD="$preload" vt_session_program "$log" "$probe"
  else
    vt_session_program "$log" "$probe"
  fi
  if ! vt_wait_for_line "$log" "PROBE \(PASS\|FAIL\)" "$VT_PROGRAM_PID" 90; then
    echo "[$name] no verdict within 90 s" >&2
    failed=1
  fi
  vt_session_stop_program || failed=1
  grep "^probe:" "$log" | sed "s/^/[$name] /"
  grep -q "PROBE PASS" "$log" || failed=1
  grep -q "shut down cleanly" "$log" || { echo "[$name] did not shut down cleanly" >&2; failed=1; }
}

run_probe runtime-only "$hide"
run_probe second ""

first_token=$(sed -n 's/.*storage before=.* token=\(.*\)$/\1/p' "$work/runtime-only.log")
second_before=$(sed -n 's/.*storage before=\(.*\) token=.*$/\1/p' "$work/second.log")
if [ -n "$first_token" ] && [ "$first_token" = "$second_before" ]; then
  echo "browser storage kept between runs"
else
  echo "browser storage NOT kept between runs (first wrote '$first_token', second found '$second_before')" >&2
  failed=1
fi
if grep -q "late storage before=late $first_token\$" "$work/second.log"; then
  echo "browser storage written just before SIGINT kept too"
else
  echo "browser storage written just before SIGINT was lost" >&2
  failed=1
fi

# No web view helper may outlive the program.
if pgrep -u "$(id -u)" -f -- "$probe --juce-gtkwebkitfork-child" >/dev/null; then
  echo "web view helper processes left behind" >&2
  failed=1
fi

if [ "$failed" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$failed"
