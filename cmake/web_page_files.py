#!/usr/bin/python3
"""Writes the page's files beside the vorx.js and vorx.wasm the build linked:
index.html, its scripts and service_worker.js with the build's name (the
first 16 hex digits of a SHA-256 of every file of the page) in place of
@VORX_BUILD@, and in the service worker the list of every file of the page
in place of @VORX_FILES@; the manifest, and the icons: icon.svg as it is
and drawn as 192 and 512 pixel PNGs (its rectangles lie on a 64 x 64 grid).
A file whose contents are unchanged is left alone. Each file but the PNGs is
also written packed, as NAME.gz, for the server to send to browsers that
take gzip. This is the one list of the page's files: a new one is added
here (and to index.html, which loads the scripts with ?v=@VORX_BUILD@).

    web_page_files.py --source src/host/web --page build-web
"""

import argparse
import gzip
import hashlib
import json
import os
import re
import struct
import sys
import zlib

STAMPED = ["index.html", "page_start.js", "page_panel.js", "online_panel.js", "service_worker.js"]
COPIED = ["manifest.webmanifest", "icon.svg"]
BUILT = ["vorx.js", "vorx.wasm"]
ICON_SIZES = [192, 512]
# Loaded by the page as NAME?v=BUILD, so that no two builds mix.
VERSIONED = ["vorx.js", "vorx.wasm", "page_start.js", "page_panel.js", "online_panel.js"]
# Sent packed to a browser that takes gzip (vorx-server serves NAME.gz in
# place of NAME when it is no older): everything but the PNGs, packed already.
PACKED = ["index.html", "page_start.js", "page_panel.js", "online_panel.js", "service_worker.js",
          "manifest.webmanifest", "icon.svg", "vorx.js", "vorx.wasm"]


def page_files(build):
    """What the service worker keeps: every file the page loads, at the
    address it loads it from (the worker itself aside)."""
    names = ["index.html"] + BUILT + [n for n in STAMPED + COPIED if n not in ("index.html", "service_worker.js")]
    names += [f"icon-{size}.png" for size in ICON_SIZES]
    return [f"{n}?v={build}" if n in VERSIONED else n for n in dict.fromkeys(names)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    if os.path.exists(path) and read(path) == data:
        return
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)


def pack(path):
    """NAME.gz beside NAME, the same bytes each time (no time in the header),
    and never older than NAME, which the server checks."""
    write(path + ".gz", gzip.compress(read(path), 9, mtime=0))
    if os.stat(path + ".gz").st_mtime_ns < os.stat(path).st_mtime_ns:
        os.utime(path + ".gz")


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def draw_icon(svg, size):
    """The SVG's rectangles (on its 64 x 64 grid) on a transparent square."""
    scale = size // 64
    pixels = bytearray(size * size * 4)
    rects = re.findall(r'<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="#([0-9a-f]{6})"/>', svg)
    if not rects:
        sys.exit("web_page_files: icon.svg has no rectangles")
    for x, y, w, h, colour in rects:
        x, y, w, h = (int(v) * scale for v in (x, y, w, h))
        pixel = bytes.fromhex(colour) + b"\xff"
        for row in range(y, y + h):
            pixels[(row * size + x) * 4:(row * size + x + w) * 4] = pixel * w
    return png(size, size, bytes(pixels))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--page", required=True)
    args = parser.parse_args()
    digest = hashlib.sha256()
    for name in BUILT:
        digest.update(read(os.path.join(args.page, name)))
    for name in STAMPED + COPIED:
        digest.update(read(os.path.join(args.source, name)))
    build = digest.hexdigest()[:16]
    for name in STAMPED:
        text = read(os.path.join(args.source, name)).decode("utf-8")
        text = text.replace("@VORX_BUILD@", build).replace("@VORX_FILES@", json.dumps(page_files(build)))
        write(os.path.join(args.page, name), text.encode("utf-8"))
    for name in COPIED:
        write(os.path.join(args.page, name), read(os.path.join(args.source, name)))
    svg = read(os.path.join(args.source, "icon.svg")).decode("utf-8")
    for size in ICON_SIZES:
        write(os.path.join(args.page, f"icon-{size}.png"), draw_icon(svg, size))
    for name in PACKED:
        pack(os.path.join(args.page, name))


if __name__ == "__main__":
    main()
