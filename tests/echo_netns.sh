#!/bin/sh
# Sets up the private network namespace this shell was started in (unshare -n) for one echo
# probe, then runs the probe in it.
#   echo_netns.sh <ping group low> <ping group high> <ignore echo 0|1> <raw capability keep|drop>
#                 <switched-off LAN: none|address/prefix> <command...>
# Exit code 97: the namespace could not be set up (the caller skips).
low=$1 high=$2 ignore=$3 raw=$4 lan=$5
shift 5
ip link set lo up || exit 97
if [ "$lan" != none ]; then
    sh "$(dirname "$0")/switched_off_lan.sh" "$lan" || exit 97
fi
sysctl -qw net.ipv4.icmp_echo_ignore_all="$ignore" || exit 97
sysctl -qw net.ipv4.ping_group_range="$low $high" || exit 97
if [ "$raw" = drop ]; then
    setpriv --inh-caps=-net_raw --bounding-set=-net_raw true 2>/dev/null || exit 97
    exec setpriv --inh-caps=-net_raw --bounding-set=-net_raw "$@"
fi
exec "$@"
