#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and the address and undefined-behaviour
# sanitizers in build/fuzz, over the same component libraries as the program, and runs each:
#   tools/fuzz.sh [SECONDS [TARGET...]]   (default 60 seconds for each of every target)
# A target's corpus starts from its kept inputs (fuzz/TARGET/ in its component) and the seeds
# that its source makes with the project's own writers, and grows in build/fuzz/corpus/TARGET.
# Findings are written to build/fuzz/findings/; once fixed, a finding is kept in fuzz/TARGET/,
# where the test build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

bash tools/install-deps.sh
# libstdc++'s std::source_location needs clang 15 or newer; Debian 12's own clang is 14.
clang_version=16
if ! command -v "clang++-$clang_version" >/dev/null ||
    [ ! -d "/usr/lib/llvm-$clang_version/lib/clang/$clang_version/lib/linux" ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "clang-$clang_version" \
        "libclang-rt-$clang_version-dev"
fi

# Each target: its component's folder and the largest input it is given (inputs stay small so
# that each run is quick; those that take a whole saved game take a few hundred kilobytes).
declare -A component max_len
add() { component[$1]=$2; max_len[$1]=$3; }
add disk_fuzz morvi-extract 32768
add snapshot_fuzz morvi-core 300000
add module_fuzz morvi-module 16384
add bps_fuzz morvi-module 65536
add snapshot_walk_fuzz morvi-module 70000
add slv_loader_fuzz morvi-engine-c 65536
add slv_stage_fuzz morvi-engine-c 2048
add engine_b_fuzz morvi-core 300000
add runner_fuzz morvi-module 65536
add image_play_fuzz morvi-module 4096
add prefs_fuzz morvi-app 16384
add saved_game_fuzz morvi-app 300000
add update_fuzz morvi-app 65536
add net_fuzz morvi-app 16384
add slv_scores_fuzz morvi-app 1024
order=(disk_fuzz snapshot_fuzz module_fuzz bps_fuzz snapshot_walk_fuzz slv_loader_fuzz
    slv_stage_fuzz engine_b_fuzz runner_fuzz image_play_fuzz prefs_fuzz saved_game_fuzz
    update_fuzz net_fuzz slv_scores_fuzz)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${order[@]}")
fi
for target in "${targets[@]}"; do
    if [ -z "${component[$target]:-}" ]; then
        echo "fuzz.sh: no fuzz target $target (there are: ${order[*]})" >&2
        exit 2
    fi
done

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="clang-$clang_version" -DCMAKE_CXX_COMPILER="clang++-$clang_version" \
    -DMORVI_FUZZ=ON -DMORVI_TESTS=OFF -DMORVI_BENCH=OFF
cmake --build build/fuzz --target "${targets[@]}"

findings=build/fuzz/findings
mkdir -p "$findings"
failed=()
for target in "${targets[@]}"; do
    program=build/fuzz/${component[$target]}/$target
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    if [ -z "$(ls -A "$corpus")" ]; then
        kept=${component[$target]}/fuzz/$target
        if [ -d "$kept" ]; then
            cp "$kept"/* "$corpus"/
        fi
        MORVI_FUZZ_SEEDS=$corpus "$program"
    fi
    echo "== $target"
    if ! "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -max_len="${max_len[$target]}" -artifact_prefix="$findings/$target-" \
        -print_final_stats=1 "$corpus"; then
        failed+=("$target")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz.sh: findings in ${failed[*]} (see $findings)" >&2
    exit 1
fi
