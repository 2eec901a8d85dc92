#!/usr/bin/env bash
# A ROM module as a player meets it: --list-modules and --add-module on the command line, then
# under Xvfb the program starts on the test game with --module and the id's first digits, says
# which module it plays, remembers when it was played, and shows the module's stage; an unknown
# id plays the original game with the notice. A picture of each run goes into the test
# pictures folder.
#   module_check.sh APP WRITE_TEST_DISK WRITE_TEST_MODULE WORK_FOLDER PICTURES_FOLDER KIT_DIGESTS
set -euo pipefail
app=$1 writer=$2 module_writer=$3 work=$4 pictures=$5 kit_digests=$6

fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "$kit_digests" != 1 ]; then
    echo "skipped: built with an owner's digests file"
    exit 0
fi
for tool in xvfb-run xauth xdotool import compare; do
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
modules="$HOME/.config/morvi-native/modules"
mkdir -p "$modules"
id=$("$module_writer" "$modules")

# The command line's module jobs: the list, and a module file added again from elsewhere.
"$app" --list-modules >"$work/list.txt" || fail "--list-modules exits with $?"
[ "$(head -n 1 "$work/list.txt")" = "ROM modules in $modules:" ] || fail "list: $(cat "$work/list.txt")"
grep -qx "  $id  Red Skies  V1.0  by MORVI" "$work/list.txt" || fail "list: $(cat "$work/list.txt")"
cp "$modules/$id.mrom" "$work/red-skies.mrom"
"$app" --add-module "$work/red-skies.mrom" >"$work/add.txt" || fail "--add-module exits with $?"
grep -qx "Added ROM module Red Skies ($id)" "$work/add.txt" || fail "add: $(cat "$work/add.txt")"
"$app" --add-module "$work/missing.mrom" 2>"$work/add-missing.err" && fail "a missing file was added"
grep -q "^morvi-app: $work/missing.mrom: cannot read " "$work/add-missing.err" ||
    fail "add of a missing file: $(cat "$work/add-missing.err")"

xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
    set -euo pipefail
    app=$1 work=$2 pictures=$3
    shift 3
    fail() { echo "FAILED: $*" >&2; exit 1; }
    # One run at stage 1 with the given arguments: waits for its window, photographs it, closes.
    run() {
        local name=$1
        shift
        SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$app" --no-update-check --stage 1 "$@" \
            >"$work/$name.txt" 2>"$work/$name.err" &
        local pid=$!
        for _ in $(seq 1 600); do
            grep -q "^Game data: " "$work/$name.txt" && break
            kill -0 "$pid" 2>/dev/null || fail "the run ended: $(cat "$work/$name.err")"
            sleep 0.1
        done
        local window=""
        for _ in $(seq 1 100); do
            window=$(xdotool search --name "^Dreamhop$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
            sleep 0.1
        done
        [ -n "$window" ] || fail "no window"
        sleep 2
        import -window root "$pictures/$name.png"
        kill -TERM "$pid"
        wait "$pid" || fail "the run ends with $?: $(cat "$work/$name.err")"
    }
    run module-1-red-skies "$@"
    run module-2-unknown --module ffff
    run module-3-original --module ORIGINAL
' bash "$app" "$work" "$pictures" --module "${id:0:6}"

grep -qx "ROM module: Red Skies ($id)" "$work/module-1-red-skies.txt" ||
    fail "no module line: $(cat "$work/module-1-red-skies.txt")"
grep -q "$id" "$HOME/.config/morvi-native/settings.conf" ||
    fail "last_played does not name the module: $(cat "$HOME/.config/morvi-native/settings.conf")"
grep -qx "morvi-app: there is no ROM module 'ffff'. See --list-modules." \
    "$work/module-2-unknown.err" || fail "unknown module: $(cat "$work/module-2-unknown.err")"
! grep -q "^ROM module" "$work/module-3-original.txt" || fail "ORIGINAL loaded a module"
# The module's stage looks different from the original's.
differing=$(compare -metric AE "$pictures/module-1-red-skies.png" "$pictures/module-3-original.png" \
    null: 2>&1 || true)
[ "${differing%% *}" -gt 10000 ] 2>/dev/null || fail "the module's stage looks like the original ($differing pixels differ)"
echo "module $id played; $differing pixels differ from the original"
