#!/usr/bin/env bash
# 1,000 sequential ICMP echoes to 127.0.0.1 through the echo component against iputils ping
# (ping -c 1000 -i 0 -q 127.0.0.1), side by side in one hyperfine run. Goal: at most 1.2 times.
# bench_echo 0 is the same program without echoes: its start-up, which is not the component's.
# bench_echo also prints the time of its echo loop alone.
# Needs an ICMP socket (root, CAP_NET_RAW or net.ipv4.ping_group_range).
# Usage: bench/bench_echo.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
"$build/bench/bench_echo" 1000
hyperfine -N --warmup 10 --runs 50 \
    "ping -c 1000 -i 0 -q 127.0.0.1" \
    "$build/bench/bench_echo 0" \
    "$build/bench/bench_echo 1000"
