#!/usr/bin/env bash
# Builds the programs and runs them on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

echo "== lurvo examples/hello.mci (against the libmdm double)"
LD_LIBRARY_PATH=build/doubles MDM_DOUBLE_SCENARIO=examples/hello.scenario build/bin/lurvo examples/hello.mci

echo
echo "== fendrik (against the host libmmio: what libsndfile reads on this machine)"
build/bin/fendrik
echo
echo
echo "== fendrik wave"
build/bin/fendrik wave
