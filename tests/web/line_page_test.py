#!/usr/bin/python3
"""A headless Chromium page in a room of a real vorx-server on 127.0.0.1,
through a relay that makes its line 100 ms long there and back, then cuts
it. The page's own keys take effect before the server's echo could have
come; a cut line shows "reconnecting..." over the panel within seconds
(window.vorx.online.line, never "connected" meanwhile), the page is back
in the room soon after the line is, and the keys typed during the cut are
in the room's file after it. Right held during Move Tank, as a keyboard's
autorepeat types it, moves the tank as the same keys do in vorx-script,
and every key-down is the game's, or said not taken, or a repeat held back
while the game had not taken the key before it. The figures are printed.

    tests/web/line_page_test.py --page build-web --server build/vorx-server --script build/vorx-script
"""

import glob
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import online_page_test  # noqa: E402
from browser import Browser, read_test_programs  # noqa: E402
from long_line import LongLine  # noqa: E402
from online_page_test import Server, press  # noqa: E402

from selenium.webdriver.common.keys import Keys  # noqa: E402

SCRIPT = None

# Notes, in the page, the time of every key event, and of every frame drawn
# on the canvas with the keys the game had played and the room had accepted
# then.
WATCH = """
window.lineTimes = {down: [], played: []};
document.addEventListener('keydown', function (e) { lineTimes.down.push(e.timeStamp); }, true);
var page = Module.vorxPage, draw = page.drawFrame;
page.drawFrame = function (t) {
  var frames = window.vorx.frames;
  draw(t);
  if (window.vorx.frames === frames) return;
  var o = JSON.parse(Module.UTF8ToString(Module._vorx_online_status()));
  lineTimes.played.push([performance.now(), o.keys, o.accepted]);
};
"""


