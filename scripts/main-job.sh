#!/usr/bin/env bash
# Everything a user needs: set-up, build, the VST3 and LV2 plug-ins and the standalone program
# installed (scripts/install.sh: for the user, or as root for the system), and the built-in
# demo rendered through the gate.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="${VT_BUILD_DIR:-$root/build}"
jobs="${VT_JOBS:-$(nproc)}"
vt_step_prefix=main-job
. scripts/steps.sh

bash scripts/bootstrap.sh
export CCACHE_BASEDIR="$root"
vt_step_logged "configuring $build" "$vt_logs/main-configure.log" \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release || vt_die "CMake could not configure $build (its errors above)"
vt_step_logged "building the plug-ins, the standalone program and the renderer" "$vt_logs/main-build.log" \
  cmake --build "$build" -j "$jobs" --target VantrelGateLite_VST3 VantrelGateLite_LV2 VantrelGateLite_Standalone vantrel-gate-render vt_icons \
  || vt_die "the build failed (the compiler's errors above)"

VT_BUILD_DIR="$build" bash scripts/install.sh

renderer="$build/tools/vantrel-gate-render"
if [ -x "$renderer" ]; then
  demo="$root/out/demo"
  mkdir -p "$demo"
  "$renderer" --demo-dir "$demo" --plot "$demo/demo-take.png" --force   # this folder is the demo's own
  echo "Demo rendered into:    $demo (demo-take.wav, demo-take-gated.wav, demo-take.png)"
fi
