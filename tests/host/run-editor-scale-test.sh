#!/usr/bin/env bash
# The VST3 and LV2 editors, opened through JUCE's hosting under a private Xvfb, on a plain
# desktop, under GDK_SCALE=2 and under Xft.dpi 192: without a host scale they follow the
# desktop's, and a host's 200 % is never added to it.
#   run-editor-scale-test.sh <vt_host_test> <a folder inside the .vst3 bundle> <the .lv2 bundle>
# The face must fill the window at every size: a screenshot's pixel near the window's lower
# right corner is the face's dark ground, not the bare window's light grey.
# VT_EDITOR_SHOTS=<folder> keeps the screenshots (run name, format, before and after the host's scale).
set -uo pipefail
host_test=$1
vst3=$2
export VT_LV2_BUNDLE=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../webview/xvfb-session.sh"
vt_need xprop x11-utils >/dev/null || exit 1
vt_need import imagemagick >/dev/null || exit 1

work=$(mktemp -d)
trap 'vt_xvfb_stop; rm -rf "$work"' EXIT
failed=0

VT_SCREEN=3840x2400x24 vt_xvfb_start || exit 1
for run in "plain 1" "gdk-scale-2 2 GDK_SCALE=2" "xft-dpi-192 2"; do
  set -- $run
  name=$1 scale=$2; shift 2
  [ "$name" = xft-dpi-192 ] && xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192"
  vt_private_home "$work/home-$name"
  shots="${VT_EDITOR_SHOTS:-$work/shots}/$name"
  mkdir -p "$shots"
  env VT_DESKTOP_SCALE="$scale" VT_EDITOR_SHOTS="$shots" "$@" \
      timeout 150 "$host_test" "$vst3" --gtest_filter='HostedEditor.*' >"$work/$name.log" 2>&1 || failed=1
  grep "^editor opened\|Failure\|^\.\./\|Expected\|FAILED  \]" "$work/$name.log" | sed "s/^/[$name] /"
  xprop -root -remove RESOURCE_MANAGER 2>/dev/null
  # "editor opened WxH, at the host's 200 % WxH" per format, in the order the tests run.
  for format in vst3 lv2; do
    sizes=$(grep "^editor opened" "$work/$name.log" | sed -n "$([ $format = vst3 ] && echo 1 || echo 2)p" |
            sed 's/^editor opened \([0-9]*\)x\([0-9]*\), at the host.s 200 % \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/')
    set -- $sizes
    [ $# -eq 4 ] || continue
    for shot in "opened $1 $2" "host-200 $3 $4"; do
      set -- $shot
      file="$shots/$format-$1.png"
      ground=$(convert "$file" -format "%[fx:int(255*p{$(($2 - 10)),$(($3 - 10))}.intensity)]" info: 2>/dev/null)
      if [ -z "$ground" ] || [ "$ground" -gt 100 ]; then
        echo "[$name] $format $1: the face does not fill the ${2}x${3} window (corner ${ground:-unread})" >&2
        failed=1
      fi
    done
  done
done
exit $failed
