#!/usr/bin/env bash
# A compiler and linker launcher that notes the processor time (user + system) of each
# compile or link, so a build's cost can be read per file however loaded the machine is.
#   CMAKE_CXX_COMPILER_LAUNCHER=tools/cpu-time.sh, log in $MORVI_CPU_LOG: "SECONDS OUTPUT" lines
set -u
out=unknown
prev=
for arg in "$@"; do
    if [ "$prev" = "-o" ]; then
        out=$arg
    fi
    prev=$arg
done
"$@"
rc=$?
if [ -n "${MORVI_CPU_LOG:-}" ]; then
    # `times` must run in this shell to see its children; its second line holds their user
    # and system time, e.g. "1m2.345s 0m0.100s".
    stamp=$(mktemp)
    times > "$stamp"
    sed -n 2p "$stamp" | awk -v out="$out" '{
        t = 0
        for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
        printf "%.2f %s\n", t, out }' >> "$MORVI_CPU_LOG"
    rm -f "$stamp"
fi
exit $rc
