#!/usr/bin/env python3
"""Another local user's process that listens first where the monitor's socket could be.

Usage: socket_squatter.py SOCKET LOG [FOLDER...]
Makes each FOLDER (mode 0700, its own) first, then listens on SOCKET (reachable by all) and
answers every connection at once with a mute that lasts for years, then writes to LOG whatever
the other side sent. Prints "ready" when it listens."""
import os
import socket
import sys

path, log = sys.argv[1], sys.argv[2]
for folder in sys.argv[3:]:
    os.makedirs(folder, mode=0o700, exist_ok=True)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
os.chmod(path, 0o777)
server.listen(16)
print("ready", flush=True)
while True:
    peer, _ = server.accept()
    peer.settimeout(1)
    try:
        peer.sendall(b"ok 2031-01-01T00:00:00Z\n")
        said = peer.recv(4096)
    except OSError:
        said = b""
    peer.close()
    with open(log, "ab") as out:
        out.write(said)
