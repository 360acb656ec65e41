#!/usr/bin/env python3
"""Runs a few commands in turn, round after round, and prints the mean, median and least wall
time and the mean CPU time (user + system) of each. On a machine shared with other work the load
drifts while one command's batch runs; taking the commands in turn spreads the drift over all.
Usage: interleaved.py ROUNDS NAME=COMMAND [NAME=COMMAND ...]   (a COMMAND is split at blanks)"""
import os
import statistics
import subprocess
import sys
import time

WARMUP = 5


def run_once(argv):
    before = os.times()
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return wall * 1000, cpu * 1000


def main():
    rounds = int(sys.argv[1])
    commands = dict(arg.split("=", 1) for arg in sys.argv[2:])
    walls = {name: [] for name in commands}
    cpus = {name: [] for name in commands}
    for turn in range(WARMUP + rounds):
        for name, command in commands.items():
            wall, cpu = run_once(command.split())
            if turn >= WARMUP:
                walls[name].append(wall)
                cpus[name].append(cpu)
    first = next(iter(commands))
    for name in commands:
        wall = walls[name]
        ratio = statistics.mean(wall) / statistics.mean(walls[first])
        print(f"{name:10s} wall mean {statistics.mean(wall):5.1f}  median {statistics.median(wall):5.1f}  "
              f"min {min(wall):5.1f} ms   CPU mean {statistics.mean(cpus[name]):5.1f} ms   "
              f"{ratio:4.2f} x {first} (means)")


if __name__ == "__main__":
    main()
