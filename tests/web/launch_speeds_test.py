#!/usr/bin/python3
"""Every launch speed the flight can store is the same in the page's build,
run under node, as in the native build: each prints one digest of them all
(`launch-speeds --angles`) and the two must be equal. The angles' lines
before it say where two builds part: when the digests differ, the first
angles whose stored speeds differ are named. Either way it tells how many
angles' sines and cosines themselves differ between the two maths
libraries, which is allowed as long as the stored speeds do not.

    tests/web/launch_speeds_test.py --native build/vorx-equivalence \\
        --node node --program build-web/cmake/vorx-equivalence.js

The page's build must have been made (scripts/web.sh --build)."""

import argparse
import subprocess
import sys

ANGLES = 65536
SHOWN = 10  # angles named when the builds differ


def finish(name, run):
    """The angles' lines (angle, cosine and sine bits, their two sums) and
    the digest line of one build."""
    out, err = run.communicate()
    if run.returncode != 0:
        sys.exit(f"the {name} build failed with status {run.returncode}: {err.strip()}")
    lines = out.splitlines()
    if len(lines) != ANGLES + 1 or not lines[-1].startswith("launch speeds "):
        sys.exit(f"the {name} build printed {len(lines)} lines, not {ANGLES} angles and a digest: "
                 f"{out[-200:]!r}")
    return [line.split() for line in lines[:-1]], lines[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--node", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    builds = {"native": [args.native], "page's": [args.node, args.program]}

    # Both at once: each walks 2^31 products.
    runs = {name: subprocess.Popen(command + ["launch-speeds", "--angles"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
            for name, command in builds.items()}
    (native, native_digest), (page, page_digest) = (finish(name, run) for name, run in runs.items())
    print(f"native: {native_digest}\npage's: {page_digest}")

    cos = sum(a[1] != b[1] for a, b in zip(native, page))
    sin = sum(a[2] != b[2] for a, b in zip(native, page))
    either = sum(a[1:3] != b[1:3] for a, b in zip(native, page))
    # Bit patterns of doubles of one sign are as far apart as the values
    # are in units in the last place.
    ulps = max((abs(int(a[i], 16) - int(b[i], 16)) for a, b in zip(native, page) for i in (1, 2)), default=0)
    print(f"the maths libraries differ for {either} of {ANGLES} angles "
          f"(in the cosine for {cos}, in the sine for {sin}; by at most {ulps} unit{'' if ulps == 1 else 's'} in the last place)")
    stored = [(a, b) for a, b in zip(native, page) if a[3:] != b[3:]]
    print(f"the stored speeds differ for {len(stored)} of {ANGLES} angles")
    for a, b in stored[:SHOWN]:
        print(f"  angle {a[0]}: sums of the cosine's and the sine's speeds over the odd powers "
              f"{a[3]} {a[4]} native, {b[3]} {b[4]} page's")
    if [a[0] for a in native] != [str(angle) for angle in range(-32768, 32768)]:
        sys.exit("the native build's angles are not -32768 to 32767 in order")
    return 0 if native_digest == page_digest and not stored else 1


if __name__ == "__main__":
    sys.exit(main())
