#!/usr/bin/env bash
# Imports your disk image of the game (.g64 or .d64) into the game data folder with the
# program's own import job:
#   ./tools/data/setup.sh DISK_IMAGE [DATA_FOLDER]
# The program is built first as tools/run.sh builds it: with your own digests when
# tools/data/owner-digests.sh wrote them into owner-digests/, else with the shipped ones
# (MORVI_RUN_BUILD and MORVI_OWNER_DIGESTS name other folders, as there). Without DATA_FOLDER
# the data goes to the program's default folder: $XDG_DATA_HOME/morvi-native/data when
# XDG_DATA_HOME is set and not empty, else ~/.local/share/morvi-native/data ($APPDATA's
# morvi-native/data before both when APPDATA is set).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 DISK_IMAGE [DATA_FOLDER]" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"

bash "$root/tools/install-deps.sh"
source "$root/tools/build-program.sh"
morvi_build_program 0

if [ $# -eq 2 ]; then
    exec "$morvi_app" --import "$1" --data "$2"
fi
exec "$morvi_app" --import "$1"
