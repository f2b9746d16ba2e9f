#!/usr/bin/env python3
"""Checks that every include between the system's folders runs down the floors, and
that every body stands on the floor of the header that declares its class.

The floors are declared once, in cmake/floors.txt, from the ground up. A folder
includes only folders on lower floors (and itself). The check reads every .h, .cpp
and .c file of the library, takes each real `#include "..."` line (commented-out ones
do not count), resolves it to the file it names (beside the including file first,
then from the repository root) and fails, listing file and line, on each include that
runs upward or sideways to a peer on the same floor. Includes that name no file of
the repository (system and generated headers) are not checked.

A body on a higher floor than its header hides a ring the includes do not show: the
header's floor promises a class that knows nothing above it, while its body includes
what it likes. So the check also reads which class (and which function of a named
namespace) each header of the library declares, and fails, listing file and line, on
each .cpp file that defines a member of a class, or a function of a namespace, whose
declaring headers all stand in another room. A name no header of the library declares
(a class of a .cpp file's own, the window library's) is not checked.

tests/, bench/ and tools/ stand above every floor and are not checked; a library file
that includes one of them fails. A source folder that is on no floor fails too, so a
new folder is declared before it is used.

Usage: check-floors.py [--root DIR]     (DIR defaults to the repository of this script)
Exit status: 0 when every include runs down and every body stands in its header's room,
1 when one does not, 2 on a bad floor list.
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
        # The repository ignores every top folder named build*: none is a source folder.
        if top.startswith((".", "build")) or top in UNCHECKED_TOP or not os.path.isdir(full):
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


def blank_literals(text):
    """The text (comments already blanked) with the insides of string and character
    literals and every preprocessor line blanked, keeping line breaks: what is left are
    the braces, names and statements of the code."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive runs to the end of its line and its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == '"' and i > 0 and text[i - 1] == "R" and (i < 2 or not (text[i - 2].isalnum() or text[i - 2] == "_")
                                                           or text[i - 2:i] in ("8R", "uR", "UR", "LR")):
            # A raw string: R"delimiter( ... )delimiter", line breaks and all.
            open_paren = text.find("(", i)
            delimiter = text[i + 1:open_paren] if open_paren >= 0 else ""
            close = text.find(")" + delimiter + '"', open_paren) if open_paren >= 0 else -1
            end = n if close < 0 else close + len(delimiter) + 2
            out.append('"' + "".join("\n" if ch == "\n" else " " for ch in text[i + 1:end - 1]) + '"')
            i = end
            continue
        if c in "\"'" and not (c == "'" and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            quote = c
            out.append(c)
            i += 1
            while i < n and text[i] != quote and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n:
                    out.append("  ")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            if i < n and text[i] == quote:
                out.append(quote)
                i += 1
            continue
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        out.append(c)
        i += 1
    return "".join(out)


NAMESPACE_HEAD = re.compile(r"^\s*(?:inline\s+)?namespace\s*((?:\w+\s*::\s*)*\w+)?\s*$")
EXTERN_C_HEAD = re.compile(r'^\s*extern\s+"C"\s*$')
BRACES_AND_ENDS = re.compile(r"[{};]")


def statements(text):
    """Yields (head, offset, namespaces, ends, anonymous) for each statement outside
    every block but the namespace ones: the text from the end of the last statement to
    the `{` or `;` that ends it (`ends`), where the head starts, the named namespaces
    around it and whether an anonymous one is among them."""
    stack = []  # "block" for a block, else ("namespace", its name or None)
    blocks = 0
    start = 0

    def around():
        named = [entry[1] for entry in stack if entry != "block" and entry[1]]
        anonymous = any(entry != "block" and not entry[1] for entry in stack)
        return named, anonymous

    for found in BRACES_AND_ENDS.finditer(text):
        i, c = found.start(), found.group()
        if c == "{":
            head = text[start:i]
            if blocks == 0:
                match = NAMESPACE_HEAD.match(head)
                if match or EXTERN_C_HEAD.match(head):
                    # extern "C" opens a namespace-like scope with the same name as around it.
                    name = re.sub(r"\s+", "", match.group(1) or "") if match else None
                    stack.append(("namespace", name if match else "extern"))
                    start = i + 1
                    continue
                named, anonymous = around()
                yield head, start, [n for n in named if n != "extern"], "{", anonymous
            stack.append("block")
            blocks += 1
            start = i + 1
        elif c == "}":
            if stack and stack.pop() == "block":
                blocks -= 1
            start = i + 1
        elif c == ";":
            if blocks == 0:
                named, anonymous = around()
                yield text[start:i], start, [n for n in named if n != "extern"], ";", anonymous
            start = i + 1


def strip_template_prefix(head):
    """The head without a leading `template <...>` (angle brackets balanced)."""
    stripped = head.lstrip()
    if not stripped.startswith("template"):
        return head
    i = stripped.find("<")
    if i < 0:
        return head
    depth = 0
    for j in range(i, len(stripped)):
        if stripped[j] == "<":
            depth += 1
        elif stripped[j] == ">":
            depth -= 1
            if depth == 0:
                return strip_template_prefix(stripped[j + 1:])
    return head


CLASS_HEAD = re.compile(r"^\s*(?:class|struct|union)\s+(\w+)(?:\s+final)?\s*(?::(?!:)[^;]*)?$", re.S)
FUNCTION_NAME = re.compile(r"(?<![\w:.>~])(\w+)\s*\(")
QUALIFIED_FUNCTION = re.compile(r"(?<![\w:])((?:\w+\s*::\s*)+(?:~\s*\w+|operator\s*[^\s(\w]+\s*(?:\(\s*\))?|\w+))\s*\(")
QUALIFIED_DATA = re.compile(r"^\s*(?!using\b|typedef\b|namespace\b|friend\b|return\b)[^=(]*?\S\s+"
                            r"((?:\w+\s*::\s*)+\w+)\s*(?:\[[^\]]*\]\s*)*(?:=.*|\{.*)?$", re.S)
NOT_A_DECLARATION = re.compile(r"^\s*(?:using|typedef|friend|return|static_assert|enum)\b|=")
NOT_A_DEFINITION = re.compile(r"^\s*(?:using|typedef|friend|return|static_assert|extern\s+template)\b")


def declarations(text):
    """The classes a header defines outside every block, and the functions it declares
    in named namespaces: ({class}, {(namespace path, function)})."""
    classes, functions = set(), set()
    for head, _, namespaces, ends, anonymous in statements(text):
        if anonymous:
            continue
        bare = strip_template_prefix(head)
        match = CLASS_HEAD.match(bare)
        if match:
            if ends == "{":
                classes.add(match.group(1))
            continue
        if not namespaces or NOT_A_DECLARATION.match(bare) or re.match(r"^\s*(?:class|struct|union)\b", bare):
            continue
        match = FUNCTION_NAME.search(bare)
        if match:
            functions.add(("::".join(namespaces), match.group(1)))
    return classes, functions


def definitions(text):
    """What a source file defines of a class or a named namespace: (offset, class or
    None, namespace path, name) for each member function or static member defined
    outside every block, and each function defined in a named namespace. Classes the
    file defines itself are left out."""
    own_classes = set()
    found = []
    for head, start, namespaces, ends, anonymous in statements(text):
        bare = strip_template_prefix(head)
        offset = start + (len(head) - len(bare))
        if re.match(r"^\s*(?:class|struct|union|enum)\b", bare):
            match = CLASS_HEAD.match(bare)
            if match and ends == "{":
                own_classes.add(match.group(1))
            continue
        if anonymous or NOT_A_DEFINITION.match(bare):
            continue
        match = QUALIFIED_FUNCTION.search(bare)
        if match is not None and "=" in bare[:match.start()]:
            match = None
        if match is None:
            match = QUALIFIED_DATA.match(bare)
        if match is not None:
            parts = [part.strip() for part in match.group(1).split("::")]
            found.append((offset + match.start(1), parts[0], "::".join(namespaces + parts[:-1]), parts[-1]))
            continue
        if ends == "{" and namespaces and "=" not in bare:
            match = FUNCTION_NAME.search(bare)
            if match is not None:
                found.append((offset + match.start(1), None, "::".join(namespaces), match.group(1)))
    return [entry for entry in found if entry[1] not in own_classes]


def check_bodies(root, sources, folders):
    """The faults of bodies that stand in another room than their class's header."""
    class_headers, function_headers = {}, {}
    texts = {}
    for relative in sources:
        if room_of(relative, folders) is None:
            continue
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            texts[relative] = blank_literals(strip_comments(f.read()))
        if relative.endswith(".h"):
            classes, functions = declarations(texts[relative])
            for name in classes:
                class_headers.setdefault(name, []).append(relative)
            for key in functions:
                function_headers.setdefault(key, []).append(relative)

    faults = []
    for relative, text in texts.items():
        if not relative.endswith(".cpp"):
            continue
        own = room_of(relative, folders)
        reported = set()
        for offset, owner, namespace, name in definitions(text):
            if owner is not None and owner in class_headers:
                headers, what = class_headers[owner], "a member of " + owner
                key = owner
            elif (namespace, name) in function_headers:
                headers, what = function_headers[(namespace, name)], namespace + "::" + name
                key = namespace
            else:
                continue
            rooms = [room_of(header, folders) for header in headers]
            if any(room[1] == own[1] for room in rooms) or key in reported:
                continue
            reported.add(key)
            header, room = min(zip(headers, rooms), key=lambda pair: pair[1][0])
            how = "above" if own[0] > room[0] else "beside" if own[0] == room[0] else "below"
            line = text.count("\n", 0, offset) + 1
            faults.append("%s:%d: defines %s, declared in %s (body %s its header, from %s to %s)"
                          % (relative, line, what, header, how, own[1], room[1]))
    return faults


def check(root):
    """Returns the faults of the includes and the faults of the bodies, one line each."""
    folders = read_floors(os.path.join(root, "cmake", "floors.txt"))
    top_floor = max(floor for floor, _ in folders.values()) + 1
    faults = []
    sources = list(source_files(root))
    for relative in sources:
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
    return faults, check_bodies(root, sources, folders)


def main():
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Checks that includes run down the floors and bodies stand on "
                                                 "their headers' floors.")
    parser.add_argument("--root", default=default_root, help="repository root")
    args = parser.parse_args()
    try:
        includes, bodies = check(os.path.abspath(args.root))
    except FloorError as e:
        print("check-floors: %s" % e, file=sys.stderr)
        return 2
    for fault in includes + bodies:
        print(fault)
    if includes:
        print("check-floors: %d include(s) do not run down the floors of cmake/floors.txt" % len(includes),
              file=sys.stderr)
    if bodies:
        print("check-floors: %d body(ies) stand on another floor than the header of their class" % len(bodies),
              file=sys.stderr)
    return 1 if includes or bodies else 0


if __name__ == "__main__":
    sys.exit(main())
