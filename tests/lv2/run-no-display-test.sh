#!/usr/bin/env bash
# The LV2 bundle loaded with no DISPLAY at all: it processes audio through lilv and unloads
# cleanly, and never loads the X library (which would mean it went looking for a display).
#   run-no-display-test.sh LV2_BUNDLE_DIR VT_LV2_HOST
set -euo pipefail
export LV2_PATH="$1:/usr/lib/lv2"
host=$2
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$host" urn:vantrel:gate-lite --silence 10 --block 64 --time 4 >"$out" &
pid=$!
x11=no
while kill -0 "$pid" 2>/dev/null; do
  if grep -q 'libX11\.so' "/proc/$pid/maps" 2>/dev/null; then x11=yes; fi
  sleep 0.05
done
wait "$pid" || { echo "FAILED: the host ended with status $?"; exit 1; }
grep -q '^ns_per_frame ' "$out" || { echo "FAILED: no timing came out"; exit 1; }
[ "$x11" = no ] || { echo "FAILED: the plug-in loaded the X library with no editor open"; exit 1; }
echo "ok: processed and unloaded with no DISPLAY, X never loaded"
