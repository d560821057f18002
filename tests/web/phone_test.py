#!/usr/bin/python3
"""The page on a phone, in a real headless Chromium emulating one (a touch
screen, three device pixels to the CSS pixel), upright and on its side, and
on a tablet: a whole match typed on the on-screen keypad and the typing
field ends on the screen and state vorx-script gives for the same keys, and
the page neither zooms nor scrolls meanwhile. The keypad's keys never move
(the title, a turn, the round's end, a question asked); its keys that end
things ask once and act on the second tap; full screen keeps the keypad.

    tests/web/phone_test.py --page build-web --script build/vorx-script [--shots DIR]
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, PageServer, read_test_programs  # noqa: E402

PAGE = SCRIPT = SHOTS = None

# Two people, one round to win: Jackpot (a name that brings riches) buys the
# Really Big Nuke and fires it at Bob, who is gone; Enter goes through the
# round's scores to the game's winner and back to the title. Each entry: the
# keypad's key, or ("type", text[, backspaces]) for the typing field (text
# typed, then taken back with the device keyboard's Backspace, then its
# Enter); and how the runner writes it.
MATCH = ([("O", "o"), ("Up", "{Up}"), ("Up", "{Up}"), ("Left", "{Left}"), ("Esc", "{Esc}"), ("S", "s"),
          (("type", "Jackpot"), "Jackpot{Enter}"), (("type", "Bobb", 1), "Bobb{Bksp}{Enter}"), ("Enter", "{Enter}")] +
         [("Up", "{Up}")] * 12 +
         [("Enter", "{Enter}"), ("Y", "y"), ("6", "6"), ("0", "0"), ("Enter", "{Enter}"), ("8", "8"), ("0", "0"),
          ("Enter", "{Enter}")] + [("Enter", "{Enter}")] * 4)
# Where the screenshots are taken: after so many entries of MATCH.
SHOTS_AT = {8: "names", len(MATCH) - 1: "winner"}
# Where the keypad's keys are measured: the title (0), a turn (the weapon
# line) and the round's end.
TURN_STEP = 10
ROUND_END_STEP = len(MATCH) - 4
KEYS = "#keypad button, #keypad-ends button"
MATCH_SEED = 11


def runner(seed, keys):
    with tempfile.TemporaryDirectory() as work:
        screen, state = os.path.join(work, "screen.pgm"), os.path.join(work, "state.json")
        subprocess.run([SCRIPT, "--seed", str(seed), "--keys", keys, "--screen", screen, "--state", state], check=True)
        with open(screen, "rb") as f:
            pgm = f.read()
        with open(state, encoding="utf-8") as f:
            return pgm[-64000:], json.load(f)


class Phone:
    """A headless Chromium that is a phone of `width` x `height` CSS pixels."""

    def __init__(self, width, height):
        self.b = Browser(width, height)
        self.b.emulate_touch_screen(width, height)

    def centre(self, selector):
        return self.b.js("""const e = document.querySelector(arguments[0]), r = e.getBoundingClientRect();
                            return [r.left + r.width / 2, r.top + r.height / 2];""", selector)

    def tap(self, selector):
        x, y = self.centre(selector)
        cdp = self.b.driver.execute_cdp_cmd
        cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def tap_key(self, label):
        """Taps the keypad's key shown as (or named) `label`."""
        index = self.b.js(f"""return Array.from(document.querySelectorAll('{KEYS}'))
                              .findIndex(k => k.textContent === arguments[0] ||
                                              k.getAttribute('aria-label') === arguments[0] ||
                                              (k.getAttribute('aria-label') || '').split(' (')[0] === arguments[0])""",
                          label)
        assert index >= 0, f"no key {label} on the keypad"
        x, y = self.b.js(f"""const r = document.querySelectorAll('{KEYS}')[arguments[0]].getBoundingClientRect();
                             return [r.left + r.width / 2, r.top + r.height / 2];""", index)
        cdp = self.b.driver.execute_cdp_cmd
        cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def ends(self, label):
        """Whether the key is one that ends things (asked once)."""
        return self.b.js(f"""return Array.from(document.querySelectorAll('{KEYS}'))
                             .some(k => k.classList.contains('ends') &&
                                        (k.textContent === arguments[0]))""", label)

    def key_rectangles(self):
        return self.b.js(f"""return Array.from(document.querySelectorAll('{KEYS}, #typing')).map(k => {{
                               const r = k.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }})""")

    def status(self):
        return self.b.js("return document.getElementById('slot-status').textContent")

    def keys_taken(self):
        return self.b.js("return JSON.parse(Module.UTF8ToString(Module._vorx_status())).keys")

    def close(self):
        self.b.close()


class PhoneTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer(PAGE)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def play_match_on_the_keypad(self, width, height):
        phone = Phone(width, height)
        b = phone.b
        try:
            b.open(self.server.url + f"?seed={MATCH_SEED}")
            b.wait_for("window.vorx.ended === 'waiting-for-key'", what="the title")
            self.assertTrue(b.js("return document.documentElement.classList.contains('touch')"))
            self.assertTrue(b.js("return document.getElementById('keypad').offsetParent !== null"),
                            "the keypad is not shown on a touch screen")
            if SHOTS:
                b.driver.save_screenshot(os.path.join(SHOTS, f"phone-{width}x{height}-title.png"))
            at_title = phone.key_rectangles()
            notation, taken = "", 0
            for step, (key, written) in enumerate(MATCH, 1):
                if isinstance(key, tuple):
                    phone.tap("#typing")
                    b.driver.execute_cdp_cmd("Input.insertText", {"text": key[1]})
                    backspaces = key[2] if len(key) > 2 else 0
                    presses = [("Backspace", 8)] * backspaces + [("Enter", 13)]
                    for name, code in presses:
                        for kind in ("rawKeyDown", "keyUp"):
                            b.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                                "type": kind, "key": name, "code": name, "windowsVirtualKeyCode": code})
                    taken += len(key[1]) + backspaces + 1
                    b.wait_for("document.activeElement.id === 'screen'", timeout=5,
                               what="the picture given the keys back after the name")
                else:
                    if phone.ends(key):
                        # Asked once: the first tap only says what the
                        # second does, and the keys stay where they were.
                        phone.tap_key(key)
                        b.wait_for("document.getElementById('slot-status').textContent.indexOf('again to confirm') > 0",
                                   timeout=5, what=f"the question of {key}")
                        self.assertEqual(phone.keys_taken(), taken, f"one tap of {key} was taken")
                        self.assertEqual(phone.key_rectangles(), at_title, "the keypad moved for the question")
                    phone.tap_key(key)
                    taken += 1
                notation += written
                b.wait_for(f"JSON.parse(Module.UTF8ToString(Module._vorx_status())).keys >= {taken}", timeout=10,
                           what=f"the game taking {written}")
                if step in SHOTS_AT and SHOTS:
                    b.wait_for("window.vorx.ended === 'waiting-for-key'")
                    b.driver.save_screenshot(os.path.join(SHOTS, f"phone-{width}x{height}-{SHOTS_AT[step]}.png"))
                if step == TURN_STEP:
                    b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.turn", what="a turn")
                    self.assertEqual(phone.status(), "Jackpot's turn.")
                    self.assertEqual(phone.key_rectangles(), at_title, "the keypad moved in a turn")
                    if SHOTS:
                        b.driver.save_screenshot(os.path.join(SHOTS, f"phone-{width}x{height}-turn.png"))
                    # Esc in a turn abandons the match: one tap asks, and a
                    # tap elsewhere takes the question back.
                    phone.tap_key("Esc")
                    b.wait_for("window.vorx.confirming", timeout=5, what="the question")
                    self.assertEqual(phone.status(), "Abandon the match? Esc again to confirm.")
                    self.assertEqual(phone.key_rectangles(), at_title, "the keypad moved for the question")
                    if SHOTS:
                        b.driver.save_screenshot(os.path.join(SHOTS, f"phone-{width}x{height}-confirm.png"))
                    phone.tap("#screen")
                    self.assertEqual(phone.status(), "Jackpot's turn.")
                    self.assertFalse(b.js("return window.vorx.confirming"))
                    self.assertEqual(phone.keys_taken(), taken)
                if step == ROUND_END_STEP:
                    b.wait_for("window.vorx.ended === 'waiting-for-key'", what="the round's end")
                    self.assertEqual(phone.key_rectangles(), at_title, "the keypad moved at the round's end")
            b.wait_for("window.vorx.ended === 'waiting-for-key'", what="the end of the match")
            self.assertEqual(phone.keys_taken(), taken)
            screen, state = runner(MATCH_SEED, notation)
            self.assertEqual(json.loads(b.js("return window.vorx.state()")), state)
            self.assertEqual(bytes(b.js("return Array.from(window.vorx.screen())")), screen)
            self.assertEqual(state["tanks"][1]["wins"], 1)
            self.assertEqual(state["tanks"][1]["name"], "Jackpot")
            self.assertEqual(state["tanks"][2]["name"], "Bob")
            if SHOTS:
                b.driver.save_screenshot(os.path.join(SHOTS, f"phone-{width}x{height}-end.png"))

            # Taps on the picture, twice quickly as a double tap, and a
            # pinch: the page stays at its scale and in its place.
            x, y = phone.centre("#screen")
            cdp = b.driver.execute_cdp_cmd
            for _ in range(2):
                cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
                cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            cdp("Input.synthesizePinchGesture", {"x": x, "y": y, "scaleFactor": 2.5, "gestureSourceType": "touch"})
            swipe = {"x": x, "y": y, "xDistance": 0, "yDistance": -300, "gestureSourceType": "touch"}
            cdp("Input.synthesizeScrollGesture", swipe)
            view = b.js("""return [visualViewport.scale, scrollX, scrollY, document.scrollingElement.scrollHeight,
                                   document.scrollingElement.scrollWidth, innerWidth, innerHeight]""")
            self.assertEqual(view[0], 1, "the page zoomed")
            self.assertEqual(view[1:3], [0, 0], "the page scrolled")
            self.assertLessEqual(view[3], view[6])
            self.assertLessEqual(view[4], view[5])
            # The picture and the keypad both fit the screen whole.
            for selector in ("#screen", "#keypad", "#typing"):
                r = b.js("""const r = document.querySelector(arguments[0]).getBoundingClientRect();
                            return [r.left, r.top, r.right, r.bottom];""", selector)
                self.assertGreaterEqual(min(r[0], r[1]), 0, selector)
                self.assertLessEqual(r[2], width + 0.5, selector)
                self.assertLessEqual(r[3], height + 0.5, selector)
            # Full screen keeps the keypad on a touch screen, and the
            # picture stays whole on it.
            b.js("document.getElementById('fullscreen').scrollIntoView({block: 'nearest'})")
            phone.tap("#fullscreen")
            b.wait_for("document.fullscreenElement", timeout=5, what="full screen")
            self.assertTrue(b.js("return document.getElementById('keypad').offsetParent !== null"),
                            "full screen hid the keypad")
            r = b.js("const r = document.getElementById('screen').getBoundingClientRect(); "
                     "return [r.left, r.top, r.right, r.bottom];")
            self.assertGreaterEqual(min(r[0], r[1]), 0)
            self.assertLessEqual(r[2], width + 0.5)
            self.assertLessEqual(r[3], height + 0.5)
            b.js("document.exitFullscreen()")
            b.wait_for("!document.fullscreenElement", timeout=5, what="the end of full screen")

            # Back at the title, Q quits: one tap asks, the second ends.
            phone.tap_key("Q")
            b.wait_for("window.vorx.confirming", timeout=5, what="the question of Q")
            self.assertEqual(phone.status(), "Quit the game? Q again to confirm.")
            self.assertEqual(b.js("return window.vorx.ended"), "waiting-for-key")
            phone.tap_key("Q")
            b.wait_for("window.vorx.ended === 'program-end'", timeout=5, what="the game's end")
            self.assertEqual(b.console_problems(), [])
        finally:
            phone.close()

    def test_a_whole_match_on_the_keypad_upright(self):
        self.play_match_on_the_keypad(390, 844)

    def test_a_whole_match_on_the_keypad_on_its_side(self):
        self.play_match_on_the_keypad(844, 390)

    def test_a_whole_match_on_the_keypad_of_a_tablet(self):
        self.play_match_on_the_keypad(820, 1180)

    def test_without_a_touch_screen_there_is_no_keypad(self):
        b = Browser(1024, 768)
        try:
            b.open(self.server.url + "?seed=1")
            b.wait_for("window.vorx.ended === 'waiting-for-key'")
            self.assertFalse(b.js("return document.documentElement.classList.contains('touch')"))
            self.assertIsNone(b.js("return document.getElementById('keypad').offsetParent"))
        finally:
            b.close()


def main():
    global PAGE, SCRIPT, SHOTS
    args, argv = read_test_programs(
        "phone_test", __doc__, ["page", "script"],
        more=lambda p: p.add_argument("--shots", help="a folder for screenshots of the phone layouts"))
    PAGE, SCRIPT = args.page, args.script
    if args.shots:
        SHOTS = os.path.abspath(args.shots)
        os.makedirs(SHOTS, exist_ok=True)
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
