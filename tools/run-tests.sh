#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test (unit, pixel,
# end-to-end), then gives each fuzz target a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
status=0
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 2>&1 | tee build/ctest.log || status=$?
bash tools/run-fuzz.sh || status=$?
# One closing line for whoever reads the end of the log.
summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' build/ctest.log | tail -1 || true)
if [ -n "$summary" ]; then
  failed=$(echo "$summary" | awk '{print $1}')
  total=$(echo "$summary" | awk '{print $6}')
  echo "tests: $((total - failed)) passed, $failed failed"
fi
exit $status
