#!/usr/bin/env bash
# Opening reports of 10, 40 and 100 MB in the report window, each in a process of its own so
# that each peak of resident memory is its own. See bench_viewer_open.cpp for the figures.
# Usage: bench/bench_viewer_open.sh [build folder, default build] [megabytes ..., default 10 40 100]
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 40 100)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for mb in "${sizes[@]}"; do
    echo "== $mb MB"
    "$build/bench/bench_viewer_open" "$mb"
done
