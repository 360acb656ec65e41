#!/usr/bin/env bash
# Start-up of the monitor to its shown, idle main window against a minimal Qt Widgets program
# showing an empty window, side by side in one hyperfine run. Goal: at most 1.3 times.
# The same window with one label shows what the font database alone costs.
# Usage: bench/startup.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/run" "$work/config"
chmod 700 "$work/run"
cp "$build/bench/startup_monitor" "$build/bench/startup_minimal" "$build/bench/startup_label" "$work/app/"
cp "$build/bin/sentinex.svg" "$work/app/"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
hyperfine -N --warmup 5 --runs 60 "$work/app/startup_minimal" "$work/app/startup_label" "$work/app/startup_monitor"
