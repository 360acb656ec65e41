#!/usr/bin/env bash
# Sets everything up on Debian 12, builds in Release and starts the monitor.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSENTINEX_TESTS=OFF -DSENTINEX_BENCH=OFF >/dev/null
cmake --build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. Run it in a virtual one:  xvfb-run -a build/bin/sentinex"
    echo "or without any window:                     QT_QPA_PLATFORM=offscreen build/bin/sentinex"
    exit 0
fi
exec build/bin/sentinex
