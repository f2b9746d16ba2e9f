#!/usr/bin/env python3
"""Draws the edition logo, white on black, into resources/images/LogoWhiteOnBlack.png.

The picture is our own: a ring with a dot in it and the brand word in block letters
of a 5 x 7 grid, 540 x 200 pixels, edges smoothed by 4 x 4 supersampling. Only the
standard library is used. Run it again only to change the picture:

    python3 tools/resources/make_logo.py
"""

import os
import struct
import zlib

WIDTH, HEIGHT = 540, 200
SAMPLES = 4

# 5 x 7 block letters, one text row per grid row, '#' for a filled cell.
GLYPHS = {
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
}
WORD = "MARWEN"
CELL = 9
GAP = 12
WORD_LEFT = 190
WORD_TOP = (HEIGHT - 7 * CELL) // 2

RING_CENTRE = (100.0, 100.0)
RING_OUTER, RING_INNER, DOT = 60.0, 45.0, 17.0


def covered(x, y):
    """True when the point (in pixel units) lies on the white part of the picture."""
    dx, dy = x - RING_CENTRE[0], y - RING_CENTRE[1]
    distance = (dx * dx + dy * dy) ** 0.5
    if RING_INNER <= distance <= RING_OUTER or distance <= DOT:
        return True

    column = int((x - WORD_LEFT) // (CELL * 5 + GAP))
    if x < WORD_LEFT or column >= len(WORD):
        return False
    local_x = x - WORD_LEFT - column * (CELL * 5 + GAP)
    local_y = y - WORD_TOP
    if local_x >= CELL * 5 or local_y < 0 or local_y >= CELL * 7:
        return False
    return GLYPHS[WORD[column]][int(local_y // CELL)][int(local_x // CELL)] == "#"


def render():
    rows = []
    for py in range(HEIGHT):
        row = bytearray([0])  # filter type 0 for each scan line
        for px in range(WIDTH):
            hits = sum(covered(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                       for sx in range(SAMPLES) for sy in range(SAMPLES))
            level = round(255 * hits / (SAMPLES * SAMPLES))
            row += bytes((level, level, level))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)  # 8-bit RGB
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b""))
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = os.path.join(root, "resources", "images", "LogoWhiteOnBlack.png")
    with open(target, "wb") as out:
        out.write(png)
    print(target, len(png), "bytes")


if __name__ == "__main__":
    main()
