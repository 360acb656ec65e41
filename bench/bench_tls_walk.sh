#!/usr/bin/env bash
# 200 entries with all four services walked in plain text and over TLS (see bench_tls_walk.cpp),
# in a private network namespace: only loopback, its well-known ports free for the peers.
# Needs root (or unprivileged user namespaces) for unshare, and openssl for the certificate.
# Usage: bench/bench_tls_walk.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=$(seq -f 'IP:127.0.0.%g' -s, 1 200)
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 -subj /CN=bench \
    -addext "subjectAltName=${names%,}" -keyout "$work/bench.key" -out "$work/bench.pem" 2>/dev/null
unshare -n -- sh -c '
    ip link set lo up
    sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    for mode in plain tls; do
        "$1" peers $mode "$2" > "$2/peers-$mode" & peers=$!
        until grep -qs ready "$2/peers-$mode"; do sleep 0.1; done
        "$1" walk $mode "$2" || true
        kill $peers; wait $peers 2>/dev/null || true
    done' sh "$build/bench/bench_tls_walk" "$work"
