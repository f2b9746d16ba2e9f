#!/usr/bin/env python3
"""Checks that every include between the system's folders runs down the floors.

The floors are declared once, in cmake/floors.txt, from the ground up. A folder
includes only folders on lower floors (and itself). The check reads every .h, .cpp
and .c file of the library, takes each real `#include "..."` line (commented-out ones
do not count), resolves it to the file it names (beside the including file first,
then from the repository root) and fails, listing file and line, on each include that
runs upward or sideways to a peer on the same floor. Includes that name no file of
the repository (system and generated headers) are not checked.

tests/, bench/ and tools/ stand above every floor and are not checked; a library file
that includes one of them fails. A source folder that is on no floor fails too, so a
new folder is declared before it is used.

Usage: check-floors.py [--root DIR]     (DIR defaults to the repository of this script)
Exit status: 0 when every include runs down, 1 when one does not, 2 on a bad floor list.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".c")
UNCHECKED_TOP = ("tests", "bench", "tools")
INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"')


class FloorError(Exception):
    pass


def read_floors(path):
    """Returns {folder: (floor index, room name)} from the floor list.

    One floor per line, ground first. A plain line holds one or more peer folders
    (rooms that include only lower floors); a line "name: folder folder ..." makes
    its folders one room, whose folders may include each other.
    """
    folders = {}
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise FloorError("cannot read the floor list %s: %s" % (path, e))
    floor = 0
    for number, raw in enumerate(lines, 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        group = None
        if ":" in line:
            group, line = (part.strip() for part in line.split(":", 1))
            if not group:
                raise FloorError("%s:%d: a room needs a name before ':'" % (path, number))
        names = line.split()
        if not names:
            raise FloorError("%s:%d: a floor with no folder" % (path, number))
        for name in names:
            name = name.strip("/")
            if name in folders:
                raise FloorError("%s:%d: %s is on two floors" % (path, number, name))
            if name.split("/")[0] in UNCHECKED_TOP:
                raise FloorError("%s:%d: %s stands above every floor" % (path, number, name))
            folders[name] = (floor, group or name)
        floor += 1
    if not folders:
        raise FloorError("%s: no floors" % path)
    return folders


def room_of(relative, folders):
    """The (floor, room) of a file, by the longest declared folder holding it."""
    parts = relative.split("/")[:-1]
    while parts:
        key = "/".join(parts)
        if key in folders:
            return folders[key]
        parts.pop()
    return None


def strip_comments(text):
    """The text with comments blanked out, keeping line breaks and string literals."""
    out = []
    i, n = 0, len(text)
    quote = None
    while i < n:
        c = text[i]
        if quote:
            if c == "\\":
                out.append(text[i:i + 2])
                i += 2
                continue
            if c == quote or c == "\n":
                quote = None
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        else:
            if c in "\"'":
                quote = c
            out.append(c)
            i += 1
    return "".join(out)


def source_files(root):
    """Relative paths of the checked source files (build folders skipped)."""
    for top in sorted(os.listdir(root)):
        full = os.path.join(root, top)
        if top.startswith(".") or top in UNCHECKED_TOP or not os.path.isdir(full):
            continue
        for folder, subfolders, files in os.walk(full):
            if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
                subfolders[:] = []
                continue
            subfolders[:] = sorted(d for d in subfolders if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, relative, target):
    for base in (os.path.dirname(relative), ""):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root):
    """Returns the list of faults, one line each."""
    folders = read_floors(os.path.join(root, "cmake", "floors.txt"))
    top_floor = max(floor for floor, _ in folders.values()) + 1
    faults = []
    for relative in source_files(root):
        own = room_of(relative, folders)
        if own is None:
            faults.append("%s: its folder is on no floor of cmake/floors.txt" % relative)
            continue
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        for number, line in enumerate(text.split("\n"), 1):
            match = INCLUDE_LINE.match(line)
            if not match:
                continue
            target = resolve(root, relative, match.group(1))
            if target is None:
                continue
            if target.split("/")[0] in UNCHECKED_TOP:
                other = (top_floor, target.split("/")[0])
            else:
                other = room_of(target, folders)
                if other is None:
                    continue  # reported as a file of its own
            if other[1] == own[1] or other[0] < own[0]:
                continue
            how = "up" if other[0] > own[0] else "sideways"
            faults.append("%s:%d: includes %s (%s, from %s to %s)"
                          % (relative, number, target, how, own[1], other[1]))
    return faults


def main():
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Checks that includes run down the floors.")
    parser.add_argument("--root", default=default_root, help="repository root")
    args = parser.parse_args()
    try:
        faults = check(os.path.abspath(args.root))
    except FloorError as e:
        print("check-floors: %s" % e, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print("check-floors: %d include(s) do not run down the floors of cmake/floors.txt" % len(faults),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
