#!/usr/bin/python3
"""A typist's own keys in the page, offline and online over a long line, in
a real headless Chromium the size of a phone (390 x 844 CSS pixels, three
device pixels to one, a touch screen):

  - each key's time from its key event (the event's own time stamp) to the
    first frame drawn on the canvas that shows a changed screen, for the
    keys from the title through the options, the names and the first turn
    to Move Tank (the first key included), median and worst;
  - Right held for 2 s during Move Tank, as a keyboard's autorepeat types
    it (a key-down every 1/30 s, the first a press and the rest repeats):
    how far the tank moved, how far by the release, when the screen last
    changed after the release, and what became of the key-downs (taken by
    the game, counted as not taken, or held back as repeats the game had
    not caught up with).

Online, the page makes a room of its own (playing every seat) on a
vorx-server on 127.0.0.1 through a relay that delays every byte (about
100 ms there and back by default, with 10 ms of jitter each way).

    bench/web_own_keys.py --page build-web --server build/vorx-server [--one-way 0.045] [--jitter 0.01]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_frames import frame_hook  # noqa: E402
from browser import Browser, PageServer  # noqa: E402
from long_line import LongLine  # noqa: E402

SEED = 2
# Key values as the browser names them, and their codes for the DevTools
# protocol's key events.
KEYS = {
    "ArrowDown": ("ArrowDown", 40), "ArrowLeft": ("ArrowLeft", 37), "ArrowRight": ("ArrowRight", 39),
    "Enter": ("Enter", 13), "Escape": ("Escape", 27), "Backspace": ("Backspace", 8),
}
# The options (row 3 to its far left), then a match of two people named by
# their defaults, to the first turn, the weapon line down to Move Tank, and
# five steps of it: every key changes the screen. On this seed the first
# tank then has 60 pixels of level ground to its right.
TO_MOVE_TANK = (["o", "ArrowDown", "ArrowDown", "ArrowDown"] + ["ArrowLeft"] * 11 + ["Escape", "s", "Enter", "Enter",
                "x", "ArrowDown", "ArrowDown", "ArrowDown", "Enter"])
STEPS = ["ArrowRight"] * 5
HOLD_SECONDS, REPEATS_A_SECOND = 2.0, 30

# In the page: every key event's time stamp, and every frame drawn on the
# canvas with a sum of the screen it shows.
WATCH = """
if (!window.bench) {
  window.bench = {};
  document.addEventListener('keydown', function (e) { bench.down.push(e.timeStamp); }, true);
  document.addEventListener('keyup', function (e) { bench.up.push(e.timeStamp); }, true);
""" + frame_hook("bench.frames") + """}
bench.down = [];
bench.up = [];
bench.frames = [];
"""


class Page:
    def __init__(self, url):
        self.b = Browser(390, 844)
        self.b.emulate_touch_screen(390, 844)
        self.b.open(url)

    def cdp(self, command, args):
        return self.b.driver.execute_cdp_cmd(command, args)

    def key(self, name, kind, repeat=False):
        key, code = KEYS[name] if name in KEYS else (name, ord(name.upper()))
        event = {"type": kind, "key": key, "windowsVirtualKeyCode": code, "autoRepeat": repeat}
        if len(key) == 1 and kind == "keyDown":
            event["text"] = key
        self.cdp("Input.dispatchKeyEvent", event)

    def press(self, name):
        self.key(name, "keyDown")
        self.key(name, "keyUp")

    def settled(self, online, timeout=30):
        """Until the game waits for a key and (online) the room has every
        key the page played."""
        done = "window.vorx.state && JSON.parse(window.vorx.state()).ended === 'waiting-for-key'"
        if online:
            done += " && window.vorx.online && window.vorx.online.ahead === 0"
        self.b.wait_for(done, timeout=timeout, what="the page waiting for a key")

    def state(self):
        return json.loads(self.b.js("return window.vorx.state()"))

    def close(self):
        self.b.close()


def first_changes(down, frames):
    """Each key's time from its event to the first frame after it that
    shows a screen other than the one drawn before the key."""
    delays = []
    for i, t in enumerate(down):
        before = [f for f in frames if f[0] < t]
        shown = before[-1][1] if before else None
        until = down[i + 1] if i + 1 < len(down) else float("inf")
        after = [f for f in frames if t <= f[0] < until and f[1] != shown]
        delays.append(after[0][0] - t if after else None)
    return delays


def own_keys(page, online):
    page.b.js(WATCH)
    for name in TO_MOVE_TANK + STEPS:
        page.press(name)
        time.sleep(0.3)
    page.settled(online)
    down = page.b.js("return bench.down")
    frames = page.b.js("return bench.frames")
    return list(zip(TO_MOVE_TANK + STEPS, first_changes(down, frames)))


def held_right(page, online):
    """Right held for HOLD_SECONDS at REPEATS_A_SECOND key-downs a second,
    from a turn's Move Tank."""
    x0 = page.state()["tanks"][1]["x"]
    before = page.b.js("return {keys: JSON.parse(Module.UTF8ToString(Module._vorx_status())).keys,"
                       " online: window.vorx.online, skipped: window.vorx.repeatsHeldBack || 0,"
                       " full: window.vorx.keysLost || 0}")
    page.b.js(WATCH)
    count = int(HOLD_SECONDS * REPEATS_A_SECOND)
    start = time.monotonic()
    for i in range(count):
        while time.monotonic() < start + i / REPEATS_A_SECOND:
            time.sleep(0.001)
        page.key("ArrowRight", "keyDown", repeat=i > 0)
    page.key("ArrowRight", "keyUp")
    page.b.wait_for("bench.up.length > 0", what="the release")
    released = page.b.js("return bench.up[0]")
    x_at_release = page.state()["tanks"][1]["x"]
    time.sleep(4.0)
    page.settled(online, timeout=60)
    after = page.b.js("return {keys: JSON.parse(Module.UTF8ToString(Module._vorx_status())).keys,"
                      " online: window.vorx.online, skipped: window.vorx.repeatsHeldBack || 0,"
                      " full: window.vorx.keysLost || 0}")
    frames = page.b.js("return bench.frames")
    downs = len(page.b.js("return bench.down"))
    changes = [f[0] for i, f in enumerate(frames) if i > 0 and f[1] != frames[i - 1][1]]
    last_change = changes[-1] - released if changes else float("nan")
    x1 = page.state()["tanks"][1]["x"]
    if online:
        taken = after["online"]["keys"] - before["online"]["keys"]
        not_taken = after["online"]["notTaken"] - before["online"]["notTaken"]
    else:
        taken, not_taken = after["keys"] - before["keys"], 0
    skipped = after["skipped"] - before["skipped"]
    full = after["full"] - before["full"]
    return {"downs": downs, "moved": x1 - x0, "by_release": x_at_release - x0, "last_change_ms": last_change,
            "taken": taken, "not_taken": not_taken, "held_back": skipped, "full": full,
            "lost": downs - taken - not_taken - skipped}


