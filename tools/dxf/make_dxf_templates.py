#!/usr/bin/env python3
"""Writes the five fixed sections of the exported drawings into resources/dxf/.

The drawing export writes HEADER.dxf, CLASSES.dxf, TABLES.dxf and BLOCKS.dxf byte for
byte, then its own ENTITIES section, then OBJECTS.dxf (left open for the picture
definitions it appends). Run this script again only to change the templates:

    python3 tools/dxf/make_dxf_templates.py

Layout of the text: one group code line and one value line per group, line feeds
only. HEADER.dxf starts without a line feed; the other four start with one, and no
file ends with one, because the writer puts a line feed before every line it adds.
Handles of the templates stay at or below 22B (hex): the export numbers its own
entities from the decimal text "1000", which read as hex lies above them.
"""

import os
import sys

HANDSEED = 0x22B


class Handles:
    """Hands out the hex handles of template objects, below the hand seed."""

    def __init__(self, first):
        self.next = first

    def take(self):
        value = self.next
        self.next += 1
        if value >= HANDSEED:
            sys.exit("template handles ran past the hand seed")
        return "%X" % value


def text(groups):
    lines = []
    for code, value in groups:
        lines.append(str(code))
        lines.append(str(value))
    return "\n".join(lines)


# Fixed handles of the symbol tables, blocks and the main dictionaries.
H_BLOCK_RECORD_TABLE = "1"
H_LAYER_TABLE = "2"
H_STYLE_TABLE = "3"
H_LTYPE_TABLE = "5"
H_VIEW_TABLE = "6"
H_UCS_TABLE = "7"
H_VPORT_TABLE = "8"
H_APPID_TABLE = "9"
H_DIMSTYLE_TABLE = "A"
H_ROOT = "C"
H_GROUP_DICT = "D"
H_PLOTSTYLE_DICT = "E"
H_PLOTSTYLE_NORMAL = "F"
H_LAYER_0 = "10"
H_STYLE_STANDARD = "11"
H_APPID_ACAD = "12"
H_LTYPE_BYBLOCK = "14"
H_LTYPE_BYLAYER = "15"
H_LTYPE_CONTINUOUS = "16"
H_MLINESTYLE_DICT = "17"
H_MLINESTYLE_STANDARD = "18"
H_LAYOUT_DICT = "1A"
H_BR_PAPER = "1B"
H_BLOCK_PAPER = "1C"
H_ENDBLK_PAPER = "1D"
H_LAYOUT_1 = "1E"
H_BR_MODEL = "1F"
H_BLOCK_MODEL = "20"
H_ENDBLK_MODEL = "21"
H_LAYOUT_MODEL = "22"
H_BR_PAPER0 = "23"
H_BLOCK_PAPER0 = "24"
H_ENDBLK_PAPER0 = "25"
H_LAYOUT_2 = "26"
H_DIMSTYLE_ISO25 = "27"
H_VPORT_ACTIVE = "29"
H_APPID_MLEADERVER = "2A"

handles = Handles(0x30)


