#!/usr/bin/env bash
# The four good service checks (HTTP, FTP, SMTP, POP3) against loopback peers, 1,000 rounds,
# against `nc -z` (netcat-openbsd) on the same four ports the same number of times, side by
# side in one hyperfine run. Goal: our median at most that of nc -z.
# First: what a check against a peer that accepts and never answers costs (goal: at most the
# bound plus 100 ms).
# Usage: bench/bench_checks.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"; [ -n "${SERVE_PID:-}" ] && kill "$SERVE_PID"' EXIT
"$build/bench/bench_checks" silent 10
coproc SERVE { "$build/bench/bench_checks" serve; }
read -r _ http ftp smtp pop <&"${SERVE[0]}"
hyperfine -N --warmup 1 --runs 5 \
    "bash -c 'for i in \$(seq 1000); do nc -z 127.0.0.1 $http; nc -z 127.0.0.1 $ftp; nc -z 127.0.0.1 $smtp; nc -z 127.0.0.1 $pop; done'" \
    "$build/bench/bench_checks run 1000 $http $ftp $smtp $pop"
