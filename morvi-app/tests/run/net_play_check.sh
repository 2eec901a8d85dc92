#!/usr/bin/env bash
# Two programs play one network game, each in its own window under one Xvfb, in a network
# namespace of their own (only its loopback network, with the broadcast address routed there,
# so the search stays inside). The host offers the game, the other side finds it with the search
# and joins; both play at least 1,000 frames with inputs of their own, stop in PAUSED and write
# the frame counts and state hashes of their games, which must agree. Then the host leaves:
#   same time, window closed: the other side plays on alone without a text;
#   take turns, window closed: the other side shows THE OTHER PLAYER LEFT;
#   take turns, killed: the other side shows CONNECTION LOST.
#   net_play_check.sh CHECK_PROGRAM WORK_FOLDER KIT_DIGESTS(0|1)
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    check=$1 work=$2 kit_digests=$3
    if [ "$kit_digests" != 1 ]; then
        echo "skipped: built with an owner's digests file"
        exit 77
    fi
    for tool in xvfb-run xauth unshare ip; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
    if ! unshare -rn true 2>/dev/null; then
        echo "skipped: no network namespace can be made here"
        exit 77
    fi
    rm -rf "$work"
    mkdir -p "$work"
    exec unshare -rn bash "$0" --inside "$check" "$work"
fi

check=$2 work=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
ip link set lo up
ip route add 255.255.255.255 dev lo
unset XDG_CONFIG_HOME XDG_DATA_HOME APPDATA USERPROFILE
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# The X libraries keep allocations until exit by design; they are not ours to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
    set -euo pipefail
    check=$1 work=$2
    fail() { echo "FAILED: $*" >&2; exit 1; }
    # Waits up to 90 s for a file.
    await() {
        for _ in $(seq 1 900); do
            [ -e "$1" ] && return 0
            kill -0 "$2" 2>/dev/null || return 1
            sleep 0.1
        done
        return 1
    }
    field() { grep "^$2 " "$1" | cut -d" " -f2-; }

    scenario() {
        local mode=$1 ending=$2 dir="$work/$1-$2"
        mkdir -p "$dir/host" "$dir/join" "$dir/exchange"
        HOME="$dir/host" "$check" "$dir/host" "$dir/exchange" host "$mode" "$ending" \
            >"$dir/host.out" 2>"$dir/host.err" &
        local host=$!
        await "$dir/exchange/hosting" "$host" || fail "$mode/$ending: no hosting: $(cat "$dir/host.err")"
        HOME="$dir/join" "$check" "$dir/join" "$dir/exchange" join "$mode" "$ending" \
            >"$dir/join.out" 2>"$dir/join.err" &
        local join=$!
        if [ "$ending" = kill ]; then
            await "$dir/exchange/host-leaves" "$host" || fail "$mode/$ending: host: $(cat "$dir/host.err")"
            kill -KILL "$host"
            { wait "$host"; } 2>/dev/null || true
        fi
        wait "$join" || fail "$mode/$ending: the joining side: $(cat "$dir/join.err") $(tail -n 3 "$dir/join.out")"
        if [ "$ending" != kill ]; then
            wait "$host" || fail "$mode/$ending: the host: $(cat "$dir/host.err") $(tail -n 3 "$dir/host.out")"
        fi
        local h="$dir/exchange/host.txt" j="$dir/exchange/join.txt"
        if [ "$mode" = same ]; then
            [ "$(field "$h" own)" = "$(field "$j" copy)" ] ||
                fail "host game $(field "$h" own), its copy on the other side $(field "$j" copy)"
            [ "$(field "$j" own)" = "$(field "$h" copy)" ] ||
                fail "joined game $(field "$j" own), its copy on the host $(field "$h" copy)"
            frames=$(field "$h" own | cut -d" " -f1)
        else
            [ "$(field "$h" game)" = "$(field "$j" game)" ] ||
                fail "host $(field "$h" game), other side $(field "$j" game)"
            frames=$(field "$h" game | cut -d" " -f1)
        fi
        [ "$frames" -ge 1000 ] || fail "only $frames frames played"
        echo "$mode/$ending: $frames frames in step, $(tail -n 1 "$dir/join.out")"
    }

    scenario same quit
    scenario turns quit
    scenario turns kill
' bash "$check" "$work"
