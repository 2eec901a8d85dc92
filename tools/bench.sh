#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs every one of them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVI_BENCH=ON -DMORVI_TESTS=OFF
cmake --build build/bench -j "$(nproc)"
shopt -s nullglob
for bench in build/bench/*/*_bench; do
    echo "== $bench"
    "$bench" "$@"
done
