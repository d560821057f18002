#!/usr/bin/python3
"""A page's line cut for a long while (75 s by default, longer than the
server's 60 s idle timeout), in a real headless Chromium on a vorx-server on
127.0.0.1, through a relay that makes the line about 100 ms long there and
back and then cuts it (nothing passes either way, no new connection gets
through). Keys are typed at the page's own waits before, during and after
the cut. Printed: how long after the cut the page showed "reconnecting"
(window.vorx.online.line and the panel's banner), how long after the
network's return its line was up again, the keys typed during the cut were
in the room and a key typed then came back from the room; and whether the
page's screen is the room's replay's (vorx-script plays the room's file).

Too long for the test suite; run by hand:

    bench/web_long_cut.py --page build-web --server build/vorx-server --script build/vorx-script [--cut 75]
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long_line import LongLine  # noqa: E402
from web_own_keys import SEED, Page  # noqa: E402


def until(page, script, timeout, what):
    """Seconds until `script` holds, polled every 20 ms."""
    start = time.monotonic()
    page.b.wait_for(script, timeout=timeout, what=what)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default="build-web")
    parser.add_argument("--server", default="build/vorx-server")
    parser.add_argument("--script", default="build/vorx-script")
    parser.add_argument("--cut", type=float, default=75.0)
    parser.add_argument("--one-way", type=float, default=0.045)
    parser.add_argument("--jitter", type=float, default=0.01)
    args = parser.parse_args()

    data = tempfile.mkdtemp(prefix="vorx-long-cut-")
    server = subprocess.Popen([os.path.abspath(args.server), "--listen", "127.0.0.1:0", "--data", data, "--web",
                               os.path.abspath(args.page)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = page = None
    try:
        url = server.stdout.readline().strip()[len("listening on "):]
        line = LongLine(int(url.rstrip("/").rsplit(":", 1)[1]), one_way=args.one_way, jitter=args.jitter)
        page = Page(f"http://127.0.0.1:{line.port}/?room=new&seed={SEED}")
        page.b.wait_for("window.vorx.online && window.vorx.online.line === 'connected'", what="the new room")
        page.settled(True)
        # The title's "s", and the first player's name begun.
        for k in ["s", "A", "n", "n"]:
            page.press(k)
        page.b.wait_for("window.vorx.online.accepted === 4 && window.vorx.online.ahead === 0", what="the first keys")

        line.hold(True)
        cut = time.monotonic()
        seen = until(page, "window.vorx.online.line === 'reconnecting' && "
                           "(document.getElementById('line-state') || {}).textContent === 'reconnecting...'",
                     30, "the cut seen")
        connected_during = []

        def look_until(t):
            while time.monotonic() - cut < t:
                connected_during.append(page.b.js("return window.vorx.online.connected || "
                                                  "window.vorx.online.line === 'connected'"))
                time.sleep(0.5)

        # The first player's name finished during the cut, at the page's own
        # wait: an "s" too many taken back, and the Enter near the cut's end.
        look_until(10.0)
        for k in ["i", "e"]:
            page.press(k)
        look_until(args.cut / 2)
        for k in ["s", "Backspace"]:
            page.press(k)
        look_until(args.cut - 5.0)
        page.press("Enter")
        time.sleep(0.5)
        played_in_cut = page.b.js("return window.vorx.online.keys")
        look_until(args.cut)
        line_state = page.b.js("return window.vorx.online.line")

        line.hold(False)
        back = time.monotonic()
        up = until(page, "window.vorx.online.line === 'connected'", 60, "the line back")
        keys_in = until(page, "window.vorx.online.accepted === 9 && window.vorx.online.ahead === 0", 60,
                        "the keys of the cut in the room") + up
        # A key typed now, for the second seat (nobody's: the creator types
        # for it once the room's presence has come on the new line), goes to
        # the room and back as before the cut.
        page.b.wait_for("window.vorx.online.seats.length > 0", what="the presence")
        typed = time.monotonic()
        page.press("B")
        echo = until(page, "window.vorx.online.accepted === 10", 30, "the next key's echo")
        page.settled(True)

        files = glob.glob(os.path.join(data, "**", "*.replay"), recursive=True)
        with tempfile.TemporaryDirectory() as work:
            screen = os.path.join(work, "screen.pgm")
            subprocess.run([os.path.abspath(args.script), "--replay", files[0], "--screen", screen], check=True)
            with open(screen, "rb") as f:
                room_screen = f.read()[-64000:]
        same = bytes(page.b.js("return Array.from(window.vorx.screen())")) == room_screen
        names = [t["name"] for t in page.state()["tanks"][1:3]]

        print(f"{args.cut:g} s cut at {2000 * args.one_way:.0f}-{2000 * (args.one_way + args.jitter):.0f} ms round "
              f"trip: \"reconnecting\" shown {seen:.1f} s after the cut (never \"connected\" during it: "
              f"{not any(connected_during)}; {len(connected_during)} looks); at the end of the cut the line was "
              f"{line_state!r}; {played_in_cut - 4} keys typed during the cut were played at once")
        print(f"after the network's return: the line up in {up:.1f} s, the cut's 5 keys in the room after "
              f"{keys_in:.1f} s, a key typed then echoed in {1000 * echo:.0f} ms "
              f"({time.monotonic() - typed:.1f} s to settle); the relay saw {line.connections} connections")
        print(f"the page's names {names}; its screen is the room's replay's: {same}; keys in the room 10, "
              f"played by the page {page.b.js('return window.vorx.online.keys')}, not taken "
              f"{page.b.js('return window.vorx.online.notTaken')}")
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
