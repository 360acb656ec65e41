#!/usr/bin/env bash
# The monitor without a display needs no display library: the program links none, neither
# itself nor through the libraries it needs, and `sentinex --headless` runs where Qt's GUI
# libraries cannot be loaded (an empty file bound over each in a private mount namespace). A
# window start there says why it cannot open, and ends.
#   headless_without_display.sh <folder of the programs>
set -euo pipefail
bin="$1"
display='libQt6(Gui|Widgets|Multimedia|OpenGL|XcbQpa)|libX11|libxcb|libEGL|libGL|libwayland|libfontconfig|libfreetype|libpulse|libxkbcommon'
fail=0

if readelf -d "$bin/sentinex" | grep NEEDED | grep -E "$display"; then
    echo "FAIL: sentinex itself links a display library"
    fail=1
fi
if ldd "$bin/sentinex" | grep -E "$display"; then
    echo "FAIL: the libraries sentinex needs link a display library"
    fail=1
fi
[ "$fail" -eq 0 ] || exit 1

if ! unshare -rmn true 2>/dev/null; then
    echo "no user namespaces here: the run without the libraries is skipped"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/config" "$work/data" "$work/run"
chmod 700 "$work/run"
cp "$bin"/sentinex "$bin"/sentinex-*.so "$work/app/"
: >"$work/empty"
# The files the dynamic loader would open for Qt's GUI libraries, links followed.
mapfile -t hidden < <(ldd "$bin/sentinex-window.so" | awk '$1 ~ /^libQt6(Gui|Widgets)\.so/ { print $3 }' | xargs -r readlink -f)
if [ "${#hidden[@]}" -ne 2 ]; then
    echo "FAIL: the window module does not name Qt's GUI libraries: ${hidden[*]}"
    exit 1
fi

# In a private mount and network namespace: the libraries are empty files, there is no network.
unshare -rmn env WORK="$work" bash -s "${hidden[@]}" <<'INSIDE'
set -euo pipefail
for lib in "$@"; do
    mount --bind "$WORK/empty" "$lib"
done
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
cd "$WORK"
fail=0

"$WORK/app/sentinex" --headless >"$WORK/out" 2>"$WORK/err" &
monitor=$!
# Up and walking: the program has said where its data is; a crash or an end is no start.
for _ in $(seq 600); do
    if grep -q 'Údaje programu' "$WORK/out" || ! kill -0 "$monitor" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if kill -0 "$monitor" 2>/dev/null; then
    kill -TERM "$monitor"
    status=0
    wait "$monitor" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: sentinex --headless ended with $status on SIGTERM"
        fail=1
    fi
else
    status=0
    wait "$monitor" || status=$?
    echo "FAIL: sentinex --headless did not run without Qt's GUI libraries (status $status)"
    fail=1
fi
grep -q 'Údaje programu' "$WORK/out" || { echo "FAIL: no start line"; fail=1; }
cat "$WORK/out" "$WORK/err"

# The window cannot open: the reason, and the status of a program that could not start.
status=0
"$WORK/app/sentinex" >"$WORK/out" 2>"$WORK/err" || status=$?
cat "$WORK/err"
if [ "$status" -ne 1 ] || ! grep -q 'Okno programu sa nedá otvoriť: súčasť programu sentinex-window.so sa nedá načítať' "$WORK/err"; then
    echo "FAIL: a window start without the libraries ended with $status"
    fail=1
fi
exit "$fail"
INSIDE
echo "sentinex --headless runs without Qt's GUI libraries"
