#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test (unit, pixel,
# end-to-end), runs the unit and pixel tests again under the sanitizers, then
# gives each fuzz target a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
jobs=$(nproc)
# Line tables only: CI needs file and line in a failure's trace, not a
# debugger's variables, and full debug information costs a third of the
# game's compile time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build -j "$jobs"
status=0
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 2>&1 | tee build/ctest.log || status=$?
# The unit and pixel tests again, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan, which also holds the fuzz targets).
bash tools/configure-asan.sh
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 2>&1 | tee build-asan/ctest.log || status=$?
bash tools/run-fuzz.sh || status=$?
# Closing lines for whoever reads the end of the log.
summarize() {
  local summary failed total
  summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$2" | tail -1 || true)
  if [ -n "$summary" ]; then
    failed=$(echo "$summary" | awk '{print $1}')
    total=$(echo "$summary" | awk '{print $6}')
    echo "$1: $((total - failed)) passed, $failed failed"
  fi
}
summarize "tests" build/ctest.log
summarize "tests under the sanitizers" build-asan/ctest.log
exit $status
