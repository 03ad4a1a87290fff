#!/usr/bin/env bash
# The face of the built VST3 bundle, opened through JUCE's hosting under a private Xvfb and
# used with xdotool: every edit reaches the host as a gesture of its own.
#   run-face-gesture-test.sh <vt_host_test> <a folder inside the .vst3 bundle>
set -uo pipefail
host_test=$1
vst3=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../webview/xvfb-session.sh"
VT_XDOTOOL=$(vt_need xdotool xdotool) || exit 1
export VT_XDOTOOL

work=$(mktemp -d)
trap 'vt_xvfb_stop; rm -rf "$work"' EXIT
vt_xvfb_start || exit 1
vt_private_home "$work/home"
timeout 240 "$host_test" "$vst3" --gtest_filter='HostedFace.*'
