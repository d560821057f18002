"""A real headless Chromium on a page served from a folder, for the page's
tests and figures. Only Debian's chromium and chromium-driver (through
python3-selenium) are used; without them this fails, it never skips."""

import functools
import http.server
import os
import shutil
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


class BrowserMissing(RuntimeError):
    pass


def find_program(setting, names):
    """The program named in the environment variable `setting`, or the first
    of `names` on PATH."""
    if os.environ.get(setting):
        path = shutil.which(os.environ[setting])
        if not path:
            raise BrowserMissing(f"{setting}={os.environ[setting]} is not a program")
        return path
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise BrowserMissing(f"no {' or '.join(names)} on PATH (install it with scripts/setup.sh, "
                         f"or name it in {setting})")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageServer:
    """Serves `folder` on a free port of 127.0.0.1 (or on `port`, to serve
    the same address again); `extra` maps more paths (such as "/replays/")
    to folders; `bytes_per_second` makes it a slow link."""

    def __init__(self, folder, extra=None, port=0, bytes_per_second=None):
        extra = extra or {}

        class Handler(QuietHandler):
            def copyfile(self, source, outputfile):
                if not bytes_per_second:
                    return super().copyfile(source, outputfile)
                # A slow link: the file in pieces, each in its time.
                while True:
                    piece = source.read(max(1, bytes_per_second // 20))
                    if not piece:
                        return
                    outputfile.write(piece)
                    outputfile.flush()
                    time.sleep(0.05)

            def translate_path(self, path):
                for prefix, where in extra.items():
                    if path.startswith(prefix):
                        return os.path.join(where, path[len(prefix):].split('?')[0])
                return super().translate_path(path)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium with a fresh, empty profile."""

    def __init__(self, width=1024, height=768, scale=None):
        chromium = find_program("VORX_CHROMIUM", ["chromium", "chromium-browser"])
        driver = find_program("VORX_CHROMEDRIVER", ["chromedriver"])
        self.profile = tempfile.mkdtemp(prefix="vorx-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + self.profile, f"--window-size={width},{height}",
                    "--autoplay-policy=user-gesture-required"]:
            options.add_argument(arg)
        if scale:
            options.add_argument(f"--force-device-scale-factor={scale}")
        # Chromium's sandbox refuses to start as root; anyone else keeps it.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(driver), options=options)

    def open(self, url):
        self.driver.get(url)

    def set_inner_size(self, width, height):
        """Sizes the window so that the page itself (innerWidth x innerHeight)
        is `width` x `height` CSS pixels."""
        self.driver.set_window_size(width, height)
        extra_w, extra_h = self.js("return [outerWidth - innerWidth, outerHeight - innerHeight]")
        if extra_w or extra_h:
            self.driver.set_window_size(width + extra_w, height + extra_h)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, timeout=30.0, what="the page"):
        """Polls `script` (an expression) until it is truthy; returns it."""
        end = time.monotonic() + timeout
        while True:
            value = self.js("return " + script)
            if value:
                return value
            if time.monotonic() > end:
                raise AssertionError(f"{what}: still not {script} after {timeout} s")
            time.sleep(0.02)

    def screen(self):
        return bytes(self.js("return Array.from(window.vorx.screen())"))

    def console_problems(self):
        """Errors and warnings written to the console since the last call."""
        return [e for e in self.driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
