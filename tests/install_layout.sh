#!/usr/bin/env bash
# Installs the build into a fresh prefix (with a blank and a dollar sign in its path, as a
# user's folder may have) and checks the layout: one folder with the programs and their files,
# the menu entry naming the installed monitor, the icon in the desktop's places.
#   install_layout.sh <build folder> <program>...
set -euo pipefail
build="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/my apps \$HOME"

cmake --install "$build" --prefix "$prefix" >/dev/null
folder="$prefix/lib/sentinex"
fail=0
check() { if ! "$@"; then echo "FAIL: $*"; fail=1; fi; }

for program in "$@"; do
    check test -x "$folder/$program"
done
# The monitor's modules lie beside it, where it looks for them.
if [[ " $* " == *" sentinex "* ]]; then
    for module in sentinex-window.so sentinex-sound.so sentinex-metrics.so; do
        check test -s "$folder/$module"
    done
fi
check test -s "$folder/warning.wav"
check test -s "$folder/sentinex.rtf"
check test -z "$(find "$prefix" -mindepth 1 -maxdepth 1 ! -name lib ! -name share)"

entry="$prefix/share/applications/sentinex.desktop"
check test -f "$entry"
check grep -qx '\[Desktop Entry\]' "$entry"
check grep -qx 'Type=Application' "$entry"
check grep -qx 'Icon=sentinex' "$entry"
# Exec= quotes the path and escapes its dollar sign; the value doubles the backslash.
expected_exec="Exec=\"$work/my apps \\\\\$HOME/lib/sentinex/sentinex\""
check grep -qxF "$expected_exec" "$entry"

for size in 16 22 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/sentinex.png"
    check test -s "$icon"
    check test "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a"
done
check test -s "$prefix/share/icons/hicolor/scalable/apps/sentinex.svg"

if [ "$fail" -ne 0 ]; then
    find "$prefix" | sed "s|$work|<prefix>|"
    cat "$entry" 2>/dev/null || true
    exit 1
fi
echo "install layout ok: $# programs"
