#!/usr/bin/env bash
# For maintainers, on a machine the bootstrap has set up already: configures and builds the
# main tree, then runs the unit tests, the Node tests (the face's scripts and the set-up's),
# the face in chromium and the style check. No apt, no sanitizer or fuzz builds, no hosts:
# a few minutes.
# The whole suite is scripts/test.sh.
#   scripts/quick-test.sh [CTEST OPTIONS]      e.g. -R Gate, to run fewer of them
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="${VT_BUILD_DIR:-$root/build}"
jobs="${VT_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$root"
vt_step_prefix=quick-test
. scripts/steps.sh

[ -f .cache/juce/CMakeLists.txt ] || vt_die "no JUCE source in .cache/juce: run scripts/bootstrap.sh once"
[ "$(cat node_modules/.vt-lock 2>/dev/null)" = "$(sha256sum package-lock.json)" ] \
  || vt_die "node_modules is not what package-lock.json says: run scripts/bootstrap.sh"
command -v npm >/dev/null || vt_die "npm is missing: run scripts/bootstrap.sh"
node scripts/check-engines.js package-lock.json "$(npm --version)" \
  || vt_die "this node or npm is not one the lock file's packages accept (the lines above)"

vt_step_logged "configuring $build" "$vt_logs/quick-configure.log" \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release || vt_die "CMake could not configure $build (its errors above)"
vt_step_logged "building everything in $build" "$vt_logs/quick-build.log" \
  cmake --build "$build" -j "$jobs" || vt_die "the build failed (the compiler's errors above)"
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L '^(unit|face|setup|style)$' "$@"
