#!/usr/bin/env python3
"""Draws the pictures of the built-in system components into resources/system/.

Each is a 32 x 32 pictogram of our own in flat colours: the palette and the system
view show it for the component kind its definition names ("sys_speaker.png" and the
rest). Only the standard library is used. Run it again only to change the pictures:

    python3 tools/resources/make_system_pictures.py
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "system")
SIZE = 32
CLEAR = (0, 0, 0, 0)
DARK = (50, 50, 60, 255)
BLUE = (40, 90, 170, 255)
GREEN = (40, 150, 70, 255)
ORANGE = (220, 130, 30, 255)
GREY = (150, 150, 160, 255)
RED = (200, 50, 50, 255)


def write_png(name, pixel):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def layers(*shapes):
    """The first shape (predicate, colour) that covers a pixel gives its colour."""
    def pixel(x, y):
        for inside, colour in shapes:
            if inside(x, y):
                return colour
        return CLEAR
    return pixel


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, w=2):
    return lambda x, y: rect(x0, y0, x1, y1)(x, y) and not rect(x0 + w, y0 + w, x1 - w, y1 - w)(x, y)


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def ring(cx, cy, r, w=1.5):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def line(x0, y0, x1, y1, w=2):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
    return inside


def triangle_right(x0, y0, x1, y1):
    mid = (y0 + y1) / 2.0
    return lambda x, y: x0 <= x <= x1 and abs(y - mid) <= (y1 - y0) / 2.0 * (x1 - x) / float(x1 - x0)


def arrow_right(colour, y=16):
    return [(line(6, y, 22, y, 3), colour), (triangle_right(20, y - 6, 28, y + 6), colour)]


def any_of(*predicates):
    return lambda x, y: any(p(x, y) for p in predicates)


PICTURES = {
    "sys_generic.png": layers((frame(4, 6, 27, 25), DARK), (rect(8, 10, 23, 13), GREY), (rect(8, 16, 18, 19), GREY)),
    "sys_speaker.png": layers((rect(5, 11, 11, 20), DARK),
                              (lambda x, y: 11 <= x <= 19 and abs(y - 15.5) <= 4.5 + (x - 11), DARK),
                              (lambda x, y: x > 21 and ring(16, 16, 9)(x, y), BLUE),
                              (lambda x, y: x > 21 and ring(16, 16, 13)(x, y), BLUE)),
    "sys_amplifier.png": layers((triangle_right(6, 5, 27, 27), ORANGE), (line(1, 16, 6, 16), DARK), (line(27, 16, 31, 16), DARK)),
    "sys_cdplayer.png": layers((disc(16, 16, 2.5), CLEAR), (ring(16, 16, 6, 1.2), GREY), (disc(16, 16, 13), BLUE)),
    "sys_microphone.png": layers((disc(16, 9, 6), DARK), (rect(10, 9, 22, 15), DARK), (disc(16, 15, 6), DARK),
                                 (line(16, 21, 16, 27), GREY), (line(10, 28, 22, 28), GREY)),
    "sys_audio_source.png": layers((disc(8, 16, 5), GREEN), *arrow_right(GREEN)),
    "sys_logic_source.png": layers((rect(3, 11, 11, 21), ORANGE), *arrow_right(ORANGE)),
    "sys_logic_element.png": layers((frame(8, 6, 24, 26), ORANGE), (line(2, 11, 8, 11), DARK), (line(2, 21, 8, 21), DARK),
                                    (line(24, 16, 30, 16), DARK)),
    "sys_audio_component.png": layers((frame(8, 6, 24, 26), GREEN), (line(2, 16, 8, 16), DARK), (line(24, 16, 30, 16), DARK),
                                      (lambda x, y: 11 <= x <= 21 and abs(y - (16 - 4 * math.sin((x - 11) / 10.0 * 2 * math.pi))) <= 1, GREEN)),
    "sys_audio_destination.png": layers((disc(25, 16, 5), BLUE), (line(3, 16, 16, 16, 3), BLUE), (triangle_right(14, 10, 21, 22), BLUE)),
    "sys_label.png": layers((line(8, 7, 24, 7, 3), DARK), (line(16, 7, 16, 26, 3), DARK)),
    "sys_rectangle.png": layers((frame(4, 7, 27, 24), DARK)),
    "sys_project_data.png": layers((frame(6, 3, 25, 28), DARK), (rect(9, 8, 22, 9.5), GREY), (rect(9, 13, 22, 14.5), GREY),
                                   (rect(9, 18, 18, 19.5), GREY)),
    "sys_dante_tx.png": layers((ring(10, 16, 7, 2), RED), (disc(10, 16, 2.5), RED), *arrow_right(DARK, 16)[1:],
                               (line(17, 16, 22, 16, 3), DARK)),
    "sys_dante_rx.png": layers((ring(22, 16, 7, 2), RED), (disc(22, 16, 2.5), RED), (line(2, 16, 10, 16, 3), DARK),
                               (triangle_right(9, 10, 15, 22), DARK)),
}


if __name__ == "__main__":
    for name, pixel in sorted(PICTURES.items()):
        write_png(name, pixel)
