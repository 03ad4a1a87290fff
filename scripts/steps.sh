# Sourced by the set-up, build and test scripts: each step prints one line, what it does
# and how long it took ("main-job: building ... done (95 s)"); a long command's output goes
# to a log that the line names, and when the command fails the part of that log that says
# why is printed. Set vt_step_prefix to the script's name first.

vt_step_prefix=${vt_step_prefix:-vt}
vt_step_open=0
vt_logs="${vt_logs:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.cache/logs}"

vt_step() { printf '%s: %s ... ' "$vt_step_prefix" "$1"; vt_step_open=1; vt_step_t0=$SECONDS; }

vt_step_done() {
  [ "$vt_step_open" -eq 1 ] || return 0
  echo "done ($((SECONDS - vt_step_t0)) s)"
  vt_step_open=0
}

# Ends an open step's line with "failed", so that the error lines below stand on their own.
vt_step_failed() {
  [ "$vt_step_open" -eq 1 ] || return 0
  echo "failed after $((SECONDS - vt_step_t0)) s"
  vt_step_open=0
}

vt_die() {
  vt_step_failed
  echo "$vt_step_prefix: $*" >&2
  exit 1
}

# vt_step_logged WHAT LOG COMMAND...: one step, the command's output in LOG. On failure
# prints what a build names as failed (ninja's FAILED: blocks, CMake's errors), or else
# the log's last lines, and returns the command's status.
vt_step_logged() {
  local what=$1 log=$2 rc=0
  shift 2
  mkdir -p "$(dirname "$log")" || vt_die "cannot make the folder of $log"
  vt_step "$what (log: $log)"
  "$@" >"$log" 2>&1 </dev/null || rc=$?
  if [ "$rc" -eq 0 ]; then
    vt_step_done
    return 0
  fi
  vt_step_failed
  if grep -qE '^FAILED: |^CMake Error' "$log"; then
    awk '/^FAILED: |^CMake Error/ {show = 1} show' "$log" | head -n 150 >&2
  else
    tail -n 30 "$log" >&2
  fi
  return "$rc"
}
