#!/usr/bin/env python3
"""Writes the built-in parameter panel of every DSP, AW and control-logic module
definition that has parameters and no panel yet (resources/panels/).

Each panel is one channel's worth of controls in an EXPANABLE_PANEL (DEF_ID
130021): module-wide parameters first, then a row per input channel, a row per
aux output and a grid of channel by aux controls, each row template repeated by
the panel for the module's counts. Panels already present are left as they are,
so hand-made ones are never overwritten.

    python3 scripts/make-module-panels.py
"""
import os
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DEFINITIONS = os.path.join(ROOT, "resources", "definitions")
PANELS = os.path.join(ROOT, "resources", "panels")

LIBRARIES = [
    ("PeloraDSPComponentConf.xml", "DSP_PARAMETER", "dsp"),
    ("PeloraAWDSPComponentConf.xml", "AW_DSP_PARAMETER", "aw"),
    ("PeloraCTLComponentConf.xml", "CTL_PARAMETER", "ctl"),
]

LABEL, DIAL, METER, BUTTON, LED, TEXT = 112100, 112000, 112003, 112005, 112006, 116005
ROW_HEIGHT, ROW_GAP = 24, 6
LABEL_WIDTH, CONTROL_WIDTH, CELL_WIDTH = 170, 180, 90

HEADER = """<?xml version="1.0" encoding="utf-8" ?>
<PELORA>
<PELORA_HEADER XML_TYPE="3" XML_CONSOLE_APP="MarwenConsole" XML_APP_VERSION="4.9.0.1" XML_OEM_ID="7">
</PELORA_HEADER>
"""


def is_read_only(parameter, kind):
    # Module type 9 holds what the module works out (levels, states); the user sets the rest.
    return parameter.get("MODTYPE") == "9"


def control_for(parameter, kind):
    """The component attributes of the control that suits a parameter."""
    vt = parameter.get("VT", "0")
    low = int(parameter.get("D_MIN", "0") or 0)
    high = int(parameter.get("D_MAX", "0") or 0)
    mapped = parameter.get("MAP_STR") == "TRUE"
    read_only = is_read_only(parameter, kind)
    mini = parameter.get("MINI_CONTROL_TYPE")
    attributes = {}
    if vt == "4" or vt in ("1", "2", "3") and kind == "ctl" and high - low > 1:
        definition, width = TEXT, CONTROL_WIDTH
        attributes["TEXT_VT"] = "4" if vt == "4" else "0"
        if vt == "4":
            attributes["HEX_CONV"] = "1"
    elif high - low == 1 and (mapped or mini == "MINI_CONTROL_BUTTON" or kind == "ctl"):
        if read_only:
            definition, width = LED, ROW_HEIGHT
        else:
            definition, width = BUTTON, 60
            attributes["BUTTON_TYPE"] = "4"
            attributes["DEF_NAME"] = "ToggleButton"
    elif read_only:
        definition, width = METER, CONTROL_WIDTH
    elif mapped or high - low <= 16:
        definition, width = DIAL, 140
        attributes["DIAL_TYPE"] = "7"
        attributes["DEF_NAME"] = "OptionDial"
    else:
        definition, width = DIAL, CONTROL_WIDTH
        attributes["DIAL_TYPE"] = "3"
        attributes["DEF_NAME"] = "HorizontalSlider"
    if read_only:
        attributes["NON_CONTROLLABLE"] = "TRUE"
    if kind == "aw":
        # AW modules run on the processor platform: their controls name the
        # parameter by its handle, and the panel gives them the module's name.
        attributes["GRENMOOR"] = "TRUE"
    return definition, width, attributes


def key_element(definition_name, parameter, kind, channel, aux):
    if kind == "aw":
        return '      <GRENMOOR_CONTROL MN=%s HANDLE=%s/>\n' % (quoteattr(definition_name),
                                                                 quoteattr(parameter.get("HANDLE")))
    vt = parameter.get("VT", "0")
    if kind == "ctl":
        dsp_type, processor = "1", "1"
    else:
        dsp_type, processor = "1", "2" if vt == "4" else "0"
    return ('      <DSP_CONTROL DSP_TYPE="%s" MAR_PROC_T="%s" MN=%s MT="%s" C="%d" A="%d" P="%s"/>\n'
            % (dsp_type, processor, quoteattr(definition_name), parameter.get("MODTYPE", "0"), channel, aux,
               parameter.get("ID")))


def component(definition, x, y, width, attributes, body=""):
    text = '    <COMPONENT DEF_ID="%d" X="%d" Y="%d" WIDTH="%d" HEIGHT="%d"' % (definition, x, y, width, ROW_HEIGHT)
    for name, value in attributes.items():
        text += " %s=%s" % (name, quoteattr(value))
    if not body:
        return text + "/>\n"
    return text + ">\n" + body + "    </COMPONENT>\n"