def report(label, keys, held):
    delays = [d for _, d in keys if d is not None]
    unchanged = [k for k, d in keys if d is None]
    print(f"{label}: own key to its changed screen, {len(delays)} keys: first {keys[0][1]:.1f} ms, "
          f"median {statistics.median(delays):.1f} ms, worst {max(delays):.1f} ms; every key: "
          f"{', '.join(f'{k}={d:.0f}' if d is not None else f'{k}=-' for k, d in keys)}"
          + (f"; no change seen after {', '.join(unchanged)}" if unchanged else ""))
    print(f"{label}: Right held {HOLD_SECONDS:g} s ({held['downs']} key-downs): the tank moved {held['moved']} px, "
          f"{held['by_release']} by the release; the screen last changed {held['last_change_ms']:.0f} ms after the "
          f"release; key-downs taken {held['taken']}, not taken (said) {held['not_taken']}, repeats held back "
          f"{held['held_back']}, lost to a full buffer {held['full']}, lost without a sign {held['lost']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default="build-web")
    parser.add_argument("--server", default="build/vorx-server")
    parser.add_argument("--one-way", type=float, default=0.045)
    parser.add_argument("--jitter", type=float, default=0.01)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()

    for run in range(args.runs):
        pages = PageServer(os.path.abspath(args.page))
        page = Page(pages.url + f"?seed={SEED}")
        try:
            page.settled(False)
            keys = own_keys(page, False)
            report("offline", keys, held_right(page, False))
        finally:
            page.close()
            pages.close()

        data = tempfile.mkdtemp(prefix="vorx-own-keys-")
        server = subprocess.Popen([os.path.abspath(args.server), "--listen", "127.0.0.1:0", "--data", data, "--web",
                                   os.path.abspath(args.page)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True)
        line = None
        page = None
        try:
            url = server.stdout.readline().strip()[len("listening on "):]
            line = LongLine(int(url.rstrip("/").rsplit(":", 1)[1]), one_way=args.one_way, jitter=args.jitter)
            page = Page(f"http://127.0.0.1:{line.port}/?room=new&seed={SEED}")
            page.b.wait_for("window.vorx.online && window.vorx.online.line === 'connected'", what="the new room")
            page.settled(True)
            keys = own_keys(page, True)
            report(f"online, {2000 * args.one_way:.0f}-{2000 * (args.one_way + args.jitter):.0f} ms round trip",
                   keys, held_right(page, True))
        finally:
            if page:
                page.close()
            if line:
                line.close()
            server.terminate()
            server.wait()
            shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
