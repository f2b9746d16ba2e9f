#!/usr/bin/env python3
"""Draws the web browser item's navigation buttons and the design-template stand-in.

- resources/views/WebHome.png, WebBack.png, WebForward.png, WebRefresh.png: the four
  buttons a web browser item of a control panel shows above its page (25 x 25): a
  dark mark (a house, an arrow left, an arrow right, a circular arrow) on a light
  rounded button.
- resources/images/TemplateNotLoaded.png: what the design-template list shows while a
  template's own preview is not downloaded or cannot be read (320 x 200): a grey
  frame with a crossed picture and the words "PREVIEW NOT LOADED".

The pictures are our own, simple shapes in flat colours, edges smoothed by 4 x 4
supersampling. Only the standard library is used. Run it again only to change them:

    python3 tools/resources/make_navigation_pictures.py
"""

import math
import os

from make_device_pictures import rounded_rect, write_png as write_rgba_png

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
VIEWS = os.path.join(ROOT, "resources", "views")
IMAGES = os.path.join(ROOT, "resources", "images")
SAMPLES = 4

CLEAR = (0, 0, 0, 0)
BUTTON = (232, 234, 238, 255)
BUTTON_EDGE = (120, 124, 134, 255)
MARK = (52, 56, 66, 255)


def write_png(path, width, height, colour_at):
    """colour_at(x, y) -> (r, g, b, a) for a point; each pixel averages 4 x 4 points."""
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3] / (SAMPLES * SAMPLES)
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(total[0] / total[3]), round(total[1] / total[3]), round(total[2] / total[3]), round(alpha)))
        pixels.append(row)
    write_rgba_png(path, pixels)


def polygon(points):
    """Even-odd fill of a closed polygon."""
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit
    return inside


def button(mark):
    outer = rounded_rect(0.5, 0.5, 24.5, 24.5, 4)
    inner = rounded_rect(1.5, 1.5, 23.5, 23.5, 3)

    def colour_at(x, y):
        if mark(x, y):
            return MARK
        if inner(x, y):
            return BUTTON
        return BUTTON_EDGE if outer(x, y) else CLEAR
    return colour_at


ROOF = polygon([(12.5, 4.5), (21, 12), (4, 12)])
HOUSE_BODY = polygon([(7, 12), (18, 12), (18, 20.5), (14.5, 20.5), (14.5, 15.5), (10.5, 15.5), (10.5, 20.5), (7, 20.5)])


def home(x, y):
    return ROOF(x, y) or HOUSE_BODY(x, y)


BACK = polygon([(4.5, 12.5), (11.5, 5.5), (11.5, 10), (20.5, 10), (20.5, 15), (11.5, 15), (11.5, 19.5)])
FORWARD = polygon([(20.5, 12.5), (13.5, 5.5), (13.5, 10), (4.5, 10), (4.5, 15), (13.5, 15), (13.5, 19.5)])
REFRESH_HEAD = polygon([(21.5, 5.5), (21.5, 12.5), (14.5, 12.5)])


def refresh(x, y):
    dx, dy = x - 12.5, y - 12.5
    distance = math.hypot(dx, dy)
    angle = math.degrees(math.atan2(dy, dx))
    ring = 5.0 <= distance <= 7.8 and not (-50 <= angle <= 5)
    return ring or REFRESH_HEAD(x, y)


# A 5 x 7 block font for the few letters of the stand-in's words.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def words(text, left, top, scale):
    lit = set()
    for i, c in enumerate(text):
        for gy, cells in enumerate(GLYPHS[c]):
            for gx, cell in enumerate(cells):
                if cell == "#":
                    lit.add((left // scale + i * 6 + gx, top // scale + gy))
    return lambda x, y: (int(x) // scale, int(y) // scale) in lit


def template_not_loaded():
    width, height = 320, 200
    ground = (244, 245, 247, 255)
    frame_colour = (150, 154, 162, 255)
    frame = rounded_rect(110, 40, 210, 115, 6)
    frame_inside = rounded_rect(114, 44, 206, 111, 3)
    scale = 2
    text = "PREVIEW NOT LOADED"
    text_width = (len(text) * 6 - 1) * scale
    label = words(text, ((width - text_width) // 2 // scale) * scale, 140, scale)

    def colour_at(x, y):
        if label(x, y):
            return MARK
        if frame(x, y) and not frame_inside(x, y):
            return frame_colour
        if frame_inside(x, y) and (abs((x - 114) * 67 / 92 - (y - 44)) < 1.6 or abs((206 - x) * 67 / 92 - (y - 44)) < 1.6):
            return frame_colour
        if x < 1 or y < 1 or x > width - 1 or y > height - 1:
            return frame_colour
        return ground
    return width, height, colour_at


if __name__ == "__main__":
    for name, mark in (("WebHome.png", home), ("WebBack.png", BACK), ("WebForward.png", FORWARD), ("WebRefresh.png", refresh)):
        write_png(os.path.join(VIEWS, name), 25, 25, button(mark))
    width, height, colour_at = template_not_loaded()
    write_png(os.path.join(IMAGES, "TemplateNotLoaded.png"), width, height, colour_at)
