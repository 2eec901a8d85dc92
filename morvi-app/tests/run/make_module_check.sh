#!/usr/bin/env bash
# A module made from a hack as a player makes it: --make-module on a hack disk of the test game
# writes the module and says what it changes, --add-module installs it, --list-modules shows it;
# the hack disk itself added is made into a module named after its file; the original disk and
# a missing data folder are refused, and a pipe whose reader leaves fails the write.
#   make_module_check.sh APP WRITE_TEST_DISK WRITE_TEST_HACK WORK_FOLDER KIT_DIGESTS
set -euo pipefail
app=$(realpath "$1") writer=$(realpath "$2") hack_writer=$(realpath "$3")
work=$(realpath -m "$4") kit_digests=$5

fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "$kit_digests" != 1 ]; then
    echo "skipped: built with an owner's digests file"
    exit 0
fi

rm -rf "$work"
mkdir -p "$work/home" "$work/run"
# A working folder of its own: the program also looks for a "data" folder where it is started,
# and the caller's folder may hold one.
cd "$work/run"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME APPDATA USERPROFILE
# The module jobs need no display.
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$writer" "$work/game.d64"
"$hack_writer" "$work/hack.d64"

# Without game data nothing can be made.
"$app" --make-module "$work/hack.d64" -o "$work/out.mrom" --name TEST >"$work/nodata.txt" \
    2>"$work/nodata.err" && fail "a module was made without game data"
grep -qx "morvi-app: a module is made against your original game data, which was not found. Start the game once to extract it, or give the folder with --data DIR." \
    "$work/nodata.err" || fail "no data: $(cat "$work/nodata.err")"

"$app" --import "$work/game.d64" >/dev/null || fail "--import exits with $?"
modules="$HOME/.config/morvi-native/modules"

"$app" --make-module "$work/hack.d64" -o "$work/out.mrom" --name TEST >"$work/make.txt" \
    2>"$work/make.err" || fail "--make-module exits with $?: $(cat "$work/make.err")"
[ -f "$work/out.mrom" ] || fail "no module file"
size=$(stat -c %s "$work/out.mrom")
id=$(sed -n "s/^ROM module 'TEST' (\([0-9a-f]\{16\}\)) written to .*/\1/p" "$work/make.txt")
[ -n "$id" ] || fail "make: $(cat "$work/make.txt")"
printf '%s\n' "ROM module 'TEST' ($id) written to $work/out.mrom ($size bytes)" \
    "It changes game data only." "Add it with: morvi-app $work/out.mrom" >"$work/make.expected"
diff "$work/make.expected" "$work/make.txt" || fail "the make job's report differs"
[ ! -s "$work/make.err" ] || fail "make wrote errors: $(cat "$work/make.err")"

"$app" --add-module "$work/out.mrom" >"$work/add.txt" || fail "--add-module exits with $?"
grep -qx "Added ROM module TEST ($id)" "$work/add.txt" || fail "add: $(cat "$work/add.txt")"
[ -f "$modules/$id.mrom" ] || fail "not installed as $id.mrom"
"$app" --list-modules >"$work/list.txt" || fail "--list-modules exits with $?"
# Made without --author, its author's part is there with nothing after it.
grep -qx "  $id  TEST  by " "$work/list.txt" || fail "list: $(cat "$work/list.txt")"

# The hack's disk added as it is: made into a module on the spot, named after the file. Its
# game content is the same, so it replaces the stored module under the same id.
cp "$work/hack.d64" "$work/green_skies.d64"
"$app" --add-module "$work/green_skies.d64" >"$work/add-hack.txt" 2>"$work/add-hack.err" ||
    fail "--add-module of the hack exits with $?: $(cat "$work/add-hack.err")"
grep -qx "Added ROM module GREEN SKIES ($id)" "$work/add-hack.txt" ||
    fail "add hack: $(cat "$work/add-hack.txt")"
"$app" --list-modules >"$work/list-hack.txt" || fail "--list-modules exits with $?"
grep -qx "  $id  GREEN SKIES  by UNKNOWN" "$work/list-hack.txt" ||
    fail "list after the hack: $(cat "$work/list-hack.txt")"
[ "$(ls "$modules" | wc -l)" = 1 ] || fail "modules folder: $(ls "$modules")"

# The original game's disk is no hack.
"$app" --make-module "$work/game.d64" -o "$work/game.mrom" --name X 2>"$work/original.err" &&
    fail "a module was made from the original disk"
grep -qx "morvi-app: this is the original game disk: its data is extracted automatically on the first start; a module needs a fan hack" \
    "$work/original.err" || fail "original: $(cat "$work/original.err")"
[ ! -e "$work/game.mrom" ] || fail "a file was written for the original disk"

