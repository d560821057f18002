#!/usr/bin/python3
"""The game's page in a real headless Chromium: what the page shows and
holds equals what vorx-script gives for the same seed and keys.

    tests/web/page_test.py --page build-web --script build/vorx-script

The page must have been built (scripts/web.sh --build). Chromium and its
driver are found on PATH, or named in VORX_CHROMIUM and VORX_CHROMEDRIVER;
without them every test fails."""

import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, PageServer, read_test_programs  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PAGE = SCRIPT = None
RECORDED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replays")

# Three tanks, all played by the computer, hills at 10 percent, then the
# match; the spaces answer the round prompts and scoreboards up to the final
# screen.
COMPUTERS_MATCH = "o{Right}{Down}{Left}{Left}{Down}{Down}{Left}{Left}{Left}{Esc}s" + " " * 8


def runner(seed, keys, replay=None):
    """The screen (64,000 indices) and the state of vorx-script, for a seed
    and keys or for a replay file."""
    with tempfile.TemporaryDirectory() as work:
        screen, state = os.path.join(work, "screen.pgm"), os.path.join(work, "state.json")
        run = ["--replay", replay] if replay else ["--seed", str(seed), "--keys", keys]
        subprocess.run([SCRIPT] + run + ["--screen", screen, "--state", state], check=True)
        with open(screen, "rb") as f:
            pgm = f.read()
        with open(state, encoding="utf-8") as f:
            return pgm[-64000:], json.load(f)


