#!/usr/bin/env bash
# A walk over 20 servers that never answer: a private network namespace whose loopback ignores
# echo (so no packet leaves this machine), where each echo runs to its 4 s time-out. Prints the
# longest gap of the main thread's event handling during the walk and, on a virtual X server of
# its own (xvfb-run, xdotool), the longest time a typed key waited for the window. Goal: at most
# 100 ms each. Needs root (or unprivileged user namespaces) for unshare.
# Usage: bench/bench_silent_walk.sh [build folder, default build] [servers, default 20]
set -euo pipefail
build=$(realpath "${1:-build}")
servers=${2:-20}
display=()
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    display=(xvfb-run -a)
fi
unshare -n -- sh -c '
    ip link set lo up
    sysctl -qw net.ipv4.icmp_echo_ignore_all=1
    sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    exec "$@"' sh "${display[@]}" "$build/bench/bench_silent_walk" "$servers"
