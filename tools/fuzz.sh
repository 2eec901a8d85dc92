#!/usr/bin/env bash
# Builds the fuzz targets (disk images, saved-game bodies, module files, BPS patches, VICE
# snapshots) with clang's libFuzzer and the address and undefined-behaviour sanitizers in
# build/fuzz, and runs each:
# tools/fuzz.sh [SECONDS] (default 60 per target). Findings are written to build/fuzz/findings/;
# the corpora grow in build/fuzz/corpus/{disk,snapshot,module,bps,vice}.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash tools/install-deps.sh
if ! command -v clang++ >/dev/null; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang
fi

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DMORVI_FUZZ=ON -DMORVI_TESTS=OFF -DMORVI_BENCH=OFF
cmake --build build/fuzz --target disk_fuzz snapshot_fuzz module_fuzz bps_fuzz slv_loader_fuzz \
    snapshot_walk_fuzz

# Seeds from a small disk written by cc1541: a G64 cut down to tracks 1 and 18 (way 0), its
# BAM, first directory sector and first file sector as sector records (way 2), and the same
# with the files' sectors as a sparse D64 (way 4). Inputs stay small (-max_len) so that each
# run is quick.
corpus=build/fuzz/corpus/disk
findings=build/fuzz/findings
mkdir -p "$corpus" "$findings"
le32() {
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
if [ -z "$(ls -A "$corpus")" ]; then
    seeds=$(mktemp -d)
    head -c 700 /dev/urandom > "$seeds/one.prg"
    head -c 40 /dev/urandom > "$seeds/two.prg"
    (cd "$seeds" && cc1541 -q -n "seed" -i "ab 2a" -f 1 -w one.prg -f atg -w two.prg \
        -g seed.g64 seed.d64 > /dev/null)
    g64="$seeds/seed.g64"
    record() {  # the length word and stream of whole track $1 of the cut image
        local at len
        at=$(od -An -tu4 -j $((12 + 4 * (2 * $1 - 2))) -N4 "$g64" | tr -d ' ')
        len=$(od -An -tu2 -j "$at" -N2 "$g64" | tr -d ' ')
        dd if="$g64" bs=1 skip="$at" count=$((len + 2)) status=none
    }
    record 1 > "$seeds/t1"
    record 18 > "$seeds/t18"
    slots=36
    first=$((12 + 8 * slots))
    {
        printf '\x00GCR-1541\x00\x24'; dd if="$g64" bs=1 skip=10 count=2 status=none
        for ((i = 0; i < slots; i++)); do
            case $i in
                0) le32 "$first" ;;
                34) le32 $((first + $(stat -c %s "$seeds/t1"))) ;;
                *) le32 0 ;;
            esac
        done
        head -c $((4 * slots)) /dev/zero
        cat "$seeds/t1" "$seeds/t18"
    } > "$corpus/seed-g64"
    {
        printf '\x02\x12\x00'; dd if="$seeds/seed.d64" bs=256 skip=357 count=1 status=none
        printf '\x12\x01'; dd if="$seeds/seed.d64" bs=256 skip=358 count=1 status=none
        printf '\x01\x00'; dd if="$seeds/seed.d64" bs=256 skip=0 count=1 status=none
    } > "$corpus/seed-sectors"
    { printf '\x03\x00\x00\x04'; dd if="$g64" bs=1 skip=1000 count=64 status=none; } \
        > "$corpus/seed-gcr"
    {  # a 35-track image holding the BAM, the first directory sector and the files' sectors
        printf '\x04\x00'
        for s in 357 358 0 1 2 3 4 5; do
            printf "$(printf '\\x%02x\\x%02x' $((s & 255)) $((s >> 8)))"
            dd if="$seeds/seed.d64" bs=256 skip="$s" count=1 status=none
        done
    } > "$corpus/seed-d64"
    rm -rf "$seeds"
fi

build/fuzz/morvi-extract/disk_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=32768 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"

