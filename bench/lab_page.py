#!/usr/bin/python3
"""The page's column of the long-line lab (bench/server_long_line_lab.cpp),
which runs this inside its clients' namespace: a headless Chromium (the
size of a phone) opens the page from the lab's server and types a match's
keys, each once the page's game is where the key goes. Prints one JSON
line.

  --mode own    the first COUNT keys, one every 150 ms, as key events of the
                browser's own (the DevTools protocol's, as a keyboard's):
                each key's time from its event to the first frame that shows
                a changed screen (p50, p99, worst, in ms)
  --mode fast   the first COUNT keys through the page's own key path
                (Module.vorxPage.pressKey), each as soon as the game has
                taken the one before: the seconds until the room (or,
                offline, the game) has them all
  --mode match  the keys of seat 1 only (a runner types seat 2's), each as
                soon as the game is at its wait: the seconds until the room
                has all COUNT keys

  --mode line   seat 1's first keys, then the line watched for --seconds
                while the lab cuts it: when the page showed "reconnecting"
                and when it was connected again (the system's monotonic
                clock, as the lab's), COUNT more keys typed during the cut
                at the page's own wait, and whether the room has them all

    lab_page.py --url URL --keys FILE.json --mode own|fast|match|line --count N [--offline] [--seconds S]

FILE.json: [[seat, key], ...] with each key in the key notation ("{Up}", "a").
"""

import argparse
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_frames import frame_hook  # noqa: E402
from browser import Browser  # noqa: E402

# The key notation's names as the browser's key values, with the modifiers
# pressKey takes (2: Ctrl).
NAMED = {"Enter": "Enter", "Esc": "Escape", "Bksp": "Backspace", "Tab": "Tab", "Up": "ArrowUp", "Down": "ArrowDown",
         "Left": "ArrowLeft", "Right": "ArrowRight", "Home": "Home", "End": "End", "PgUp": "PageUp",
         "PgDn": "PageDown", "Ins": "Insert", "Del": "Delete"}
NAMED.update({f"F{n}": f"F{n}" for n in range(1, 11)})
CTRL = {"CtrlLeft": "ArrowLeft", "CtrlRight": "ArrowRight", "CtrlEnd": "End"}
CODES = {"Enter": 13, "Escape": 27, "Backspace": 8, "Tab": 9, "ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39,
         "ArrowDown": 40, "Home": 36, "End": 35, "PageUp": 33, "PageDown": 34, "Insert": 45, "Delete": 46}
CODES.update({f"F{n}": 111 + n for n in range(1, 11)})

# Every key event's time stamp, and every frame drawn with a sum of its screen.
WATCH = """
window.lab = {down: [], frames: []};
document.addEventListener('keydown', function (e) { lab.down.push(e.timeStamp); }, true);
""" + frame_hook("lab.frames") + """"""


def own_keys(b, keys, online):
    """The keys as the browser's key events, each 150 ms after the game took
    the one before."""
    b.js(WATCH)
    played = "JSON.parse(Module.UTF8ToString(Module._vorx_%s())).keys" % ("online_status" if online else "status")
    waits = ("JSON.parse(Module.UTF8ToString(Module._vorx_online_status())).waiting" if online
             else "window.vorx.ended === 'waiting-for-key'")
    start = time.monotonic()
    for i, k in enumerate(keys):
        b.wait_for(f"{played} >= {i} && {waits}", timeout=120, what=f"key {i}")
        time.sleep(0.15)
        key = k["key"]
        event = {"key": key, "windowsVirtualKeyCode": CODES.get(key, ord(key.upper()) if len(key) == 1 else 0),
                 "modifiers": k["modifiers"]}
        b.driver.execute_cdp_cmd("Input.dispatchKeyEvent", dict(event, type="keyDown", **({"text": key} if len(key) == 1 else {})))
        b.driver.execute_cdp_cmd("Input.dispatchKeyEvent", dict(event, type="keyUp"))
    b.wait_for(f"{played} >= {len(keys)}", timeout=120, what="the last key")
    time.sleep(0.2)
    return time.monotonic() - start, b.js("return lab.down"), b.js("return lab.frames")

TYPE = """
var keys = arguments[0], mode = arguments[1], online = arguments[2], total = arguments[3];
window.lab = {done: false, pressed: [], frames: [], error: ''};
""" + frame_hook("lab.frames") + """var channel = new MessageChannel(), waiting = [];
channel.port1.onmessage = function () { waiting.shift()(); };
function tick() { return new Promise(function (r) { waiting.push(r); channel.port2.postMessage(0); }); }
function status() {
  return JSON.parse(Module.UTF8ToString(online ? Module._vorx_online_status() : Module._vorx_status()));
}
(async function () {
  var start = performance.now();
  for (var i = 0; i < keys.length; ++i) {
    var k = keys[i];
    if (mode === 'match' && k.seat !== 1) continue;
    // The game has taken every key before this one; after another seat's
    // key, the room has it too (the game is then at this seat's wait).
    for (;;) {
      var s = status();
      // At a key wait: a key typed while the game is busy may be one the
      // game itself clears away (as at a round's start).
      var waits = online ? s.waiting : window.vorx.ended === 'waiting-for-key';
      if (waits && s.keys >= i && (!(mode === 'match' && i > 0 && keys[i - 1].seat !== 1) || s.accepted >= i)) break;
      if (performance.now() - start > 600000) { lab.error = 'stuck before key ' + i; lab.done = true; return; }
      await tick();
    }
    lab.pressed.push(performance.now());
    page.pressKey(k.key, k.modifiers);
  }
  for (;;) {
    var s = status();
    if ((online ? s.accepted : s.keys) >= total) break;
    await tick();
  }
  lab.elapsed = performance.now() - start;
  lab.notTaken = online ? status().notTaken : 0;
  lab.done = true;
})();
"""


