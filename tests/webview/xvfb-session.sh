# Sourced by the web view scripts: a private Xvfb on a free display, stopped on exit.
# WebKitGTK draws with Mesa's software GL here (libgl1-mesa-dri).

# The path of a command a script needs, or a line naming the Debian package that brings it.
#   xdotool=$(vt_need xdotool xdotool) || exit 1
vt_need() { command -v "$1" || { echo "$1 is missing (Debian package $2)" >&2; return 1; }; }

vt_xvfb_start() {
  local fifo dir
  dir=$(mktemp -d)
  fifo="$dir/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${VT_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  VT_XVFB_PID=$!
  local number
  if ! read -r -t 30 number <"$fifo"; then
    echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$number"
  export LIBGL_ALWAYS_SOFTWARE=1
}

vt_xvfb_stop() {
  if [ -n "${VT_XVFB_PID:-}" ]; then
    kill "$VT_XVFB_PID" 2>/dev/null || true
    wait "$VT_XVFB_PID" 2>/dev/null || true
    VT_XVFB_PID=
  fi
}

# Gives this script and the programs it starts a home folder of their own: a first run,
# untouched by the user's settings, window sizes and web view storage.
vt_private_home() {
  export HOME=$1 XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share" XDG_CACHE_HOME="$1/.cache"
  mkdir -p "$HOME"
}

# Stops a program the way a user's Ctrl-C would: its web view helpers go with it.
# SIGTERM would leave them behind.
vt_stop_program() {
  local pid=$1 i
  kill -INT "$pid" 2>/dev/null || return 0
  for i in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    sleep 0.1
  done
  echo "program $pid ignored SIGINT for 20 s; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}

# Waits until a line matching the pattern appears in the file, or the program ends.
vt_wait_for_line() {
  local file=$1 pattern=$2 pid=$3 seconds=$4 i
  for i in $(seq 1 $((seconds * 10))); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A session of its own for the script that sources this file: a private Xvfb and a scratch
# folder, VT_WORK, holding a first-run home. vt_session_end, which this makes the script's
# EXIT trap, stops the program started with vt_session_program as a user would, then the
# display, and removes the folder. A script with more to stop sets its own trap afterwards
# and ends it with vt_session_end.
vt_session_begin() {
  trap vt_session_end EXIT
  VT_WORK=$(mktemp -d)
  VT_PROGRAM_PID=
  vt_xvfb_start || exit 1
  vt_private_home "$VT_WORK/home"
}

vt_session_end() {
  vt_session_stop_program
  vt_xvfb_stop
  [ -z "${VT_WORK:-}" ] || rm -rf "$VT_WORK"
}

# Starts a program on the session's display, its output into a file; VT_PROGRAM_PID is it.
#   vt_session_program <log file> <program> [arguments...]
vt_session_program() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  VT_PROGRAM_PID=$!
}

# Stops the session's program as a user would; fails if it had to be killed.
vt_session_stop_program() {
  local pid=${VT_PROGRAM_PID:-}
  VT_PROGRAM_PID=
  [ -z "$pid" ] || vt_stop_program "$pid"
}

# Gives the program `seconds` to show its window; ends the script if it ended meanwhile.
vt_session_settle() {
  local seconds=$1 ended=$2
  sleep "$seconds"
  kill -0 "$VT_PROGRAM_PID" 2>/dev/null || { echo "$ended" >&2; exit 1; }
}
