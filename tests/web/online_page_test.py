#!/usr/bin/python3
"""Two headless Chromium pages play a whole match in one online room through
the browser's own key events, against a real vorx-server on a free port of
127.0.0.1 with a scratch data folder; a third page joins in the middle to
watch. All three end on the same screen and state, and so does vorx-script
--replay of the room's file. And the server killed with kill -9 and started
again on the same folder: the pages reconnect by themselves, take their
seats back and play on, with no accepted key lost.

    tests/web/online_page_test.py --page build-web --server build/vorx-server --script build/vorx-script
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, read_test_programs  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PAGE = SERVER = SCRIPT = None
SEED = 4321


class Server:
    """vorx-server on 127.0.0.1 (port 0: a free one), its rooms in a scratch
    folder."""

    def __init__(self):
        self.data = tempfile.mkdtemp(prefix="vorx-rooms-")
        self.log = ""
        self.start("127.0.0.1:0")

    def start(self, listen):
        self.process = subprocess.Popen([SERVER, "--listen", listen, "--data", self.data, "--web", PAGE],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        prefix = "listening on "
        if not line.startswith(prefix):
            self.stop(kill=True)
            raise AssertionError(f"vorx-server said {line!r} first")
        self.url = line[len(prefix):]

    def stop(self, kill=False):
        if kill:
            self.process.kill()
        else:
            self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log += self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.data, ignore_errors=True)


def online(browser):
    return browser.js("return window.vorx && window.vorx.online")


def press(browser, keys):
    """The keys, typed on the page's picture as a person types them."""
    browser.js("document.getElementById('screen').focus()")
    ActionChains(browser.driver).send_keys(*keys).perform()


class RoomTest(unittest.TestCase):
    """A server of its own for every test, and the pages it opens."""

    def setUp(self):
        self.server = Server()
        self.pages = []

    def tearDown(self):
        for p in self.pages:
            p.close()
        self.server.close()
        # No seat's token ever reaches the server's log.
        for token in getattr(self, "tokens", []):
            self.assertNotIn(token, self.server.log)

    def page(self):
        b = Browser(width=900, height=600)
        self.pages.append(b)
        return b

    def wait_keys(self, pages, n, what):
        """Until every page has played n accepted keys."""
        for p in pages:
            p.wait_for(f"window.vorx.online && window.vorx.online.keys >= {n}", timeout=30, what=what)


class OnlinePageTest(RoomTest):
    def test_two_pages_play_a_match_and_a_third_watches(self):
        ann, bob = self.page(), self.page()
        ann.open(self.server.url + f"?room=new&seed={SEED}")
        room = ann.wait_for("window.vorx.online && window.vorx.online.room && window.vorx.online.seat === 1 && "
                            "window.vorx.online", what="Ann's new room")
        link = room["link"]
        self.assertTrue(link.startswith(self.server.url + "?room="), link)
        self.assertEqual(ann.js("return document.getElementById('room-link').value"), link)
        bob.open(link)
        bob.wait_for("window.vorx.online && window.vorx.online.seat === 2", what="Bob's seat")
        ann.wait_for("window.vorx.online.seats.length === 4 && window.vorx.online.seats[1].taken && "
                     "window.vorx.online.seats[1].connected", what="Ann seeing Bob")
        self.tokens = [ann.js("return localStorage.getItem('vorx.seat.' + window.vorx.online.room)").split()[1],
                       bob.js("return localStorage.getItem('vorx.seat.' + window.vorx.online.room)").split()[1]]

        # Ann sets one round to win and starts; a key Bob types meanwhile
        # never counts.
        press(bob, ["q"])
        press(ann, ["o"] + [Keys.ARROW_DOWN] * 5 + [Keys.ARROW_LEFT, Keys.ESCAPE, "s"])
        self.wait_keys([ann, bob], 9, "the options")
        # Names: Ann is rich with the hidden name; Bob takes his tank's own.
        press(ann, list("Jackpot") + [Keys.ENTER])
        bob.wait_for("window.vorx.online.asked === 2", what="Bob asked for his name")
        self.assertEqual(bob.js("return document.getElementById('waiting-for').textContent"), "Your key.")
        press(bob, [Keys.ENTER])
        ann.wait_for("window.vorx.online.asked === 1", what="the round prompt")
        press(ann, ["x"])
        self.wait_keys([ann, bob], 19, "the round's start")

        # A chat line from Ann reaches Bob, by her name and not into the game.
        ann.driver.find_element("id", "chat-input").send_keys("good luck" + Keys.ENTER)
        line = bob.wait_for("window.vorx.online.chat.length && window.vorx.online.chat[0]", what="the chat line")
        self.assertEqual((line["seat"], line["name"], line["text"]), (1, "Jackpot", "good luck"))
        self.assertEqual(ann.js("return window.vorx.online.keys"), 19)

        # A spectator joins in the middle of the match.
        eve = self.page()
        eve.open(link + "&watch")
        eve.wait_for("window.vorx.online && window.vorx.online.seat === 0 && window.vorx.online.keys >= 19",
                     what="the spectator catching up")

        # Whoever's turn it is fires a Nuke straight up at power 1: it comes
        # down on the shooter, the other wins the round and so the match.
        first = ann.wait_for("window.vorx.online.asked", what="the first turn")
        shooter = ann if first == 1 else bob
        other = bob if shooter is ann else ann
        name = {1: "Jackpot", 2: "Quon"}[3 - first]
        waiting = other.js("return document.getElementById('waiting-for').textContent")
        self.assertEqual(waiting, "Waiting for " + {1: "Jackpot", 2: "Quon"}[first] + ".")
        press(other, [Keys.ENTER])  # not the other's turn: never sent
        press(shooter, [Keys.ARROW_UP] * 10 + [Keys.ENTER, "9", "0", Keys.ENTER])
        self.wait_keys([ann, bob, eve], 19 + 14, "the angle")
        press(shooter, ["1", Keys.ENTER])
        # The round's end, the two scoreboards, then the match's end.
        for n in range(19 + 16, 19 + 19):
            ann.wait_for("window.vorx.online.asked === 1 && window.vorx.online.keys >= " + str(n), timeout=60,
                         what="Ann asked after the shot")
            press(ann, ["x"])
        self.wait_keys([ann, bob, eve], 19 + 19, "the match's end")
        time.sleep(0.3)
        for p in (ann, bob, eve):
            p.wait_for("window.vorx.online.asked === 1", what="the final screen")

        screens = [p.screen() for p in (ann, bob, eve)]
        states = [json.loads(p.js("return window.vorx.state()")) for p in (ann, bob, eve)]
        self.assertEqual(screens[0], screens[1])
        self.assertEqual(screens[0], screens[2])
        self.assertEqual(states[0], states[1])
        self.assertEqual(states[0], states[2])
        # The final screen names the winner.
        self.assertEqual(states[0]["tanks"][3 - first]["wins"], 1)
        self.assertEqual(states[0]["tanks"][3 - first]["name"], name)
        self.assertEqual(states[0]["settings"]["roundsToWin"], 1)

        # The room's file plays in the runner to the very same end.
        files = glob.glob(os.path.join(self.server.data, "**", "*.replay"), recursive=True)
        self.assertEqual(len(files), 1, files)
        with tempfile.TemporaryDirectory() as work:
            screen, state = os.path.join(work, "screen.pgm"), os.path.join(work, "state.json")
            subprocess.run([SCRIPT, "--replay", files[0], "--screen", screen, "--state", state], check=True)
            with open(screen, "rb") as f:
                self.assertEqual(f.read()[-64000:], screens[0])
            with open(state, encoding="utf-8") as f:
                self.assertEqual(json.load(f), states[0])
        for p in (ann, bob, eve):
            self.assertEqual([e for e in p.console_problems() if "favicon" not in e["message"]], [])

        # Back at the title Ann quits: the room's game is over, and neither
        # browser keeps its seat's token any longer.
        room = online(ann)["room"]
        press(ann, [Keys.ENTER])
        self.wait_keys([ann, bob], 19 + 20, "the title")
        press(ann, ["q"])
        for p in (ann, bob):
            p.wait_for("window.vorx.ended === 'program-end'", what="the room's end")
            p.wait_for(f"localStorage.getItem('vorx.seat.{room}') === null", timeout=5, what="the token let go")


