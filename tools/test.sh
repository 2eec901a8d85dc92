#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and the address and
# undefined-behaviour sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=$(nproc)
start=$SECONDS
# Always the shipped digests, which describe the test kit's game and edition.
root="$(pwd -P)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVI_SANITIZE=ON -DMORVI_WERROR=ON -DMORVI_TESTS=ON \
    -DMORVI_DIGESTS_FILE="$root/morvi-extract/builtin_digests.txt" \
    -DMORVI_SLV_DIGEST_FILE="$root/morvi-engine-c/slv_digest.txt"
cmake --build build/test -j "$jobs"
echo "build: $((SECONDS - start)) s on $jobs cores"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600
