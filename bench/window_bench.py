#!/usr/bin/env python3
"""The monitor's window program driven from outside, as a user drives it: on an X server of the
caller's own (xvfb-run), with xdotool, in a fresh home and program folder per run.

  window_bench.py walk SENTINEX SERVERS RUNS
      SERVERS numeric loopback entries (ping only): from the key that picks "Štart !" to the last
      server's echo line in its report file, against a shell loop of `ping -c 1 -W 4` over the
      same addresses run right after it; RUNS times, then the medians.
  window_bench.py hung SENTINEX SERVERS
      SERVERS entries whose FTP service accepts and never answers (a listener on port 21 of this
      network namespace), NetWaitSec 3, ordinary walk: a key typed every 300 ms into the field
      "Spustiť externý program" during the whole walk; the longest time a key waited for the
      window, how many were lost, and the walk's duration.

When the window took a key is read from the window's _NET_WM_USER_TIME property, which Qt sets
from the key's X time stamp as it takes the key from the X connection (`xprop -spy` tells each
change): a key held back by the program is not taken until the program lets input through.
Whether the keys reached the field is read from the settings file after "Uložiť nastavenia".
"""
import configparser
import glob
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# Places in the window (pixels from its top left corner) at the classic frame size.
SETTINGS_TAB = (133, 41)
EXTERNAL_PROGRAM_FIELD = (286, 221)
SAVE_SETTINGS_BUTTON = (423, 342)

HEADER = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n"


def xdotool(*args):
    # A minute is far beyond any step here: a window that never shows ends the run, not hangs it.
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, timeout=60).stdout


def loopback_addresses(count):
    return [f"127.0.{i // 250}.{i % 250 + 1}" for i in range(count)]


def report_name(address):
    return address.replace(".", "_") + ".TXT"


class Place:
    """A program folder with a copy of the monitor (its table and reports go beside it) and a
    home and XDG folders of its own, all removed at the end."""

    def __init__(self, sentinex):
        self.root = tempfile.mkdtemp(prefix="sentinex-window-bench-")
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        self.program = os.path.join(self.bin, "sentinex")
        shutil.copy2(sentinex, self.program)
        # The window, the sound and the metrics endpoint are modules loaded from beside it.
        for module in glob.glob(os.path.join(os.path.dirname(sentinex), "sentinex-*.so")):
            shutil.copy2(module, self.bin)
        self.config = os.path.join(self.root, "config")
        os.mkdir(self.config)
        self.env = dict(os.environ)
        self.env.update(HOME=os.path.join(self.root, "home"), XDG_CONFIG_HOME=self.config,
                        XDG_DATA_HOME=os.path.join(self.root, "data"),
                        XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"),
                        ASAN_OPTIONS="detect_leaks=0")
        for folder in ("home", "runtime"):
            os.mkdir(os.path.join(self.root, folder), 0o700)

    def settings_file(self):
        return os.path.join(self.config, "sentinex.ini")

    def write_settings(self, values):
        with open(self.settings_file(), "w") as f:
            f.write("[Sets]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))

    def import_servers(self, rows):
        listing = os.path.join(self.root, "list.csv")
        with open(listing, "w", newline="") as f:
            f.write(HEADER + "".join(row + "\r\n" for row in rows))
        subprocess.run([self.program, "--import-servers", listing], env=self.env, cwd=self.root, check=True,
                       stdout=subprocess.DEVNULL)

    def report(self, address):
        """The path of address's report file in the day folder, once the day folder is there."""
        for entry in os.scandir(self.bin):
            if entry.is_dir() and entry.name != "DATA":
                return os.path.join(entry.path, report_name(address))
        return None

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Window:
    """The monitor's main window, started in place."""

    def __init__(self, place):
        self.process = subprocess.Popen([place.program], env=place.env, cwd=place.root,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.id = xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.process.pid)).split()[0]
        # No window manager: the window is given the X input focus, as a click would get it.
        xdotool("mousemove", "--window", self.id, "200", "200")
        xdotool("windowfocus", "--sync", self.id)
        time.sleep(0.5)   # the first paint and the focus are in

    def click(self, x, y):
        xdotool("mousemove", "--window", self.id, str(x), str(y), "click", "1")

    def open_file_menu(self):
        """Alt gives the menu bar the keyboard, Return opens "Súbor" with "Štart !" picked."""
        before = set(xdotool("search", "--onlyvisible", "--pid", str(self.process.pid)).split())
        xdotool("key", "alt")
        time.sleep(0.2)
        xdotool("key", "Return")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            now = set(xdotool("search", "--onlyvisible", "--pid", str(self.process.pid)).split())
            if now - before:
                time.sleep(0.2)
                return
            time.sleep(0.05)
        raise RuntimeError("the menu Súbor did not open")

    def start_walk(self):
        """Picks "Štart !" in the open menu; the moment the key went."""
        started = time.monotonic()
        xdotool("key", "Return")
        return started

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def wait_for_line(place, address, marker, timeout, poll=0.002):
    """The moment address's report file holds marker (bytes); None after timeout seconds."""
    deadline = time.monotonic() + timeout
    path = None
    while time.monotonic() < deadline:
        path = path or place.report(address)
        if path and holds(path, marker):
            return time.monotonic()
        time.sleep(poll)
    return None


