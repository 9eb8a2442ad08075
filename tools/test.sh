#!/usr/bin/env bash
# Builds the project and runs every test: the normal build, the Debian
# packages, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the thread tests under ThreadSanitizer;
# the whole tree is also built once with clang.
# Warnings are errors in these builds (not in the packages' own build).
# Expects tools/setup.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMMPM_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Debian packages: built, checked with lintian, installed in a throwaway root"
JOBS=2 DEB_BUILD_OPTIONS=nocheck bash tests/install/check_debian.sh .

echo "== sanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DMMPM_SANITIZE=ON -DMMPM_WERROR=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== ThreadSanitizer build, the thread tests"
# Their names say Threads (and the notifications' tests): waits, closes,
# loads and exits across threads, on real outputs.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMMPM_TSAN=ON -DMMPM_WERROR=ON
cmake --build build-tsan -j"$jobs" --target mdm_unit_tests mdm_sound_tests mdm_program_tests
for tests in mdm_unit_tests mdm_sound_tests mdm_program_tests; do
  TSAN_OPTIONS=halt_on_error=1:suppressions=$PWD/tests/sanitizer/tsan.supp \
    "build-tsan/tests/bin/$tests" --gtest_brief=1 --gtest_filter='*Threads*:NotificationsTest.*'
done

echo "== clang build, tests included (built, not run)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DMMPM_WERROR=ON
cmake --build build-clang -j"$jobs"

echo "== fuzzing, a bounded run of each target"
bash fuzz/run.sh "${FUZZ_SECONDS:-60}"
