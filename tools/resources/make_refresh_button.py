#!/usr/bin/env python3
"""Draws the network view's refresh button into resources/images/RefreshButton.png.

A white circular arrow (an open ring with an arrow head at its end) on a transparent
ground, 30 x 30 pixels, edges smoothed by 4 x 4 supersampling. Only the standard
library is used. Run it again only to change the picture:

    python3 tools/resources/make_refresh_button.py
"""

import math
import os
import struct
import zlib

SIZE = 30
SAMPLES = 4
CENTRE = 15.0
OUTER, INNER = 11.0, 7.5
GAP_START, GAP_END = math.radians(-60), math.radians(0)  # the ring's opening
HEAD = [(27.5, 10.0), (17.5, 10.0), (22.5, 17.0)]       # the arrow head at the opening


def in_triangle(x, y, points):
    (x1, y1), (x2, y2), (x3, y3) = points
    d1 = (x - x2) * (y1 - y2) - (x1 - x2) * (y - y2)
    d2 = (x - x3) * (y2 - y3) - (x2 - x3) * (y - y3)
    d3 = (x - x1) * (y3 - y1) - (x3 - x1) * (y - y1)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def covered(x, y):
    dx, dy = x - CENTRE, y - CENTRE
    distance = math.hypot(dx, dy)
    angle = math.atan2(dy, dx)
    if INNER <= distance <= OUTER and not (GAP_START <= angle <= GAP_END):
        return True
    return in_triangle(x, y, HEAD)


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            hits = sum(covered(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                       for sx in range(SAMPLES) for sy in range(SAMPLES))
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            row += bytes((255, 255, 255, alpha))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b""))
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = os.path.join(root, "resources", "images", "RefreshButton.png")
    with open(target, "wb") as out:
        out.write(png)
    print(target, len(png), "bytes")


if __name__ == "__main__":
    main()