# Saved-game bodies: the first byte picks the reader (0 the whole body, 1 the main line,
# 2 engine B, 3 the restart timings, 4 the sound driver).
corpus=build/fuzz/corpus/snapshot
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
    printf '\x00{"screen":"Title","score":1,"x":[[{"a":null}]],"player_x":-5,"death_vel_y":1e-7}' \
        > "$corpus/seed-object"
    printf '\x00["InGame",1,2,3,4,5,6,7,true,0,false,1,true,0,0,false,false,0,0,false,0.5]' \
        > "$corpus/seed-array"
    printf '\x01{"DeathArc":{"phase":{"Wait":3},"y":1,"awaiting_sync":false}}' > "$corpus/seed-main"
    printf '\x02{"colours":[],"types":[null,{"raw":[1]}],"error":"\\u00e9","ruvo":null}' \
        > "$corpus/seed-engine-b"
    printf '\x03[{"post_fire":1,"banner_steps":[1,2],"death_late":null},[1,2,[]]]' \
        > "$corpus/seed-timing"
    printf '\x04{"mem":[1,2],"sid":[],"record":["Resume",{"Call":[1,2,3,4,true]}]}' \
        > "$corpus/seed-driver"
fi
build/fuzz/morvi-core/snapshot_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"

# Module files: the writer's golden file and odd archives (an encrypted member, a bad CRC,
# 2 MB of zeros deflated with its size told and hidden, Module.json, code page 437 names,
# names with "../").
corpus=build/fuzz/corpus/module
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
    cp morvi-module/fuzz/corpus/*.mrom morvi-module/tests/data/golden.mrom "$corpus"
fi
build/fuzz/morvi-module/module_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=16384 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"

# BPS patches: the first byte picks the way (0 the patch as given, 1 with its source and patch
# checksums made right, 2 a source and a target to make a patch of and apply).
corpus=build/fuzz/corpus/bps
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
    { printf '\x01BPS1\x2c\x81\x8a\x80\x8c\x85hi\x86\x94\x87\x80'; head -c 12 /dev/zero; } \
        > "$corpus/seed-actions"
    printf '\x02\x20the same words, the same words again and the same words' > "$corpus/seed-pair"
fi
build/fuzz/morvi-module/bps_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"

# VICE snapshots, as module making reads them: a module list from offset 37 with a small module
# and a whole C64MEM module, and one from offset 45 whose C64MEM module is one byte too small.
corpus=build/fuzz/corpus/vice
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
    {   printf 'VICE Snapshot File\x1a\x02\x00'; head -c 16 /dev/zero
        printf 'MAINCPU'; head -c 11 /dev/zero; printf '\x1e\x00\x00\x00'; head -c 8 /dev/zero
        printf 'C64MEM'; head -c 12 /dev/zero; printf '\x1a\x00\x01\x00'
        head -c 65540 /dev/urandom
    } > "$corpus/seed-37"
    {   printf 'VICE Snapshot File\x1a\x02\x01'; head -c 24 /dev/zero
        printf 'C64MEM'; head -c 12 /dev/zero; printf '\x19\x00\x01\x00'
        head -c 65539 /dev/urandom
    } > "$corpus/seed-45"
fi
build/fuzz/morvi-module/snapshot_walk_fuzz -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=4096 -max_len=70000 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"

# The edition's program loader: a loader stub with an empty stream, and a short stream alone.
corpus=build/fuzz/corpus/slv
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
    {   printf '\x01\x01\x08\x0c\x08\x0a\x00\x9e 2064\x00\x00\x00\x00\x00'
        printf '\x78\xa2\xfb\x9a\xd8\xa9\x38\x85\x01'; head -c 17 /dev/zero
        printf '\x4c\x34\x08\x00\x00\x00\x01\x0a\x00\xd0'
        printf '\xb9\x00\x09\x99\x00\x01\xb9\x40\x09\x99\x00\xe0'; head -c 4031 /dev/zero
    } > "$corpus/seed-empty-stream"
    printf '\x02\xf0\x40\x03\x06\x02\x02\x01\xc5\x04\x80\x08\x07\x03\x42\x03\x02\x01' > "$corpus/seed-stream"
fi
build/fuzz/morvi-engine-c/slv_loader_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