class ServerRestartTest(RoomTest):
    def test_two_pages_play_on_after_the_server_is_killed_and_started_again(self):
        ann, bob = self.page(), self.page()
        ann.open(self.server.url + f"?room=new&seed={SEED}")
        link = ann.wait_for("window.vorx.online && window.vorx.online.seat === 1 && window.vorx.online.link",
                            what="Ann's new room")
        bob.open(link)
        bob.wait_for("window.vorx.online && window.vorx.online.seat === 2", what="Bob's seat")
        press(ann, ["s"] + list("Ann") + [Keys.ENTER])
        self.wait_keys([ann, bob], 5, "Ann's name")

        # kill -9, then the same server again on the same port and folder.
        port = self.server.url.rstrip("/").rsplit(":", 1)[1]
        self.server.stop(kill=True)
        for p in (ann, bob):
            p.wait_for("!window.vorx.online.connected", what="the pages seeing the server gone")
        self.server.start("127.0.0.1:" + port)
        for p in (ann, bob):
            p.wait_for("window.vorx.online.connected", timeout=30, what="the pages back in the room")
        self.assertEqual(bob.js("return window.vorx.online.seat"), 2, "Bob took his seat back")
        press(bob, list("Bob") + [Keys.ENTER])
        ann.wait_for("window.vorx.online.keys >= 9 && window.vorx.online.asked === 1", what="the round prompt")
        press(ann, ["x"])
        self.wait_keys([ann, bob], 10, "the round's start")
        for p in (ann, bob):
            p.wait_for("window.vorx.online.asked > 0", what="the first turn")
        self.assertEqual(ann.screen(), bob.screen())
        files = glob.glob(os.path.join(self.server.data, "**", "*.replay"), recursive=True)
        with tempfile.TemporaryDirectory() as work:
            screen = os.path.join(work, "screen.pgm")
            subprocess.run([SCRIPT, "--replay", files[0], "--screen", screen], check=True)
            with open(screen, "rb") as f:
                self.assertEqual(f.read()[-64000:], ann.screen(), "no accepted key was lost")


def main():
    global PAGE, SERVER, SCRIPT
    args, argv = read_test_programs("online_page_test", __doc__, ["page", "server", "script"])
    PAGE, SERVER, SCRIPT = args.page, args.server, args.script
    unittest.main(argv=argv)
    return 0


if __name__ == "__main__":
    sys.exit(main())
