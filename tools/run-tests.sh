#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test (unit, pixel,
# end-to-end), then gives each fuzz target a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
bash tools/run-fuzz.sh
