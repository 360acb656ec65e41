#!/usr/bin/env bash
# The ordinary walk through the window program over 10 (or SERVERS) entries whose FTP service
# accepts and never answers, NetWaitSec 3: a key typed every 300 ms into a text field of the
# window during the whole walk. Prints the longest time a key waited for the window, how many
# were lost, and the walk's duration. Goal: at most 100 ms, none lost.
# Runs in a private network namespace (its loopback answers echo; a listener on its port 21
# accepts and stays silent), on a virtual X server of its own. Needs root (or unprivileged
# user namespaces) for unshare, xvfb-run, xdotool, xprop and python3.
# Usage: bench/bench_hung_checks.sh [build folder, default build] [servers, default 10]
set -euo pipefail
build=$(realpath "${1:-build}")
servers=${2:-10}
here=$(dirname "$(realpath "$0")")
unshare -n -- sh -c '
    ip link set lo up
    sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    exec "$@"' sh xvfb-run -a -s "-screen 0 1280x1024x24" \
    python3 "$here/window_bench.py" hung "$build/bin/sentinex" "$servers"
