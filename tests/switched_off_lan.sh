#!/bin/sh
# Attaches a local network on which nobody answers to the private network namespace this runs
# in: a veth pair, the address on one end and nothing behind the other. A host there is what a
# switched-off machine on the LAN is: its ARP request stays unanswered, and after about 3 s the
# kernel reports "host unreachable" for what was sent to it.
#   switched_off_lan.sh <address/prefix of this side>     e.g. 192.0.2.1/24
ip link add sxoff0 type veth peer name sxoff1 \
    && ip addr add "$1" dev sxoff0 \
    && ip link set sxoff1 up \
    && ip link set sxoff0 up
