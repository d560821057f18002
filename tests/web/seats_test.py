#!/usr/bin/python3
"""A room's seats in players' hands, in real headless Chromium pages against
a real vorx-server on a free port of 127.0.0.1 with a scratch data folder: a
seat's tab closed and its link opened again takes the seat back; a fresh
browser in a two-tank room watches; the seat's own link moves the seat to
another browser; a seat asked for that cannot be had is watched with one
line over the room's picture. With the server down, a room link says the
server cannot be reached and joins by itself when it is back; with no
network, ?room=new and a room link say so too. And the bytes a first and a
repeat visit cost on the wire, counted by a relay between the browser and
the server.

    tests/web/seats_test.py --page build-web --server build/vorx-server [--shots DIR]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, CountingRelay, read_test_programs  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PAGE = SERVER = SHOTS = None
SEED = 4321
FIRST_VISIT_MAX = 300 * 1024
REPEAT_VISIT_MAX = 5 * 1024


class Server:
    """vorx-server on 127.0.0.1, its rooms in a scratch folder; started again
    on the same port and folder after a stop."""

    def __init__(self):
        self.data = tempfile.mkdtemp(prefix="vorx-seats-")
        self.log = ""
        self.port = 0
        self.start()

    def start(self):
        self.process = subprocess.Popen([SERVER, "--listen", f"127.0.0.1:{self.port}", "--data", self.data,
                                         "--web", PAGE], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening on "):
            self.stop()
            raise AssertionError(f"vorx-server said {line!r} first")
        self.url = line[len("listening on "):]
        self.port = int(self.url.rstrip("/").rsplit(":", 1)[1])

    def stop(self):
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
        if self.process.poll() is None:
            self.stop()
        shutil.rmtree(self.data, ignore_errors=True)


def online(browser):
    return browser.js("return window.vorx && window.vorx.online")


def press(browser, keys):
    browser.js("document.getElementById('screen').focus()")
    ActionChains(browser.driver).send_keys(*keys).perform()


def reach_line(browser):
    return browser.js("const e = document.getElementById('room-reach'); return e ? e.textContent : ''")


class SeatsTest(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.pages = []

    def tearDown(self):
        # The server's Content-Security-Policy lets the page do all it does.
        for p in self.pages:
            try:
                refused = [e["message"] for e in p.driver.get_log("browser") if "Content Security Policy" in e["message"]]
            finally:
                p.close()
            self.assertEqual(refused, [])
        self.server.close()
        # No seat's token ever reaches the server's log.
        for token in getattr(self, "tokens", []):
            self.assertNotIn(token, self.server.log)

    def page(self, touch=None):
        """A fresh browser; `touch`: (width, height) of a phone or tablet."""
        b = Browser(width=900, height=600)
        self.pages.append(b)
        if touch:
            b.emulate_touch_screen(*touch)
        return b

    def network(self, browser, on):
        cdp = browser.driver.execute_cdp_cmd
        cdp("Network.enable", {})
        cdp("Network.emulateNetworkConditions", {"offline": not on, "latency": 0, "downloadThroughput": -1,
                                                 "uploadThroughput": -1})

    def kept_for_offline(self, browser):
        """Until the service worker runs the page and keeps its files."""
        browser.wait_for("navigator.serviceWorker.controller !== null", what="the service worker")
        browser.js("window.keptFiles = null; caches.keys().then(k => k.length ? caches.open(k[0]) : null)"
                   ".then(c => c ? c.keys() : []).then(r => { window.keptFiles = r.length; })")
        browser.wait_for("window.keptFiles", what="the kept files")

    def test_a_seat_follows_its_player_and_no_one_else(self):
        ann, bob = self.page(), self.page()
        ann.open(self.server.url + f"?room=new&seed={SEED}")
        link = ann.wait_for("window.vorx.online && window.vorx.online.seat === 1 && window.vorx.online.link",
                            what="Ann's new room")
        room = link.rsplit("=", 1)[1]
        bob.open(link)
        bob.wait_for("window.vorx.online && window.vorx.online.seat === 2", what="Bob's seat")
        bob_token = bob.js(f"return localStorage.getItem('vorx.seat.{room}')")
        self.assertRegex(bob_token, "^2 [0-9a-f]{32}$")
        self.tokens = [bob_token.split()[1]]
        # Before any name is typed the joiner is told whose key by seat,
        # not by a tank's default name.
        self.assertEqual(bob.js("return document.getElementById('waiting-for').textContent"), "Waiting for seat 1.")
        # A chat line sent, the keys are the game's again: Ann's next keys
        # start the match rather than going into the chat.
        ann.driver.find_element("id", "chat-input").send_keys("hello" + Keys.ENTER)
        bob.wait_for("window.vorx.online.chat.length", what="the chat line")
        self.assertEqual(ann.js("return document.activeElement.id"), "screen")
        ActionChains(ann.driver).send_keys("s", *"Ann", Keys.ENTER).perform()
        bob.wait_for("window.vorx.online.keys >= 5 && window.vorx.online.asked === 2", what="Bob asked his name")

        # The seat's own link, to be kept to oneself.
        seat_link = bob.js("return document.getElementById('seat-link').value")
        self.assertEqual(seat_link, f"{self.server.url}?room={room}&seat=2#token={bob_token.split()[1]}")
        self.assertIn("keep it to yourself", bob.js("return document.getElementById('slot-online').textContent"))

        # Bob closes his tab and opens the room's link again in a new one:
        # his seat, and the room's screen.
        old = bob.driver.current_window_handle
        bob.driver.switch_to.new_window("tab")
        fresh = bob.driver.current_window_handle
        bob.driver.switch_to.window(old)
        bob.driver.close()
        bob.driver.switch_to.window(fresh)
        bob.open(link)
        bob.wait_for("window.vorx.online && window.vorx.online.seat === 2 && window.vorx.online.keys >= 5",
                     what="Bob back in his seat")
        self.assertEqual(bob.screen(), ann.screen())
        ann.wait_for("window.vorx.online.seats[1].connected", what="Ann seeing Bob back")

        # A fresh browser with the plain link watches: the room has two
        # players, and its panel lists their two seats.
        carl = self.page(touch=(390, 844))
        carl.open(link)
        carl.wait_for("window.vorx.online && window.vorx.online.room && window.vorx.online.keys >= 5",
                      what="Carl in the room")
        self.assertEqual(online(carl)["seat"], 0)
        self.assertEqual(carl.js("return document.querySelectorAll('#seats li').length"), 2)

        # Seat 2 asked for by number from a fresh browser (a phone, on its
        # side): watched, with one line saying what can be done, under the
        # room's picture.
        dan = self.page(touch=(844, 390))
        dan.open(link + "&seat=2")
        dan.wait_for("window.vorx.online && window.vorx.online.room && window.vorx.online.keys >= 5",
                     what="Dan watching")
        self.assertEqual(online(dan)["seat"], 0)
        self.assertIn("Seat 2 is taken: you can watch, or ask its player for the seat's own link",
                      dan.js("return document.getElementById('slot-online').textContent"))
        self.assertEqual(dan.screen(), ann.screen())
        self.assertTrue(any(dan.screen()), "the picture is black")
        if SHOTS:
            dan.driver.save_screenshot(os.path.join(SHOTS, "phone-844x390-seat-refused.png"))

        # Bob's seat link opened in Carl's browser (a phone): the seat moves there,
        # the token leaves the address, and Bob's page watches from then on
        # (were it to come again with the token, the two would take the
        # seat from each other for ever).
        carl.open(seat_link)
        carl.wait_for("window.vorx.online && window.vorx.online.seat === 2 && window.vorx.online.keys >= 5",
                      what="Carl in seat 2")
        self.assertNotIn("token", carl.js("return location.href"))
        if SHOTS:
            carl.driver.save_screenshot(os.path.join(SHOTS, "phone-390x844-seat-link.png"))
        self.assertEqual(carl.js(f"return localStorage.getItem('vorx.seat.{room}')"), bob_token)
        bob.wait_for("window.vorx.online && window.vorx.online.room && window.vorx.online.seat === 0",
                     what="Bob's page watching")
        self.assertIn("Your seat is played from another tab or device now: you are watching.",
                      bob.js("return document.getElementById('slot-online').textContent"))
        press(carl, list("Carl") + [Keys.ENTER])
        ann.wait_for("window.vorx.online.keys >= 10", what="Carl's name in the room")
        self.assertEqual(ann.js("return window.vorx.online.seats[1].name"), "Carl")
        # The runner's form of the link (the token in the query) moves it
        # back the same way, and leaves the address as soon.
        bob.open(f"{link}&seat=2&token={bob_token.split()[1]}")
        bob.wait_for("window.vorx.online && window.vorx.online.seat === 2 && window.vorx.online.keys >= 10",
                     what="Bob in his seat again")
        self.assertNotIn("token", bob.js("return location.href"))
        carl.wait_for("window.vorx.online && window.vorx.online.room && window.vorx.online.seat === 0",
                      what="Carl's page watching")
        # The creator's seat moves as well, and the page that made the room
        # (?room=new) then watches that room, not a new one.
        dan.open(ann.js("return document.getElementById('seat-link').value"))
        dan.wait_for("window.vorx.online && window.vorx.online.seat === 1", what="Dan in seat 1")
        ann.wait_for("window.vorx.online && window.vorx.online.room && window.vorx.online.seat === 0",
                     what="Ann's page watching")
        self.assertEqual(ann.js("return location.search"), f"?room={room}&watch")

    def test_a_room_link_with_the_server_down_says_so_and_joins_when_it_is_back(self):
        ann = self.page(touch=(820, 1180))  # a tablet
        ann.open(self.server.url + f"?room=new&seed={SEED}")
        link = ann.wait_for("window.vorx.online && window.vorx.online.seat === 1 && window.vorx.online.link",
                            what="Ann's new room")
        self.kept_for_offline(ann)
        # Seat 3 asked for at the title, while the creator may still add a
        # player: given, and its player told it plays only if she does.
        eve = self.page()
        eve.open(link + "&seat=3")
        eve.wait_for("window.vorx.online && window.vorx.online.seat === 3", what="Eve in seat 3")
        self.assertEqual(eve.wait_for("document.getElementById('seat-past-players') && "
                                      "document.getElementById('seat-past-players').textContent", timeout=5),
                         "The match has 2 players: seat 3 plays only if the room's creator adds players in the options.")
        press(ann, ["s"])
        ann.wait_for("window.vorx.online.keys >= 1", what="the first key")

        # The server goes; the link opened again comes from the browser's
        # copy of the page, and says why nothing happens.
        self.server.stop()
        ann.open(link)
        ann.wait_for("document.getElementById('room-reach') && "
                     "document.getElementById('room-reach').textContent.indexOf('cannot be reached') >= 0",
                     timeout=15, what="the line about the server")
        self.assertEqual(reach_line(ann), "The room server cannot be reached: retrying.")
        self.assertEqual(ann.js("return window.vorx.error"), "")
        # Back on the same port: the page joins by itself, in its seat.
        self.server.start()
        ann.wait_for("window.vorx.online && window.vorx.online.seat === 1 && window.vorx.online.keys >= 1",
                     timeout=30, what="the page back in its room")

        # No network at all: a new room and the room's link both load the
        # panel and say the server cannot be reached.
        self.network(ann, False)
        for query in ("?room=new", "?room=" + link.rsplit("=", 1)[1]):
            ann.open(self.server.url + query)
            # "Connecting to the room..." first, until the first try fails.
            ann.wait_for("document.getElementById('room-reach') && "
                         "document.getElementById('room-reach').textContent.indexOf('cannot be reached') >= 0",
                         timeout=15, what=f"{query} offline")
            self.assertEqual(reach_line(ann), "The room server cannot be reached: retrying.", query)
            self.assertEqual(ann.js("return window.vorx.error"), "", query)

    def test_a_first_visit_and_a_repeat_visit_cost_little_on_the_wire(self):
        relay = CountingRelay(self.server.port)
        try:
            b = self.page()
            b.open(relay.url + "?seed=1")
            b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.frames > 0", what="the title")
            self.kept_for_offline(b)
            time.sleep(0.5)
            first = relay.total()
            b.open(relay.url + "?seed=1")
            b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.frames > 0", what="the title again")
            time.sleep(0.5)
            repeat = relay.total() - first
            print(f"on the wire: first visit {first} bytes, repeat visit {repeat} bytes", file=sys.stderr)
            self.assertLessEqual(first, FIRST_VISIT_MAX, f"first visit {first} bytes")
            self.assertLess(repeat, REPEAT_VISIT_MAX, f"repeat visit {repeat} bytes")
        finally:
            relay.close()


def main():
    global PAGE, SERVER, SHOTS
    args, argv = read_test_programs(
        "seats_test", __doc__, ["page", "server"],
        more=lambda p: p.add_argument("--shots", help="a folder for screenshots of the phones' panels"))
    PAGE, SERVER = args.page, args.server
    if args.shots:
        SHOTS = os.path.abspath(args.shots)
        os.makedirs(SHOTS, exist_ok=True)
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
