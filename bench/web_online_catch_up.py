#!/usr/bin/python3
"""How long a spectator's page takes to catch up with a room: a runner
client makes a room on a real vorx-server (127.0.0.1, a free port, a
scratch folder) and plays a whole script of turns into it, then a headless
Chromium page opens the room's link to watch. The figure is the page's own
time (window.vorx.online.catchUpMs, on performance.now) from the room's
welcome to the moment it has played every key the welcome brought.

    bench/web_online_catch_up.py --page build-web --server build/vorx-server --script build/vorx-script [--turns 300] [--runs 5]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser  # noqa: E402

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--turns", type=int, default=300)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    data = tempfile.mkdtemp(prefix="vorx-rooms-")
    server = subprocess.Popen([args.server, "--listen", "127.0.0.1:0", "--data", data, "--web", args.page],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    browser = None
    try:
        url = server.stdout.readline().strip()[len("listening on "):]
        keys = "s{Enter}{Enter}x" + "{Enter}45{Enter}50{Enter}" * args.turns
        made = subprocess.run([args.script, "--new-room", url, "--seed", "99", "--keys", keys],
                              capture_output=True, text=True, check=True)
        link = made.stdout.splitlines()[0]
        count = 4 + 7 * args.turns
        browser = Browser()
        times = []
        for _ in range(args.runs):
            browser.open(link + "&watch")
            browser.wait_for("window.vorx.online && window.vorx.online.catchUpMs", timeout=120, what="the catch-up")
            played, took = browser.js("return [window.vorx.online.keys, window.vorx.online.catchUpMs]")
            if played < count:
                raise AssertionError(f"the page played {played} of {count} keys")
            times.append(took)
        print(f"{count} keys: catch-up {statistics.median(times):.0f} ms median, "
              f"{min(times):.0f} .. {max(times):.0f} ms over {len(times)} runs")
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