def holds(path, marker):
    try:
        with open(path, "rb") as f:
            return marker in f.read()
    except (FileNotFoundError, TypeError):
        return False


def count_reports(place, addresses, marker):
    return sum(1 for a in addresses if holds(place.report(a), marker))


# ---- walk: the window's walk against a shell loop of ping ----------------------------------

def walk(sentinex, servers, runs):
    addresses = loopback_addresses(servers)
    loop = "for a in " + " ".join(addresses) + "; do ping -c 1 -W 4 $a >/dev/null; done"
    echo_line = b"Prijat"   # "Prijaté: 56 bytov z ..." (Windows-1250)
    results = []
    for run in range(1, runs + 1):
        place = Place(sentinex)
        window = None
        try:
            place.import_servers(f"{a},Y,N,N,,,N,N,," for a in addresses)
            window = Window(place)
            window.open_file_menu()
            started = window.start_walk()
            ended = wait_for_line(place, addresses[-1], echo_line, 600)
            if ended is None:
                raise RuntimeError("the last server's echo line did not come within 600 s")
            walk_ms = (ended - started) * 1000
            answered = count_reports(place, addresses, echo_line)
        finally:
            if window:
                window.close()
            place.remove()
        clock = time.monotonic()
        subprocess.run(["bash", "-c", loop], check=True)
        loop_ms = (time.monotonic() - clock) * 1000
        results.append((walk_ms, loop_ms))
        print(f"run {run}: window walk {walk_ms:.0f} ms ({answered} of {servers} answered), "
              f"ping loop {loop_ms:.0f} ms, ratio {walk_ms / loop_ms:.2f}", flush=True)
        if answered != servers:
            return 1
    walk_median = statistics.median(r[0] for r in results)
    loop_median = statistics.median(r[1] for r in results)
    ratio_median = statistics.median(r[0] / r[1] for r in results)
    print(f"median of {runs}: window walk {walk_median:.0f} ms, ping loop {loop_median:.0f} ms, "
          f"ratio {ratio_median:.2f} (goal: at most 0.70)")
    return 0


# ---- hung: keys typed while FTP checks wait for silent peers -------------------------------

class SilentListener:
    """Accepts on port (all of this namespace's addresses) and never answers."""

    def __init__(self, port):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("0.0.0.0", port))
        self.server.listen(64)
        self.accepted = []
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            self.accepted.append(connection)


class UserTimeSpy:
    """Each new value of the window's _NET_WM_USER_TIME (the X time stamp, in ms, of the last key
    or click the window took) with the moment it was seen. Keys taken in one go show only the
    last one's value: every key up to that time stamp was taken then."""

    def __init__(self, window_id):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xprop", "-spy", "-id", window_id, "_NET_WM_USER_TIME"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.changes = []
        self.lock = threading.Lock()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        for line in self.process.stdout:
            seen = time.monotonic()
            value = line.rsplit("=", 1)[-1].strip()
            if "=" in line and value.isdigit():
                with self.lock:
                    if not self.changes or int(value) != self.changes[-1][1]:
                        self.changes.append((seen, int(value)))

    def snapshot(self):
        with self.lock:
            return list(self.changes)

    def stop(self):
        self.process.terminate()
        self.process.wait()


class KeyTyper:
    """Types k every interval, whether the window took the last one or not."""

    def __init__(self, interval=0.3):
        self.interval = interval
        self.sent = []

    def type_one(self):
        self.sent.append(time.monotonic())
        xdotool("key", "k")

    def type_until(self, done):
        next_key = time.monotonic()
        while not done():
            self.type_one()
            next_key += self.interval
            time.sleep(max(0.0, next_key - time.monotonic()))

    def taken(self, spy, clock_offset_ms, grace=3.0):
        """For each key, how long after it was sent the window took it (None: never). A key's X
        time stamp is its send time on this clock plus clock_offset_ms."""
        deadline = time.monotonic() + grace
        while True:
            changes = spy.snapshot()
            waits = []
            for sent in self.sent:
                stamp = sent * 1000 + clock_offset_ms
                # Half the typing interval of slack for the time xdotool takes to start.
                seen = next((t for t, value in changes if value >= stamp - self.interval * 500 and t >= sent), None)
                waits.append(None if seen is None else (seen - sent) * 1000)
            if None not in waits or time.monotonic() > deadline:
                return waits
            time.sleep(0.05)


