#!/usr/bin/env bash
# Imports your disk image of the game (.g64 or .d64) into the game data folder with the
# program's own import job, building the program first when needed:
#   ./tools/data/setup.sh DISK_IMAGE [DATA_FOLDER]
# Without DATA_FOLDER the data goes to the program's default folder
# (~/.local/share/morvi-native/data).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 DISK_IMAGE [DATA_FOLDER]" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/run"
app="$build/morvi-app/morvi-app"

if [ ! -x "$app" ]; then
    bash "$root/tools/install-deps.sh"
    jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$jobs" --target morvi-app
fi

if [ $# -eq 2 ]; then
    exec "$app" --import "$1" --data "$2"
fi
exec "$app" --import "$1"
