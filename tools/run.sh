#!/usr/bin/env bash
# Installs what is missing, builds morvi-app and starts it; arguments go to the program.
#   bash tools/run.sh [ARGS...]              the program (a first start asks for the disk image)
#   bash tools/run.sh --test-game [ARGS...]  the program on the test kit's own game, imported into
#                                            build/run/test-game/data
# The program accepts the disks whose digests it is built with: those of owner-digests/ when
# tools/data/owner-digests.sh wrote them there, else the shipped ones, which describe the test
# kit's game and edition (always those with --test-game). MORVI_RUN_BUILD names another build
# folder than build/run, MORVI_OWNER_DIGESTS another folder of the owner's digests.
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
build="${MORVI_RUN_BUILD:-build/run}"

# The owner's digests files when tools/data/owner-digests.sh wrote them; otherwise the build's
# own entries are dropped, so that a build folder that had the owner's takes the shipped ones.
owner="${MORVI_OWNER_DIGESTS:-owner-digests}"
digests=(-UMORVI_DIGESTS_FILE -UMORVI_SLV_DIGEST_FILE)
if [ "$test_game" -eq 0 ]; then
    whose=()
    if [ -f "$owner/builtin_digests.txt" ]; then
        digests[0]="-DMORVI_DIGESTS_FILE=$(cd "$owner" && pwd -P)/builtin_digests.txt"
        whose+=("the game's")
    fi
    if [ -f "$owner/slv_digest.txt" ]; then
        digests[1]="-DMORVI_SLV_DIGEST_FILE=$(cd "$owner" && pwd -P)/slv_digest.txt"
        whose+=("the preview's")
    fi
    if [ ${#whose[@]} -eq 2 ]; then
        echo "Building with your own digests from $owner: the game's and the preview's"
    elif [ ${#whose[@]} -eq 1 ]; then
        echo "Building with your own digests from $owner: ${whose[0]}"
    fi
fi
targets=(morvi-app)
tests=OFF
if [ "$test_game" -eq 1 ]; then
    # The test kit, which writes the test game's disk, is built only with the tests.
    tests=ON
    targets+=(morvi_write_test_disk)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVI_TESTS="$tests" \
    "${digests[@]}" >/dev/null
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
