#!/bin/sh
# Sets up the private network and mount namespaces this shell was started in (unshare -n -m)
# for one IPv6 probe, then runs the probe in it:
#   - a link to a second namespace, a host there at 2001:db8:6::2, fe80::2 and 192.0.2.2, which
#     answers echo unless told to be silent; nobody at 2001:db8:6::7 (neighbour discovery fails);
#   - a link to a third namespace, a host there at 2001:db8:5::2 that never answers echo;
#   - names of our own, in a hosts file of this mount namespace only: six.test (IPv6 only),
#     dual.test (both families), four.test (IPv4 only) for that host; self6.test (IPv6 only)
#     and selfdual.test (both) for our own side 2001:db8:6::1 and 192.0.2.1.
#   echo6_netns.sh <ping group low> <ping group high> <raw capability keep|drop>
#                  <host silent 0|1> <command...>
# Exit code 97: the namespaces could not be set up (the caller skips).
low=$1 high=$2 raw=$3 silent=$4
shift 4
ip link set lo up || exit 97
sysctl -qw net.ipv4.ping_group_range="$low $high" || exit 97

hosts=$(mktemp) || exit 97
printf '%s\n' '2001:db8:6::2 six.test' '2001:db8:6::2 dual.test' '192.0.2.2 dual.test' '192.0.2.2 four.test' \
    '2001:db8:6::1 self6.test' '2001:db8:6::1 selfdual.test' '192.0.2.1 selfdual.test' \
    '127.0.0.1 localhost' '::1 localhost' > "$hosts"
mount --bind "$hosts" /etc/hosts || { rm -f "$hosts"; exit 97; }
rm -f "$hosts"   # the bound file lives on in this namespace; nothing stays in /tmp

unshare -n sleep 600 &
peer=$!
unshare -n sleep 600 &
silentPeer=$!
sleep 0.1
ip link add sx6a type veth peer name sx6b \
    && ip link set sx6b netns "$peer" \
    && ip addr add 2001:db8:6::1/64 dev sx6a nodad \
    && ip addr add 192.0.2.1/24 dev sx6a \
    && ip link set sx6a up \
    && nsenter -t "$peer" -n sh -c "
        ip link set lo up &&
        ip addr add 2001:db8:6::2/64 dev sx6b nodad &&
        ip addr add fe80::2/64 dev sx6b nodad &&
        ip addr add 192.0.2.2/24 dev sx6b &&
        ip link set sx6b up &&
        sysctl -qw net.ipv6.icmp.echo_ignore_all=$silent &&
        sysctl -qw net.ipv4.icmp_echo_ignore_all=$silent" \
    && ip link add sx5a type veth peer name sx5b \
    && ip link set sx5b netns "$silentPeer" \
    && ip addr add 2001:db8:5::1/64 dev sx5a nodad \
    && ip link set sx5a up \
    && nsenter -t "$silentPeer" -n sh -c "
        ip link set lo up &&
        ip addr add 2001:db8:5::2/64 dev sx5b nodad &&
        ip link set sx5b up &&
        sysctl -qw net.ipv6.icmp.echo_ignore_all=1" \
    || { kill "$peer" "$silentPeer"; exit 97; }

if [ "$raw" = drop ]; then
    setpriv --inh-caps=-net_raw --bounding-set=-net_raw "$@"
else
    "$@"
fi
status=$?
kill "$peer" "$silentPeer"
rm -f "$hosts"
exit $status