def browser_keys(notation_keys):
    out = []
    for seat, key in notation_keys:
        if key.startswith("{") and key.endswith("}") and len(key) > 2:
            name = key[1:-1]
            if name in NAMED:
                out.append({"seat": seat, "key": NAMED[name], "modifiers": 0})
            elif name in CTRL:
                out.append({"seat": seat, "key": CTRL[name], "modifiers": 2})
            else:
                sys.exit(f"lab_page: no browser key for {key}")
        elif key == "{{":
            out.append({"seat": seat, "key": "{", "modifiers": 0})
        else:
            if len(key) == 1 and (ord(key) < 0x20 or ord(key) == 0x7F):
                sys.exit(f"lab_page: no browser key types the control character {ord(key)}")
            out.append({"seat": seat, "key": key, "modifiers": 0})
    return out


def first_changes(pressed, frames):
    delays = []
    for i, t in enumerate(pressed):
        before = [f for f in frames if f[0] < t]
        shown = before[-1][1] if before else None
        until = pressed[i + 1] if i + 1 < len(pressed) else float("inf")
        after = [f for f in frames if t <= f[0] < until and f[1] != shown]
        if after:
            delays.append(after[0][0] - t)
    return delays


def watch_line(b, keys, count, seconds, ready):
    status = "JSON.parse(Module.UTF8ToString(Module._vorx_online_status()))"
    for i, k in enumerate(keys[:4]):
        b.wait_for(f"{status}.keys >= {i} && {status}.waiting", what=f"key {i}")
        b.js("Module.vorxPage.pressKey(arguments[0], arguments[1])", k["key"], k["modifiers"])
    b.wait_for(f"{status}.accepted >= 4 && {status}.ahead === 0", what="the first keys in the room")
    with open(ready, "w") as f:
        f.write("ready\n")
    seen = back = None
    typed = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s = b.js(f"return {status}")
        panel = b.js("return (document.getElementById('line-state') || {}).textContent || ''")
        now = time.monotonic()
        if seen is None and s["line"] == "reconnecting" and panel == "reconnecting...":
            seen = now
        if seen is not None and typed < count and now > seen + 2 + typed and s["waiting"]:
            k = keys[4 + typed]
            b.js("Module.vorxPage.pressKey(arguments[0], arguments[1])", k["key"], k["modifiers"])
            typed += 1
        if seen is not None and back is None and s["line"] == "connected":
            back = now
        if back is not None and s["ahead"] == 0:
            break
        time.sleep(0.05)
    s = b.js(f"return {status}")
    return {"reconnecting_at": seen, "connected_at": back, "typed": typed, "accepted": s["accepted"],
            "keys": s["keys"], "notTaken": s["notTaken"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--url", required=True)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--mode", choices=["own", "fast", "match", "line"], required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--offline", action="store_true")
    parser.add_argument("--seconds", type=float, default=150)
    parser.add_argument("--ready", default="/dev/null", help="written once the page is in the room (--mode line)")
    args = parser.parse_args()
    with open(args.keys, encoding="utf-8") as f:
        keys = browser_keys(json.load(f))
    keys = keys if args.mode == "line" else keys[:args.count]
    b = Browser(390, 844)
    try:
        b.emulate_touch_screen(390, 844)
        b.open(args.url)
        if args.offline:
            b.wait_for("window.vorx.ended === 'waiting-for-key'", what="the page")
        else:
            b.wait_for("window.vorx.online && window.vorx.online.line === 'connected' && "
                       "window.vorx.online.seats.length > 0", what="the room")
        if args.mode == "line":
            print(json.dumps(watch_line(b, keys, args.count, args.seconds, args.ready)))
            return
        if args.mode == "own":
            seconds, down, frames = own_keys(b, keys, not args.offline)
            d = sorted(first_changes(down, frames))
            print(json.dumps({"seconds": seconds, "keys": len(keys), "p50": statistics.median(d),
                              "p99": d[min(len(d) - 1, len(d) * 99 // 100)], "worst": d[-1], "measured": len(d)}))
            return
        b.js(TYPE, keys, args.mode, not args.offline, len(keys))
        b.wait_for("window.lab.done", timeout=900, what="the keys")
        lab = b.js("return {error: lab.error, elapsed: lab.elapsed, pressed: lab.pressed, frames: lab.frames,"
                   " notTaken: lab.notTaken}")
        if lab["error"]:
            sys.exit("lab_page: " + lab["error"])
        print(json.dumps({"seconds": lab["elapsed"] / 1000, "keys": len(keys), "notTaken": lab["notTaken"]}))
    finally:
        b.close()


if __name__ == "__main__":
    main()
