#!/usr/bin/env bash
# The built LV2 bundle through lilv (vt-lv2-host), against the offline renderer, sample for
# sample after the latency: the demo take at several block sizes and settings, bypass from the
# plug-in's parameter and from the host's lv2:enabled port, a saved state restored into a
# fresh instance, and the bundle's "Default" preset.
#   run-render-test.sh LV2_BUNDLE_DIR VT_LV2_HOST VANTREL_GATE_RENDER
set -euo pipefail
bundle_dir=$1 host=$2 renderer=$3
uri=urn:vantrel:gate-lite
export LV2_PATH="$bundle_dir:/usr/lib/lv2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

"$renderer" --demo-dir "$work" --force >/dev/null
take="$work/demo-take.wav"

# name | renderer's settings | host's settings | block sizes | first frame compared
# The renderer starts bypassed, the plug-in is switched at its first block: both have settled
# into the dry take 20 ms (960 frames) later.
cases=(
  "defaults||-|37 64 512 4096|0"
  "other settings|--threshold -40 --range 60 --release 800|--set threshold=-40 --set range=60 --set release=800|32 256|0"
  "fast release, shallow range|--threshold -12 --range 6 --release 5|--set threshold=-12 --set range=6 --set release=5|128|0"
  "bypass from the parameter (holds while the host's switch stays on)|--bypass on|--set bypass=1|64 512|960"
  "bypass from the host's enabled port|--bypass on|--set enabled=0|512|960"
  "the host's switch off, then on again|--bypass off|--set enabled=0 --at 48000:enabled=1|512|96000"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name render_args host_args blocks from <<<"$entry"
  [ "$host_args" = - ] && host_args=""
  # shellcheck disable=SC2086
  "$renderer" "$take" -o "$work/expected.wav" --align $render_args >/dev/null
  for block in $blocks; do
    # shellcheck disable=SC2086
    "$host" "$uri" --in "$take" --out "$work/lv2.wav" --block "$block" --align $host_args 2>"$work/host.log"
    if grep -qx "latency 96" "$work/host.log" && node "$(dirname "$0")/same-samples.js" "$work/expected.wav" "$work/lv2.wav" "$from"; then
      echo "ok: $name, blocks of $block"
    else
      echo "FAILED: $name, blocks of $block (host said: $(tr '\n' ' ' <"$work/host.log"))"
      failed=1
    fi
  done
done

# The state: settings chosen in one instance, saved, restored into a fresh one that is given no
# settings of its own.
"$renderer" "$take" -o "$work/expected.wav" --align --threshold -50 --range 20 --release 1200 >/dev/null
"$host" "$uri" --in "$take" --block 256 --set threshold=-50 --set range=20 --set release=1200 \
  --save-state "$work/state.ttl" 2>/dev/null
"$host" "$uri" --in "$take" --out "$work/lv2.wav" --block 256 --align --load-state "$work/state.ttl" 2>/dev/null
if node "$(dirname "$0")/same-samples.js" "$work/expected.wav" "$work/lv2.wav"; then
  echo "ok: a saved state restored into a fresh instance"
else
  echo "FAILED: a saved state restored into a fresh instance"; failed=1
fi
# The bundle's "Default" preset over that state brings back the defaults.
"$renderer" "$take" -o "$work/expected.wav" --align >/dev/null
"$host" "$uri" --in "$take" --out "$work/lv2.wav" --block 256 --align --load-state "$work/state.ttl" \
  --preset "$uri:preset1" 2>/dev/null
if node "$(dirname "$0")/same-samples.js" "$work/expected.wav" "$work/lv2.wav"; then
  echo "ok: the Default preset brings back the defaults"
else
  echo "FAILED: the Default preset brings back the defaults"; failed=1
fi
exit "$failed"
