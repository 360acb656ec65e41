#!/usr/bin/env bash
# The concurrent walk beside the ordinary one and beside fping, in a private network namespace
# of its own: loopback up, 192.0.2.0/24 routed into it where nobody answers, so no packet leaves
# this machine. Under xvfb-run with xdotool, keys are typed during the outage walk too.
# Needs root (or unprivileged user namespaces) for unshare, and the fping package for its figure.
# Usage: bench/bench_concurrent_walk.sh [build folder, default build] [outage|services|fping|scale|all]
set -euo pipefail
build=$(realpath "${1:-build}")
which=${2:-all}
display=()
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    display=(xvfb-run -a)
fi
unshare -n -- sh -c '
    ip link set lo up
    ip route add 192.0.2.0/24 dev lo
    sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    exec "$@"' sh "${display[@]}" "$build/bench/bench_concurrent_walk" "$which"