def panel_for(definition, parameters, kind):
    name = definition.get("NAME")
    title = definition.get("DESC") or name
    scope = lambda p: p.get("DUPLICATE_POLICY", "MODULE")
    module_wide = [p for p in parameters if scope(p) == "MODULE"]
    per_channel = [p for p in parameters if scope(p) == "CHANNEL"]
    per_aux = [p for p in parameters if scope(p) == "AUX"]
    crossed = [p for p in parameters if scope(p) == "CHANNEL_AUX"]

    body = ""
    y = 10
    right = 400
    for parameter in module_wide:
        definition_id, width, attributes = control_for(parameter, kind)
        body += component(LABEL, 10, y, LABEL_WIDTH, {"LABEL_TEXT": parameter.get("NAME")})
        attributes = dict(NAME=parameter.get("NAME"), **attributes)
        body += component(definition_id, 20 + LABEL_WIDTH, y, width, attributes,
                          key_element(name, parameter, kind, 255, 0))
        right = max(right, 30 + LABEL_WIDTH + width)
        y += ROW_HEIGHT + ROW_GAP

    # The row templates grow downwards with the counts, so each section gets a
    # column of its own beside the one before and none can cover another.
    top = y + 10
    bottom = top
    left = 10

    def channel_rows(rows, marker, placement, channel_attributes):
        nonlocal body, left, bottom, right
        if not rows:
            return
        x = left + 40
        for parameter in rows:
            body += component(LABEL, x, top, CELL_WIDTH, {"LABEL_TEXT": parameter.get("NAME")})
            x += CELL_WIDTH + 10
        row = top + ROW_HEIGHT + ROW_GAP
        if marker:
            body += component(LABEL, left, row, 34, dict(DYNAMIC_LABEL_TEXT=marker, **placement))
        x = left + 40
        for parameter in rows:
            definition_id, width, attributes = control_for(parameter, kind)
            width = min(width, CELL_WIDTH)
            attributes = dict(NAME=parameter.get("NAME"), **placement, **channel_attributes, **attributes)
            body += component(definition_id, x, row, width, attributes, key_element(name, parameter, kind, 0, 0))
            x += CELL_WIDTH + 10
        left = x + 10
        right = max(right, left)
        bottom = max(bottom, row + ROW_HEIGHT + ROW_GAP)

    vertical = {"CHANNEL_DIRECTION": "Vertical", "MULTI_Y_OFFSET": str(ROW_GAP)}
    channel_rows(per_channel, "#i", dict(PER_INPUT="TRUE", **vertical), {})
    if definition.find("DSP_FREQUENCY") is not None:
        # The aux numbers of a filter module are its bands.
        channel_rows(per_aux, "", dict(PER_FREQUENCY="TRUE", **vertical), {"USE_AUX": "TRUE"})
    else:
        channel_rows(per_aux, "#o", dict(PER_OUTPUT="TRUE", **vertical), {"USE_AUX": "TRUE"})
    # A channel by aux grid: one row per input channel, one column per aux output,
    # the grids side by side at the right.
    for parameter in crossed:
        body += component(LABEL, left, top, LABEL_WIDTH, {"LABEL_TEXT": parameter.get("NAME")})
        row = top + ROW_HEIGHT + ROW_GAP
        definition_id, width, attributes = control_for(parameter, kind)
        width = min(width, 60)
        attributes = dict(NAME=parameter.get("NAME"), PER_INPUT="TRUE", PER_OUTPUT="TRUE", USE_AUX="TRUE",
                          MULTI_X_OFFSET="4", MULTI_Y_OFFSET=str(ROW_GAP), **attributes)
        body += component(definition_id, left, row, width, attributes, key_element(name, parameter, kind, 0, 0))
        left += LABEL_WIDTH + 10
        right = max(right, left)
        bottom = max(bottom, row + ROW_HEIGHT + ROW_GAP)
    y = bottom

    head = '  <EXPANABLE_PANEL DEF_ID="130021" NAME=%s WIDTH="%d" HEIGHT="%d" SYS="TRUE">\n' % (
        quoteattr(title), right, y + 10)
    return HEADER + head + body + "  </EXPANABLE_PANEL>\n</PELORA>\n"


def main():
    written = 0
    for library, tag, kind in LIBRARIES:
        root = ET.parse(os.path.join(DEFINITIONS, library)).getroot()
        for definition in root.iter("DEFINITION"):
            parameters = [p for p in definition if p.tag == tag]
            if not parameters:
                continue
            path = os.path.join(PANELS, "Pelora_%s.xml" % definition.get("NAME"))
            if os.path.exists(path):
                continue
            with open(path, "w", encoding="utf-8", newline="\n") as out:
                out.write(panel_for(definition, parameters, kind))
            written += 1
    print("%d panels written" % written)
    return 0


if __name__ == "__main__":
    sys.exit(main())
