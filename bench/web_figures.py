#!/usr/bin/python3
"""The page's figures in a real headless Chromium:

  - the download: each file of the page, raw and gzipped (level 9), and
    their sum;
  - the time from loading the page to its first title frame (the page's own
    clock, which starts when the navigation starts), median of several loads;
  - the CPU the page's renderer processes use in 10 s of waiting at the title
    (user + system time from /proc), with the frames drawn meanwhile;
  - the Really Big Nuke: the wall time from the Enter that fires it to the
    next key wait, against the delay units vorx-script counts for the same;
  - what showing the Really Big Nuke costs at speed 1: the CPU of every
    process of that Chromium (browser, renderer, GPU and utilities) per
    second of the blast, and how busy the page's main thread was (all its
    tasks, and the script among them, from the DevTools protocol);
  - screenshots of the title, a match in play and the full screen;
  - with --server, the bytes a first and a repeat visit cost on the wire
    when that vorx-server serves the page.

    bench/web_figures.py --page build-web --script build/vorx-script [--shots DIR] [--server build/vorx-server]
"""

import argparse
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, CountingRelay, PageServer  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# A rich first player buys the Really Big Nuke (twelve steps up the weapon
# line, then "y" to be sure) and fires it straight up at power 1; the Enter
# after the power is sent as a real key.
NUKE_KEYS = "sJackpot{Enter}{Enter}x" + "{Up}" * 12 + "{Enter}y90{Enter}1"
NUKE_SEED = 5


def sizes(page):
    """Each file, raw and as sent packed: the build's NAME.gz, or gzip -9."""
    for name in sorted(os.listdir(page)):
        path = os.path.join(page, name)
        if not os.path.isfile(path) or name.endswith(".gz"):
            continue
        with open(path, "rb") as f:
            data = f.read()
        packed = path + ".gz"
        yield name, len(data), os.path.getsize(packed) if os.path.exists(packed) else len(gzip.compress(data, 9))


