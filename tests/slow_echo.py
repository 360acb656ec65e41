# Answers ICMP echo requests on loopback after a delay, in place of the kernel (the test makes the
# kernel ignore echo). The delay in ms is read from the file at every request, so the test can
# change it between walks. Needs a raw socket: root, inside the test's own network namespace.
#   slow_echo.py [PORT] DELAYFILE    prints "ready" once it listens (PORT, given to every peer, is unused)
import socket
import struct
import sys
import time


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def main():
    delay_file = sys.argv[-1]   # after the port the test harness gives every peer
    listen = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    send = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)   # IP header of our own
    print("ready", flush=True)
    while True:
        packet, _ = listen.recvfrom(65535)
        header = (packet[0] & 0x0F) * 4
        icmp = packet[header:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue   # not an echo request
        source, target = packet[12:16], packet[16:20]
        with open(delay_file) as f:
            delay = int(f.read().strip() or "0")
        time.sleep(delay / 1000)
        reply = b"\0\0\0\0" + icmp[4:]
        reply = reply[:2] + struct.pack("!H", checksum(reply)) + reply[4:]
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(reply), 0, 0, 64, socket.IPPROTO_ICMP, 0, target, source)
        send.sendto(ip + reply, (socket.inet_ntoa(source), 0))


main()
