#!/usr/bin/env bash
# One walk over 200 numeric loopback entries (ping only, reports written) against a shell loop
# running iputils "ping -c 1 -W 4" for each of the same 200 addresses, side by side in one
# hyperfine run. Goal: the walk takes at most 1.0 times the loop.
# Then 100 walks in one process: resident memory after the last walk less than 1 MB above
# that after the first.
# Needs an ICMP socket (root, CAP_NET_RAW or net.ipv4.ping_group_range).
# Usage: bench/bench_walk.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
addresses=$(for i in $(seq 0 199); do echo "127.0.$((i / 250)).$((i % 250 + 1))"; done | tr '\n' ' ')
hyperfine -N --warmup 2 --runs 10 \
    "bash -c 'for a in $addresses; do ping -c 1 -W 4 \$a >/dev/null; done'" \
    "$build/bench/bench_walk 1 200"
"$build/bench/bench_walk" 100 200