def query(**params):
    return "?" + urllib.parse.urlencode(params, quote_via=urllib.parse.quote)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.replays = tempfile.mkdtemp(prefix="vorx-replays-")
        cls.server = PageServer(PAGE, {"/replays/": cls.replays, "/recorded/": RECORDED})
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.replays, ignore_errors=True)

    def tearDown(self):
        self.assertEqual(self.browser.console_problems(), [], "errors or warnings on the page's console")

    def load(self, q=""):
        self.browser.open(self.server.url + q)
        return self.browser.wait_for("window.vorx && (window.vorx.ended || window.vorx.error)", what=q)

    def assert_same_as_runner(self, seed, keys, replay=None):
        screen, state = runner(seed, keys, replay)
        page_state = json.loads(self.browser.js("return window.vorx.state()"))
        self.assertEqual(page_state, state)
        self.assertEqual(self.browser.screen(), screen)

    def test_title_after_start_up_is_the_runners(self):
        self.assertEqual(self.load(query(seed=7)), "waiting-for-key")
        self.assert_same_as_runner(7, "")
        b = self.browser
        # The canvas shows the screen in its palette colours: sampled at the
        # middle of every pixel whose neighbours share its index (the edges
        # between pixels are softened).
        wrong = b.js("""
            const s = window.vorx.screen(), c = document.getElementById('screen');
            const img = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const rgb = Module._vorx_palette(), wrong = [];
            let sampled = 0;
            for (let y = 1; y < 199; y += 3) for (let x = 1; x < 319; x += 3) {
              const i = s[y * 320 + x];
              let same = true;
              for (let dy = -1; dy <= 1; ++dy) for (let dx = -1; dx <= 1; ++dx)
                if (s[(y + dy) * 320 + x + dx] !== i) same = false;
              if (!same) continue;
              ++sampled;
              const px = Math.floor((x + 0.5) * c.width / 320), py = Math.floor((y + 0.5) * c.height / 200);
              const at = 4 * (py * c.width + px);
              for (let k = 0; k < 3; ++k)
                if (img[at + k] !== Module.HEAPU8[rgb + 3 * i + k]) { wrong.push([x, y, i]); break; }
            }
            return sampled > 1000 ? wrong.slice(0, 5) : 'only ' + sampled + ' samples';""")
        self.assertEqual(wrong, [])
        # Waiting for a key, the page draws nothing more.
        frames = b.js("return window.vorx.frames")
        self.assertGreaterEqual(frames, 1)
        time.sleep(0.5)
        self.assertEqual(b.js("return window.vorx.frames"), frames)

    def test_the_picture_follows_its_box_at_4_to_3_between_black_bars_and_nothing_covers_it(self):
        self.assertEqual(self.load(query(seed=1)), "waiting-for-key")
        self.check_layout(self.browser)
        # On a screen of two device pixels to the CSS pixel, too.
        sharp = Browser(scale=2)
        try:
            sharp.open(self.server.url + query(seed=1))
            sharp.wait_for("window.vorx.ended === 'waiting-for-key'")
            self.assertEqual(sharp.js("return devicePixelRatio"), 2)
            self.check_layout(sharp)
            self.assertEqual(sharp.console_problems(), [])
        finally:
            sharp.close()

    def check_layout(self, b):
        try:
            # Wider than tall, a 4:3 window (the panel then takes part of
            # the width), taller than wide, and odd sizes.
            for width, height in [(1000, 500), (1280, 960), (600, 900), (1301, 777)]:
                frames = b.js("return window.vorx.frames")
                b.set_inner_size(width, height)
                b.wait_for(f"window.vorx.frames > {frames}", timeout=5, what=f"a frame at {width} x {height}")
                # The window may reach its size in more than one step: the
                # picture settles on the last.
                b.wait_for(f"innerWidth === {width} && innerHeight === {height} && (() => {{"
                           "  const r = document.getElementById('screen').getBoundingClientRect();"
                           "  const box = document.getElementById('picture').getBoundingClientRect();"
                           "  return Math.abs(r.width - box.width) <= 1 || Math.abs(r.height - box.height) <= 1; })()",
                           timeout=5, what=f"the picture fitted at {width} x {height}")
                r = b.js("""const c = document.getElementById('screen'), r = c.getBoundingClientRect();
                            const box = document.getElementById('picture').getBoundingClientRect();
                            const panel = document.getElementById('panel').getBoundingClientRect();
                            // What is on top at points all over the picture.
                            const over = [];
                            for (let i = 1; i < 20; ++i) for (let j = 1; j < 20; ++j) {
                              const e = document.elementFromPoint(r.left + r.width * i / 20, r.top + r.height * j / 20);
                              if (e !== c) over.push(e ? e.id || e.tagName : 'nothing');
                            }
                            return [r.left, r.top, r.width, r.height, box.left, box.top, box.width, box.height,
                                    c.width, c.height, devicePixelRatio, [panel.left, panel.top, panel.width,
                                    panel.height], innerWidth, innerHeight, over];""")
                (left, top, w, h, box_x, box_y, box_w, box_h, canvas_w, canvas_h, ratio, panel, inner_w, inner_h,
                 over) = r
                with self.subTest(size=(width, height)):
                    self.assertAlmostEqual(w / h, 4 / 3, delta=0.01)
                    self.assertTrue(abs(w - box_w) <= 1 or abs(h - box_h) <= 1)  # as large as it fits
                    self.assertAlmostEqual(left - box_x, (box_w - w) / 2, delta=1)  # centred in its box
                    self.assertAlmostEqual(top - box_y, (box_h - h) / 2, delta=1)
                    # Drawn in device pixels, not stretched by the browser.
                    self.assertAlmostEqual(canvas_w, w * ratio, delta=1)
                    self.assertAlmostEqual(canvas_h, h * ratio, delta=1)
                    self.assertEqual(over, [])
                    # The panel is beside the picture on a page wider than
                    # tall, under it otherwise, and the two fill the page.
                    if inner_w > inner_h:
                        self.assertAlmostEqual(panel[0], box_x + box_w, delta=1)
                        self.assertAlmostEqual(box_w + panel[2], inner_w, delta=1)
                        self.assertAlmostEqual(box_h, inner_h, delta=1)
                    else:
                        self.assertAlmostEqual(panel[1], box_y + box_h, delta=1)
                        self.assertAlmostEqual(box_h + panel[3], inner_h, delta=1)
                        self.assertAlmostEqual(box_w, inner_w, delta=1)
                    # The page itself never scrolls.
                    self.assertLessEqual(b.js("return document.scrollingElement.scrollHeight"), inner_h)
                    self.assertLessEqual(b.js("return document.scrollingElement.scrollWidth"), inner_w)
        finally:
            b.set_inner_size(1024, 768)

    def test_whole_computer_match_by_keys_ahead_ends_as_in_the_runner(self):
        self.assertEqual(self.load(query(seed=9, speed=0, keys=COMPUTERS_MATCH)), "waiting-for-key")
        self.assert_same_as_runner(9, COMPUTERS_MATCH)
        state = json.loads(self.browser.js("return window.vorx.state()"))
        self.assertEqual(state["settings"]["humanCount"], 0)
        self.assertGreater(state["delayUnits"], 10000)

    def test_keyboard_walks_the_options_and_registers_names(self):
        # The browser's own key events, as a person types them: options
        # changed (the number of tanks, then the hills), then two names, one
        # edited and one with a character of code page 437 beyond ASCII.
        self.assertEqual(self.load(query(seed=5)), "waiting-for-key")
        b = self.browser
        # The keypad's 2 with NumLock off is Down; its 7 with NumLock on types 7.
        keypad_down = {"key": "ArrowDown", "code": "Numpad2", "windowsVirtualKeyCode": 40, "location": 3}
        keypad_seven = {"key": "7", "code": "Numpad7", "text": "7", "windowsVirtualKeyCode": 103, "location": 3}
        typed = [("o", "o"), (Keys.ARROW_DOWN, "{Down}"), (Keys.ARROW_RIGHT, "{Right}"),
                 (keypad_down, "{Down}"), (Keys.ARROW_DOWN, "{Down}"), (Keys.ARROW_LEFT, "{Left}"),
                 (Keys.ESCAPE, "{Esc}"), ("s", "s"), ("Ann", "Ann"), ("x", "x"), (Keys.BACKSPACE, "{Bksp}"),
                 (Keys.HOME, "{Home}"), ("D", "D"), (Keys.ENTER, "{Enter}"), ("Zoë", "Zoë"),
                 (keypad_seven, "7"), (("ctrl", Keys.ARROW_LEFT), "{CtrlLeft}"), ("(", "("), (Keys.END, "{End}"),
                 (Keys.TAB, "{Tab}"), (Keys.F1, "{F1}"), ("!", "!"), (Keys.ENTER, "{Enter}")]
        notation = ""
        for keys, written in typed:
            if isinstance(keys, tuple):  # with Ctrl held
                ActionChains(b.driver).key_down(Keys.CONTROL).send_keys(keys[1]).key_up(Keys.CONTROL).perform()
            elif isinstance(keys, dict):  # a keypad key, straight through the browser's input
                for kind in ("keyDown", "keyUp"):
                    b.driver.execute_cdp_cmd("Input.dispatchKeyEvent", dict(keys, type=kind))
            else:
                ActionChains(b.driver).send_keys(keys).perform()
            notation += written
        screen, state = runner(5, notation)
        b.js("window.expectedScreen = arguments[0]", list(screen))
        b.wait_for("window.vorx.ended === 'waiting-for-key' && "
                   "window.vorx.screen().every((v, i) => v === window.expectedScreen[i])",
                   timeout=10, what="after the typed keys")
        self.assertEqual(json.loads(b.js("return window.vorx.state()")), state)
        # Home, then D over the A: typing overwrites until Ins is pressed.
        # Tab and F1 stay with the game: the "!" after them still arrives.
        self.assertEqual(state["tanks"][1]["name"], "Dnn")
        # Ctrl+Left went back to the start of the word: "(" is over the Z.
        self.assertTrue(state["tanks"][2]["name"].startswith("(oë7"))
        self.assertTrue(state["tanks"][2]["name"].endswith("!"))
        self.assertEqual(state["settings"]["hillsPercent"], 50)

    def test_the_status_names_a_player_whose_name_is_beyond_ascii(self):
        # The game keeps a name in code page 437; the panel reads it as text.
        self.assertEqual(self.load(query(seed=5, keys="sZoë{Enter}Zoë{Enter}x")), "waiting-for-key")
        self.browser.wait_for("window.vorx.turn === 'Zoë'", what="Zoë's turn")
        self.assertEqual(self.browser.js("return window.vorx.status"), "Zoë's turn.")

    def test_a_full_line_rings_the_bell_once_a_key_has_unlocked_the_sound(self):
        # The name line is full after 255 characters typed ahead; one more,
        # typed on the keyboard, rings.
        full = "s" + "x" * 255
        self.assertEqual(self.load(query(seed=2, keys=full)), "waiting-for-key")
        b = self.browser
        self.assertEqual(b.js("return window.vorx.bells"), 0)
        ActionChains(b.driver).send_keys("y").perform()
        b.wait_for("window.vorx.bellsHeard === 1", timeout=5, what="the bell")
        self.assertEqual(b.js("return window.vorx.bells"), 1)
        # Once the tone is over the sound is suspended again: a page waiting
        # for a key keeps no audio running.
        b.wait_for("Module.vorxPage.audio.state === 'suspended'", timeout=5, what="the sound after the bell")
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        self.assert_same_as_runner(2, full + "y")

    def test_a_replay_from_its_address_plays_as_in_the_runner(self):
        # A recorded run of three whole computer matches, fetched by the page.
        name = "computers_borders.replay"
        self.assertEqual(self.load(query(replay="recorded/" + name, speed=0)), "waiting-for-key")
        self.assert_same_as_runner(None, None, os.path.join(RECORDED, name))
        # A replay the runner records plays the same in the page.
        recorded = os.path.join(self.replays, "match.replay")
        subprocess.run([SCRIPT, "--seed", "9", "--keys", COMPUTERS_MATCH, "--record", recorded], check=True)
        self.assertEqual(self.load(query(replay="replays/match.replay", speed=0)), "waiting-for-key")
        self.assert_same_as_runner(9, COMPUTERS_MATCH)

    def test_a_replay_that_does_not_load_shows_one_line(self):
        with open(os.path.join(self.replays, "bad.replay"), "w") as f:
            f.write("VORX replay 1\nseed 7\nkeys\no{Boom}\n")
        with open(os.path.join(self.replays, "notes.txt"), "w") as f:
            f.write("shopping list\n")
        cases = [
            ("replays/missing.replay", 'replay= cannot load "replays/missing.replay": HTTP 404'),
            ("replays/bad.replay", "replay= replays/bad.replay:4: unknown key name {Boom}"),
            ("replays/notes.txt", "replay= replays/notes.txt:1: not a VORX replay"),
        ]
        b = self.browser
        for address, expected in cases:
            with self.subTest(address):
                self.load(query(replay=address))
                self.assertEqual(b.js("return window.vorx.ended"), "")
                self.assertIn(expected, b.js("return window.vorx.error"))
                self.assertEqual(b.js("return window.vorx.frames"), 0)
                # The browser itself reports the missing file; nothing else.
                problems = b.console_problems()
                if address.endswith("missing.replay"):
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn("404", problems[0]["message"])
                else:
                    self.assertEqual(problems, [])
        self.load(query(replay="replays/bad.replay", seed=3))
        self.assertIn("replay= cannot be combined with seed= or keys=", b.js("return window.vorx.error"))

    def test_quitting_ends_the_program_and_it_can_start_again(self):
        self.assertEqual(self.load(query(seed=3, keys="q")), "program-end")
        self.assert_same_as_runner(3, "q")
        b = self.browser
        self.assertTrue(b.js("return document.getElementById('message').offsetParent !== null"))
        # Under the message the canvas shows the screen the program left
        # (blank by then), not the title that was there before.
        b.wait_for("(() => { const c = document.getElementById('screen');"
                   "  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                   "  for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) return false;"
                   "  return true; })()", timeout=5, what="a blank picture at the end")
        self.assertEqual(b.screen(), bytes(64000))
        b.driver.find_element("id", "again").click()
        # The keys given ahead are typed once: the new run waits at the title.
        b.wait_for("window.vorx.ended === 'waiting-for-key'", what="the second start")
        self.assert_same_as_runner(3, "")

    def test_bad_parameters_show_one_line_and_the_game_does_not_start(self):
        cases = [
            ("?seed=-1", 'seed= needs a whole number from 0 to 4294967295, not "-1"'),
            ("?seed=4294967296", 'not "4294967296"'),
            ("?seed=", 'not ""'),
            ("?keys=%7BNope%7D", "keys= unknown key name {Nope} at character 1 (named keys: "),
            ("?keys=ab%7B", 'keys= "{" is not closed at character 3'),
            ("?keys=%E2%82%AC", "U+20AC has no key in code page 437 at character 1"),
            ("?speed=fast", 'speed= needs 0 (no time) or a number from 0.25 to 16'),
            ("?speed=-2", 'not "-2"'),
            # As the window's --speed, it speeds up the keys given ahead.
            ("?seed=3&speed=4", "speed= applies only to keys=, replay= or a match link"),
            ("?seed=1&seed=2", "seed= is given more than once"),
            ("?sead=1", 'unknown parameter "sead"'),
            # The browser decodes the address: what a message quotes is
            # the value it handed over.
            ("?seed=%2B7", 'not "+7"'),
            ("?se%20ed=1", 'unknown parameter "se ed"'),
            ("?seed=+7", 'not " 7"'),  # "+" is a space in an address's query
        ]
        for q, expected in cases:
            with self.subTest(q):
                self.load(q)
                b = self.browser
                self.assertEqual(b.js("return window.vorx.ended"), "")
                error = b.js("return window.vorx.error")
                self.assertIn(expected, error)
                self.assertEqual(error.count("\n"), 0)
                shown = b.js("return document.getElementById('message-text').textContent")
                self.assertIn(error, shown)
                self.assertEqual(b.js("return window.vorx.frames"), 0)
                self.assertEqual(b.screen(), bytes(64000))

    def test_the_help_folds_away_once_read_and_the_panel_keeps_no_keys(self):
        b = self.browser
        b.js("localStorage.clear()")
        self.load(query(seed=6))
        help_open = "document.getElementById('help').open"
        self.assertTrue(b.js("return " + help_open), "a newcomer sees the keys explained")
        self.assertTrue(b.js("return document.getElementById('help').offsetParent !== null"))
        ActionChains(b.driver).send_keys("o").perform()
        b.wait_for("!" + help_open, timeout=5, what="the help folded")
        self.load(query(seed=6))
        self.assertFalse(b.js("return " + help_open), "the help is read: it stays folded")
        # A click on the panel's buttons leaves the keyboard with the game:
        # Enter then goes to it, not to the button again.
        taken = "JSON.parse(Module.UTF8ToString(Module._vorx_status())).keys"
        b.driver.find_element("id", "share").click()
        b.wait_for("window.vorx.shared")
        self.assertEqual(b.js("return document.activeElement.tagName"), "CANVAS")
        ActionChains(b.driver).send_keys("o").perform()
        b.wait_for(f"{taken} === 1", timeout=5, what="the key after Share")
        # The help opened again: the next Enter is the game's, and leaves
        # the help open.
        b.driver.find_element("css selector", "#help summary").click()
        b.wait_for(help_open, timeout=5, what="the help opened")
        self.assertEqual(b.js("return document.activeElement.tagName"), "CANVAS")
        ActionChains(b.driver).send_keys(Keys.ESCAPE).perform()
        b.wait_for(f"{taken} === 2", timeout=5, what="the key after the help")
        self.assertTrue(b.js("return " + help_open))

    def test_the_whole_page_is_at_most_300_kb_gzipped_and_kept_whole_for_offline_visits(self):
        # Every file of the page, as the server sends it packed (NAME.gz,
        # the build's), or as one that compresses would.
        names = sorted(n for n in os.listdir(PAGE) if os.path.isfile(os.path.join(PAGE, n)) and not n.endswith(".gz"))
        total = 0
        for name in names:
            with open(os.path.join(PAGE, name), "rb") as f:
                data = f.read()
            packed = os.path.join(PAGE, name + ".gz")
            if os.path.exists(packed):
                with open(packed, "rb") as f:
                    self.assertEqual(gzip.decompress(f.read()), data, f"{name}.gz is not {name}")
                total += os.path.getsize(packed)
            else:
                total += len(gzip.compress(data, 9))
        self.assertLessEqual(total, 300 * 1024)
        # The service worker keeps every one of them (but itself), each at
        # the address of this build.
        with open(os.path.join(PAGE, "service_worker.js"), encoding="utf-8") as f:
            kept = json.loads(re.search(r"var FILES = (\[.*?\]);", f.read()).group(1))
        build = self.browser.js("return window.vorx.build") if self.load(query(seed=1)) else None
        self.assertEqual(sorted(k.split("?v=")[0] for k in kept), [n for n in names if n != "service_worker.js"])
        for k in kept:
            if "?v=" in k:
                self.assertEqual(k.split("?v=")[1], build, k)
        # Every file the page loaded is kept at the very address it loaded
        # it from (a file kept under another address is no help offline).
        # The manifest's icons are fetched only to install the page.
        loaded = self.browser.js("""return performance.getEntriesByType('resource').map(e => e.name)
                                    .filter(n => n.startsWith(location.origin + '/'))
                                    .map(n => n.substring(location.origin.length + 1))""")
        loaded = [n for n in loaded if n != "service_worker.js"] + ["index.html"]
        self.assertEqual(sorted(set(loaded) - set(kept)), [])
        self.assertLessEqual(set(kept) - set(loaded), {"manifest.webmanifest", "icon.svg", "icon-192.png",
                                                       "icon-512.png"})

    def test_while_it_loads_the_page_shows_progress(self):
        # On a slow link (1.5 Mbit/s) the page shows how much has come
        # before the title; never plain black.
        slow = PageServer(PAGE, bytes_per_second=int(1.5e6 / 8))
        b = Browser()
        try:
            b.driver.set_page_load_timeout(60)
            b.js("window.location.href = arguments[0]", slow.url + query(seed=1))
            seen = set()
            end = time.monotonic() + 30
            while not b.js("return !!(window.vorx && window.vorx.frames > 0)"):
                self.assertLess(time.monotonic(), end, "the title never came")
                p = b.js("""const p = document.getElementById('progress'), m = document.getElementById('message');
                            return p && m.offsetParent !== null && p.offsetParent !== null ? [p.value, p.max] : null;""")
                if p and p[1] > 1 and 0 < p[0] < p[1]:
                    seen.add(round(10 * p[0] / p[1]))
                time.sleep(0.05)
            self.assertGreaterEqual(len(seen), 3, f"progress seen at only {sorted(seen)} tenths")
            self.assertEqual(b.js("return document.getElementById('message').style.display"), "none")
            self.assertEqual(b.console_problems(), [])
        finally:
            b.close()
            slow.close()

    def test_files_that_fail_or_no_webassembly_give_one_line(self):
        b = self.browser
        cdp = b.driver.execute_cdp_cmd
        cases = [("vorx.wasm", "vorx.wasm did not load"), ("vorx.js", "vorx.js did not load")]
        try:
            for blocked, expected in cases:
                with self.subTest(blocked):
                    cdp("Network.enable", {})
                    cdp("Network.setBlockedURLs", {"urls": [f"*/{blocked}?*"]})
                    b.open(self.server.url + query(seed=1))
                    b.wait_for("window.vorx.error", what=f"{blocked} blocked")
                    line = b.js("return document.getElementById('message-text').textContent")
                    self.assertIn(expected, line)
                    self.assertIn("check the connection", line)
                    self.assertEqual(b.js("return window.vorx.frames"), 0)
                    b.console_problems()  # the browser reports the blocked file itself
        finally:
            cdp("Network.setBlockedURLs", {"urls": []})
        # A browser without WebAssembly.
        script = cdp("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.WebAssembly;"})
        try:
            b.open(self.server.url + query(seed=1))
            b.wait_for("window.vorx.error", what="no WebAssembly")
            self.assertIn("this browser cannot run WebAssembly",
                          b.js("return document.getElementById('message-text').textContent"))
        finally:
            cdp("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script["identifier"]})
        # The page opened from a file, not from a server.
        b.open("file://" + os.path.join(PAGE, "index.html"))
        b.wait_for("window.vorx.error", what="the page from a file")
        self.assertIn("opened from a file", b.js("return document.getElementById('message-text').textContent"))
        b.console_problems()

    def test_a_hidden_page_pauses_the_game_and_says_so(self):
        b = self.browser
        # Three computers play at their pace; the window is then minimised.
        self.load(query(seed=9, keys=COMPUTERS_MATCH[:-8]))
        ActionChains(b.driver).send_keys(" ").perform()
        b.wait_for("window.vorx.ended === ''", timeout=5, what="the round under way")
        b.driver.minimize_window()
        self.assertTrue(b.js("return document.hidden"))
        b.wait_for("window.vorx.paused === true", timeout=5)
        self.assertEqual(b.js("return document.title"), "VORX (paused)")
        self.assertEqual(b.js("return window.vorx.status"), "Paused while the page is hidden.")
        # A delay under way when the page was hidden may still end (a busy
        # machine runs the page's timers late); after it, no time passes.
        time.sleep(0.5)
        units = json.loads(b.js("return window.vorx.state()"))["delayUnits"]
        time.sleep(1.5)
        self.assertEqual(json.loads(b.js("return window.vorx.state()"))["delayUnits"], units)
        # Shown again, it goes on.
        b.driver.set_window_rect(0, 0, 1024, 768)
        b.wait_for("!document.hidden && window.vorx.paused === false", timeout=5, what="the page shown again")
        self.assertEqual(b.js("return document.title"), "VORX")
        b.wait_for(f"JSON.parse(window.vorx.state()).delayUnits > {units}", timeout=10, what="the game going on")


def main():
    global PAGE, SCRIPT
    args, argv = read_test_programs("page_test", __doc__, ["page", "script"],
                                    page_files=("index.html", "vorx.js", "vorx.wasm"))
    PAGE, SCRIPT = args.page, args.script
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
