#!/usr/bin/env python3
"""Checks workbooks as outside readers see them and prints what they read, as JSON.

    audit_xlsx.py <out folder> <workbook.xlsx>...

For each workbook:
- "problems": every XML part must parse with namespaces, every part must have a
  content type in "[Content_Types].xml", and every internal relationship target must
  be in the archive;
- "sheets": each sheet's cells as openpyxl reads them ({"r": ref, "v": value,
  "t": python type name, "bold": font bold, "style": the cell format's fill tint});
- "csv": each sheet as LibreOffice converts it headless to CSV (all sheets, UTF-8),
  keyed by sheet name.
"""
import glob
import json
import os
import posixpath
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
PKG_CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"


def audit_package(path):
    problems = []
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        for name in names:
            if name.endswith(".xml") or name.endswith(".rels"):
                try:
                    ET.fromstring(archive.read(name))
                except ET.ParseError as error:
                    problems.append("%s does not parse: %s" % (name, error))
        types = ET.fromstring(archive.read("[Content_Types].xml"))
        defaults = {d.get("Extension").lower() for d in types.findall(PKG_CT + "Default")}
        overrides = {o.get("PartName") for o in types.findall(PKG_CT + "Override")}
        for name in names:
            if name == "[Content_Types].xml":
                continue
            if "/" + name not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults:
                problems.append("%s has no content type" % name)
        for override in overrides:
            if override.lstrip("/") not in names:
                problems.append("content type for missing part %s" % override)
        for name in names:
            if not name.endswith(".rels"):
                continue
            folder = posixpath.dirname(posixpath.dirname(name))
            for rel in ET.fromstring(archive.read(name)).findall(PKG_REL + "Relationship"):
                if rel.get("TargetMode") == "External":
                    continue
                target = rel.get("Target")
                resolved = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
                if resolved not in names:
                    problems.append("%s points at missing %s" % (name, target))
    return problems


def read_sheets(path):
    book = openpyxl.load_workbook(path)
    sheets = {}
    for sheet in book.worksheets:
        cells = []
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None and not cell.has_style:
                    continue
                cells.append({
                    "r": cell.coordinate,
                    "v": cell.value,
                    "t": type(cell.value).__name__,
                    "bold": bool(cell.font.b),
                    "size": cell.font.sz,
                    "tint": cell.fill.fgColor.tint if cell.fill.fill_type == "solid" else None,
                })
        sheets[sheet.title] = cells
    return sheets


def convert_with_office(out_folder, paths):
    office = shutil.which("soffice") or "/usr/bin/soffice"
    profile = os.path.join(out_folder, "office-profile")
    csv_folder = os.path.join(out_folder, "csv")
    os.makedirs(csv_folder, exist_ok=True)
    # The bound only ends a conversion that never ends: on a machine busy with other
    # work LibreOffice takes minutes.
    subprocess.run([office, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                    "--outdir", csv_folder] + paths,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    result = {}
    for path in paths:
        base = os.path.splitext(os.path.basename(path))[0]
        sheets = {}
        for csv in glob.glob(os.path.join(csv_folder, base + "-*.csv")):
            sheet = os.path.splitext(os.path.basename(csv))[0][len(base) + 1:]
            with open(csv, encoding="utf-8") as f:
                sheets[sheet] = f.read()
        result[path] = sheets
    return result


def main():
    out_folder = sys.argv[1]
    paths = sys.argv[2:]
    csv = convert_with_office(out_folder, paths)
    report = {}
    for path in paths:
        report[path] = {"problems": audit_package(path), "sheets": read_sheets(path), "csv": csv[path]}
    json.dump(report, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main()
