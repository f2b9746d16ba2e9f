#!/usr/bin/python3
"""Writes TwoFaces.ttc: a TrueType collection of two small faces under families of
their own, for the font layer's test. The first face ("Layer Fixture First") holds
the letter A only, the second ("Layer Fixture Second") the letter B only, so that a
test sees from the glyphs which face was loaded.

    python3 make-two-face-collection.py [source.ttf] [output.ttc]

The source is any TrueType face with both letters (DejaVu Sans by default). Needs
fontTools (Debian: python3-fonttools)."""
import io
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

here = os.path.dirname(os.path.abspath(__file__))
source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "TwoFaces.ttc")


def face(letter, family):
    font = TTFont(source)
    options = subset.Options()
    options.name_IDs = [1, 2, 3, 4, 6]
    options.notdef_outline = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=letter)
    subsetter.subset(font)
    names = font["name"]
    postscript = family.replace(" ", "")
    for record in list(names.names):
        if record.nameID in (1, 4, 16):
            names.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 2:
            names.setName("Regular", record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (3, 6):
            names.setName(postscript, record.nameID, record.platformID, record.platEncID, record.langID)
    names.names = [r for r in names.names if r.nameID not in (16, 17)]
    # Saved and read back, so that the collection writes a plain face.
    data = io.BytesIO()
    font.save(data)
    data.seek(0)
    return TTFont(data)


collection = TTCollection()
collection.fonts = [face("A", "Layer Fixture First"), face("B", "Layer Fixture Second")]
collection.save(output)
print(output, os.path.getsize(output), "bytes")
