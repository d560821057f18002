"""A real headless Chromium on a page served from a folder, for the page's
tests and figures. Only Debian's chromium and chromium-driver (through
python3-selenium) are used; without them this fails, it never skips."""

import argparse
import functools
import http.server
import os
import pwd
import shutil
import socket
import stat
import subprocess
import sys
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


def sandbox_helper(chromium):
    """Chromium's setuid sandbox helper, where Chromium looks for it: named
    in CHROME_DEVEL_SANDBOX, else chrome-sandbox beside the real program
    (Debian's /usr/bin/chromium is a script that starts
    /usr/lib/chromium/chromium). None when no usable one is there."""
    named = os.environ.get("CHROME_DEVEL_SANDBOX")
    places = [named] if named else [os.path.join(os.path.dirname(os.path.realpath(chromium)), "chrome-sandbox"),
                                    "/usr/lib/chromium/chrome-sandbox"]
    for path in places:
        try:
            info = os.stat(path)
        except OSError:
            continue
        if info.st_uid == 0 and info.st_mode & stat.S_ISUID and info.st_mode & stat.S_IXOTH:
            return path
    return None


def may_make_user_namespaces():
    """Whether this user may create a user namespace, which is what Chromium's
    own sandbox needs; a container or a chroot may forbid it. None when the
    unshare program (util-linux) is not there to tell."""
    unshare = shutil.which("unshare")
    if not unshare:
        return None
    return subprocess.run([unshare, "--user", "true"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def check_sandbox(chromium):
    """Raises BrowserMissing, in one line, when Chromium could not start its
    sandbox here: chromedriver would only say "session not created"."""
    if os.geteuid() == 0 or may_make_user_namespaces() is not False or sandbox_helper(chromium):
        return
    user = pwd.getpwuid(os.geteuid()).pw_name
    raise BrowserMissing(f"Chromium has no sandbox it can start: user {user} may not create user namespaces here "
                         "(a container or a chroot?) and there is no setuid chrome-sandbox; install the "
                         "chromium-sandbox package (scripts/setup.sh test does) or run as root")


def check_shared_memory():
    """Chromium keeps its shared memory in /dev/shm; where that may not be
    written (a chroot without a tmpfs there) it fails at start with a
    message chromedriver does not pass on."""
    if os.path.isdir("/dev/shm") and not os.access("/dev/shm", os.W_OK | os.X_OK):
        user = pwd.getpwuid(os.geteuid()).pw_name
        raise BrowserMissing(f"Chromium cannot start: user {user} may not write to /dev/shm (a chroot or container "
                             "without a tmpfs there?); mount one there or make it writable to all (chmod 1777 /dev/shm)")


def find_browser():
    """Chromium and its driver, once it is known that they can start."""
    chromium = find_program("VORX_CHROMIUM", ["chromium", "chromium-browser"])
    driver = find_program("VORX_CHROMEDRIVER", ["chromedriver"])
    check_shared_memory()
    check_sandbox(chromium)
    return chromium, driver


def exit_unless_browser_starts(program):
    """Ends a test program with one line when the browser cannot start, so
    that the cause is said once rather than as every test's failure."""
    try:
        find_browser()
    except BrowserMissing as missing:
        sys.exit(f"{program}: {missing}")


def read_test_programs(program, doc, names, page_files=("index.html",), more=None):
    """The command line of a page test: each of `names` ("page", "server",
    "script") given as --NAME and made absolute, the rest left for unittest.
    Ends with one line when the page lacks one of `page_files` or a program
    is missing, and when the browser cannot start. `more` may add options."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0] if doc else None)
    for name in names:
        parser.add_argument("--" + name, required=True)
    if more:
        more(parser)
    args, rest = parser.parse_known_args()
    for name in names:
        setattr(args, name, os.path.abspath(getattr(args, name)))
    wanted = [os.path.join(args.page, f) for f in page_files] if "page" in names else []
    wanted += [getattr(args, name) for name in names if name != "page"]
    for path in wanted:
        if not os.path.exists(path):
            sys.exit(f"{program}: {path} is missing (build the page with scripts/web.sh --build)")
    exit_unless_browser_starts(program)
    return args, [sys.argv[0]] + rest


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


class CountingRelay:
    """Passes every connection on 127.0.0.1:PORT to the server's port and
    counts the bytes each way: what the browser has on the wire."""

    def __init__(self, to_port):
        self.to_port = to_port
        self.down = self.up = 0
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.to_port))
            except OSError:
                client.close()
                continue
            threading.Thread(target=self.pipe, args=(client, server, "down"), daemon=True).start()
            threading.Thread(target=self.pipe, args=(server, client, "up"), daemon=True).start()

    def pipe(self, source, sink, way):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                with self.lock:
                    if way == "down":
                        self.down += len(data)
                    else:
                        self.up += len(data)
                sink.sendall(data)
        except OSError:
            pass
        finally:
            # Either way ends: both ends are shut, which wakes the other pipe.
            for s in (source, sink):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

    def total(self):
        with self.lock:
            return self.down + self.up

    def close(self):
        self.listener.close()


class Browser:
    """One headless Chromium with a fresh, empty profile."""

    def __init__(self, width=1024, height=768, scale=None, arguments=()):
        chromium, driver = find_browser()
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
        # A test's own switches, as the pin of the certificate it made.
        for arg in arguments:
            options.add_argument(arg)
        # Chromium's sandbox refuses to start as root; anyone else keeps it.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(driver), options=options)

    def emulate_touch_screen(self, width, height, scale=3):
        """The page as a phone or tablet of `width` x `height` CSS pixels
        shows it: a touch screen, `scale` device pixels to the CSS pixel."""
        cdp = self.driver.execute_cdp_cmd
        cdp("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "deviceScaleFactor": scale,
                                                    "mobile": True})
        cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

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