def header():
    g = [(0, "SECTION"), (2, "HEADER"),
         (9, "$ACADVER"), (1, "AC1018"),
         (9, "$ACADMAINTVER"), (70, 0),
         (9, "$DWGCODEPAGE"), (3, "ANSI_936"),
         (9, "$INSBASE"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
         (9, "$EXTMIN"), (10, "1410.660501472608"), (20, "772.9151242942466"), (30, "0.0"),
         (9, "$EXTMAX"), (10, "1796.972211429224"), (20, "979.3093904987047"), (30, "0.0"),
         (9, "$LIMMIN"), (10, "0.0"), (20, "0.0"),
         (9, "$LIMMAX"), (10, "420.0"), (20, "297.0"),
         (9, "$ORTHOMODE"), (70, 0),
         (9, "$REGENMODE"), (70, 1),
         (9, "$FILLMODE"), (70, 1),
         (9, "$QTEXTMODE"), (70, 0),
         (9, "$MIRRTEXT"), (70, 0),
         (9, "$LTSCALE"), (40, "1.0"),
         (9, "$ATTMODE"), (70, 1),
         (9, "$TEXTSIZE"), (40, "2.5"),
         (9, "$TRACEWID"), (40, "1.0"),
         (9, "$TEXTSTYLE"), (7, "Standard"),
         (9, "$CLAYER"), (8, "0"),
         (9, "$CELTYPE"), (6, "ByLayer"),
         (9, "$CECOLOR"), (62, 256),
         (9, "$CELTSCALE"), (40, "1.0"),
         (9, "$DISPSILH"), (70, 0),
         (9, "$DIMSCALE"), (40, "1.0"),
         (9, "$DIMASZ"), (40, "2.5"),
         (9, "$DIMEXO"), (40, "0.625"),
         (9, "$DIMDLI"), (40, "3.75"),
         (9, "$DIMEXE"), (40, "1.25"),
         (9, "$DIMTXT"), (40, "2.5"),
         (9, "$DIMCEN"), (40, "2.5"),
         (9, "$DIMTAD"), (70, 1),
         (9, "$DIMZIN"), (70, 8),
         (9, "$DIMSTYLE"), (2, "ISO-25"),
         (9, "$DIMDEC"), (70, 2),
         (9, "$DIMDSEP"), (70, 44),
         (9, "$LUNITS"), (70, 2),
         (9, "$LUPREC"), (70, 4),
         (9, "$AUNITS"), (70, 0),
         (9, "$AUPREC"), (70, 0),
         (9, "$MENU"), (1, "."),
         (9, "$ELEVATION"), (40, "0.0"),
         (9, "$PELEVATION"), (40, "0.0"),
         (9, "$THICKNESS"), (40, "0.0"),
         (9, "$LIMCHECK"), (70, 0),
         (9, "$CHAMFERA"), (40, "0.0"),
         (9, "$CHAMFERB"), (40, "0.0"),
         (9, "$SKPOLY"), (70, 0),
         (9, "$USRTIMER"), (70, 1),
         (9, "$ANGBASE"), (50, "0.0"),
         (9, "$ANGDIR"), (70, 0),
         (9, "$PDMODE"), (70, 0),
         (9, "$PDSIZE"), (40, "0.0"),
         (9, "$PLINEWID"), (40, "0.0"),
         (9, "$SPLFRAME"), (70, 0),
         (9, "$SPLINETYPE"), (70, 6),
         (9, "$SPLINESEGS"), (70, 8),
         (9, "$HANDSEED"), (5, "%X" % HANDSEED),
         (9, "$SURFTAB1"), (70, 6),
         (9, "$SURFTAB2"), (70, 6),
         (9, "$UCSBASE"), (2, ""),
         (9, "$UCSNAME"), (2, ""),
         (9, "$UCSORG"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
         (9, "$UCSXDIR"), (10, "1.0"), (20, "0.0"), (30, "0.0"),
         (9, "$UCSYDIR"), (10, "0.0"), (20, "1.0"), (30, "0.0"),
         (9, "$PUCSBASE"), (2, ""),
         (9, "$PUCSNAME"), (2, ""),
         (9, "$PUCSORG"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
         (9, "$PUCSXDIR"), (10, "1.0"), (20, "0.0"), (30, "0.0"),
         (9, "$PUCSYDIR"), (10, "0.0"), (20, "1.0"), (30, "0.0"),
         (9, "$TILEMODE"), (70, 1),
         (9, "$MAXACTVP"), (70, 64),
         (9, "$PINSBASE"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
         (9, "$PLIMCHECK"), (70, 0),
         (9, "$PEXTMIN"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
         (9, "$PEXTMAX"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
         (9, "$PLIMMIN"), (10, "0.0"), (20, "0.0"),
         (9, "$PLIMMAX"), (10, "420.0"), (20, "297.0"),
         (9, "$UNITMODE"), (70, 0),
         (9, "$VISRETAIN"), (70, 1),
         (9, "$PLINEGEN"), (70, 0),
         (9, "$PSLTSCALE"), (70, 1),
         (9, "$TREEDEPTH"), (70, 3020),
         (9, "$CMLSTYLE"), (2, "Standard"),
         (9, "$CMLJUST"), (70, 0),
         (9, "$CMLSCALE"), (40, "20.0"),
         (9, "$PROXYGRAPHICS"), (70, 1),
         (9, "$MEASUREMENT"), (70, 1),
         (9, "$CELWEIGHT"), (370, -1),
         (9, "$ENDCAPS"), (280, 0),
         (9, "$JOINSTYLE"), (280, 0),
         (9, "$LWDISPLAY"), (290, 0),
         (9, "$INSUNITS"), (70, 4),
         (9, "$HYPERLINKBASE"), (1, ""),
         (9, "$STYLESHEET"), (1, ""),
         (9, "$XEDIT"), (290, 1),
         (9, "$CEPSNTYPE"), (380, 0),
         (9, "$PSTYLEMODE"), (290, 1),
         (9, "$EXTNAMES"), (290, 1),
         (9, "$PSVPSCALE"), (40, "0.0"),
         (9, "$OLESTARTUP"), (290, 0),
         (9, "$SORTENTS"), (280, 127),
         (9, "$INDEXCTL"), (280, 0),
         (9, "$HIDETEXT"), (280, 1),
         (9, "$XCLIPFRAME"), (290, 0),
         (9, "$HALOGAP"), (280, 0),
         (9, "$OBSCOLOR"), (70, 257),
         (9, "$OBSLTYPE"), (280, 0),
         (9, "$INTERSECTIONDISPLAY"), (280, 0),
         (9, "$INTERSECTIONCOLOR"), (70, 257),
         (9, "$DIMASSOC"), (280, 2),
         (9, "$PROJECTNAME"), (1, ""),
         (0, "ENDSEC")]
    return text(g)


CLASSES = [
    ("ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "ObjectDBX Classes", 0),
    ("MATERIAL", "AcDbMaterial", "ObjectDBX Classes", 1153),
    ("VISUALSTYLE", "AcDbVisualStyle", "ObjectDBX Classes", 4095),
    ("TABLESTYLE", "AcDbTableStyle", "ObjectDBX Classes", 4095),
    ("SCALE", "AcDbScale", "ObjectDBX Classes", 1153),
    ("MLEADERSTYLE", "AcDbMLeaderStyle", "ACDB_MLEADERSTYLE_CLASS", 4095),
    ("SOLID_BACKGROUND", "AcDbSolidBackground", "SCENEOE", 1153),
    ("NPOCOLLECTION", "AcDbImpNonPersistentObjectsCollection", "ObjectDBX Classes", 1153),
    ("DICTIONARYVAR", "AcDbDictionaryVar", "ObjectDBX Classes", 0),
    ("CELLSTYLEMAP", "AcDbCellStyleMap", "ObjectDBX Classes", 1152),
]


def classes():
    g = [(0, "SECTION"), (2, "CLASSES")]
    for name, cpp, app, flags in CLASSES:
        g += [(0, "CLASS"), (1, name), (2, cpp), (3, app), (90, flags), (91, 0), (280, 0), (281, 0)]
    g += [(0, "ENDSEC")]
    return "\n" + text(g)


def table_head(name, handle, count):
    return [(0, "TABLE"), (2, name), (5, handle), (330, "0"), (100, "AcDbSymbolTable"), (70, count)]


def record(kind, handle, owner, subclass):
    return [(0, kind), (5, handle), (330, owner), (100, "AcDbSymbolTableRecord"), (100, subclass)]


def tables():
    g = [(0, "SECTION"), (2, "TABLES")]

    g += table_head("VPORT", H_VPORT_TABLE, 1)
    g += record("VPORT", H_VPORT_ACTIVE, H_VPORT_TABLE, "AcDbViewportTableRecord")
    g += [(2, "*Active"), (70, 0),
          (10, "0.0"), (20, "0.0"), (11, "1.0"), (21, "1.0"),
          (12, "1603.816356450916"), (22, "876.1122573964757"),
          (13, "0.0"), (23, "0.0"), (14, "10.0"), (24, "10.0"), (15, "10.0"), (25, "10.0"),
          (16, "0.0"), (26, "0.0"), (36, "1.0"), (17, "0.0"), (27, "0.0"), (37, "0.0"),
          (40, "206.3942662044581"), (41, "1.871"), (42, "50.0"), (43, "0.0"), (44, "0.0"),
          (50, "0.0"), (51, "0.0"), (71, 0), (72, 1000), (73, 1), (74, 3), (75, 0), (76, 0),
          (77, 0), (78, 0), (281, 0), (65, 1),
          (110, "0.0"), (120, "0.0"), (130, "0.0"), (111, "1.0"), (121, "0.0"), (131, "0.0"),
          (112, "0.0"), (122, "1.0"), (132, "0.0"), (79, 0), (146, "0.0")]
    g += [(0, "ENDTAB")]

    g += table_head("LTYPE", H_LTYPE_TABLE, 3)
    for handle, name, desc in ((H_LTYPE_BYBLOCK, "ByBlock", ""),
                               (H_LTYPE_BYLAYER, "ByLayer", ""),
                               (H_LTYPE_CONTINUOUS, "Continuous", "Solid line")):
        g += record("LTYPE", handle, H_LTYPE_TABLE, "AcDbLinetypeTableRecord")
        g += [(2, name), (70, 0), (3, desc), (72, 65), (73, 0), (40, "0.0")]
    g += [(0, "ENDTAB")]

    g += table_head("LAYER", H_LAYER_TABLE, 1)
    g += record("LAYER", H_LAYER_0, H_LAYER_TABLE, "AcDbLayerTableRecord")
    g += [(2, "0"), (70, 0), (62, 7), (6, "Continuous"), (370, -3), (390, H_PLOTSTYLE_NORMAL)]
    g += [(0, "ENDTAB")]

    g += table_head("STYLE", H_STYLE_TABLE, 1)
    g += record("STYLE", H_STYLE_STANDARD, H_STYLE_TABLE, "AcDbTextStyleTableRecord")
    g += [(2, "Standard"), (70, 0), (40, "0.0"), (41, "1.0"), (50, "0.0"), (71, 0),
          (42, "2.5"), (3, "txt"), (4, "")]
    g += [(0, "ENDTAB")]

    g += table_head("VIEW", H_VIEW_TABLE, 0) + [(0, "ENDTAB")]
    g += table_head("UCS", H_UCS_TABLE, 0) + [(0, "ENDTAB")]

    g += table_head("APPID", H_APPID_TABLE, 2)
    for handle, name in ((H_APPID_ACAD, "ACAD"), (H_APPID_MLEADERVER, "ACAD_MLEADERVER")):
        g += record("APPID", handle, H_APPID_TABLE, "AcDbRegAppTableRecord")
        g += [(2, name), (70, 0)]
    g += [(0, "ENDTAB")]

    g += table_head("DIMSTYLE", H_DIMSTYLE_TABLE, 1)
    g += [(100, "AcDbDimStyleTable"), (71, 1), (340, H_DIMSTYLE_ISO25)]
    g += [(0, "DIMSTYLE"), (105, H_DIMSTYLE_ISO25), (330, H_DIMSTYLE_TABLE),
          (100, "AcDbSymbolTableRecord"), (100, "AcDbDimStyleTableRecord"),
          (2, "ISO-25"), (70, 0), (41, "2.5"), (42, "0.625"), (43, "3.75"), (44, "1.25"),
          (73, 0), (74, 0), (77, 1), (78, 8), (140, "2.5"), (141, "2.5"),
          (143, "0.03937007874015748"), (147, "0.625"), (171, 3), (172, 1), (271, 2),
          (272, 2), (274, 3), (278, 44), (283, 0), (284, 8), (340, H_STYLE_STANDARD)]
    g += [(0, "ENDTAB")]

    g += table_head("BLOCK_RECORD", H_BLOCK_RECORD_TABLE, 3)
    for handle, name, layout in ((H_BR_MODEL, "*Model_Space", H_LAYOUT_MODEL),
                                 (H_BR_PAPER, "*Paper_Space", H_LAYOUT_1),
                                 (H_BR_PAPER0, "*Paper_Space0", H_LAYOUT_2)):
        g += record("BLOCK_RECORD", handle, H_BLOCK_RECORD_TABLE, "AcDbBlockTableRecord")
        g += [(2, name), (340, layout), (70, 0), (280, 1), (281, 0)]
    g += [(0, "ENDTAB")]

    g += [(0, "ENDSEC")]
    return "\n" + text(g)


def blocks():
    g = [(0, "SECTION"), (2, "BLOCKS")]
    for block, endblk, owner, name, paper in ((H_BLOCK_MODEL, H_ENDBLK_MODEL, H_BR_MODEL, "*Model_Space", False),
                                              (H_BLOCK_PAPER, H_ENDBLK_PAPER, H_BR_PAPER, "*Paper_Space", True),
                                              (H_BLOCK_PAPER0, H_ENDBLK_PAPER0, H_BR_PAPER0, "*Paper_Space0", True)):
        space = [(67, 1)] if paper else []
        g += [(0, "BLOCK"), (5, block), (330, owner), (100, "AcDbEntity")] + space
        g += [(8, "0"), (100, "AcDbBlockBegin"), (2, name), (70, 0),
              (10, "0.0"), (20, "0.0"), (30, "0.0"), (3, name), (1, "")]
        g += [(0, "ENDBLK"), (5, endblk), (330, owner), (100, "AcDbEntity")] + space
        g += [(8, "0"), (100, "AcDbBlockEnd")]
    g += [(0, "ENDSEC")]
    return "\n" + text(g)


def owned(kind, handle, owner):
    return [(0, kind), (5, handle), (102, "{ACAD_REACTORS"), (330, owner), (102, "}"), (330, owner)]


def dictionary(handle, owner, entries, kind="DICTIONARY", hard_owner=True):
    g = owned(kind, handle, owner) if owner != "0" else [(0, kind), (5, handle), (330, "0")]
    g += [(100, "AcDbDictionary")]
    if hard_owner:
        g += [(281, 1)]
    for name, target in entries:
        g += [(3, name), (350, target)]
    return g


def layout(handle, name, order, block_record, paper):
    g = owned("LAYOUT", handle, H_LAYOUT_DICT)
    g += [(100, "AcDbPlotSettings"), (1, ""), (2, "none_device"), (4, "ISO_A3_(420.00_x_297.00_MM)"),
          (6, ""), (40, "7.5"), (41, "20.0"), (42, "7.5"), (43, "20.0"), (44, "420.0"),
          (45, "297.0"), (46, "0.0"), (47, "0.0"), (48, "0.0"), (49, "0.0"),
          (140, "0.0"), (141, "0.0"), (142, "1.0"), (143, "1.0"),
          (70, 688 if paper else 1712), (72, 1), (73, 1), (74, 5), (7, ""), (75, 16),
          (76, 0), (77, 2), (78, 300), (147, "1.0"), (148, "0.0"), (149, "0.0")]
    g += [(100, "AcDbLayout"), (1, name), (70, 1), (71, order),
          (10, "0.0"), (20, "0.0"), (11, "420.0"), (21, "297.0"),
          (12, "0.0"), (22, "0.0"), (32, "0.0"),
          (14, "0.0"), (24, "0.0"), (34, "0.0"),
          (15, "0.0"), (25, "0.0"), (35, "0.0"),
          (146, "0.0"), (13, "0.0"), (23, "0.0"), (33, "0.0"),
          (16, "1.0"), (26, "0.0"), (36, "0.0"), (17, "0.0"), (27, "1.0"), (37, "0.0"),
          (76, 0), (330, block_record)]
    return g


SCALES = ["1:1", "1:2", "1:4", "1:5", "1:8", "1:10", "1:16", "1:20", "1:30", "1:40",
          "1:50", "1:100", "2:1", "4:1", "8:1", "10:1", "100:1"]

VISUAL_STYLES = ["2dWireframe", "Basic", "Brighten", "ColorChange", "Conceptual", "Dim",
                 "EdgeColorOff", "Facepattern", "Flat", "FlatWithEdges", "Gouraud",
                 "GouraudWithEdges", "Hidden", "JitterOff", "Linepattern", "OverhangOff",
                 "Realistic", "Shaded", "Shaded with edges", "Shades of Gray", "Sketchy",
                 "Thicken", "Wireframe", "X-Ray"]


def objects():
    root_entries = {}
    body = []

    # Dictionaries owned by the root, each with its content.
    h_background = handles.take()
    h_color = handles.take()
    h_material = handles.take()
    h_mleaderstyle = handles.take()
    h_plotsettings = handles.take()
    h_scalelist = handles.take()
    h_tablestyle = handles.take()
    h_visualstyle = handles.take()
    h_recompose = handles.take()
    h_variables = handles.take()

    root_entries = [
        ("ACAD_BACKGROUND", h_background),
        ("ACAD_COLOR", h_color),
        ("ACAD_GROUP", H_GROUP_DICT),
        ("ACAD_LAYOUT", H_LAYOUT_DICT),
        ("ACAD_MATERIAL", h_material),
        ("ACAD_MLEADERSTYLE", h_mleaderstyle),
        ("ACAD_MLINESTYLE", H_MLINESTYLE_DICT),
        ("ACAD_PLOTSETTINGS", h_plotsettings),
        ("ACAD_PLOTSTYLENAME", H_PLOTSTYLE_DICT),
        ("ACAD_SCALELIST", h_scalelist),
        ("ACAD_TABLESTYLE", h_tablestyle),
        ("ACAD_VISUALSTYLE", h_visualstyle),
        ("ACDB_RECOMPOSE_DATA", h_recompose),
        ("AcDbVariableDictionary", h_variables),
    ]
    body += dictionary(H_ROOT, "0", root_entries)

    body += dictionary(h_background, H_ROOT, [])
    body += dictionary(h_color, H_ROOT, [])
    body += dictionary(H_GROUP_DICT, H_ROOT, [])
    body += dictionary(H_LAYOUT_DICT, H_ROOT, [("Layout1", H_LAYOUT_1), ("Layout2", H_LAYOUT_2),
                                               ("Model", H_LAYOUT_MODEL)])

    materials = [(name, handles.take()) for name in ("ByBlock", "ByLayer", "Global")]
    body += dictionary(h_material, H_ROOT, materials)

    h_mleader_standard = handles.take()
    body += dictionary(h_mleaderstyle, H_ROOT, [("Standard", h_mleader_standard)])
    body += dictionary(H_MLINESTYLE_DICT, H_ROOT, [("Standard", H_MLINESTYLE_STANDARD)])
    body += dictionary(h_plotsettings, H_ROOT, [])
    body += dictionary(H_PLOTSTYLE_DICT, H_ROOT, [("Normal", H_PLOTSTYLE_NORMAL)],
                       kind="ACDBDICTIONARYWDFLT")
    body += [(100, "AcDbDictionaryWithDefault"), (340, H_PLOTSTYLE_NORMAL)]

    scales = [("A%d" % i, handles.take()) for i in range(len(SCALES))]
    body += dictionary(h_scalelist, H_ROOT, scales)

    h_table_standard = handles.take()
    body += dictionary(h_tablestyle, H_ROOT, [("Standard", h_table_standard)])

    styles = [(name, handles.take()) for name in VISUAL_STYLES]
    body += dictionary(h_visualstyle, H_ROOT, styles)

    h_recompose_record = handles.take()
    body += dictionary(h_recompose, H_ROOT, [("RECOMPOSE_PROPERTIES", h_recompose_record)])

    variables = [("DIMASSOC", "2", handles.take()), ("HIDETEXT", "1", handles.take())]
    body += dictionary(h_variables, H_ROOT, [(name, h) for name, _, h in variables])

    # The content of those dictionaries.
    body += layout(H_LAYOUT_1, "Layout1", 1, H_BR_PAPER, True)
    body += layout(H_LAYOUT_2, "Layout2", 2, H_BR_PAPER0, True)
    body += layout(H_LAYOUT_MODEL, "Model", 0, H_BR_MODEL, False)

    for name, handle in materials:
        body += owned("MATERIAL", handle, h_material)
        body += [(100, "AcDbMaterial"), (1, name), (2, ""), (72, 1), (94, 63)]

    body += owned("MLEADERSTYLE", h_mleader_standard, h_mleaderstyle)
    body += [(100, "AcDbMLeaderStyle"), (179, 2), (170, 2), (171, 1), (172, 0), (90, 2),
             (40, "0.0"), (41, "0.0"), (173, 1), (91, -1056964608), (92, -2), (290, 1),
             (42, "2.0"), (291, 1), (43, "8.0"), (3, "Standard"), (341, H_LTYPE_BYBLOCK),
             (44, "0.0"), (300, ""), (342, H_STYLE_STANDARD), (174, 1), (175, 1), (176, 0),
             (178, 1), (93, -1056964608), (45, "4.0"), (292, 0), (297, 0), (46, "4.0"),
             (94, -1056964608), (47, "1.0"), (49, "1.0"), (140, "1.0"), (294, 1),
             (141, "0.0"), (177, 0), (142, "1.0"), (295, 0), (296, 0), (143, "3.75"),
             (271, 0), (272, 9), (273, 9)]

    body += owned("MLINESTYLE", H_MLINESTYLE_STANDARD, H_MLINESTYLE_DICT)
    body += [(100, "AcDbMlineStyle"), (2, "Standard"), (70, 0), (3, ""), (62, 256),
             (51, "90.0"), (52, "90.0"), (71, 2),
             (49, "0.5"), (62, 256), (6, "BYLAYER"),
             (49, "-0.5"), (62, 256), (6, "BYLAYER")]

    body += [(0, "ACDBPLACEHOLDER"), (5, H_PLOTSTYLE_NORMAL), (102, "{ACAD_REACTORS"),
             (330, H_PLOTSTYLE_DICT), (102, "}"), (330, H_PLOTSTYLE_DICT)]

    for (key, handle), name in zip(scales, SCALES):
        paper, drawing = name.split(":")
        body += owned("SCALE", handle, h_scalelist)
        body += [(100, "AcDbScale"), (70, 0), (300, name), (140, "%s.0" % paper),
                 (141, "%s.0" % drawing), (290, 1 if name == "1:1" else 0)]

    body += owned("TABLESTYLE", h_table_standard, h_tablestyle)
    body += [(100, "AcDbTableStyle"), (3, "Standard"), (70, 0), (71, 0), (40, "1.5"),
             (41, "1.5"), (280, 0), (281, 0)]

    for index, (name, handle) in enumerate(styles):
        body += owned("VISUALSTYLE", handle, h_visualstyle)
        body += [(100, "AcDbVisualStyle"), (2, name), (70, index), (71, 1), (72, 1), (73, 2),
                 (90, 0), (40, "0.6"), (41, "30.0"), (62, 5), (63, 7), (421, 16777215),
                 (74, 1), (91, 4), (64, 7), (65, 257), (75, 1), (175, 1), (42, "1.0"),
                 (92, 8), (66, 7), (43, "1.0"), (76, 1), (77, 3), (78, 2), (67, 7), (79, 5),
                 (170, 0), (171, 0), (290, 0), (174, 0), (93, 1), (44, "0.0"), (173, 0),
                 (291, 1)]

    body += owned("XRECORD", h_recompose_record, h_recompose)
    body += [(100, "AcDbXrecord"), (280, 1), (90, 1)]

    for name, value, handle in variables:
        body += owned("DICTIONARYVAR", handle, h_variables)
        body += [(100, "DictionaryVariables"), (280, 0), (1, value)]

    return "\n" + text([(0, "SECTION"), (2, "OBJECTS")] + body)


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    folder = os.path.join(root, "resources", "dxf")
    os.makedirs(folder, exist_ok=True)
    # Build OBJECTS first: it takes the handles that follow the fixed ones.
    parts = {"OBJECTS.dxf": objects(), "HEADER.dxf": header(), "CLASSES.dxf": classes(),
             "TABLES.dxf": tables(), "BLOCKS.dxf": blocks()}
    for name, content in parts.items():
        with open(os.path.join(folder, name), "w", newline="\n", encoding="ascii") as out:
            out.write(content)


if __name__ == "__main__":
    main()
