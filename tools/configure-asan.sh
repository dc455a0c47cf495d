#!/usr/bin/env bash
# Configures build-asan: everything built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer, the tests (without the end-to-end ones) and
# the libFuzzer targets, with line tables for the sanitizers' reports (no
# full debug information). tools/run-tests.sh runs the tests there,
# tools/run-fuzz.sh the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=${VL_ASAN_CC:-clang} CXX=${VL_ASAN_CXX:-clang++} cmake -S . -B build-asan -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  -DVL_SANITIZE=ON -DVL_FUZZ=ON -DVL_BENCH=OFF "$@" >/dev/null
