#!/usr/bin/python3
"""Matches that travel in a real headless Chromium: a link made by Share
replays the match so far and hands the keys to the next player, naming
whose turn it is; Save replay downloads a file the runner plays to the same
end; a replay file dropped on the page plays; links and files that do not
read give one line.

    tests/web/links_test.py --page build-web --script build/vorx-script
"""

import base64
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, PageServer, read_test_programs  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

PAGE = SCRIPT = None
SEED = 21
# Two people register and Ann takes her first turn (the first weapon, angle
# 45, power 30); then it is Bob's.
ANN_TURN = "sAnn\nBob\n \n45\n30\n"
ANN_NOTATION = "sAnn{Enter}Bob{Enter} {Enter}45{Enter}30{Enter}"


def deflated(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def runner(args):
    with tempfile.TemporaryDirectory() as work:
        screen, state = os.path.join(work, "screen.pgm"), os.path.join(work, "state.json")
        subprocess.run([SCRIPT] + args + ["--screen", screen, "--state", state], check=True)
        with open(screen, "rb") as f:
            pgm = f.read()
        with open(state, encoding="utf-8") as f:
            return pgm[-64000:], json.load(f)


class LinksTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer(PAGE)
        cls.downloads = tempfile.mkdtemp(prefix="vorx-downloads-")
        cls.browser = Browser()
        cls.browser.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                           {"behavior": "allow", "downloadPath": cls.downloads})

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.downloads, ignore_errors=True)

    def tearDown(self):
        self.assertEqual(self.browser.console_problems(), [], "errors or warnings on the page's console")

    def type(self, text):
        """Types on the keyboard, "\\n" as Enter, waiting for each key to be taken."""
        b = self.browser
        for ch in text:
            taken = b.js("return JSON.parse(Module.UTF8ToString(Module._vorx_status())).keys")
            ActionChains(b.driver).send_keys(Keys.ENTER if ch == "\n" else ch).perform()
            b.wait_for(f"JSON.parse(Module.UTF8ToString(Module._vorx_status())).keys > {taken}", timeout=20,
                       what=f"the key {ch!r}")

    def play_ann_turn(self):
        b = self.browser
        b.open(self.server.url + f"?seed={SEED}")
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        b.js("document.getElementById('screen').focus()")
        self.type(ANN_TURN)
        b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.turn === 'Bob'", what="Bob's turn")

    def page_end(self):
        b = self.browser
        return (bytes(b.js("return Array.from(window.vorx.screen())")), json.loads(b.js("return window.vorx.state()")))

    def test_a_shared_link_replays_the_match_and_the_next_player_plays_on(self):
        b = self.browser
        self.play_ann_turn()
        self.assertEqual(b.js("return window.vorx.status"), "Bob's turn.")
        b.driver.find_element("id", "share").click()
        link = b.wait_for("window.vorx.shared")
        self.assertTrue(link.startswith(self.server.url + "#match="), link)
        self.assertEqual(b.js("return document.getElementById('share-link').value"), link)
        # The link is the match's replay file, deflated after its format
        # byte: zlib reads it, and the runner plays it to the same end.
        data = base64.urlsafe_b64decode(link.split("#match=")[1] + "==")
        self.assertEqual(data[0], 2)
        replay = zlib.decompress(data[1:], -15).decode("utf-8")
        self.assertTrue(replay.startswith(f"VORX replay 1\nseed {SEED}\n"), replay)
        self.assertIn(ANN_NOTATION, replay)
        self.assertLess(len(link), len(self.server.url) + 200)

        # The next player opens it: at once the match stands where it was.
        b.open("about:blank")
        b.open(link)
        b.wait_for("window.vorx.ended === 'waiting-for-key'", what="the shared match")
        screen, state = runner(["--seed", str(SEED), "--keys", ANN_NOTATION])
        self.assertEqual(self.page_end(), (screen, state))
        self.assertEqual(b.js("return window.vorx.status"), "The replay is over: the keys are yours. Bob's turn.")
        # Bob plays on, and the next link holds both turns.
        b.js("document.getElementById('screen').focus()")
        self.type(" \n60\n40\n")
        b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.turn === 'Ann'", what="Ann's turn again")
        self.assertEqual(b.js("return window.vorx.status"), "Ann's turn.")
        both = ANN_NOTATION + " {Enter}60{Enter}40{Enter}"
        self.assertEqual(self.page_end(), runner(["--seed", str(SEED), "--keys", both]))
        b.js("window.vorx.shared = ''")
        b.driver.find_element("id", "share").click()
        second = b.wait_for("window.vorx.shared")
        b.open("about:blank")
        b.open(second)
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        self.assertEqual(self.page_end(), runner(["--seed", str(SEED), "--keys", both]))

    def test_a_link_pasted_into_the_open_page_plays_after_asking_when_a_match_is_on(self):
        b = self.browser
        self.play_ann_turn()
        b.driver.find_element("id", "share").click()
        link = b.wait_for("window.vorx.shared")
        fragment = link.split("#", 1)[1]
        expected = runner(["--seed", str(SEED), "--keys", ANN_NOTATION])

        # A match is on in this page: asked first; refused, nothing changes.
        b.open(self.server.url + f"?seed={SEED + 1}")
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        b.js("document.getElementById('screen').focus()")
        self.type("s")
        before = self.page_end()
        b.js(f"location.hash = '{fragment}'")
        alert = WebDriverWait(b.driver, 5).until(expected_conditions.alert_is_present())
        self.assertIn("Play the match in the link?", alert.text)
        alert.dismiss()
        self.assertEqual(b.js("return location.hash"), "")
        self.assertEqual(self.page_end(), before)
        # Asked again and taken: the link's match, from its start.
        b.js(f"location.hash = '{fragment}'")
        WebDriverWait(b.driver, 5).until(expected_conditions.alert_is_present()).accept()
        b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.turn === 'Bob'", what="the pasted match")
        self.assertEqual(self.page_end(), expected)

        # Nothing typed yet: played at once, without a question.
        b.open(self.server.url + f"?seed={SEED + 1}")
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        b.js(f"location.hash = '{fragment}'")
        b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.turn === 'Bob'", what="the pasted match")
        self.assertEqual(self.page_end(), expected)

    def test_links_of_the_first_format_and_links_made_by_zlib_play(self):
        b = self.browser
        screen, state = runner(["--seed", str(SEED), "--keys", ANN_NOTATION])
        text = f"VORX replay 1\nseed {SEED}\nkeys\n{ANN_NOTATION}\n".encode()
        made = base64.urlsafe_b64encode(b"\x02" + deflated(text)).decode().rstrip("=")
        # The first link is one the page made before its links were replay
        # files: the same turn of Ann's.
        for fragment in ("#match=ARUREHNBbm4NQm9iDSANNDUNMzAN0S5SvQ", "#match=" + made):
            with self.subTest(fragment):
                b.open("about:blank")
                b.open(self.server.url + fragment)
                b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.turn === 'Bob'", what=fragment)
                self.assertEqual(self.page_end(), (screen, state))

    def test_a_link_at_speed_1_replays_at_the_matchs_pace_and_keys_wait(self):
        b = self.browser
        self.play_ann_turn()
        b.driver.find_element("id", "share").click()
        link = b.wait_for("window.vorx.shared")
        b.open("about:blank")
        b.open(link.replace("/#", "/?speed=1#"))
        # Ann's shot takes its time; meanwhile the page says a replay plays
        # and the keys do not count.
        b.wait_for("window.vorx.status && window.vorx.status.startsWith('Replaying')", timeout=5)
        self.assertEqual(b.js("return window.vorx.status"),
                         "Replaying the link: your keys are ignored until it ends.")
        self.assertEqual(b.js("return window.vorx.ended"), "")
        ActionChains(b.driver).send_keys("q").perform()
        b.wait_for("window.vorx.ended === 'waiting-for-key'", timeout=30, what="the end of the replay")
        self.assertEqual(self.page_end(), runner(["--seed", str(SEED), "--keys", ANN_NOTATION]))
        self.assertGreater(json.loads(b.js("return window.vorx.state()"))["delayUnits"], 50)

    def test_save_replay_downloads_a_file_the_runner_plays_to_the_same_end(self):
        b = self.browser
        for old in glob.glob(os.path.join(self.downloads, "*")):
            os.remove(old)
        self.play_ann_turn()
        b.driver.find_element("id", "save-replay").click()
        end = time.monotonic() + 10
        while not glob.glob(os.path.join(self.downloads, "vorx-*.replay")) and time.monotonic() < end:
            time.sleep(0.05)
        files = glob.glob(os.path.join(self.downloads, "vorx-*.replay"))
        self.assertEqual(len(files), 1, os.listdir(self.downloads))
        with open(files[0], encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("VORX replay 1\nseed 21\n"), text)
        self.assertEqual(self.page_end(), runner(["--replay", files[0]]))

        # The same file dropped onto the page plays there too.
        b.open(self.server.url)
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        self.drop(files[0])
        b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.turn === 'Bob'", timeout=30,
                   what="the dropped replay")
        self.assertEqual(self.page_end(), runner(["--replay", files[0]]))

    def drop(self, path):
        """Drops a file on the picture, as a person drags one from a folder."""
        b = self.browser
        x, y = b.js("const r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.left + r.width / 2, r.top + r.height / 2];")
        data = {"items": [], "files": [path], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            b.driver.execute_cdp_cmd("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data})

    def test_links_and_files_that_do_not_read_give_one_line(self):
        b = self.browser
        cases = [
            ("#match=AQ", "match= is cut short: the link was not copied whole"),
            ("#match=AQ!x", 'match= holds "!" at character 3'),
            ("#top", "the address's fragment (after #) is not a match link"),
            ("?seed=3#match=AQAAxZ0cgQ", "a match link cannot be combined with seed=, keys= or replay="),
            # Format 2 whose deflated bytes are not deflate, and whose
            # inflated text is no replay file.
            ("#match=AgABAgME", "match= is damaged: the link was changed or not copied whole"),
            ("#match=" + base64.urlsafe_b64encode(b"\x02" + deflated(b"seed 3\n")).decode().rstrip("="),
             "match= the link:1: not a VORX replay"),
        ]
        for address, expected in cases:
            with self.subTest(address):
                b.open("about:blank")
                b.open(self.server.url + address)
                b.wait_for("window.vorx.error", what=address)
                error = b.js("return window.vorx.error")
                self.assertIn(expected, error)
                self.assertNotIn("\n", error)
                self.assertIn(error, b.js("return document.getElementById('message-text').textContent"))
                self.assertEqual(b.js("return window.vorx.frames"), 0)
        # A dropped file that is no replay: one line, and the game it was
        # dropped on is still there.
        with tempfile.TemporaryDirectory() as work:
            notes = os.path.join(work, "notes.txt")
            with open(notes, "w") as f:
                f.write("shopping list\n")
            b.open(self.server.url + "?seed=4")
            b.wait_for("window.vorx.ended === 'waiting-for-key'")
            self.drop(notes)
            b.wait_for("window.vorx.error", what="the dropped notes")
            self.assertIn("notes.txt:1: not a VORX replay", b.js("return window.vorx.error"))
            self.assertIn("notes.txt:1: not a VORX replay", b.js("return document.getElementById('slot-status').textContent"))
            self.assertEqual(b.js("return window.vorx.ended"), "waiting-for-key")
            self.assertEqual(json.loads(b.js("return window.vorx.state()")), runner(["--seed", "4", "--keys", ""])[1])


def main():
    global PAGE, SCRIPT
    args, argv = read_test_programs("links_test", __doc__, ["page", "script"])
    PAGE, SCRIPT = args.page, args.script
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
