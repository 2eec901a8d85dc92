#!/usr/bin/env bash
# The program's command line from a shell, where no display is: --help against its golden file,
# --version, a usage error, --import of a damaged disk with standard error full, and --import of
# the test game's disk into an empty data folder, by hand and through tools/data/setup.sh, each
# found again by a second run. Each job also runs with the standard stream it writes to a pipe
# whose reader has gone, and ends with its own status.
#   cli_check.sh APP GOLDEN_USAGE WRITE_TEST_DISK SETUP_SH WORK_FOLDER KIT_DIGESTS(0|1)
set -euo pipefail
app=$1 golden=$2 writer=$3 setup=$4 work=$5 kit_digests=$6
gone_reader="$(dirname "$0")/gone_reader.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

fail() { echo "FAILED: $*" >&2; exit 1; }
# The job's status with descriptor $1 a pipe whose reader has gone.
status_with_gone_reader() {
    local status=0
    bash "$gone_reader" "$@" || status=$?
    echo "$status"
}

rm -rf "$work"
mkdir -p "$work"

"$app" --help >"$work/help.txt" || fail "--help exits with $?"
cmp "$golden" "$work/help.txt" || fail "--help differs from $golden"
[ "$("$app" -V)" = "morvi-app 0.6.1 (build 0.6.1-5914057a)" ] || fail "-V"

status=0
"$app" --bogus >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 2 ] || fail "--bogus exits with $status"
[ ! -s "$work/out.txt" ] || fail "--bogus writes to standard output"
printf "morvi-app: unknown argument '--bogus'\nTry 'morvi-app --help'.\n" | cmp - "$work/err.txt" ||
    fail "--bogus message: $(cat "$work/err.txt")"
status=$(status_with_gone_reader 2 "$app" --stage 40)
[ "$status" -eq 2 ] || fail "--stage 40 with standard error gone exits with $status"
status=$(status_with_gone_reader 1 "$app" --help)
[ "$status" -eq 0 ] || fail "--help with standard output gone exits with $status"

# A damaged disk with standard error on a full device: the line that cannot be written is
# dropped and the job still fails in the ordinary way.
head -c 174848 /dev/zero >"$work/damaged.d64"
status=0
"$app" --import "$work/damaged.d64" --data "$work/damaged-data" 2>/dev/full || status=$?
[ "$status" -eq 1 ] || fail "--import of a damaged disk with standard error full exits with $status"

if [ "$kit_digests" != 1 ]; then
    echo "import skipped: built with an owner's digests file"
    exit 0
fi
"$writer" "$work/game.d64"

# Found again by the start-up's own search of the given folder: the run, with SDL's dummy
# drivers, names it and is then asked to end as a closed window would be.
found_by_run() {
    local out="$work/run-out.txt" pid
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$app" --data "$1" >"$out" 2>/dev/null &
    pid=$!
    for _ in $(seq 1 300); do
        grep -q "^Game data: " "$out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || fail "the run ends with $? after a close request"
    grep -qx "Game data: $1" "$out" || fail "the run does not find $1: $(cat "$out")"
}

out=$("$app" --import "$work/game.d64" --data "$work/data") || fail "--import exits with $?"
[ "$out" = "Game data extracted to $work/data. You can start the game now." ] ||
    fail "--import says: $out"
found_by_run "$work/data"

status=0
"$app" --import "$work/missing.d64" --data "$work/data" 2>"$work/err.txt" || status=$?
[ "$status" -eq 1 ] || fail "--import of a missing file exits with $status"
grep -qx "morvi-app: Could not find that file. Check the path or drop it here. ($work/missing.d64)" \
    "$work/err.txt" || fail "missing file message: $(cat "$work/err.txt")"

# With the stream that it writes to gone: the import's data is whole and found, the failed
# import fails, and the module list is no signal's.
status=$(status_with_gone_reader 1 "$app" --import "$work/game.d64" --data "$work/gone-data")
[ "$status" -eq 0 ] || fail "--import with standard output gone exits with $status"
found_by_run "$work/gone-data"
status=$(status_with_gone_reader 2 "$app" --import "$work/missing.d64" --data "$work/gone-data")
[ "$status" -eq 1 ] || fail "--import of a missing file with standard error gone exits with $status"
status=$(HOME="$work/home" status_with_gone_reader 1 "$app" --list-modules)
[ "$status" -eq 0 ] || fail "--list-modules with standard output gone exits with $status"

# The setup script, in a copy of the scripts whose built program is this one: installing and
# building do nothing there (tools/owner-check.sh runs the script with its real build).
root="$work/root"
mkdir -p "$root/tools/data" "$root/build/run/morvi-app" "$work/bin"
cp "$setup" "$root/tools/data/setup.sh"
cp "$(dirname "$setup")/../build-program.sh" "$root/tools/build-program.sh"
printf '#!/bin/sh\nexit 0\n' >"$root/tools/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
ln -s "$app" "$root/build/run/morvi-app/morvi-app"
(unset MORVI_RUN_BUILD MORVI_OWNER_DIGESTS && PATH="$work/bin:$PATH" \
    bash "$root/tools/data/setup.sh" "$work/game.d64" "$work/setup-data") >"$work/out.txt" ||
    fail "setup.sh exits with $?"
grep -q "^Game data extracted to $work/setup-data" "$work/out.txt" || fail "setup.sh says: $(cat "$work/out.txt")"
found_by_run "$work/setup-data"
echo "all command-line checks passed"
