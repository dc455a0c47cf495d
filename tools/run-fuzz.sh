#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-asan) and runs each for a
# short while, as many at once as there are cores, starting from the seed
# files of `vlgen seeds`.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
if [ ! -d tests/fuzz ]; then echo "no fuzz targets"; exit 0; fi
bash tools/configure-asan.sh
cmake --build build-asan -j "$(nproc)" --target vl_fuzz_all vlgen
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp"
seeds=build-asan/fuzz-seeds
rm -rf "$seeds"
build-asan/tools/vlgen seeds "$seeds" >/dev/null
# Each target gets FUZZ_SECONDS of a core of its own: as many run at once as
# there are cores, the next starting when one ends.
cores=$(nproc)
names=()
for f in build-asan/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="build-asan/corpus/$name"
  mkdir -p "$corpus"
  dirs=("$corpus")
  if [ -d "$seeds/$name" ]; then dirs+=("$seeds/$name"); else echo "note: $name has no seeds"; fi
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
  echo "fuzzing $name for ${seconds}s"
  rm -f "build-asan/$name.status"
  ( "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="build-asan/$name-" \
      "${dirs[@]}" >"build-asan/$name.log" 2>&1
    echo $? >"build-asan/$name.status" ) &
  names+=("$name")
done
wait
status=0
for name in "${names[@]}"; do
  if [ "$(cat "build-asan/$name.status" 2>/dev/null)" != "0" ]; then
    echo "$name failed:"
    tail -50 "build-asan/$name.log"
    status=1
  fi
done
exit $status
