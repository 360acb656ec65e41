#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb into doc/screenshots (or the folder given).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/doc/screenshots}"
build="$here/build-screenshots"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSENTINEX_TESTS=OFF \
    -DSENTINEX_BENCH=OFF -DSENTINEX_SCREENSHOTS=ON >/dev/null
targets=(screenshots)
for t in alarmbox; do
    if cmake --build "$build" --target help | grep -q "^$t:"; then targets+=("$t"); fi
done
cmake --build "$build" -j2 --target "${targets[@]}"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/tools/screenshots" "$out"
