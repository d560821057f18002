#!/usr/bin/python3
"""The page's figures in a real headless Chromium:

  - the download: vorx.wasm and vorx.js, raw and gzipped (level 9);
  - the time from loading the page to its first title frame (the page's own
    clock, which starts when the navigation starts), median of several loads;
  - the CPU the page's renderer processes use in 10 s of waiting at the title
    (user + system time from /proc), with the frames drawn meanwhile;
  - the Really Big Nuke: the wall time from the Enter that fires it to the
    next key wait, against the delay units vorx-script counts for the same;
  - screenshots of the title, a match in play and the full screen.

    bench/web_figures.py --page build-web --script build/vorx-script [--shots DIR]
"""

import argparse
import gzip
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, PageServer  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# A rich first player buys the Really Big Nuke (twelve steps up the weapon
# line, then "y" to be sure) and fires it straight up at power 1; the Enter
# after the power is sent as a real key.
NUKE_KEYS = "sJackpot{Enter}{Enter}x" + "{Up}" * 12 + "{Enter}y90{Enter}1"
NUKE_SEED = 5


def sizes(page):
    for name in ("vorx.wasm", "vorx.js"):
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        yield name, len(data), len(gzip.compress(data, 9))


def runner_units(script, keys):
    with tempfile.TemporaryDirectory() as work:
        state = os.path.join(work, "state.json")
        subprocess.run([script, "--seed", str(NUKE_SEED), "--keys", keys, "--state", state], check=True)
        with open(state) as f:
            return json.load(f)["delayUnits"]


def renderer_pids(profile):
    """The renderer processes of the Chromium that uses `profile`."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                # Chromium rewrites its command line as one line of text.
                cmdline = f.read().replace(b"\0", b" ") + b" "
        except OSError:
            continue
        if b" --type=renderer " in cmdline and (" --user-data-dir=" + profile + " ").encode() in cmdline:
            found.append(int(pid))
    return found


def cpu_seconds(pids):
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / tick


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default="build-web")
    parser.add_argument("--script", default="build/vorx-script")
    parser.add_argument("--shots", default="build-web-shots")
    parser.add_argument("--loads", type=int, default=7)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)

    for name, raw, packed in sizes(args.page):
        print(f"download {name}: {raw} bytes raw, {packed} bytes gzipped")

    server = PageServer(args.page)
    browser = Browser(1280, 960)
    try:
        b = browser
        first = []
        for _ in range(args.loads):
            b.open(server.url + "?seed=1")
            b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.frames > 0")
            first.append(b.js("return window.vorx.lastFrameAt"))
        print(f"load to first title frame: median {statistics.median(first):.0f} ms "
              f"(of {args.loads} loads: {', '.join(f'{t:.0f}' for t in first)})")
        b.driver.save_screenshot(os.path.join(args.shots, "title.png"))

        pids = renderer_pids(b.profile)
        frames = b.js("return window.vorx.frames")
        before, t0 = cpu_seconds(pids), time.monotonic()
        time.sleep(10)
        used, wall = cpu_seconds(pids) - before, time.monotonic() - t0
        print(f"waiting at the title: renderer CPU {used:.2f} s in {wall:.1f} s ({100 * used / wall:.2f} %) "
              f"over {len(pids)} renderer process(es); frames drawn meanwhile: "
              f"{b.js('return window.vorx.frames') - frames}")

        expected = (runner_units(args.script, NUKE_KEYS + "{Enter}") - runner_units(args.script, NUKE_KEYS)) * 10
        for speed in (1, 4):
            walls = []
            for attempt in range(3):
                b.open(server.url + f"?seed={NUKE_SEED}&speed={speed}&keys=" +
                       NUKE_KEYS.replace("{", "%7B").replace("}", "%7D"))
                b.wait_for("window.vorx.ended === 'waiting-for-key'")
                ActionChains(b.driver).send_keys(Keys.ENTER).perform()
                if attempt == 0 and speed == 1:
                    time.sleep(expected / 1000 / 3)
                    b.driver.save_screenshot(os.path.join(args.shots, "match.png"))
                b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.endedAt > window.vorx.lastKeyAt",
                           timeout=60)
                walls.append(b.js("return window.vorx.endedAt - window.vorx.lastKeyAt"))
            print(f"Really Big Nuke at speed {speed}, Enter to the next key wait: "
                  f"{', '.join(f'{w:.0f}' for w in walls)} ms for {expected / speed:.0f} ms of delays "
                  f"({100 * (statistics.median(walls) / (expected / speed) - 1):+.2f} % median; the first "
                  f"at speed 1 also takes a screenshot)")

        b.open(server.url + "?seed=1")
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        ActionChains(b.driver).send_keys(Keys.F11).perform()
        b.wait_for("document.fullscreenElement !== null", timeout=5, what="full screen")
        time.sleep(0.3)
        b.driver.save_screenshot(os.path.join(args.shots, "fullscreen.png"))
        print(f"screenshots in {args.shots}/: title.png, match.png, fullscreen.png")
        problems = b.console_problems()
        if problems:
            print("console problems:", problems)
    finally:
        browser.close()
        server.close()


if __name__ == "__main__":
    main()
