#!/usr/bin/env bash
# A game closed mid-stage is there again at the next start: under Xvfb the player starts a game
# from the title menu, walks a little and closes the window; the saved game is offered, CONTINUE
# brings it back behind PAUSED at the same stage and score, and RESUME plays on. Screenshots of
# each step go into the test pictures folder for a person to look at.
#   continue_check.sh APP WRITE_TEST_DISK WORK_FOLDER PICTURES_FOLDER KIT_DIGESTS(0|1)
set -euo pipefail
app=$1 writer=$2 work=$3 pictures=$4 kit_digests=$5

fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "$kit_digests" != 1 ]; then
    echo "skipped: built with an owner's digests file"
    exit 0
fi
for tool in xvfb-run xauth xdotool import gzip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 0
    fi
done

rm -rf "$work"
mkdir -p "$work/home" "$pictures"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME APPDATA USERPROFILE
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$writer" "$work/game.d64"
"$app" --import "$work/game.d64" >/dev/null || fail "--import exits with $?"
saved="$HOME/.config/morvi-native/suspend-1p.bin"

xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
    set -euo pipefail
    app=$1 work=$2 pictures=$3 saved=$4
    fail() { echo "FAILED: $*" >&2; exit 1; }

    # Starts a run and waits until its window shows the title.
    start() {
        SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$app" --no-update-check >"$work/$1.txt" 2>"$work/$1.err" &
        pid=$!
        for _ in $(seq 1 600); do
            grep -q "^Game data: " "$work/$1.txt" && break
            kill -0 "$pid" 2>/dev/null || fail "the run ended: $(cat "$work/$1.err")"
            sleep 0.1
        done
        window=""
        for _ in $(seq 1 100); do
            window=$(xdotool search --name "^Dreamhop$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
            sleep 0.1
        done
        [ -n "$window" ] || fail "no window"
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        sleep 2
    }
    # A key held long enough for a per-frame poll to see it.
    press() {
        xdotool keydown "$1"
        sleep "${2:-0.15}"
        xdotool keyup "$1"
        sleep 0.4
    }
    shot() { import -window root "$pictures/$1.png"; }
    # The window closed: SDL turns the terminate signal into its quit request.
    close() {
        kill -TERM "$pid"
        wait "$pid" || fail "the run ends with $?: $(cat "$work/$1.err")"
    }
    header() { gzip -dc <"$saved" 2>/dev/null | head -n 1 || true; }

    # First run: 1 PLAYER, the stage banner confirmed with jump, a walk to the right.
    start first
    press Return
    sleep 1
    press space
    press Right 2
    sleep 1
    shot continue-1-before-close
    close first
    [ -f "$saved" ] || fail "no saved game after closing mid-stage: $(cat "$work/first.err")"
    header >"$work/header-1.txt"
    grep -q "\"players\":1" "$work/header-1.txt" || fail "header: $(cat "$work/header-1.txt")"

    # Second run: CONTINUE 1 PLAYER is the first row; the game waits behind PAUSED.
    start second
    shot continue-2-offered
    press Return
    sleep 1
    shot continue-3-paused
    [ ! -e "$saved" ] || fail "the saved game is still there after CONTINUE"
    close second
    header >"$work/header-2.txt"
    # Saved again on the spot: the same stage, score and player.
    for key in stage score player other_score players; do
        a=$(grep -o "\"$key\":[0-9]*" "$work/header-1.txt")
        b=$(grep -o "\"$key\":[0-9]*" "$work/header-2.txt")
        [ -n "$a" ] && [ "$a" = "$b" ] || fail "$key: $a before, $b after"
    done

    # Third run: continued and resumed, the game plays on.
    start third
    press Return
    sleep 1
    press Return
    sleep 1
    shot continue-4-resumed
    close third
' bash "$app" "$work" "$pictures" "$saved"
echo "continued at $(grep -o '"stage":[0-9]*,"score":[0-9]*' "$work/header-1.txt")"
