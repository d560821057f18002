#!/usr/bin/python3
"""The page loaded over https from a vorx-server serving TLS with a
certificate this test makes, in headless Chromium that trusts only that
certificate (its public key pinned): a room made with ?room=new plays over
wss, the keys typed on the page come back accepted, and the server's room
file holds them, playing in the runner to the page's own screen.

    tests/web/tls_page_test.py --page build-web --server build/vorx-server --script build/vorx-script
"""

import base64
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, read_test_programs  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PAGE = SERVER = SCRIPT = None
SEED = 2468


def make_certificate(folder):
    """A certificate for 127.0.0.1 and its key, made with the openssl
    program; gives their paths and the base64 SHA-256 of the certificate's
    public key, which is what Chromium pins."""
    cert, key = os.path.join(folder, "server.crt"), os.path.join(folder, "server.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    public = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], check=True, capture_output=True)
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public.stdout, check=True,
                         capture_output=True)
    return cert, key, base64.b64encode(hashlib.sha256(der.stdout).digest()).decode()


class TlsPageTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="vorx-tls-")
        self.data = os.path.join(self.scratch, "rooms")
        cert, key, self.pin = make_certificate(self.scratch)
        self.browser, self.log = None, ""
        self.server = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--data", self.data, "--web", PAGE,
                                        "--tls-cert", cert, "--tls-key", key],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.server.stdout.readline().strip()
        if not line.startswith("listening on "):
            self.tearDown()
            raise AssertionError(f"vorx-server said {line!r} first")
        self.url = line[len("listening on "):]

    def stop_server(self):
        """SIGTERM, which writes every room's file whole; gives its log."""
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        if not self.server.stderr.closed:
            self.log = self.server.stderr.read()
            self.server.stdout.close()
            self.server.stderr.close()
        return self.log

    def tearDown(self):
        if self.browser:
            self.browser.close()
            self.browser = None
        self.stop_server()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_a_page_loaded_over_https_plays_over_wss(self):
        self.assertTrue(self.url.startswith("https://127.0.0.1:"), self.url)
        self.browser = b = Browser(width=900, height=600,
                                   arguments=["--ignore-certificate-errors-spki-list=" + self.pin])
        b.open(self.url + f"?room=new&seed={SEED}")
        self.assertEqual(b.js("return location.protocol"), "https:")
        status = b.wait_for("window.vorx && window.vorx.online && window.vorx.online.room && "
                            "window.vorx.online.connected && window.vorx.online.seat === 1 && window.vorx.online",
                            what="the new room over wss")
        self.assertTrue(status["link"].startswith(self.url + "?room="), status["link"])
        room = status["room"]
        token = b.js("return localStorage.getItem('vorx.seat.' + window.vorx.online.room)").split()[1]

        # Into the options, a line down, and back to the title.
        b.js("document.getElementById('screen').focus()")
        ActionChains(b.driver).send_keys("o", Keys.ARROW_DOWN, Keys.ESCAPE).perform()
        b.wait_for("window.vorx.online.keys >= 3", what="the keys coming back accepted")
        status = b.js("return window.vorx.online")
        self.assertTrue(status["connected"])
        self.assertEqual(status["keys"], 3)
        screen = b.screen()
        self.assertEqual([e for e in b.console_problems() if "favicon" not in e["message"]], [])

        # The server's file of the room has the three keys: the runner plays
        # it to the page's screen. Stopping the server first writes it whole.
        self.browser.close()
        self.browser = None
        log = self.stop_server()
        self.assertIn("room " + room, log)
        self.assertNotIn(token, log)
        files = glob.glob(os.path.join(self.data, "**", room + ".replay"), recursive=True)
        self.assertEqual(len(files), 1, os.listdir(self.data))
        with tempfile.TemporaryDirectory() as work:
            out, state = os.path.join(work, "screen.pgm"), os.path.join(work, "state.json")
            subprocess.run([SCRIPT, "--replay", files[0], "--screen", out, "--state", state], check=True)
            with open(out, "rb") as f:
                self.assertEqual(f.read()[-64000:], screen)
        with open(files[0], encoding="utf-8") as f:
            self.assertNotIn(token, f.read())

    def test_the_page_refuses_a_certificate_it_does_not_trust(self):
        # Without the pin, the page never loads: the certificate is the
        # test's own, so what the first test saw was the pinned one.
        self.browser = b = Browser(width=900, height=600)
        b.open(self.url + f"?room=new&seed={SEED}")
        self.assertFalse(b.js("return !!(window.vorx && window.vorx.online)"))
        self.assertEqual(glob.glob(os.path.join(self.data, "**", "*.replay"), recursive=True), [])


def main():
    global PAGE, SERVER, SCRIPT
    args, argv = read_test_programs("tls_page_test", __doc__, ["page", "server", "script"])
    PAGE, SERVER, SCRIPT = args.page, args.server, args.script
    unittest.main(argv=argv)
    return 0


if __name__ == "__main__":
    sys.exit(main())
