#!/usr/bin/env python3
"""Makes the application's desktop icons from the edition logo.

The logo (resources/images/LogoWhiteOnBlack.png, 540 x 200, white on black) is a ring
with a dot in it, centred in the square at its left, followed by the brand word. A
square icon holds the ring alone: the word would be a strip a few pixels high at
every size a desktop shows. Each PNG is the square around the ring, cut from the logo
with a narrow black margin, scaled to 16, 24, 32, 48, 64, 128, 256 and 512 pixels.
Above the cut's own size the scaled picture is sharpened back to the logo's hard
white-on-black edges (the logo is two levels with smoothed edges, so a steeper ramp
around middle grey, by the square root of the scale, narrows the blur to a soft edge
without the steps a full restore shows).

The scalable icon is the same square drawn from the numbers the logo is drawn from
(tools/resources/make_logo.py: ring radii 45 and 60, dot 17, around the centre of the
200 x 200 square), so it matches the PNGs at every size.

Needs Python's imaging library (Debian: python3-pil). The output is deterministic;
run it again only when the logo changes, and commit what it writes:

    python3 tools/make-icons.py [output folder, default packaging/icons]
"""
import os
import sys

from PIL import Image

APP_ID = "com.marwen.PeloraDivizuve"
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)

# The ring's geometry in the logo (make_logo.py).
CENTRE = 100
RING_OUTER, RING_INNER, DOT = 60, 45, 17
# Half the side of the square cut around the ring: the ring fills 60/68 of it.
HALF = 68


def root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sharpen(image, factor):
    """A ramp `factor` times steeper around middle grey, for a picture scaled up by it."""
    def level(v):
        return max(0, min(255, round((v - 127.5) * factor + 127.5)))
    return image.point([level(v) for v in range(256)] * len(image.getbands()))


def make_png(mark, size):
    side = mark.width
    picture = mark.resize((size, size), Image.LANCZOS)
    if size > side:
        picture = sharpen(picture, (size / side) ** 0.5)
    return picture


def svg():
    ring_radius = (RING_OUTER + RING_INNER) / 2
    ring_width = RING_OUTER - RING_INNER
    side = 2 * HALF
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" viewBox="0 0 {s} {s}">\n'
        '  <rect width="{s}" height="{s}" fill="#000000"/>\n'
        '  <circle cx="{c}" cy="{c}" r="{r:g}" fill="none" stroke="#ffffff" stroke-width="{w:g}"/>\n'
        '  <circle cx="{c}" cy="{c}" r="{d}" fill="#ffffff"/>\n'
        '</svg>\n').format(s=side, c=HALF, r=ring_radius, w=ring_width, d=DOT)


def main(argv):
    out = argv[0] if argv else os.path.join(root(), "packaging", "icons")
    logo = Image.open(os.path.join(root(), "resources", "images", "LogoWhiteOnBlack.png")).convert("RGB")
    mark = logo.crop((CENTRE - HALF, CENTRE - HALF, CENTRE + HALF, CENTRE + HALF))
    for size in SIZES:
        folder = os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, APP_ID + ".png")
        # No time stamp or other text chunk: the same logo always gives the same bytes.
        make_png(mark, size).save(target, optimize=True)
        print(target)
    folder = os.path.join(out, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, APP_ID + ".svg")
    with open(target, "w") as f:
        f.write(svg())
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
