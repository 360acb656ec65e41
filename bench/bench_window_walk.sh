#!/usr/bin/env bash
# The ordinary walk through the window program over 400 (or SERVERS) numeric loopback entries,
# ping only, against a shell loop of iputils "ping -c 1 -W 4" over the same addresses run right
# after it: from the key that picks "Štart !" in the menu "Súbor" to the last server's echo line
# in its report file. Each run starts the monitor afresh (a program folder, home and XDG folders
# of its own, the table filled by its own --import-servers) on a virtual X server of its own.
# Prints both times and their ratio for each of RUNS runs, then the medians. Goal: at most 0.7.
# Needs xvfb-run, xdotool, python3 and an ICMP socket (root, CAP_NET_RAW or
# net.ipv4.ping_group_range).
# Usage: bench/bench_window_walk.sh [build folder, default build] [servers, default 400] [runs, default 5]
set -euo pipefail
build=$(realpath "${1:-build}")
servers=${2:-400}
runs=${3:-5}
here=$(dirname "$(realpath "$0")")
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    python3 "$here/window_bench.py" walk "$build/bin/sentinex" "$servers" "$runs"
