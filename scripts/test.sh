#!/usr/bin/env bash
# The whole test suite from a fresh machine: set-up, build, then CTest (its summary is the
# last thing printed).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="${VT_BUILD_DIR:-$root/build}"
jobs="${VT_JOBS:-$(nproc)}"

bash scripts/bootstrap.sh
export CCACHE_BASEDIR="$root"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