class LongLineTest(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.line = LongLine(int(self.server.url.rstrip("/").rsplit(":", 1)[1]), one_way=0.05)
        self.page = Browser(width=900, height=600)

    def tearDown(self):
        self.page.close()
        self.line.close()
        self.server.close()

    def test_own_keys_at_once_and_a_cut_line_seen_and_back(self):
        page = self.page
        page.open(f"http://127.0.0.1:{self.line.port}/?room=new&seed=4321")
        page.wait_for("window.vorx.online && window.vorx.online.line === 'connected' && window.vorx.online.seat === 1",
                      what="the new room")
        page.js(WATCH)

        # The title's "s", then a name: each key played while the room has
        # not had it yet.
        press(page, ["s"] + list("Ann"))
        page.wait_for("window.vorx.online.accepted >= 4", what="the keys' echoes")
        down = page.js("return lineTimes.down")
        played = page.js("return lineTimes.played")
        self.assertEqual(len(down), 4)
        # Each key's first frame with it played, after its key event: the
        # room had not accepted it then.
        delays = []
        for i, t in enumerate(down):
            first = [p for p in played if p[1] >= i + 1 and p[0] >= t][0]
            self.assertLess(first[2], i + 1, f"key {i + 1} waited for its echo: {played}")
            delays.append(first[0] - t)
        print(f"own key to its first frame: {', '.join(f'{d:.1f}' for d in delays)} ms "
              f"(the echo takes 100 ms)", file=sys.stderr)

        # The line is cut: "reconnecting" within seconds, never "connected".
        self.line.hold(True)
        cut = time.monotonic()
        page.wait_for("window.vorx.online.line === 'reconnecting'", timeout=15, what="the cut line seen")
        seen = time.monotonic() - cut
        self.assertEqual(page.js("return document.getElementById('line-state').textContent"), "reconnecting...")
        self.assertFalse(page.js("return window.vorx.online.connected"))
        self.assertNotEqual(page.js("return document.getElementById('waiting-for').textContent"), "Your key.")
        # Keys typed meanwhile, at Ann's own wait, are played and kept.
        press(page, list("ie") + [Keys.ENTER])
        time.sleep(max(0.0, 8.0 - (time.monotonic() - cut)))
        self.assertNotEqual(page.js("return window.vorx.online.line"), "connected")
        self.line.hold(False)
        back_at = time.monotonic()
        page.wait_for("window.vorx.online.line === 'connected'", timeout=15, what="the page back in the room")
        back = time.monotonic() - back_at
        print(f"cut seen after {seen:.1f} s; back {back:.1f} s after the line", file=sys.stderr)
        page.wait_for("window.vorx.online.accepted >= 7 && window.vorx.online.ahead === 0",
                      what="the keys typed during the cut in the room")
        self.assertGreaterEqual(self.line.connections, 2, "the dead line was never given up")

        files = glob.glob(os.path.join(self.server.data, "**", "*.replay"), recursive=True)
        self.assertEqual(len(files), 1, files)
        with tempfile.TemporaryDirectory() as work:
            state = os.path.join(work, "state.json")
            subprocess.run([SCRIPT, "--replay", files[0], "--state", state], check=True)
            with open(state, encoding="utf-8") as f:
                self.assertIn('"name": "Annie"', f.read())

    def test_a_held_key_moves_the_tank_by_the_keys_it_gave_and_none_is_lost(self):
        page = self.page
        page.open(f"http://127.0.0.1:{self.line.port}/?room=new&seed={MOVE_SEED}")
        page.wait_for("window.vorx.online && window.vorx.online.line === 'connected' && "
                      "window.vorx.online.seats.length > 0", what="the new room")
        # Typed as a person types, each key once the game has played the
        # one before (a burst faster than the game would fill its buffer).
        played = "JSON.parse(Module.UTF8ToString(Module._vorx_online_status())).keys"
        for key in TO_MOVE_TANK:
            n = page.js("return " + played)
            press(page, [key])
            page.wait_for(f"{played} > {n}", what=f"the key {key!r} played")
        page.wait_for("window.vorx.online.ahead === 0 && JSON.parse(window.vorx.state()).ended === 'waiting-for-key'",
                      what="Move Tank")
        status = page.js("return window.vorx.online")
        keys_before, not_taken_before = status["keys"], status["notTaken"]
        self.assertEqual(status["asked"], 1, "Move Tank is the first player's")
        x0 = json.loads(page.js("return window.vorx.state()"))["tanks"][1]["x"]
        page.js("window.heldDowns = 0; document.addEventListener('keydown', function () { ++heldDowns; }, true);")
        cdp = page.driver.execute_cdp_cmd
        right = {"key": "ArrowRight", "code": "ArrowRight", "windowsVirtualKeyCode": 39}
        start = time.monotonic()
        for i in range(HELD_DOWNS):
            while time.monotonic() < start + i / 30:
                time.sleep(0.002)
            cdp("Input.dispatchKeyEvent", dict(right, type="keyDown", autoRepeat=i > 0))
        cdp("Input.dispatchKeyEvent", dict(right, type="keyUp"))
        page.wait_for("window.vorx.online.ahead === 0 && JSON.parse(window.vorx.state()).ended === 'waiting-for-key'",
                      what="the held key's keys in the room")
        o = page.js("return window.vorx.online")
        taken, not_taken = o["keys"] - keys_before, o["notTaken"] - not_taken_before
        held_back = page.js("return window.vorx.repeatsHeldBack")
        self.assertEqual(page.js("return heldDowns"), HELD_DOWNS)
        self.assertEqual(taken + not_taken + held_back, HELD_DOWNS, f"{taken} taken, {o}, {held_back} held back")
        self.assertGreater(taken, 0)
        x1 = json.loads(page.js("return window.vorx.state()"))["tanks"][1]["x"]
        # The keys the room has, played by the runner: the same tank moved
        # as far, one pixel a key on this level ground.
        with tempfile.TemporaryDirectory() as work:
            state = os.path.join(work, "state.json")
            subprocess.run([SCRIPT, "--seed", str(MOVE_SEED), "--keys",
                            RUNNER_TO_MOVE_TANK + "{Right}" * taken, "--state", state], check=True)
            with open(state, encoding="utf-8") as f:
                self.assertEqual(json.load(f)["tanks"][1]["x"], x1)
        self.assertEqual(x1 - x0, taken)
        print(f"Right held {HELD_DOWNS / 30:.1f} s: {taken} taken, {held_back} repeats held back, "
              f"{not_taken} not taken; the tank moved {x1 - x0} px", file=sys.stderr)


# The options' row 3 to its far left, two people by their default names, to
# the first turn and the weapon line down to Move Tank: on this seed the
# first tank then has level ground for 60 pixels to its right.
MOVE_SEED = 2
TO_MOVE_TANK = (["o"] + [Keys.ARROW_DOWN] * 3 + [Keys.ARROW_LEFT] * 11 + [Keys.ESCAPE, "s", Keys.ENTER, Keys.ENTER, "x"] +
                [Keys.ARROW_DOWN] * 3 + [Keys.ENTER])
RUNNER_TO_MOVE_TANK = "o" + "{Down}" * 3 + "{Left}" * 11 + "{Esc}s{Enter}{Enter}x" + "{Down}" * 3 + "{Enter}"
HELD_DOWNS = 30


def main():
    global SCRIPT
    args, argv = read_test_programs("line_page_test", __doc__, ["page", "server", "script"])
    online_page_test.PAGE, online_page_test.SERVER, SCRIPT = args.page, args.server, args.script
    unittest.main(argv=argv)
    return 0


if __name__ == "__main__":
    sys.exit(main())
