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
    case "$arg" in
        --test-game) test_game=1 ;;
        -h | --help)
            # Before anything is installed or built: this script's usage, then the program's
            # own options when a build is there to ask.
            sed -n '2,9s/^# \{0,1\}//p' "$0"
            app="${MORVI_RUN_BUILD:-build/run}/morvi-app/morvi-app"
            echo
            if [ -x "$app" ]; then
                "$app" --help
            else
                echo "The program's own options show here once it is built (bash tools/run.sh"
                echo "builds it), and from morvi-app --help."
            fi
            exit 0
            ;;
        *) args+=("$arg") ;;
    esac
done

bash tools/install-deps.sh --play
# The build that tools/data/setup.sh makes as well.
source tools/build-program.sh
morvi_build_program "$test_game"
build=$morvi_build
app=$morvi_app

if [ "$test_game" -eq 1 ]; then
    game="$build/test-game"
    mkdir -p "$game"
    "$build/morvi-testkit/morvi_write_test_disk" "$game/dreamhop-test.d64"
    "$app" --import "$game/dreamhop-test.d64" --data "$game/data"
    exec "$app" --data "$game/data" ${args[@]+"${args[@]}"}
fi
exec "$app" ${args[@]+"${args[@]}"}