# A new module replaces the output through a temporary file beside it: another name of the old
# file (a hard link) keeps the old module whole, as a failed write would. The temporary file
# takes a name of its own: the user's file out.mrom.tmp stays as it was.
ln "$work/out.mrom" "$work/out-link.mrom"
cp "$work/out.mrom" "$work/out-before.mrom"
echo "my own notes" >"$work/out.mrom.tmp"
ls "$work" >"$work/files-before.txt"
"$app" --make-module "$work/hack.d64" -o "$work/out.mrom" --name AGAIN >/dev/null 2>&1 ||
    fail "the second --make-module exits with $?"
cmp -s "$work/out-link.mrom" "$work/out-before.mrom" || fail "the module was written in place"
cmp -s "$work/out.mrom" "$work/out-before.mrom" && fail "the module was not replaced"
[ "$(cat "$work/out.mrom.tmp")" = "my own notes" ] || fail "the user's out.mrom.tmp was touched"
ls "$work" | diff "$work/files-before.txt" - || fail "the write left files behind"

# An output that is the hack's own file, by its name or through another path, is refused and
# the hack stays as it was.
cp "$work/hack.d64" "$work/hack-before.d64"
mkdir -p "$work/elsewhere"
ln -s "$work/hack.d64" "$work/elsewhere/link.d64"
for output in "$work/hack.d64" "$work/run/../hack.d64" "$work/elsewhere/link.d64"; do
    status=0
    "$app" --make-module "$work/hack.d64" -o "$output" --name SAME >"$work/same.txt" \
        2>"$work/same.err" || status=$?
    [ "$status" -eq 1 ] || fail "-o $output gives status $status"
    grep -qx "morvi-app: -o $output is the input file $work/hack.d64: the module would replace it. Give -o another file name." \
        "$work/same.err" || fail "-o $output says: $(cat "$work/same.err" "$work/same.txt")"
    cmp -s "$work/hack.d64" "$work/hack-before.d64" || fail "-o $output changed the hack"
done

# A named pipe whose reader leaves after a few bytes fails the write with the system's reason
# and status 1, not by a signal, and stays a pipe. The module, made from the game's image with
# 20,000 bytes changed, is larger than the pipe, cut to one page, so that the reader leaves
# while the program still writes; the reader's end is open before the program starts, so that
# the program finds a reader there. A reader still waiting after the program ends is stopped.
cp "$HOME/.local/share/morvi-native/data/ingame.bin" "$work/big.bin"
perl -e 'srand(7); open(my $f, "+<", $ARGV[0]) or die "$!\n"; seek($f, 16384, 0);
    print $f map { chr(int(rand(256))) } 1 .. 20000' "$work/big.bin"
mkfifo "$work/out.fifo"
exec 3<>"$work/out.fifo"
perl -e 'fcntl(STDIN, 1031, 4096) or die "F_SETPIPE_SZ: $!\n"' <&3  # 1031 is F_SETPIPE_SZ
head -c 100 <&3 >/dev/null 3<&- &
reader=$!
exec 3<&-
status=0
"$app" --make-module "$work/big.bin" -o "$work/out.fifo" --name PIPE >/dev/null \
    2>"$work/fifo.err" || status=$?
kill "$reader" 2>/dev/null || true
wait "$reader" || true
[ "$status" -eq 1 ] || fail "a pipe whose reader left gives status $status: $(cat "$work/fifo.err")"
grep -qx "morvi-app: cannot write $work/out.fifo: Broken pipe" "$work/fifo.err" ||
    fail "pipe: $(cat "$work/fifo.err")"
[ -p "$work/out.fifo" ] || fail "the pipe was replaced"

# Texts of a module reach the terminal without control characters and on one line.
controls=$'\e\r\a'
"$app" --make-module "$work/hack.d64" -o "$work/evil.mrom" --name $'EV\e[2J\rIL' \
    --author $'A\nB\e]0;x\a' >"$work/evil-make.txt" 2>&1 || fail "--make-module exits with $?"
"$app" --add-module "$work/evil.mrom" >"$work/evil-add.txt" 2>&1 || fail "--add-module exits with $?"
"$app" --list-modules >"$work/evil-list.txt" 2>&1 || fail "--list-modules exits with $?"
for out in make add list; do
    ! grep -q "[$controls]" "$work/evil-$out.txt" || fail "control characters in $out"
done
grep -q "^ROM module 'EV?\[2J?IL' ($id) written to " "$work/evil-make.txt" ||
    fail "make: $(cat -v "$work/evil-make.txt")"
grep -qx "Added ROM module EV?\[2J?IL ($id)" "$work/evil-add.txt" ||
    fail "add: $(cat -v "$work/evil-add.txt")"
grep -qx "  $id  EV?\[2J?IL  by A?B?]0;x?" "$work/evil-list.txt" ||
    fail "list: $(cat -v "$work/evil-list.txt")"
echo "make_module_check: ok"
