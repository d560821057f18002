#!/usr/bin/python3
"""Every launch speed the flight can store is the same in the page's build,
run under node, as in the native build: each prints one digest of them all
(`launch-speeds`) and the two must be equal. When they are not, both lists
of the angles' sums (`launch-speeds --angles`) are compared and the first
angles that differ are named.

    tests/web/launch_speeds_test.py --native build/vorx-equivalence \\
        --node node --program build-web/cmake/vorx-equivalence.js

The page's build must have been made (scripts/web.sh --build)."""

import argparse
import subprocess
import sys

SHOWN = 10  # angles named when the builds differ


def start(command, angles):
    return subprocess.Popen(command + ["launch-speeds"] + (["--angles"] if angles else []),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(name, run):
    out, err = run.communicate()
    if run.returncode != 0:
        sys.exit(f"the {name} build failed with status {run.returncode}: {err.strip()}")
    lines = out.splitlines()
    if not lines or not lines[-1].startswith("launch speeds "):
        sys.exit(f"the {name} build printed no digest: {out[-200:]!r}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--node", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    builds = {"native": [args.native], "page's": [args.node, args.program]}

    # Both at once: each walks 2^31 products.
    runs = {name: start(command, False) for name, command in builds.items()}
    digests = {name: finish(name, run)[-1] for name, run in runs.items()}
    print("\n".join(f"{name}: {line}" for name, line in digests.items()))
    if digests["native"] == digests["page's"]:
        return 0

    runs = {name: start(command, True) for name, command in builds.items()}
    native, page = (finish(name, run)[:-1] for name, run in runs.items())
    differ = [(a, b) for a, b in zip(native, page) if a != b]
    print(f"the stored speeds differ for {len(differ)} of {len(native)} angles "
          f"(angle, sums of the cosine's and the sine's speeds over the odd powers):")
    for a, b in differ[:SHOWN]:
        print(f"  native {a}   page's {b}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
