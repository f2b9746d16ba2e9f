#!/usr/bin/env python3
"""Draws the pictures of the web control panel into resources/web/styles/.

The style sheets of the web panel use them as backgrounds: the dial's knob and its
step buttons, the slider thumbs, the LED masks of the meters, the two faces of a
toggle button and the stand-in for a missing picture. Each picture is drawn here
from simple shapes, its edges smoothed by 4 x 4 supersampling, and written as an
RGBA PNG with the standard library only. Run it again only to change a picture:

    python3 tools/resources/make_web_images.py
"""

import math
import os
import struct
import zlib

SAMPLES = 4
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "web", "styles")

# 3 x 5 block digits and letters for the step buttons, '#' for a filled cell.
GLYPHS = {
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "5": ["###", "#..", "##.", "..#", "##."],
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
}


def png(path, width, height, pixel):
    """Writes the picture; pixel(x, y) gives (r, g, b, a) floats 0..1 for a point."""
    rows = bytearray()
    for py in range(height):
        rows.append(0)
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = pixel(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                colour = [acc[i] / acc[3] for i in range(3)]
            else:
                colour = [0.0, 0.0, 0.0]
            rows.extend(int(round(max(0.0, min(1.0, c)) * 255)) for c in colour + [alpha])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, path), "wb") as f:
        f.write(data)


CLEAR = (0.0, 0.0, 0.0, 0.0)


def grey(level, alpha=1.0):
    return (level, level, level, alpha)


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def text_cell(text, x, y, left, top, scale):
    """True when (x, y) lies on the block text whose top-left corner is (left, top)."""
    column = int((x - left) // (4 * scale))
    if x < left or y < top or column >= len(text) or column < 0:
        return False
    local_x = int((x - left - column * 4 * scale) // scale)
    local_y = int((y - top) // scale)
    if local_x >= 3 or local_y >= 5:
        return False
    return GLYPHS[text[column]][local_y][local_x] == "#"


def step_button(text):
    width, height, scale = 30, 18, 2
    text_width = len(text) * 4 * scale - scale
    left, top = (width - text_width) / 2, (height - 5 * scale) / 2

    def pixel(x, y):
        if not in_rounded_rect(x, y, 0.5, 0.5, width - 0.5, height - 0.5, 4):
            return CLEAR
        if text_cell(text, x, y, left, top, scale):
            return grey(0.92)
        return grey(0.25 + 0.15 * (1 - y / height))
    return width, height, pixel


def arrow(up):
    width, height = 24, 16

    def pixel(x, y):
        if not in_rounded_rect(x, y, 0.5, 0.5, width - 0.5, height - 0.5, 4):
            return CLEAR
        t = (y - 3) / 10 if up else (13 - y) / 10
        if 0 <= t <= 1 and abs(x - width / 2) <= 7 * t:
            return grey(0.92)
        return grey(0.3)
    return width, height, pixel


def meter_mask(horizontal):
    # Opaque gaps between see-through segments; the style sheet repeats the tile.
    width, height = (6, 16) if horizontal else (16, 6)

    def pixel(x, y):
        along = x if horizontal else y
        return grey(0.0) if (along >= 4 if horizontal else along < 2) else CLEAR
    return width, height, pixel


def slider_thumb(horizontal):
    width, height = (14, 28) if horizontal else (28, 14)

    def pixel(x, y):
        if not in_rounded_rect(x, y, 0.5, 0.5, width - 0.5, height - 0.5, 3):
            return CLEAR
        across = x / width if horizontal else y / height
        centre = x if horizontal else y
        middle = (width if horizontal else height) / 2
        if abs(centre - middle) < 1.0:
            return grey(0.1)
        return grey(0.55 + 0.35 * math.cos((across - 0.3) * math.pi))
    return width, height, pixel


def picture_stand_in():
    size = 48

    def pixel(x, y):
        if not (2 <= x <= size - 2 and 2 <= y <= size - 2):
            return CLEAR
        if x < 4 or x > size - 4 or y < 4 or y > size - 4:
            return grey(0.75)
        if (x - 34) ** 2 + (y - 14) ** 2 <= 25:
            return (0.95, 0.8, 0.2, 1.0)
        if y > 20 + 0.9 * abs(x - 18):
            return (0.3, 0.55, 0.3, 1.0)
        return grey(0.2)
    return size, size, pixel


def knob():
    size = 64
    centre = size / 2

    def pixel(x, y):
        dx, dy = x - centre, y - centre
        distance = math.hypot(dx, dy)
        if distance > 30:
            return CLEAR
        if abs(dx) <= 1.6 and -27 <= dy <= -10:
            return grey(0.95)
        if distance > 27:
            return grey(0.6 - 0.25 * (dy / 30))
        return grey(0.22 + 0.12 * (-dy / 27))
    return size, size, pixel


def toggle_face(on):
    width, height = 64, 32

    def pixel(x, y):
        if not in_rounded_rect(x, y, 1, 1, width - 1, height - 1, 15):
            return CLEAR
        knob_x = width - 17 if on else 17
        if math.hypot(x - knob_x, y - height / 2) <= 12:
            return grey(0.93 - 0.2 * (y / height))
        return (0.15, 0.7, 0.25, 1.0) if on else grey(0.35)
    return width, height, pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = {
        "Dial10X.png": step_button("10X"),
        "Dial1X.png": step_button("1X"),
        "Dial5X.png": step_button("5X"),
        "DialDown.png": arrow(False),
        "DialUp.png": arrow(True),
        "HMeterMask.png": meter_mask(True),
        "HorizontalThumb.png": slider_thumb(True),
        "Image.png": picture_stand_in(),
        "RotateThumb.png": knob(),
        "ToggleButtonOff.png": toggle_face(False),
        "ToggleButtonOn.png": toggle_face(True),
        "VerticalThumb.png": slider_thumb(False),
        "VMeterMask.png": meter_mask(False),
    }
    for name, (width, height, pixel) in pictures.items():
        png(name, width, height, pixel)


if __name__ == "__main__":
    main()
