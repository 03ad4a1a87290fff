#!/usr/bin/env bash
# Everything a user needs: set-up, build, the VST3 and LV2 bundles installed into ~/.vst3
# and ~/.lv2, the standalone program, and the built-in demo rendered through the gate.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="${VT_BUILD_DIR:-$root/build}"
jobs="${VT_JOBS:-$(nproc)}"

bash scripts/bootstrap.sh
export CCACHE_BASEDIR="$root"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target VantrelGateLite_VST3 VantrelGateLite_LV2 VantrelGateLite_Standalone vantrel-gate-render

artefacts="$build/vst3/VantrelGateLite_artefacts/Release"
bundle="$artefacts/VST3/Vantrel Gate Lite.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vantrel Gate Lite.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "VST3 bundle installed: $HOME/.vst3/Vantrel Gate Lite.vst3"
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/Vantrel Gate Lite.lv2"
cp -r "$artefacts/LV2/Vantrel Gate Lite.lv2" "$HOME/.lv2/"
echo "LV2 bundle installed:  $HOME/.lv2/Vantrel Gate Lite.lv2"
echo "Standalone program:    $artefacts/Standalone/Vantrel Gate Lite"

renderer="$build/tools/vantrel-gate-render"
if [ -x "$renderer" ]; then
  demo="$root/out/demo"
  mkdir -p "$demo"
  "$renderer" --demo-dir "$demo" --plot "$demo/demo-take.png" --force   # this folder is the demo's own
  echo "Demo rendered into:    $demo (demo-take.wav, demo-take-gated.wav, demo-take.png)"
fi
