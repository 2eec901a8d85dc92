#!/usr/bin/env bash
# Makes the built-in digests of your own disk images, so that tools/run.sh builds a program
# that accepts them:
#   bash tools/data/owner-digests.sh DISK_IMAGE [PREVIEW_DISK_IMAGE]
# DISK_IMAGE is your .g64 or .d64 of the game, PREVIEW_DISK_IMAGE your Silvara preview disk.
# The disks are read, extracted and derived as the import does, without holding them against
# the digests; the two digests files go into owner-digests/ of the checkout (git ignores it).
# A disk that does not hold the game, or a preview disk that does not unpack, writes nothing.
# MORVI_RUN_BUILD names another build folder than build/run, MORVI_OWNER_DIGESTS another
# folder for the files.
set -euo pipefail

usage() {
    echo "usage: bash $0 DISK_IMAGE [PREVIEW_DISK_IMAGE]"
    echo "Writes the built-in digests of your own disk images into owner-digests/ of the"
    echo "checkout, so that tools/run.sh builds a program that accepts exactly those disks."
    echo "DISK_IMAGE is your .g64 or .d64 of the game, PREVIEW_DISK_IMAGE your Silvara"
    echo "preview disk."
}
for arg in "$@"; do
    case "$arg" in
        -h | --help)
            usage
            exit 0
            ;;
        -*)
            # A file whose name starts with "-" is given as ./-name.
            printf "owner-digests.sh: unknown option %q\n" "$arg" >&2
            usage >&2
            exit 2
            ;;
    esac
done
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    usage >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd -P)"
build="${MORVI_RUN_BUILD:-$root/build/run}"
owner="${MORVI_OWNER_DIGESTS:-$root/owner-digests}"

bash "$root/tools/install-deps.sh" --play
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVI_TESTS=OFF >&2
fi
# The build's own lines go to standard error; standard output says what was written.
cmake --build "$build" -j "$jobs" --target morvi_owner_digests >&2
exec "$build/morvi-app/morvi_owner_digests" "$owner" "$@"
