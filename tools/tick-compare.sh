#!/usr/bin/env bash
# Compares the whole tick (morvi_app_bench, BM_whole_tick: the game's step, the wide picture and
# 20 ms of sound from both chips) of an older commit with the current tree, both built alike
# (Release, benchmarks only) and run side by side on one core, in turns, so that other work on
# the machine weighs on both alike. With valgrind installed it also counts the instructions of
# a tick under callgrind, which load does not change.
#   bash tools/tick-compare.sh [--rounds N] [--core C] [--current DIR] [REF]
# REF defaults to d764e14; --current takes an existing Release build with the benchmarks for the
# current tree instead of building one.
# The old commit is cloned into build/tick-compare/REF and built there, kept for the next run;
# the current tree (with its uncommitted changes) is built in build/tick-compare/current.
# Nothing of either is committed (build/ is not tracked).
set -euo pipefail
cd "$(dirname "$0")/.."

ref=d764e14
rounds=5
core=$(($(nproc) - 1))
current=build/tick-compare/current
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --core) core=$2; shift 2 ;;
        --current) current=$2; shift 2 ;;
        *) ref=$1; shift ;;
    esac
done

bash tools/install-deps.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/morvi-tick-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
old=build/tick-compare/$ref
if [ ! -d "$old/src" ]; then
    rm -rf "$old"
    mkdir -p "$old"
    git clone -q --no-hardlinks . "$old/src"
    git -C "$old/src" checkout -q --detach "$ref"
fi

build() {  # source folder, build folder
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVI_BENCH=ON \
        -DMORVI_TESTS=OFF > /dev/null 2>&1
    cmake --build "$2" -j 2 --target morvi_app_bench > /dev/null 2>&1
}
echo "building $ref and the current tree (Release, 2 jobs)"
build "$old/src" "$old/build"
if [ "$current" = build/tick-compare/current ]; then
    build . "$current"
else
    cmake --build "$current" -j 2 --target morvi_app_bench > /dev/null 2>&1
fi
old_bench=$old/build/morvi-app/morvi_app_bench
new_bench=$current/morvi-app/morvi_app_bench

echo "old: $(git -C "$old/src" log -1 --format='%h %s' | cut -c1-90)"
echo "new: $(git log -1 --format='%h %s' | cut -c1-90)$(git diff --quiet HEAD || echo ' (and changes)')"
echo "core $core of $(nproc --all); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load before: $(uptime | sed 's/.*load average/load average/')"

# The tick's share of the 20 ms frame, in per cent, from one run of a benchmark binary.
share() {
    taskset -c "$core" "$1" --benchmark_filter=BM_whole_tick --benchmark_min_time=1 \
        --benchmark_format=csv 2> /dev/null |
        awk -F, '/^"?BM_whole_tick/ { for (i = 1; i <= NF; ++i) if (h[i] == "frame_share_pct") print $i }
                 /^name,/ { for (i = 1; i <= NF; ++i) { h[i] = $i; gsub(/"/, "", h[i]) } }'
}
old_shares=()
new_shares=()
for ((r = 1; r <= rounds; ++r)); do
    old_shares+=("$(share "$old_bench")")
    new_shares+=("$(share "$new_bench")")
    printf 'round %d: old %.3f %%, new %.3f %% of the frame\n' "$r" "${old_shares[-1]}" "${new_shares[-1]}"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
old_median=$(median "${old_shares[@]}")
new_median=$(median "${new_shares[@]}")
awk -v o="$old_median" -v n="$new_median" 'BEGIN {
    printf "median: old %.3f %%, new %.3f %% of the frame; new / old = %.2f\n", o, n, n / o }'
echo "load after: $(uptime | sed 's/.*load average/load average/')"

if command -v valgrind > /dev/null; then
    # Instructions per tick: only the tick's own calls are collected (not the benchmark's set-up
    # or its timing), over as many ticks as the wide picture was composed.
    instructions() {
        local out=$work/callgrind.$2
        local fn
        local toggles=()
        for fn in 'GameState::step(*' 'wide::update_history*' 'wide::side_cells*' \
            'RenderView::from_state*' 'vic::render_view*' 'wide::compose_picture*' \
            '*ResidFpChip::clock*' '*ResidFpChip::write*'; do
            toggles+=("--toggle-collect=$fn")
        done
        valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
            --compress-strings=no "${toggles[@]}" "$1" --benchmark_filter=BM_whole_tick \
            --benchmark_min_time=0.2 > /dev/null 2> "$out.log"
        local total
        total=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$out.log")
        local ticks
        ticks=$(awk '/^cfn=/ { to = $0 } /^calls=/ { if (to ~ /wide::compose_picture/) n += substr($1, 7) }
                     END { print n }' "$out")
        awk -v t="$total" -v n="$ticks" 'BEGIN { printf "%.0f", t / n }'
    }
    old_ir=$(instructions "$old_bench" old)
    new_ir=$(instructions "$new_bench" new)
    awk -v o="$old_ir" -v n="$new_ir" 'BEGIN {
        printf "instructions per tick (callgrind): old %d, new %d; new / old = %.2f\n", o, n, n / o }'
else
    echo "valgrind is not installed: no instruction counts (apt-get install valgrind)"
fi
