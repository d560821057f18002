#!/usr/bin/python3
"""The equivalence check of the page's build under node reports as the
native one does: from a small cases file made of recorded cases, some of
them altered, both name the same seeds that differ, in the same words, and
fail; both refuse a bad file in one line naming it.

    tests/web/node_equivalence_test.py --native build/vorx-equivalence \\
        --node node --program build-web/cmake/vorx-equivalence.js

The page's build must have been made (scripts/web.sh --build)."""

import argparse
import gzip
import os
import subprocess
import sys
import tempfile
import unittest

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "equivalence", "cases.txt.gz")
NATIVE = NODE = PROGRAM = None


def recorded(count):
    """The first `count` recorded cases, each as its list of five fields."""
    with gzip.open(CASES, "rt", encoding="utf-8", newline="\n") as f:
        return [next(f).rstrip("\n").split("\t") for _ in range(count)]


class NodeEquivalenceTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="vorx-node-equivalence-")
        self.addCleanup(self.work.cleanup)

    def cases_file(self, name, lines):
        path = os.path.join(self.work.name, name)
        with gzip.open(path, "wt", encoding="utf-8", newline="\n") as f:
            f.write("".join(line + "\n" for line in lines))
        return path

    def both(self, *args):
        """(status, output) of the native check and of the page's build's."""
        native = subprocess.run([NATIVE, "check", *args], capture_output=True, text=True)
        page = subprocess.run([NODE, PROGRAM, "check", *args], capture_output=True, text=True)
        return (native.returncode, native.stdout + native.stderr), (page.returncode, page.stdout + page.stderr)

    def test_names_each_seed_that_differs(self):
        # A wrong screen digest, then a case played from another seed with the
        # same keys, so both its screen and its state come out different.
        intact, screen, seed, last = recorded(4)
        screen[2] = "0" * 64
        seed[0] = str(int(seed[0]) + 1000)
        path = self.cases_file("altered.txt.gz", ["\t".join(c) for c in (intact, screen, seed, last)])
        expected = (f"seed {screen[0]}: differs in screen\n"
                    f"seed {seed[0]}: differs in screen state\n"
                    "2 of 4 runs identical\n")
        for jobs in ("1", "3"):
            native, page = self.both(path, "--jobs", jobs)
            self.assertEqual(native, (1, expected))
            self.assertEqual(page, (1, expected))

    def test_all_identical_passes(self):
        path = self.cases_file("intact.txt.gz", ["\t".join(c) for c in recorded(3)])
        native, page = self.both(path)
        self.assertEqual(native, (0, "3 of 3 runs identical\n"))
        self.assertEqual(page, native)

    def test_refuses_a_bad_file_in_one_line(self):
        good = "\t".join(recorded(1)[0])
        bad = self.cases_file("bad.txt.gz", [good, "", "1\t2000000\tnot a digest"])
        native, page = self.both(bad)
        for (status, output), program in ((native, "vorx-equivalence"), (page, "vorx-equivalence.js")):
            self.assertEqual(status, 2)
            self.assertEqual(output, f"{program}: {bad}:3: not a case line: a case has 5 fields separated by tabs\n")
        plain = os.path.join(self.work.name, "plain.txt")
        with open(plain, "w", encoding="utf-8") as f:
            f.write(good + "\n")
        status, output = self.both(plain)[1]
        self.assertEqual(status, 2)
        self.assertTrue(output.startswith(f"vorx-equivalence.js: cannot read {plain}: "), output)
        self.assertEqual(output.count("\n"), 1, output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--node", required=True)
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    NATIVE, NODE, PROGRAM = args.native, args.node, args.program
    unittest.main(argv=[sys.argv[0]] + rest)
