#!/usr/bin/env bash
# The whole test suite from a fresh machine: set-up, the sanitizer builds, the main build,
# then CTest (its summary is the last thing printed). Each build prints one line with its
# time; its output goes to a log in .cache/logs, and its errors are shown when it fails.
#   VT_FUZZ_SECONDS=600 scripts/test.sh    runs each fuzzer longer (default 60 s)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="${VT_BUILD_DIR:-$root/build}"
jobs="${VT_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$root"
vt_step_prefix=test
. scripts/steps.sh

bash scripts/bootstrap.sh
bash scripts/check-setup.sh

# The fuzzers: clang's libFuzzer with the address and undefined-behaviour sanitizers,
# built with the newest clang the bootstrap installed (a build tree made by another clang
# is started afresh: CMake keeps the compiler of its first configure).
. scripts/debian-release.sh
clang_version=$(vt_fuzz_clang_version installed) \
  || { echo "test: no clang with its libFuzzer runtime installed: run scripts/bootstrap.sh" >&2; exit 1; }
fuzz_cxx=$(command -v "clang++-$clang_version")
if [ -f "$root/build-fuzz/CMakeCache.txt" ] \
   && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$fuzz_cxx" "$root/build-fuzz/CMakeCache.txt"; then
  rm -rf "$root/build-fuzz"
fi
vt_step_logged "configuring build-fuzz (clang $clang_version)" "$vt_logs/fuzz-configure.log" \
  env CC="clang-$clang_version" CXX="clang++-$clang_version" cmake -S . -B "$root/build-fuzz" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DVT_FUZZ=ON -DVT_SANITIZER="address,undefined,fuzzer-no-link" \
  || vt_die "CMake could not configure build-fuzz (its errors above)"
vt_step_logged "building the fuzzers (address and undefined-behaviour sanitizers)" "$vt_logs/fuzz-build.log" \
  cmake --build "$root/build-fuzz" --target vt_state_fuzz vt_audio_fuzz vt_face_fuzz -j "$jobs" \
  || vt_die "the fuzz build failed (the compiler's errors above)"

# The concurrency tests under ThreadSanitizer.
vt_step_logged "configuring build-tsan" "$vt_logs/tsan-configure.log" \
  cmake -S . -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVT_SANITIZER=thread \
  || vt_die "CMake could not configure build-tsan (its errors above)"
vt_step_logged "building the unit tests with ThreadSanitizer" "$vt_logs/tsan-build.log" \
  cmake --build "$root/build-tsan" --target vt_unit_tests -j "$jobs" \
  || vt_die "the ThreadSanitizer build failed (the compiler's errors above)"

vt_step_logged "configuring $build" "$vt_logs/test-configure.log" \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVT_STATE_FUZZER="$root/build-fuzz/tests/fuzz/vt_state_fuzz" \
  -DVT_AUDIO_FUZZER="$root/build-fuzz/tests/fuzz/vt_audio_fuzz" \
  -DVT_FACE_FUZZER="$root/build-fuzz/tests/fuzz/vt_face_fuzz" \
  -DVT_FUZZ_SECONDS="${VT_FUZZ_SECONDS:-60}" \
  -DVT_TSAN_UNIT_TESTS="$root/build-tsan/tests/vt_unit_tests" \
  || vt_die "CMake could not configure $build (its errors above)"
vt_step_logged "building everything in $build" "$vt_logs/test-build.log" \
  cmake --build "$build" -j "$jobs" || vt_die "the build failed (the compiler's errors above)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
