#!/usr/bin/env bash
# Start-up of the monitor (the built sentinex with its modules, in a fresh folder) to its shown,
# idle main window, against a minimal Qt Widgets program showing a window with one label (and
# one with an empty window), side by side in one hyperfine run. Goal: at most 1.5 times the
# window with one label, since any window that shows text pays for the font database.
# bench/startup_quit.so, preloaded into the monitor only, ends it at its first idle turn; each
# command goes through env so that all three pay the same exec.
# Usage: bench/startup.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/run" "$work/config"
chmod 700 "$work/run"
cp "$build/bench/startup_minimal" "$build/bench/startup_label" "$build/bench/startup_quit.so" "$work/app/"
cp "$build/bin/sentinex" "$build/bin/"sentinex-*.so "$build/bin/sentinex.svg" "$work/app/"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
hyperfine -N --warmup 5 --runs "${RUNS:-60}" -n minimal "env $work/app/startup_minimal" -n label "env $work/app/startup_label" \
    -n sentinex "env LD_PRELOAD=$work/app/startup_quit.so $work/app/sentinex"
