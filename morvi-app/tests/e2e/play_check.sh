#!/usr/bin/env bash
# Runs play_check in a real X window under Xvfb, in an empty temporary home; exit 77 (skipped)
# without Xvfb or with an owner's digests file, which the test game's data would not match.
#   play_check.sh PROGRAM WORK_FOLDER PICTURES_FOLDER KIT_DIGESTS(0|1)
set -euo pipefail
program=$1 work=$2 pictures=$3 kit_digests=$4
if [ "$kit_digests" != 1 ]; then
    echo "skipped: built with an owner's digests file"
    exit 77
fi
for tool in xvfb-run xauth; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME APPDATA USERPROFILE
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# The X libraries keep allocations until exit by design; they are not ours to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec xvfb-run -a -s '-screen 0 1280x1024x24' "$program" "$HOME" "$pictures"
