#!/usr/bin/env bash
# Runs a command that starts an X server in a place of its own: a private mount namespace with an
# empty /tmp that holds the folder X servers listen in (/tmp/.X11-unix, root's, sticky 1777), and a
# private network namespace with only loopback, where X servers' abstract sockets live. So the X
# server needs no folder an earlier X server left, leaves nothing in the machine's /tmp, and finds
# every display number free (xvfb-run -a chooses by the lock files in /tmp).
# Where no namespace can be made, or the current folder or a file named on the command line lies
# in /tmp (which the empty /tmp would hide), the command runs on the machine's /tmp: root makes a
# missing /tmp/.X11-unix as X servers do; any other user cannot make it soundly in a /tmp shared
# with other users (its owner could replace their sockets), and the run fails.
#   private_x.sh <command> [arguments...]
set -u
[ $# -gt 0 ] || { echo "usage: private_x.sh <command> [arguments...]" >&2; exit 2; }
in_tmp() {
    case $(readlink -f -- "$1" 2>/dev/null) in
        /tmp | /tmp/*) return 0 ;;
    esac
    return 1
}

hidden=
in_tmp "$PWD" && hidden=$PWD
for argument in "$@"; do
    [ -e "$argument" ] && in_tmp "$argument" && hidden=$argument
done
# Set for the command either way, so that a script that calls this for itself runs once.
export SENTINEX_PRIVATE_X=1
if [ -z "$hidden" ]; then
    for how in "unshare -m -n" "unshare -r -m -n"; do
        $how true 2>/dev/null || continue
        exec $how --propagation private sh -c \
            'ip link set lo up && mount -t tmpfs -o mode=1777 private-x /tmp && mkdir -m 1777 /tmp/.X11-unix && exec "$@"' \
            sh "$@"
    done
    echo "no mount and network namespace can be made here: the machine's /tmp is used"
else
    echo "$hidden lies in /tmp: the machine's /tmp is used"
fi
if [ ! -d /tmp/.X11-unix ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "FAIL: no /tmp/.X11-unix, and only root may make it in a /tmp that other users share"
        exit 1
    fi
    mkdir -m 1777 /tmp/.X11-unix || { echo "FAIL: cannot make /tmp/.X11-unix"; exit 1; }
    echo "made /tmp/.X11-unix (root's, 1777), as an X server does"
fi
exec "$@"
