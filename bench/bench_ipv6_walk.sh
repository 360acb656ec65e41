#!/usr/bin/env bash
# The walk over IPv6 servers beside the one over IPv4, in a private network namespace of its
# own: loopback up and 2001:db8:7::/64 local to it, so no packet leaves this machine.
# Needs root (or unprivileged user namespaces) for unshare.
# Usage: bench/bench_ipv6_walk.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
unshare -n -- sh -c '
    ip link set lo up
    ip -6 route add local 2001:db8:7::/64 dev lo
    sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    exec "$@"' sh "$build/bench/bench_ipv6_walk"
