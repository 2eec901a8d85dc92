#!/usr/bin/env bash
# Installs what is missing, builds morvi-app and starts it; arguments go to the program.
#   bash tools/run.sh [ARGS...]              the program (a first start asks for the disk image)
#   bash tools/run.sh --test-game [ARGS...]  the program on the test kit's own game, imported into
#                                            build/run/test-game/data
set -euo pipefail
cd "$(dirname "$0")/.."

test_game=0
args=()
for arg in "$@"; do
    if [ "$arg" = "--test-game" ]; then
        test_game=1
    else
        args+=("$arg")
    fi
done

bash tools/install-deps.sh --play
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
build=build/run
targets=(morvi-app)
tests=OFF
if [ "$test_game" -eq 1 ]; then
    # The test kit, which writes the test game's disk, is built only with the tests.
    tests=ON
    targets+=(morvi_write_test_disk)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVI_TESTS="$tests" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
app="$build/morvi-app/morvi-app"

if [ "$test_game" -eq 1 ]; then
    game="$build/test-game"
    mkdir -p "$game"
    "$build/morvi-testkit/morvi_write_test_disk" "$game/dreamhop-test.d64"
    "$app" --import "$game/dreamhop-test.d64" --data "$game/data"
    exec "$app" --data "$game/data" ${args[@]+"${args[@]}"}
fi
exec "$app" ${args[@]+"${args[@]}"}
