#!/usr/bin/env python3
"""Draws the title-bar button images into resources/titlebar/.

Each icon is a light glyph with a soft dark rim, so that it reads on the dark
panel title bars (0xff555555, 0xff606060) as well as on the light grey project
and Lua editor bars (0xffa0a0a0). The glyphs are made of a few geometric shapes,
rasterised with 4 x 4 supersampling into 26 x 26 RGBA images (the buttons are 13
or 25 pixels wide; the image is scaled to the button).

Standard library only; the output is deterministic, so running the script again
leaves the committed files unchanged.

    python3 tools/make_titlebar_icons.py [output folder]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 26
SAMPLES = 4
GLYPH = (242, 242, 242)
RIM = (24, 24, 24)
RIM_ALPHA = 0.55


# --- shapes: each is a function (x, y) -> bool in image coordinates -------------

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def frame(x0, y0, x1, y1, t):
    outer, inner = rect(x0, y0, x1, y1), rect(x0 + t, y0 + t, x1 - t, y1 - t)
    return lambda x, y: outer(x, y) and not inner(x, y)


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= (width / 2.0) ** 2
    return inside


def disk(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def arc(cx, cy, r, width, start_deg, end_deg):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2.0:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx))
        return start_deg <= a <= end_deg
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, *holes):
    return lambda x, y: shape(x, y) and not any(h(x, y) for h in holes)


# --- the twelve glyphs ------------------------------------------------------------

def speaker():
    return union(rect(4, 10, 8, 16), polygon([(7, 10), (13, 5), (13, 21), (7, 16)]))


ICONS = {
    "CloseButton.png": union(segment(6, 6, 20, 20, 3.2), segment(20, 6, 6, 20, 3.2)),
    "SaveButton.png": union(
        minus(rect(4, 4, 22, 22), rect(7, 13, 19, 20), polygon([(18, 4), (22, 4), (22, 8)])),
        rect(8, 14.5, 18, 15.5), rect(8, 17, 18, 18),
        minus(rect(8, 4, 17, 10), rect(9, 5, 13, 9))),
    "PinButton.png": union(
        disk(16, 9, 5), segment(13, 12, 5, 21, 2.2), segment(10, 9, 16, 15, 3.4)),
    "PinnedButton.png": union(
        rect(8, 4, 18, 7), rect(10, 7, 16, 13), rect(6, 13, 20, 15.5), rect(12, 15.5, 14, 23)),
    "TileButton.png": union(
        rect(4, 4, 12, 12), rect(14, 4, 22, 12), rect(4, 14, 12, 22), rect(14, 14, 22, 22)),
    "TileResumeButton.png": union(
        frame(4, 4, 22, 22, 2), rect(4, 4, 22, 8), rect(8, 11, 18, 13), rect(8, 15, 15, 17)),
    "MuteButton.png": union(
        speaker(), segment(16, 9, 22, 17, 2.4), segment(22, 9, 16, 17, 2.4)),
    "UnmuteButton.png": union(
        speaker(), arc(13, 13, 4.5, 2.0, -50, 50), arc(13, 13, 8.5, 2.0, -50, 50)),
    "MaximizeButton.png": union(frame(4, 4, 22, 22, 2), rect(4, 4, 22, 8)),
    "MinimizeButton.png": rect(5, 17, 21, 21),
    "ResumeButton.png": union(
        minus(union(frame(9, 4, 22, 17, 2), rect(9, 4, 22, 7)), rect(4, 9, 17, 22)),
        frame(4, 9, 17, 22, 2), rect(4, 9, 17, 12)),
    "DeviceResource.png": union(
        rect(4, 20, 22, 22), rect(5, 13, 9, 19), rect(11, 6, 15, 19), rect(17, 10, 21, 19)),
}


# --- rasterising and PNG writing --------------------------------------------------

def coverage(shape):
    step = 1.0 / SAMPLES
    cells = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if shape(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                        hits += 1
            row.append(hits / float(SAMPLES * SAMPLES))
        cells.append(row)
    return cells


def render(shape):
    glyph = coverage(shape)
    pixels = bytearray()
    for y in range(SIZE):
        pixels.append(0)  # PNG filter type "none" for this row
        for x in range(SIZE):
            rim = 0.0
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    if 0 <= x + dx < SIZE and 0 <= y + dy < SIZE:
                        rim = max(rim, glyph[y + dy][x + dx])
            a_top, a_rim = glyph[y][x], rim * RIM_ALPHA
            alpha = a_top + a_rim * (1.0 - a_top)
            if alpha <= 0.0:
                pixels.extend((0, 0, 0, 0))
                continue
            colour = [(GLYPH[i] * a_top + RIM[i] * a_rim * (1.0 - a_top)) / alpha for i in range(3)]
            pixels.extend(int(round(c)) for c in colour)
            pixels.append(int(round(alpha * 255)))
    return bytes(pixels)


def png_bytes(raw_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw_rows, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "titlebar")
    os.makedirs(out, exist_ok=True)
    for name, shape in sorted(ICONS.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(render(shape)))
        print("wrote", name)


if __name__ == "__main__":
    main()
