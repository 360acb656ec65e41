#!/usr/bin/env bash
# The four good service checks (HTTP, FTP, SMTP, POP3) against loopback peers, 1,000 rounds,
# against `nc -z` (netcat-openbsd) on the same four ports the same number of times, side by
# side in one hyperfine run. Goal: our median at most that of nc -z.
# First: what a check against a peer that accepts and never answers costs (goal: at most the
# bound plus 100 ms).
# Usage: [RUNS=5] bench/bench_checks.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
export XDG_CONFIG_HOME=$(mktemp -d)
serve_pid=
trap 'rm -rf "$XDG_CONFIG_HOME"; if [ -n "$serve_pid" ]; then kill "$serve_pid"; fi' EXIT
"$build/bench/bench_checks" silent 10
coproc SERVE { exec "$build/bench/bench_checks" serve; }
serve_pid=$SERVE_PID
read -r _ http ftp smtp pop <&"${SERVE[0]}"
json=$(mktemp)
hyperfine -N --warmup 1 --runs "${RUNS:-5}" --export-json "$json" \
    "bash -c 'for i in \$(seq 1000); do nc -z 127.0.0.1 $http; nc -z 127.0.0.1 $ftp; nc -z 127.0.0.1 $smtp; nc -z 127.0.0.1 $pop; done'" \
    "$build/bench/bench_checks run 1000 $http $ftp $smtp $pop"
/usr/bin/python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %8.3f s  %s" % (r["median"], r["command"]))' "$json"
rm -f "$json"
