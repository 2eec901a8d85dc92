#!/usr/bin/env bash
# The program as a player starts it, in an empty temporary home: where no display is and no
# video driver was asked for, it ends with the start-up error; without game data it opens the
# first-start screen; with the test game's data it opens its window on the title, also with
# standard error a pipe whose reader has gone; each ends with status 0 when asked to close.
# Under Xvfb (when installed) the title window is photographed, and a window started with
# standard output closed, and one with standard error closed, show the game and close; their
# pictures go into the test pictures folder for a person to look at.
#   run_check.sh APP WRITE_TEST_DISK WORK_FOLDER PICTURES_FOLDER KIT_DIGESTS(0|1)
set -euo pipefail
app=$1 writer=$2 work=$3 pictures=$4 kit_digests=$5
gone_reader="$(dirname "$0")/../cli/gone_reader.sh"

fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME APPDATA USERPROFILE
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Starts the program in the background with its output in $1 and waits for a line.
start_and_wait() {
    local out=$1 line=$2
    shift 2
    "$@" >"$out" 2>"$out.err" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q "$line" "$out" && return 0
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# No display and no driver asked for: SDL's fallback to a driver that shows nothing is no start.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$app" \
    --no-update-check >"$work/nodisplay.txt" 2>"$work/nodisplay.err" || status=$?
[ "$status" -eq 1 ] || fail "a start without a display exits with $status"
# (The display libraries that SDL tries may add lines of their own.)
grep -A1 -x "morvi-app: Could not start the video system: no display was found" "$work/nodisplay.err" |
    tail -n 1 | grep -qx "Is a display connected, and is a desktop session (X11 or Wayland) running? Without a display the game cannot start." ||
    fail "a start without a display says: $(cat "$work/nodisplay.err")"

# Without game data: the banner, where the data will go, and the first-start screen, which a
# close request ends with status 0.
start_and_wait "$work/empty.txt" "^No game data found" env -u DISPLAY SDL_VIDEODRIVER=dummy \
    SDL_AUDIODRIVER=dummy "$app" --no-update-check
sleep 1
kill -TERM "$pid" 2>/dev/null || fail "the first-start screen ended by itself: $(cat "$work/empty.txt.err")"
wait "$pid" || fail "the first-start screen ends with $?: $(cat "$work/empty.txt.err")"
[ "$(head -n 1 "$work/empty.txt")" = "Dreamhop 0.6.1" ] || fail "banner: $(cat "$work/empty.txt")"
grep -qx "No game data found. Asking for the disk image; the data will go to $HOME/.local/share/morvi-native/data" \
    "$work/empty.txt" || fail "no-data line: $(cat "$work/empty.txt")"

if [ "$kit_digests" != 1 ]; then
    echo "the rest skipped: built with an owner's digests file"
    exit 0
fi
"$writer" "$work/game.d64"
"$app" --import "$work/game.d64" >/dev/null || fail "--import exits with $?"

# With the data: the title, then a close request ends the run through its quit path.
start_and_wait "$work/title.txt" "^Game data: " env -u DISPLAY SDL_VIDEODRIVER=dummy \
    SDL_AUDIODRIVER=dummy "$app" --no-update-check
sleep 1
kill -TERM "$pid" 2>/dev/null || fail "the run ended by itself: $(cat "$work/title.txt.err")"
wait "$pid" || fail "the run ends with $? after a close request: $(cat "$work/title.txt.err")"
printf "Dreamhop 0.6.1\nGame data: %s\nSound: 44.1 kHz\n" "$HOME/.local/share/morvi-native/data" |
    cmp - "$work/title.txt" || fail "title run says: $(cat "$work/title.txt")"

# Standard error a pipe whose reader has gone: the unknown module's line goes nowhere, the
# original game's title follows, and a close request ends the run with status 0.
start_and_wait "$work/gone.txt" "^Game data: " bash "$gone_reader" 2 env -u DISPLAY \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$app" --no-update-check --module abcd
sleep 1
kill -TERM "$pid" 2>/dev/null || fail "the run with standard error gone ended by itself"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the run with standard error gone ends with $status"
grep -q "^Game data: " "$work/gone.txt" || fail "the run with standard error gone says: $(cat "$work/gone.txt")"

for tool in xvfb-run xauth import identify; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "screenshot skipped: $tool is not installed"
        exit 0
    fi
done
mkdir -p "$pictures"
shot="$pictures/run-title-window.png"
rm -f "$shot"
# The window in a real X server: photographed once it has drawn a few frames.
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
    set -euo pipefail
    app=$1 out=$2 shot=$3
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$app" --no-update-check >"$out" 2>"$out.err" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q "^Game data: " "$out" && break
        sleep 0.1
    done
    sleep 3
    import -window root "$shot"
    kill -TERM "$pid"
    wait "$pid"

    # The screen shows the title: its colours, not one of a black screen.
    shown() { import -window root "$1" && [ "$(identify -format %k "$1")" -ge 8 ]; }
    # A window started with a standard stream closed: no connection of the display may take the
    # stream'"'"'s number. It shows the title and a close request ends it with status 0.
    for closed in output error; do
        picture="$4/run-$closed-closed.png"
        if [ "$closed" = output ]; then
            SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$app" --no-update-check >&- 2>"$out.$closed" &
        else
            SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$app" --no-update-check 2>&- >"$out.$closed" &
        fi
        pid=$!
        for _ in $(seq 1 30); do
            sleep 1
            shown "$picture" && break
        done
        shown "$picture" || { echo "standard $closed closed: the title is not shown"; exit 1; }
        kill -TERM "$pid"
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid"
            echo "standard $closed closed: a close request does not end the run"
            exit 1
        fi
        status=0
        wait "$pid" || status=$?
        [ "$status" -eq 0 ] || { echo "standard $closed closed: the run ends with $status"; exit 1; }
    done
' run "$app" "$work/x11.txt" "$shot" "$pictures" ||
    fail "the X11 run: $(cat "$work/x11.txt.err" 2>/dev/null)"
[ -s "$shot" ] || fail "no screenshot"
echo "all run checks passed; title screenshot: $shot"
