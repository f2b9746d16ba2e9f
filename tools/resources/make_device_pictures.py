#!/usr/bin/env python3
"""Draws the device pictures into resources/devices/.

Every device definition of the built-in libraries names its picture ("IMAGE", e.g.
"dev_mdsp_816.png"); the device blocks and the network view show it. Each picture is
a plain front panel of our own: a light grey plate with mounting holes and the
model's name in a small block font. The names and texts are taken from the
definition files, so a new definition gets its picture by running this again. The
fall-back pictures the devices name when no definition gives one are drawn the same
way. Only the standard library is used:

    python3 tools/resources/make_device_pictures.py
"""

import glob
import math
import os
import struct
import xml.etree.ElementTree as ElementTree
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "resources", "devices")
DEFINITIONS = os.path.join(ROOT, "resources", "definitions")

WIDTH, HEIGHT = 120, 40
CLEAR = (0, 0, 0, 0)
OUTLINE = (50, 50, 60, 255)
PLATE = (214, 216, 222, 255)
HOLE = (120, 122, 130, 255)
TEXT = (40, 40, 50, 255)

# The pictures the devices fall back on when no definition names one.
FALL_BACKS = {
    "device_default.png": "DEVICE",
    "device_dante.png": "DANTE DEVICE",
    "device_ip232.png": "IP-232",
}

# The pictures the Dante brand table names for the makers' IDs a Dante device
# reports: each is the plain Dante device plate, with no maker's mark of any kind.
DANTE_MAKER_PICTURES = ["device_ashley.png", "device_atterotech.png", "device_bose.png", "device_karray.png",
                        "device_pelora.png", "device_powersoft.png", "device_rdl.png", "device_yamaha.png"]

# A 5 x 7 block font: one string of five cells per row, "#" lit.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}
GLYPH_W, GLYPH_H, GLYPH_GAP, LINE_GAP = 5, 7, 1, 3


def write_png(path, pixels):
    """Writes rows of (r, g, b, a) pixels as an 8-bit RGBA PNG file."""
    rows = bytearray()
    for row in pixels:
        rows.append(0)
        for colour in row:
            rows.extend(colour)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return math.hypot(x - cx, y - cy) <= r
    return inside


def text_width(line, scale):
    return (len(line) * (GLYPH_W + GLYPH_GAP) - GLYPH_GAP) * scale


def wrap(text, scale, room):
    """The words of the text in as few lines as fit the room, or None."""
    lines = []
    for word in text.split():
        if lines and text_width(lines[-1] + " " + word, scale) <= room:
            lines[-1] += " " + word
        else:
            lines.append(word)
    if any(text_width(line, scale) > room for line in lines):
        return None
    return lines


def layout(text):
    """The lines of the text between the mounting holes, one size for every picture."""
    scale = 1
    lines = wrap(text, scale, WIDTH - 24)
    if lines is None or len(lines) * GLYPH_H * scale + (len(lines) - 1) * LINE_GAP > HEIGHT - 10:
        raise ValueError("the name %r does not fit a picture" % text)
    return lines, scale


def draw(text):
    plate = rounded_rect(1, 3, WIDTH - 2, HEIGHT - 4, 3)
    inner = rounded_rect(2.5, 4.5, WIDTH - 3.5, HEIGHT - 5.5, 2)
    holes = [(6, HEIGHT / 2.0), (WIDTH - 7, HEIGHT / 2.0)]
    pixels = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            px, py = x + 0.5, y + 0.5
            if not plate(px, py):
                row.append(CLEAR)
            elif not inner(px, py):
                row.append(OUTLINE)
            elif any(math.hypot(px - hx, py - hy) <= 2.2 for hx, hy in holes):
                row.append(HOLE)
            else:
                row.append(PLATE)
        pixels.append(row)

    lines, scale = layout(text)
    block_h = len(lines) * GLYPH_H * scale + (len(lines) - 1) * LINE_GAP
    top = (HEIGHT - block_h) // 2
    for n, line in enumerate(lines):
        left = (WIDTH - text_width(line, scale)) // 2
        y0 = top + n * (GLYPH_H * scale + LINE_GAP)
        for i, c in enumerate(line):
            glyph = GLYPHS[c]
            x0 = left + i * (GLYPH_W + GLYPH_GAP) * scale
            for gy, cells in enumerate(glyph):
                for gx, cell in enumerate(cells):
                    if cell == "#":
                        for dy in range(scale):
                            for dx in range(scale):
                                pixels[y0 + gy * scale + dy][x0 + gx * scale + dx] = TEXT
    return pixels


def device_pictures():
    """Picture file name -> the text it shows, for every device definition's picture."""
    pictures = {}
    for path in sorted(glob.glob(os.path.join(DEFINITIONS, "*.xml"))):
        for definition in ElementTree.parse(path).getroot().iter("DEFINITION"):
            image = definition.get("IMAGE", "")
            if image.startswith("dev_"):
                pictures[image] = definition.get("NAME", "").replace("_", " ").upper()
    return pictures


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    pictures = dict(FALL_BACKS)
    pictures.update({name: FALL_BACKS["device_dante.png"] for name in DANTE_MAKER_PICTURES})
    pictures.update(device_pictures())
    for name, text in sorted(pictures.items()):
        write_png(os.path.join(OUT, name), draw(text))
