# The program's build for a player, sourced (not run) by tools/run.sh and tools/data/setup.sh,
# so that the program which imports a disk is built exactly as the one which plays it:
#   morvi_build_program TEST_GAME
# configures and builds morvi-app in build/run (MORVI_RUN_BUILD names another folder) with at
# most 4 jobs, and sets `morvi_build` to the folder and `morvi_app` to the program.
# TEST_GAME 0: with the owner's digests files when tools/data/owner-digests.sh wrote them into
# owner-digests/ (MORVI_OWNER_DIGESTS names another folder), saying so, else with the shipped
# ones. TEST_GAME 1: with the shipped digests, which describe the test kit's game and edition,
# and with the tests, whose kit also builds morvi_write_test_disk. Relative folders are taken
# from the checkout's root, wherever the caller runs.

morvi_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
morvi_jobs=$(($(nproc) > 4 ? 4 : $(nproc)))

# A folder given relative to the checkout's root, as an absolute path.
morvi_from_root() {
    case "$1" in
        /*) printf '%s' "$1" ;;
        *) printf '%s' "$morvi_root/$1" ;;
    esac
}

morvi_build_program() {
    local test_game=$1
    morvi_build="$(morvi_from_root "${MORVI_RUN_BUILD:-build/run}")"
    morvi_app="$morvi_build/morvi-app/morvi-app"
    # The owner's digests files when they are there; otherwise the build's own entries are
    # dropped, so that a build folder that had the owner's takes the shipped ones.
    local owner="${MORVI_OWNER_DIGESTS:-owner-digests}"
    local folder
    folder="$(morvi_from_root "$owner")"
    local digests=(-UMORVI_DIGESTS_FILE -UMORVI_SLV_DIGEST_FILE)
    if [ "$test_game" -eq 0 ]; then
        local whose=()
        if [ -f "$folder/builtin_digests.txt" ]; then
            digests[0]="-DMORVI_DIGESTS_FILE=$(cd "$folder" && pwd -P)/builtin_digests.txt"
            whose+=("the game's")
        fi
        if [ -f "$folder/slv_digest.txt" ]; then
            digests[1]="-DMORVI_SLV_DIGEST_FILE=$(cd "$folder" && pwd -P)/slv_digest.txt"
            whose+=("the preview's")
        fi
        if [ ${#whose[@]} -eq 2 ]; then
            echo "Building with your own digests from $owner: the game's and the preview's"
        elif [ ${#whose[@]} -eq 1 ]; then
            echo "Building with your own digests from $owner: ${whose[0]}"
        fi
    fi
    local targets=(morvi-app)
    local tests=OFF
    if [ "$test_game" -eq 1 ]; then
        # The test kit, which writes the test game's disk, is built only with the tests.
        tests=ON
        targets+=(morvi_write_test_disk)
    fi
    cmake -S "$morvi_root" -B "$morvi_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMORVI_TESTS="$tests" "${digests[@]}" >/dev/null
    cmake --build "$morvi_build" -j "$morvi_jobs" --target "${targets[@]}"
}