def bytes_on_the_wire(page, server_program):
    """What a first and a repeat visit cost between a fresh browser and
    vorx-server serving `page`, counted by a relay between the two; the
    first visit lasts until the service worker keeps the page."""
    data = tempfile.mkdtemp(prefix="vorx-figures-")
    server = subprocess.Popen([server_program, "--listen", "127.0.0.1:0", "--data", data, "--web", page],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    browser = None
    try:
        url = server.stdout.readline().strip()[len("listening on "):]
        relay = CountingRelay(int(url.rstrip("/").rsplit(":", 1)[1]))
        browser = Browser(1280, 960)
        title = "window.vorx.ended === 'waiting-for-key' && window.vorx.frames > 0"
        browser.open(relay.url + "?seed=1")
        browser.wait_for(title)
        browser.wait_for("navigator.serviceWorker.controller !== null", what="the service worker")
        time.sleep(1)
        first = relay.total()
        browser.open(relay.url + "?seed=1")
        browser.wait_for(title)
        time.sleep(1)
        relay.close()
        return first, relay.total() - first
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait()
        shutil.rmtree(data, ignore_errors=True)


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


def chromium_pids(profile):
    """Every process of the Chromium that uses `profile`: the ones that name
    it on their command line and all their descendants."""
    parents, named = {}, set()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if (" --user-data-dir=" + profile + " ").encode() in f.read().replace(b"\0", b" ") + b" ":
                    named.add(int(pid))
        except OSError:
            continue
    found = set(named)
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in found and pid not in found:
                found.add(pid)
                grew = True
    return sorted(found)


def process_kind(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return "gone"
    for part in cmdline.split():
        if part.startswith("--type="):
            kind = part[len("--type="):]
            if kind == "utility":
                for p in cmdline.split():
                    if p.startswith("--utility-sub-type="):
                        return p.split(".")[-1]
            return kind
    return "browser"


def cpu_by_kind(pids):
    by = {}
    for pid in pids:
        kind = process_kind(pid)
        by[kind] = by.get(kind, 0) + cpu_seconds([pid])
    return by


def main_thread_busy(b):
    """Seconds the page's main thread has spent on tasks, and on script."""
    metrics = {m["name"]: m["value"] for m in b.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    return metrics["TaskDuration"], metrics["ScriptDuration"]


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


def nuke_frame_cost(b, server, script, width=1280, height=960):
    """The Really Big Nuke at speed 1: CPU of all Chromium's processes and
    the main thread's busy time, from the Enter that fires it to the next
    key wait (the median of three blasts). The page is not asked anything
    while the blast lasts, so that asking costs nothing."""
    expected = (runner_units(script, NUKE_KEYS + "{Enter}") - runner_units(script, NUKE_KEYS)) * 10
    b.driver.execute_cdp_cmd("Performance.enable", {"timeDomain": "threadTicks"})
    results = []
    for _ in range(3):
        b.open(server.url + f"?seed={NUKE_SEED}&speed=1&keys=" + NUKE_KEYS.replace("{", "%7B").replace("}", "%7D"))
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        b.set_inner_size(width, height)
        time.sleep(0.5)
        pids = chromium_pids(b.profile)
        task0, script0 = main_thread_busy(b)
        frames0 = b.js("return window.vorx.frames")
        kinds0, t0 = cpu_by_kind(pids), time.monotonic()
        ActionChains(b.driver).send_keys(Keys.ENTER).perform()
        time.sleep(expected / 1000)
        b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.endedAt > window.vorx.lastKeyAt",
                   timeout=60)
        kinds, wall = cpu_by_kind(pids), time.monotonic() - t0
        kinds = {k: v - kinds0.get(k, 0) for k, v in kinds.items()}
        cpu = sum(kinds.values())
        task, script = main_thread_busy(b)
        results.append((cpu / wall, wall, task - task0, script - script0, b.js("return window.vorx.frames") - frames0,
                        kinds))
    results.sort(key=lambda r: r[0])
    share, wall, task, script, frames, kinds = results[1]
    canvas = b.js("const c = document.getElementById('screen'); return c.width + ' x ' + c.height")
    print(f"Really Big Nuke at speed 1 shown at {b.js('return innerWidth')} x {b.js('return innerHeight')}"
          f" (the picture {canvas}): "
          f"Chromium's processes use {100 * share:.0f} % of a core (median of "
          f"{', '.join(f'{100 * r[0]:.0f}' for r in results)}); the main thread was busy {task:.2f} s "
          f"of {wall:.2f} s, script {script:.2f} s; {frames} frames drawn; by process: "
          f"{', '.join(f'{k} {100 * v / wall:.0f} %' for k, v in sorted(kinds.items(), key=lambda kv: -kv[1]))}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default="build-web")
    parser.add_argument("--script", default="build/vorx-script")
    parser.add_argument("--shots", default="build-web-shots")
    parser.add_argument("--loads", type=int, default=7)
    parser.add_argument("--server", help="a vorx-server to count the bytes a visit costs on the wire through")
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)

    total_raw = total_packed = 0
    for name, raw, packed in sizes(args.page):
        print(f"download {name}: {raw} bytes raw, {packed} bytes gzipped")
        total_raw += raw
        total_packed += packed
    print(f"download, the whole page: {total_raw} bytes raw, {total_packed} bytes gzipped")
    if args.server:
        first, repeat = bytes_on_the_wire(args.page, args.server)
        print(f"on the wire from {args.server}: first visit {first} bytes, repeat visit {repeat} bytes")

    server = PageServer(args.page)
    browser = Browser(1280, 960)
    try:
        b = browser
        b.open(server.url + "?seed=1")
        b.set_inner_size(1280, 960)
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

        nuke_frame_cost(b, server, args.script)
        # The same picture as a page of 1280 x 960 with nothing beside it.
        panel = b.js("return document.getElementById('panel') ? document.getElementById('panel').offsetWidth : 0")
        if panel:
            nuke_frame_cost(b, server, args.script, 1280 + panel, 960)
        b.set_inner_size(1280, 960)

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
