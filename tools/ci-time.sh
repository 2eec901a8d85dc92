#!/usr/bin/env bash
# Measures the test command as CI meets it: a fresh clone of the committed work into a
# temporary folder, two cores (taskset -c 0,1), no compiler cache, then `bash .ci/run`.
# Prints the build's and the tests' wall times, the processor time the build's compiles and
# links took (which other load on the machine barely changes), the slowest files, and the
# machine's load before and after.
#   bash tools/ci-time.sh [--keep] [REF]   REF defaults to HEAD; --keep leaves the clone
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
ref=HEAD
for arg in "$@"; do
    case "$arg" in
        --keep) keep=1 ;;
        *) ref=$arg ;;
    esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/morvi-ci-time.XXXXXX")
if [ "$keep" -eq 0 ]; then
    trap 'rm -rf "$work"' EXIT
fi
git clone -q --no-hardlinks . "$work/src"
git -C "$work/src" checkout -q --detach "$ref"
echo "commit: $(git -C "$work/src" log -1 --format='%h %s' | cut -c1-100)"
echo "machine: $(nproc --all) cores, using 0 and 1; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load before: $(uptime | sed 's/.*load average/load average/')"

cpu_log="$work/cpu.log"
start=$SECONDS
set +e
(
    cd "$work/src"
    export CCACHE_DISABLE=1 MORVI_CPU_LOG="$cpu_log"
    export CMAKE_CXX_COMPILER_LAUNCHER="$PWD/tools/cpu-time.sh"
    export CMAKE_C_COMPILER_LAUNCHER="$PWD/tools/cpu-time.sh"
    export CMAKE_CXX_LINKER_LAUNCHER="$PWD/tools/cpu-time.sh"
    taskset -c 0,1 bash .ci/run
) > "$work/ci.log" 2>&1
rc=$?
set -e
total=$((SECONDS - start))
echo "load after: $(uptime | sed 's/.*load average/load average/')"

grep -E '^build: ' "$work/ci.log" || true
grep -E 'tests passed|tests failed' "$work/ci.log" | tail -n 1 || true
grep -E '^Total Test time' "$work/ci.log" | sed 's/^Total Test time (real) = */tests: /' || true
if [ -s "$cpu_log" ]; then
    awk '{ s += $1; if ($2 ~ /\.o$/) c += $1; else l += $1 }
         END { printf "build CPU: %.0f s (compiles %.0f s, links %.0f s, %d steps)\n", s, c, l, NR }' \
        "$cpu_log"
    echo "slowest steps (CPU seconds):"
    sort -rn "$cpu_log" | sed -n '1,15s/^/  /p'
fi
printf 'whole run: %d min %02d s, exit %d\n' $((total / 60)) $((total % 60)) "$rc"
if [ "$keep" -eq 1 ]; then
    echo "clone and logs kept in $work"
elif [ "$rc" -ne 0 ]; then
    tail -n 40 "$work/ci.log"
fi
exit "$rc"