def clock_offset(spy, typer, before):
    """X time minus this clock, in ms, from keys the idle window took one by one."""
    changes = spy.snapshot()[before:]
    if len(changes) != len(typer.sent):
        raise RuntimeError(f"the idle window took {len(changes)} of {len(typer.sent)} keys one by one")
    return statistics.median(value - sent * 1000 for (_, value), sent in zip(changes, typer.sent))


def hung(sentinex, servers):
    addresses = [f"127.0.0.{i + 1}" for i in range(servers)]
    failed_line = b"FTP - nie je odpoved !!!"
    listener = SilentListener(21)
    place = Place(sentinex)
    window = spy = None
    try:
        place.write_settings({"NetWaitSec": "3"})
        place.import_servers(f"{a},Y,N,Y,a,b,N,N,," for a in addresses)
        window = Window(place)
        window.click(*SETTINGS_TAB)
        window.click(*EXTERNAL_PROGRAM_FIELD)
        time.sleep(0.3)
        spy = UserTimeSpy(window.id)
        time.sleep(0.3)

        # The same keys with the window idle: what this way of measuring costs by itself, and
        # how the X server's clock stands to ours.
        before = len(spy.snapshot())
        idle = KeyTyper()
        for _ in range(5):
            idle.type_one()
            time.sleep(0.3)
        settle = time.monotonic() + 3
        while len(spy.snapshot()) - before < len(idle.sent) and time.monotonic() < settle:
            time.sleep(0.01)
        offset = clock_offset(spy, idle, before)
        idle_waits = idle.taken(spy, offset)

        window.open_file_menu()
        started = window.start_walk()
        ended = []
        watcher = threading.Thread(
            target=lambda: ended.append(wait_for_line(place, addresses[-1], failed_line, 60 + servers * 20)))
        watcher.start()
        keys = KeyTyper()
        keys.type_until(lambda: not watcher.is_alive())
        waits = keys.taken(spy, offset)
        if not ended or ended[0] is None:
            raise RuntimeError("the last server's FTP failure line did not come")
        walk_s = ended[0] - started
        failed = count_reports(place, addresses, failed_line)

        window.click(*SAVE_SETTINGS_BUTTON)
        time.sleep(1)
        stored = configparser.ConfigParser(interpolation=None)
        stored.read(place.settings_file())
        typed = stored.get("Sets", "ExtProgram", fallback="")
        expected = "k" * (len(idle.sent) + len(keys.sent))
    finally:
        if spy:
            spy.stop()
        if window:
            window.close()
        place.remove()

    def longest(values):
        return max((w for w in values if w is not None), default=0)

    lost = sum(1 for w in waits if w is None)
    idle_lost = sum(1 for w in idle_waits if w is None)
    taken = [w for w in waits if w is not None]
    print(f"{servers} servers whose FTP accepts and never answers, NetWaitSec 3, ordinary walk: "
          f"walk {walk_s:.1f} s, {failed} of {servers} FTP checks failed")
    print(f"idle window: {len(idle.sent)} keys, longest wait {longest(idle_waits):.0f} ms, {idle_lost} lost")
    print(f"during the walk: {len(keys.sent)} keys typed every 300 ms, {len(taken)} taken, {lost} never taken; "
          f"longest wait {longest(waits):.0f} ms, median {statistics.median(taken) if taken else 0:.0f} ms, "
          f"{sum(1 for w in taken if w > 100)} waited over 100 ms (goal: at most 100 ms, none lost)")
    print(f"the field got {len(typed)} of the {len(expected)} keys typed into it"
          + ("" if typed == expected else f": {typed!r}"))
    good = failed == servers and lost == 0 and longest(waits) <= 100 and typed == expected
    return 0 if good else 1


def main(argv):
    if len(argv) < 3 or argv[1] not in ("walk", "hung"):
        print(__doc__, file=sys.stderr)
        return 2
    sentinex = os.path.realpath(argv[2])
    if argv[1] == "walk":
        return walk(sentinex, int(argv[3]) if len(argv) > 3 else 400, int(argv[4]) if len(argv) > 4 else 5)
    return hung(sentinex, int(argv[3]) if len(argv) > 3 else 10)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
