#!/usr/bin/python3
"""A headless Chromium page in a room of a real vorx-server on 127.0.0.1,
through a relay that makes its line 100 ms long there and back, then cuts
it. The page's own keys take effect before the server's echo could have
come; a cut line shows "reconnecting..." over the panel within seconds
(window.vorx.online.line, never "connected" meanwhile), the page is back
in the room soon after the line is, and the keys typed during the cut are
in the room's file after it. The figures are printed.

    tests/web/line_page_test.py --page build-web --server build/vorx-server --script build/vorx-script
"""

import glob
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

# Notes, in the page, the time of every key event and of every change of
# the keys the game has played, as the panel reports them each frame.
WATCH = """
window.lineTimes = {down: [], played: []};
document.addEventListener('keydown', function () { lineTimes.down.push(performance.now()); }, true);
(function watch() {
  var o = window.vorx && window.vorx.online;
  if (o && o.keys !== lineTimes.keys) {
    lineTimes.keys = o.keys;
    lineTimes.played.push([performance.now(), o.keys, o.accepted]);
  }
  requestAnimationFrame(watch);
})();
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


def main():
    global SCRIPT
    args, argv = read_test_programs("line_page_test", __doc__, ["page", "server", "script"])
    online_page_test.PAGE, online_page_test.SERVER, SCRIPT = args.page, args.server, args.script
    unittest.main(argv=argv)
    return 0


if __name__ == "__main__":
    sys.exit(main())
