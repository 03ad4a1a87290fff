#!/usr/bin/env bash
# Takes a picture of the standalone program with its editor open, under a private Xvfb.
#   bash tests/webview/screenshot.sh <standalone program> <out.png> [seconds to wait]
# The web view shows its page about a second after launch under software GL; the default
# wait leaves room for a loaded machine. The program is stopped with SIGINT afterwards.
set -uo pipefail
program=$1
out=$2
wait_s=${3:-6}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb-session.sh"

VT_SCREEN=${VT_SCREEN:-1280x800x24}
pid=
cleanup() { [ -n "$pid" ] && vt_stop_program "$pid"; vt_xvfb_stop; }
trap cleanup EXIT

vt_xvfb_start || exit 1
"$program" >/dev/null 2>&1 &
pid=$!
sleep "$wait_s"
kill -0 "$pid" 2>/dev/null || { echo "the program ended before the picture" >&2; exit 1; }
import -display "$DISPLAY" -window root "$out" || exit 1
echo "screenshot: $out"
