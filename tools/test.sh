#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and the address and
# undefined-behaviour sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
# Every C++ source keeps the project's format (.clang-format, with Debian 12's clang-format), so
# a change shows only what it changes: `clang-format -i FILE` mends one that drifts.
git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run --Werror
jobs=$(nproc)
start=$SECONDS
# Always the shipped digests, which describe the test kit's game and edition: other entries
# are dropped and the defaults come back.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVI_SANITIZE=ON -DMORVI_WERROR=ON -DMORVI_TESTS=ON \
    -UMORVI_DIGESTS_FILE -UMORVI_SLV_DIGEST_FILE
cmake --build build/test -j "$jobs"
echo "build: $((SECONDS - start)) s on $jobs cores"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600
# An owner's two commands on the test build: the digests tool, then the first start.
bash tools/owner-check.sh
