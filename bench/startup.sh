#!/usr/bin/env bash
# Start-up of the monitor (the built sentinex with its modules, in a fresh folder) to its shown,
# idle main window, against a minimal Qt Widgets program showing a window with one label (and
# one with an empty window), side by side in one hyperfine run. Goal: at most 1.5 times the
# window with one label, since any window that shows text pays for the font database.
# A fourth program, the skeleton, is the monitor's window with nothing behind it (the same menus,
# tabs and kinds of widgets on its first page): what Qt Widgets alone costs for such a window.
# bench/startup_quit.so, preloaded into the monitor only, ends it at its first idle turn; each
# command goes through env so that all three pay the same exec.
# Usage: bench/startup.sh [build folder, default build]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/run" "$work/config"
chmod 700 "$work/run"
cp "$build/bench/startup_minimal" "$build/bench/startup_label" "$build/bench/startup_skeleton" \
    "$build/bench/startup_quit.so" "$work/app/"
cp "$build/bin/sentinex" "$build/bin/"sentinex-*.so "$build/bin/sentinex.svg" "$work/app/"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
# STARTUP_QUIT_AT=app: all four end as soon as their application object is made (the preload
# goes into the references as well), which measures loading alone.
reference=
[[ ${STARTUP_QUIT_AT:-} == app ]] && reference="LD_PRELOAD=$work/app/startup_quit.so"
# ROUNDS=N: the four in turn, N rounds (bench/interleaved.py), instead of one batch after another.
if [[ ${ROUNDS:-} ]]; then
    python3 "$(dirname "$0")/interleaved.py" "$ROUNDS" "label=env $reference $work/app/startup_label" \
        "skeleton=env $reference $work/app/startup_skeleton" "minimal=env $reference $work/app/startup_minimal" \
        "sentinex=env LD_PRELOAD=$work/app/startup_quit.so $work/app/sentinex"
    exit
fi
hyperfine -N --warmup 5 --runs "${RUNS:-60}" -n minimal "env $reference $work/app/startup_minimal" \
    -n label "env $reference $work/app/startup_label" \
    -n skeleton "env $reference $work/app/startup_skeleton" \
    -n sentinex "env LD_PRELOAD=$work/app/startup_quit.so $work/app/sentinex"
