#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS-PER-TARGET]     default 60
#   FUZZ_SEED=N fuzz/run.sh ...          the random seed (default: a fresh one)
# New inputs go to a scratch corpus; the seeds in fuzz/corpus are only read.
# The seed is printed and a crash's input kept in build-fuzz/artifacts, with
# the command that runs it again, so that a failure can be reproduced.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
tree=$root/build-fuzz
seed=${FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
artifacts=$tree/artifacts
mkdir -p "$artifacts"
echo "fuzz seed $seed (FUZZ_SEED=$seed runs the same again)"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMMPM_FUZZ=ON -DMMPM_TESTS=OFF -DMMPM_WERROR=ON >/dev/null
cmake --build "$tree" -j"$(nproc)" >/dev/null
# Leaks inside the platform's libraries, which this project cannot free, are
# the test suite's suppressions.
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
for target in "$tree"/fuzz/fuzz_*; do
  name=$(basename "$target" | sed 's/^fuzz_//')
  scratch=$tree/corpus/$name
  mkdir -p "$scratch"
  echo "== $name: ${seconds}s"
  # A target's dictionary holds the words of a library it checks against,
  # which the fuzzer cannot learn from an uninstrumented library.
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  status=0
  (cd "$tree" && "$target" -seed="$seed" -max_total_time="$seconds" -max_len=8192 "${dict[@]}" \
    -artifact_prefix="$artifacts/$name-" "$scratch" "$root/fuzz/corpus/$name" \
    >"$tree/$name.log" 2>&1) || status=$?
  grep -E "^(INFO: Seed|Done|==|SUMMARY|artifact)" "$tree/$name.log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz target $name failed, see $tree/$name.log; its input is kept in $artifacts:"
    for input in "$artifacts/$name"-*; do
      [ -e "$input" ] && echo "  rerun: $target $input"
    done
    exit 1
  fi
done
