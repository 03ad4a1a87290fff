#!/usr/bin/env bash
# When the program that owns a web view dies without closing it (a host crash, kill -9),
# the web view's helper process must go too instead of spinning on its closed pipe.
#   run-orphan-test.sh <standalone program>
set -uo pipefail
program=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb-session.sh"
home=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; vt_xvfb_stop; rm -rf "$home"; }
trap cleanup EXIT

vt_xvfb_start || exit 1
HOME="$home" "$program" >/dev/null 2>&1 &
pid=$!

helper=
for i in $(seq 1 300); do
  helper=$(pgrep -P "$pid" | head -n 1)   # the web view runs in a child process of its own
  [ -n "$helper" ] && break
  sleep 0.1
done
[ -n "$helper" ] || { echo "FAIL: the program started no web view helper"; exit 1; }
sleep 2   # let the page load

kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=
for i in $(seq 1 100); do
  if ! kill -0 "$helper" 2>/dev/null || grep -q '^State:.*Z' "/proc/$helper/status" 2>/dev/null; then
    echo "web view helper ended after its owner was killed"
    exit 0
  fi
  sleep 0.1
done
echo "FAIL: the web view helper $helper still runs 10 s after its owner died"
ps -o pid,stat,pcpu,args -p "$helper"
kill -KILL "$helper" 2>/dev/null
exit 1
