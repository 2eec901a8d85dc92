#!/usr/bin/env bash
# Runs a check program in a real X window under Xvfb, in an empty temporary home, with the
# test game's data; exit 77 (skipped) without Xvfb or a further tool the check names, or when
# the build carries an owner's digests (the test game's data would not verify). The program
# gets the work folder (the home is its "home" folder) and the pictures folder.
#   xvfb_check.sh PROGRAM WORK_FOLDER PICTURES_FOLDER KIT_DIGESTS(0|1) [TOOL...]
set -euo pipefail
program=$1 work=$2 pictures=$3 kit_digests=$4
shift 4
if [ "$kit_digests" != 1 ]; then
    echo "skipped: built with an owner's digests file"
    exit 77
fi
for tool in xvfb-run xauth "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work/home" "$pictures"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME APPDATA USERPROFILE
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# The X libraries keep allocations until exit by design; they are not ours to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# -noreset: a check that starts the program twice must find the server again; by default it
# resets when its last client goes, and a connection in that moment fails.
exec xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' "$program" "$work" "$pictures"
