#!/usr/bin/env bash
# The bar under the X server of a Wayland session: weston with XWayland (pixman, no GPU), and
# alarmbox started as the monitor starts it on such a desktop (DISPLAY and WAYLAND_DISPLAY both
# set). Its place, read through xdotool on the XWayland display, is the left edge 158 and a top
# within the bar's range on the screen; read again a second later it has moved. Under the compositor's window
# manager it would stay where the manager put it.
#   alarmbox_xwayland.sh <alarmbox> headless   weston's headless backend; it has no input device,
#                                              so the bar is ended by its process id
#   alarmbox_xwayland.sh <alarmbox> nested     weston in a window of a private Xvfb, whose
#                                              pointer clicks the bar through the compositor
set -u
alarmbox=$1
backend=$2

# XWayland listens in /tmp/.X11-unix, which only exists where an X server ran before: the test
# makes its own, in a /tmp and a network of its own (private_x.sh).
[ -n "${SENTINEX_PRIVATE_X:-}" ] || exec bash "$(dirname "$0")/private_x.sh" bash "$0" "$@"

tools="weston Xwayland xdotool"
[ "$backend" = nested ] && tools="$tools Xvfb"
for tool in $tools; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done

run=$(mktemp -d)
chmod 700 "$run"
socket=wl-sentinex-$$
pids=()
finish() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$run"
}
trap finish EXIT
fail() { echo "FAIL: $*"; [ -f "$run/weston.log" ] && tail -20 "$run/weston.log"; exit 1; }
# Up to 10 s for a command to print something.
await() {
    local out
    for _ in $(seq 100); do
        out=$("$@" 2>/dev/null) && [ -n "$out" ] && { echo "$out"; return 0; }
        sleep 0.1
    done
    return 1
}

outer=
if [ "$backend" = nested ]; then
    Xvfb -displayfd 3 -screen 0 1100x800x24 -nolisten tcp 3>"$run/xvfb.display" 2>/dev/null &
    pids+=($!)
    outer=:$(await sed -n 1p "$run/xvfb.display") || fail "Xvfb did not start"
    XDG_RUNTIME_DIR=$run DISPLAY=$outer weston --backend=x11-backend.so --use-pixman --xwayland --socket="$socket" \
        --width=1024 --height=768 --idle-time=0 --log="$run/weston.log" 2>/dev/null &
else
    XDG_RUNTIME_DIR=$run weston --backend=headless-backend.so --use-pixman --xwayland --socket="$socket" \
        --width=1024 --height=768 --idle-time=0 --log="$run/weston.log" 2>/dev/null &
fi
pids+=($!)
display=$(await sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$run/weston.log") \
    || fail "XWayland did not start"
export XDG_RUNTIME_DIR=$run DISPLAY=$display WAYLAND_DISPLAY=$socket
unset QT_QPA_PLATFORM

"$alarmbox" 10.0.0.7 "Request timed out" 2>/dev/null &
bar=$!
pids+=("$bar")
window=$(await xdotool search --onlyvisible --name '^alarmbox$') || fail "no bar on the XWayland display"
window=$(echo "$window" | head -1)

place() { xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }
size=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: \([0-9]*x[0-9]*\).*/\1/p')
read -r left1 top1 <<<"$(place)"
sleep 1
read -r left2 top2 <<<"$(place)"
echo "$backend: bar at $left1,$top1, a second later at $left2,$top2, size $size"
[ "$size" = 489x61 ] || fail "the bar is $size, not 489x61"
[ "$left1" = 158 ] && [ "$left2" = 158 ] || fail "left edge $left1/$left2, not 158"
# The bar starts at a random top from 10 to the screen's height less 11 (partly below the edge
# near the bottom) and turns at the edges: every top it can have lies in 0..height - 11.
height=$(xdotool getdisplaygeometry | cut -d' ' -f2)
for top in "$top1" "$top2"; do
    [ "$top" -ge 0 ] && [ "$top" -le $((height - 11)) ] || fail "top $top outside the bar's range 0..$((height - 11))"
done
[ "$top1" != "$top2" ] || fail "the bar did not move (top $top1)"

if [ "$backend" = nested ]; then
    # The compositor's window sits at the origin of the private X screen: a point of the bar is
    # the same point there. The pointer enters first, then clicks the bar's middle.
    # The bar moves on between reading its place and the click: a click that missed is tried
    # again at its new place.
    DISPLAY=$outer xdotool mousemove 1 1
    for _ in 1 2 3; do
        read -r left top <<<"$(place)"
        DISPLAY=$outer xdotool mousemove $((left + 40)) $((top + 30)) click 1
        for _ in $(seq 20); do
            kill -0 "$bar" 2>/dev/null || break 2
            sleep 0.1
        done
    done
    kill -0 "$bar" 2>/dev/null && fail "the bar is still there after a click"
    wait "$bar"
    status=$?
    [ "$status" = 0 ] || fail "alarmbox ended with status $status"
    [ -z "$(xdotool search --onlyvisible --name '^alarmbox$' 2>/dev/null)" ] || fail "a bar is still shown"
    echo "$backend: gone after a click"
fi
echo "1 passed, 0 failed"
