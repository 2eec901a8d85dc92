#!/usr/bin/env bash
# An owner's two commands as a player types them, on the test build after its tests
# (tools/test.sh runs it after the tests):
#   - tools/data/owner-digests.sh on a disk, then tools/run.sh with that disk: the program says
#     it builds with the owner's digests, opens the first-start screen, imports the disk and
#     goes on to the title;
#   - digests of a variant of the test game (one byte of its data changed): tools/data/setup.sh
#     builds with them and imports the variant into the default data folder, and the program
#     built with them imports the variant and refuses the unchanged test game;
#   - a disk without the game: the import's problem, status 1, nothing written.
# The scripts build in build/test (MORVI_RUN_BUILD), where a change of digests compiles one
# source and links the program again; at the end the folder gets the shipped digests and its
# tests back. Everything else stays in build/test/test-tmp/owner-check.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd -P)"
build="$root/build/test"
work="$build/test-tmp/owner-check"

fail() { echo "FAILED: $*" >&2; exit 1; }

[ -x "$build/morvi-testkit/morvi_write_test_disk" ] || fail "run tools/test.sh first"
rm -rf "$work"
mkdir -p "$work"
export MORVI_RUN_BUILD="$build" MORVI_OWNER_DIGESTS="$work/owner"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME APPDATA USERPROFILE

# The player's build steps, for their count of jobs.
source tools/build-program.sh
restore() {
    cmake -S "$root" -B "$build" -DMORVI_TESTS=ON -UMORVI_DIGESTS_FILE -UMORVI_SLV_DIGEST_FILE \
        >/dev/null &&
        cmake --build "$build" -j "$morvi_jobs" --target morvi-app >/dev/null
}
trap restore EXIT

start=$SECONDS
"$build/morvi-testkit/morvi_write_test_disk" "$work/game.d64"
# The variant's file name holds a line feed and letters outside ASCII: the digests file made
# from it must still be one that the build reads.
variant="$work/vari"$'\nant \xc3\xa4.d64'
"$build/morvi-testkit/morvi_write_test_disk" --variant "$variant"
head -c 174848 /dev/zero >"$work/blank.d64"

# Help is the usage, on standard output, before anything is built.
bash tools/data/owner-digests.sh --help >"$work/help.txt" || fail "--help exits with $?"
grep -q "^usage: bash tools/data/owner-digests.sh DISK_IMAGE \[PREVIEW_DISK_IMAGE\]$" \
    "$work/help.txt" || fail "--help says: $(cat "$work/help.txt")"

# A disk without the game: one line that names the file, and no folder.
status=0
bash tools/data/owner-digests.sh "$work/blank.d64" >"$work/blank.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a blank disk gives status $status: $(cat "$work/blank.txt")"
grep -q "^morvi-app: $work/blank.d64: " "$work/blank.txt" ||
    fail "a blank disk says: $(cat "$work/blank.txt")"
[ ! -e "$work/owner" ] || fail "a blank disk wrote $(ls "$work/owner")"

# The first command on the test game's disk.
bash tools/data/owner-digests.sh "$work/game.d64" >"$work/digests.txt" ||
    fail "owner-digests.sh exits with $?"
printf "Wrote %s\nNext, build and start the game with them: bash tools/run.sh\n" \
    "$work/owner/builtin_digests.txt" | cmp - "$work/digests.txt" ||
    fail "owner-digests.sh says: $(cat "$work/digests.txt")"

# The second: without game data, the first-start screen imports the given disk and the run goes
# on to the title, which a close request ends.
export HOME="$work/home"
mkdir -p "$HOME"
out="$work/run.txt"
bash tools/run.sh "$work/game.d64" --no-update-check >"$out" 2>"$out.err" &
pid=$!
for _ in $(seq 1 3000); do
    grep -q "^Game data: " "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$pid" 2>/dev/null || fail "the run ended by itself: $(cat "$out" "$out.err")"
wait "$pid" || fail "the run ends with $?: $(cat "$out.err")"
data="$HOME/.local/share/morvi-native/data"
grep -qx "Building with your own digests from $work/owner: the game's" "$out" ||
    fail "no line on the owner's digests: $(cat "$out")"
grep -qx "No game data found. Asking for the disk image; the data will go to $data" "$out" ||
    fail "no first-start screen: $(cat "$out")"
grep -qx "Game data: $data" "$out" || fail "the import did not reach the title: $(cat "$out")"
[ -f "$data/ingame.bin" ] || fail "no ingame.bin in $data"

# A build with the digests of a variant of the game takes the variant only. The set-up script
# builds it first, as tools/run.sh does, and imports the variant into the default data folder,
# which XDG_DATA_HOME places.
bash tools/data/owner-digests.sh "$variant" >/dev/null || fail "variant digests: $?"
XDG_DATA_HOME="$work/xdg" bash tools/data/setup.sh "$variant" >"$work/setup.txt" 2>&1 ||
    fail "setup.sh refuses the variant: $(cat "$work/setup.txt")"
grep -qx "Building with your own digests from $work/owner: the game's" "$work/setup.txt" ||
    fail "setup.sh says nothing of the owner's digests: $(cat "$work/setup.txt")"
grep -qx "Game data extracted to $work/xdg/morvi-native/data. You can start the game now." \
    "$work/setup.txt" || fail "setup.sh says: $(cat "$work/setup.txt")"
[ -f "$work/xdg/morvi-native/data/ingame.bin" ] || fail "no ingame.bin from setup.sh"
bash tools/run.sh --import "$variant" --data "$work/variant-data" >"$work/variant.txt" \
    2>&1 || fail "the variant's build refuses the variant: $(cat "$work/variant.txt")"
status=0
bash tools/run.sh --import "$work/game.d64" --data "$work/game-data" >"$work/refused.txt" 2>&1 ||
    status=$?
[ "$status" -eq 1 ] || fail "the variant's build imports the test game (status $status)"
grep -q "^morvi-app: This is a modified or cracked version. Use an unmodified disk image. " \
    "$work/refused.txt" || fail "the test game refused with: $(cat "$work/refused.txt")"

echo "owner check passed in $((SECONDS - start)) s"
