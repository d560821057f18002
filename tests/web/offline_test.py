#!/usr/bin/python3
"""The page kept by the browser, in a real headless Chromium: after one visit
it starts with no network at all (the DevTools protocol's offline mode, and
the server stopped too), the browser may install it, and a new build is
used whole from the next load on, never mixed with the one before.

    tests/web/offline_test.py --page build-web --script build/vorx-script
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, PageServer, read_test_programs  # noqa: E402

PAGE = SCRIPT = None
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def runner_state(seed):
    with tempfile.TemporaryDirectory() as work:
        state = os.path.join(work, "state.json")
        subprocess.run([SCRIPT, "--seed", str(seed), "--keys", "", "--state", state], check=True)
        with open(state, encoding="utf-8") as f:
            return json.load(f)


class OfflineTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorx-offline-")
        self.page = os.path.join(self.work, "page")
        shutil.copytree(PAGE, self.page, ignore=shutil.ignore_patterns("cmake"))
        self.server = PageServer(self.page)
        self.port = self.server.httpd.server_address[1]
        self.browser = Browser()

    def tearDown(self):
        self.browser.close()
        if self.server:
            self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def network(self, on):
        cdp = self.browser.driver.execute_cdp_cmd
        cdp("Network.enable", {})
        cdp("Network.emulateNetworkConditions", {"offline": not on, "latency": 0, "downloadThroughput": -1,
                                                 "uploadThroughput": -1})

    def wait_for_cache_of(self, build):
        self.browser.wait_for("navigator.serviceWorker.controller !== null", what="the service worker")
        self.browser.js("window.cacheNames = null; caches.keys().then(k => { window.cacheNames = k; })")
        names = self.browser.wait_for("window.cacheNames")
        end_names = ["vorx-" + build]
        if names != end_names:
            self.browser.wait_for(f"(caches.keys().then(k => {{ window.cacheNames = k; }}), "
                                  f"JSON.stringify(window.cacheNames) === '{json.dumps(end_names)}')",
                                  timeout=20, what=f"only the cache of {build}")

    def start(self, query="?seed=1"):
        b = self.browser
        b.open(f"http://127.0.0.1:{self.port}/{query}")
        b.wait_for("window.vorx.ended === 'waiting-for-key' && window.vorx.frames > 0", what="the title")
        return b.js("return window.vorx.build")

    def files_loaded(self):
        """The page's own files this load fetched, by their build (?v=)."""
        return self.browser.js("""return performance.getEntriesByType('resource').map(e => e.name)
                                  .filter(n => n.indexOf('?v=') >= 0).map(n => n.split('?v=')[1]);""")

    def test_a_second_visit_starts_with_no_network(self):
        b = self.browser
        build = self.start()
        self.assertRegex(build, "^[0-9a-f]{16}$")
        self.wait_for_cache_of(build)
        # The browser may install it: a manifest with its icons, a service
        # worker that answers while offline.
        cdp = b.driver.execute_cdp_cmd
        manifest = cdp("Page.getAppManifest", {})
        self.assertEqual(manifest.get("errors", []), [])
        self.assertEqual(cdp("Page.getInstallabilityErrors", {})["installabilityErrors"], [])

        self.server.close()
        self.server = None
        self.network(False)
        self.assertEqual(self.start(), build)
        self.assertEqual(json.loads(b.js("return window.vorx.state()")), runner_state(1))
        self.assertEqual(b.js("return window.vorx.error"), "")
        # Another address of the page opens offline as well.
        b.open(f"http://127.0.0.1:{self.port}/?seed=2")
        b.wait_for("window.vorx.ended === 'waiting-for-key'")
        self.assertEqual(json.loads(b.js("return window.vorx.state()")), runner_state(2))

    def test_a_new_build_is_used_whole_from_the_next_load(self):
        b = self.browser
        old = self.start()
        self.wait_for_cache_of(old)
        self.assertEqual(set(self.files_loaded()), {old})

        # A new build: another panel script, its files named anew by the
        # build's own step, served at the same address.
        source = os.path.join(self.work, "source")
        shutil.copytree(os.path.join(SOURCE, "src", "host", "web"), source)
        with open(os.path.join(source, "page_panel.js"), "a") as f:
            f.write("\nwindow.vorxNewBuild = true;\n")
        subprocess.run([sys.executable, os.path.join(SOURCE, "cmake", "web_page_files.py"), "--source", source,
                        "--page", self.page], check=True)
        self.server.close()
        self.server = PageServer(self.page, port=self.port)

        new = self.start()
        self.assertNotEqual(new, old)
        self.assertTrue(b.js("return window.vorxNewBuild === true"))
        self.assertEqual(set(self.files_loaded()), {new})
        # The new build replaces the old in the cache, whole, and is what a
        # visit with no network gets.
        self.wait_for_cache_of(new)
        self.server.close()
        self.server = None
        self.network(False)
        self.assertEqual(self.start(), new)
        self.assertTrue(b.js("return window.vorxNewBuild === true"))


def main():
    global PAGE, SCRIPT
    args, argv = read_test_programs("offline_test", __doc__, ["page", "script"])
    PAGE, SCRIPT = args.page, args.script
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
