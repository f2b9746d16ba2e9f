#!/usr/bin/env python3
"""Draws the pictures that the views share into resources/views/.

The pictures are our own: simple shapes in flat colours (state icons of the network
view's device tiles, the port and ready marks of the Dante overview, the background
tiles of the editing displays and the stop cursor). Only the standard library is
used. Run it again only to change the pictures:

    python3 tools/resources/make_view_icons.py
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "views")


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) for the centre of each pixel."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x + 0.5, y + 0.5))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


CLEAR = (0, 0, 0, 0)


def disc(colour, mark=None, mark_colour=(255, 255, 255, 255), size=16):
    """A filled disc with an optional mark drawn by mark(x, y) in the mark colour."""
    centre, radius = size / 2.0, size / 2.0 - 1.0
    def pixel(x, y):
        if mark is not None and mark(x, y):
            return mark_colour
        return colour if math.hypot(x - centre, y - centre) <= radius else CLEAR
    return pixel


def exclamation(x, y):
    return 7 <= x <= 9 and (3 <= y <= 9 or 11 <= y <= 13)


def cross(x, y):
    return 4 <= x <= 12 and 4 <= y <= 12 and (abs(x - y) < 1.2 or abs(x + y - 16) < 1.2)


def tick(x, y):
    return (4 <= x <= 7 and abs(y - (x + 4)) < 1.3) or (7 <= x <= 12 and abs(y - (18 - x)) < 1.3)


def clock_hands(x, y):
    return (7.2 <= x <= 8.8 and 4 <= y <= 8.8) or (7.2 <= y <= 8.8 and 8 <= x <= 11.5)


def letter_d(x, y):
    inside = 5 <= x <= 11 and 4 <= y <= 12
    if not inside:
        return False
    if x < 6.5:
        return True
    return abs(math.hypot(x - 6.5, y - 8) - 4) < 1.2


def padlock(open_shackle):
    def pixel(x, y):
        body = 3 <= x <= 13 and 8 <= y <= 14
        ring_y = 7.5
        ring = abs(math.hypot(x - 8, y - ring_y) - 3.5) < 1.0 and y <= ring_y
        legs = (abs(x - 4.5) < 1.0 or (abs(x - 11.5) < 1.0 and not open_shackle)) and 7 <= y <= 8
        if open_shackle:
            ring = abs(math.hypot(x - 8, y - (ring_y - 2)) - 3.5) < 1.0 and y <= ring_y - 2
            legs = abs(x - 4.5) < 1.0 and 5 <= y <= 8
        if body:
            return (60, 60, 60, 255) if not (7 <= x <= 9 and 10 <= y <= 12) else (230, 230, 230, 255)
        return (60, 60, 60, 255) if ring or legs else CLEAR
    return pixel


def speaker_off(x, y):
    box = 3 <= x <= 6 and 6 <= y <= 10
    cone = 6 <= x <= 9 and abs(y - 8) <= (x - 6) + 2
    slash = abs((x - 2) - (y - 2)) < 1.0 and 2 <= x <= 14
    if slash:
        return (220, 30, 30, 255)
    return (50, 50, 50, 255) if box or cone else CLEAR


def thermometer(colour):
    def pixel(x, y):
        bulb = math.hypot(x - 8, y - 12) <= 3
        stem = 6.5 <= x <= 9.5 and 2 <= y <= 12
        if bulb or (7.2 <= x <= 8.8 and 6 <= y <= 12):
            return colour
        return (90, 90, 90, 255) if stem else CLEAR
    return pixel


def hourglass(x, y):
    if y < 2 or y > 14 or x < 3 or x > 13:
        return CLEAR
    half = abs(y - 8)
    if abs(x - 8) <= half * 0.7 + 0.5:
        return (200, 160, 40, 255) if y > 9 or y < 4 else (80, 80, 80, 255)
    return CLEAR


def port(on):
    def pixel(x, y):
        frame = 1 <= x <= 14 and 1 <= y <= 10
        socket = 4 <= x <= 11 and 3 <= y <= 8
        if socket:
            return (40, 200, 40, 255) if on else (70, 70, 70, 255)
        return (180, 180, 180, 255) if frame else CLEAR
    return pixel


def tile(x, y):
    line = int(x) % 10 == 0 or int(y) % 10 == 0
    return (214, 214, 214, 255) if line else (236, 236, 236, 255)


def transparent_tile(x, y):
    line = int(x) % 10 == 0 or int(y) % 10 == 0
    return (0, 0, 0, 90) if line else (0, 0, 0, 40)


def stop_cursor(x, y):
    d = math.hypot(x - 10.5, y - 10.5)
    if d > 10:
        return CLEAR
    if d > 8.5:
        return (255, 255, 255, 255)
    bar = abs((x - 10.5) + (y - 10.5)) < 1.6
    return (255, 255, 255, 255) if bar else (200, 20, 20, 255)


def blank_picture(x, y):
    """A light grey square, framed and crossed: a picture item with no picture."""
    edge = x < 1 or y < 1 or x > 31 or y > 31
    diagonal = abs(x - y) < 0.75 or abs(x - (32 - y)) < 0.75
    return (160, 160, 160, 255) if edge or diagonal else (235, 235, 235, 255)


def main():
    os.makedirs(OUT, exist_ok=True)
    red, amber, green, blue = (210, 40, 40, 255), (235, 160, 20, 255), (40, 160, 60, 255), (40, 110, 200, 255)
    write_png("NetworkPortOn.png", 16, 12, port(True))
    write_png("NetworkPortOff.png", 16, 12, port(False))
    write_png("ReadyIcon.png", 16, 16, disc(green, tick))
    write_png("PleaseWait.png", 16, 16, hourglass)
    write_png("MuteIcon.png", 16, 16, speaker_off)
    write_png("BlankImage.png", 32, 32, blank_picture)
    write_png("ClockOkIcon.png", 16, 16, disc(green, clock_hands))
    write_png("ClockWarningIcon.png", 16, 16, disc(amber, clock_hands))
    write_png("LockIcon.png", 16, 16, padlock(False))
    write_png("UnlockIcon.png", 16, 16, padlock(True))
    write_png("WarningIcon.png", 16, 16, disc(amber, exclamation))
    write_png("ErrorIcon.png", 16, 16, disc(red, cross))
    write_png("HeatInfoIcon.png", 16, 16, thermometer(blue))
    write_png("HeatWarningIcon.png", 16, 16, thermometer(amber))
    write_png("HeatErrorIcon.png", 16, 16, thermometer(red))
    write_png("DanteIcon.png", 16, 16, disc(blue, letter_d))
    write_png("DanteErrorIcon.png", 16, 16, disc(red, letter_d))
    write_png("Tile.png", 50, 50, tile)
    write_png("TransparentTileBlack.png", 50, 50, transparent_tile)
    write_png("StopCursor.png", 21, 21, stop_cursor)


if __name__ == "__main__":
    main()
