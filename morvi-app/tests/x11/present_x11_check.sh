#!/usr/bin/env bash
# Runs present_x11_check in a real X window under Xvfb; exit 77 (skipped) without Xvfb or
# ImageMagick. Usage: present_x11_check.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
for tool in xvfb-run xauth import convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
mkdir -p "$out"
export SDL_VIDEODRIVER=x11
# The X libraries keep allocations until exit by design; they are not ours to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec xvfb-run -a -s '-screen 0 1280x1024x24' "$program" "$out"
