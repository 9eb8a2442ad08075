#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS-PER-TARGET]     default 60
# New inputs go to a scratch corpus; the seeds in fuzz/corpus are only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
tree=$root/build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMMPM_FUZZ=ON -DMMPM_TESTS=OFF >/dev/null
cmake --build "$tree" -j"$(nproc)" >/dev/null
for target in "$tree"/fuzz/fuzz_*; do
  name=$(basename "$target" | sed 's/^fuzz_//')
  scratch=$tree/corpus/$name
  mkdir -p "$scratch"
  echo "== $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=0 "$scratch" \
    "$root/fuzz/corpus/$name" 2>&1 | grep -E "^(Done|==|SUMMARY|artifact)" || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
