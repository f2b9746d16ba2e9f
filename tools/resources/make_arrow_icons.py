#!/usr/bin/env python3
"""Draws the collapse and expand arrows of the side panels into resources/sidepanels/.

Each picture is 20 x 20 RGBA: a dark grey triangle pointing left (collapse) or right
(expand) on a transparent background, with softened edges. Only the standard library
is used. Run it again only to change the pictures:

    python3 tools/resources/make_arrow_icons.py
"""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "sidepanels")
SIZE = 20
COLOUR = (0x40, 0x40, 0x40)
SAMPLES = 4


def write_png(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def inside_left_arrow(x, y):
    """A triangle with its tip at (5, 10) and its back edge at x 14, from y 4 to 16."""
    if x < 5 or x > 14:
        return False
    half = (x - 5) * 6.0 / 9.0
    return abs(y - 10) <= half


def arrow(pointing_left):
    def pixel(px, py):
        hits = 0
        for i in range(SAMPLES):
            for j in range(SAMPLES):
                x = px + (i + 0.5) / SAMPLES
                y = py + (j + 0.5) / SAMPLES
                if not pointing_left:
                    x = SIZE - x
                hits += inside_left_arrow(x, y)
        alpha = round(255 * hits / (SAMPLES * SAMPLES))
        return (*COLOUR, alpha) if alpha else (0, 0, 0, 0)
    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png("LeftArrowIcon.png", SIZE, SIZE, arrow(True))
    write_png("RightArrowIcon.png", SIZE, SIZE, arrow(False))


if __name__ == "__main__":
    main()
