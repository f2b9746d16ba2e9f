#!/usr/bin/env python3
"""Checks that every text number and picture name the sources name exists.

Texts: the numbers handed to the caption, message and tooltip look-ups
(VgetCaptionText, VgetMessageText, VgetTooltipText) are collected from literal
arguments, named constants (constexpr and const integers, enumerators, #define),
arrays of them, both arms of a conditional, and the functions that hand one of
their parameters on to a look-up, directly or through a member they store it in
(wrappers, found by following parameters, repeated until no new one turns up). A
number is missing when its row in texts/data/<table>.tsv has no text in any
language, or when it lies beyond the table. Arguments computed at run time
(arithmetic, fields of tables, loop variables) are not followed: the test run's
own look-up check catches those.

Pictures: every string literal that names a picture resource ("WebHome_png",
"dev_x.png") in the sources, and every IMAGE attribute of the built-in data, must
name a file shipped under resources/ (the resource name is the file name with each
character that is not a letter or digit replaced by '_').

Sources are the system's own folders (tests/, bench/ and tools/ are not read).
Each fault is printed as "file:line: ..."; the exit code is 1 when there is one,
2 when the tree cannot be read.

    python3 scripts/check-names.py [--root DIR]
"""

import argparse
import os
import re
import sys

SOURCE_FOLDERS = ["app", "core", "texts", "export", "firmware", "model", "compiler", "project", "ui",
                  "control", "net", "devices", "dante", "lua", "protocols", "updates"]
LOOKUPS = {"VgetCaptionText": "caption", "VgetMessageText": "message", "VgetTooltipText": "tooltip"}
TABLE_SIZES = {"caption": 1000, "message": 502, "tooltip": 238}
PICTURE_SUFFIXES = ("png", "jpg", "jpeg", "gif")

IDENT = r"[A-Za-z_]\w*"
INT_TYPES = r"(?:int|int32_t|int16_t|uint16_t|uint8_t|juce::int32|juce::uint16|unsigned|short|long|size_t|auto)"


def resource_name(file_name):
    return re.sub(r"[^A-Za-z0-9]", "_", file_name)


TOKENS = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/', re.S)


def strip_comments(text):
    """Comments become blanks (line breaks kept, so offsets give the same lines)."""
    def blank(m):
        token = m.group(0)
        if token.startswith("//") or token.startswith("/*"):
            return "".join(ch if ch == "\n" else " " for ch in token)
        return token
    return TOKENS.sub(blank, text)


class Source:
    def __init__(self, root, path):
        self.path = path
        self.rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            self.raw = f.read()
        self.text = strip_comments(self.raw)
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", self.text)]
        self._functions = None

    def line_of(self, offset):
        lo, hi = 0, len(self.line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.line_starts[mid] <= offset:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    def companion_keys(self):
        base, _ = os.path.splitext(self.rel)
        return {base + ".h", base + ".cpp"}

    @property
    def functions(self):
        """The functions the file defines, found on first use: most files call no
        look-up, and finding functions is the costly part of reading a file."""
        if self._functions is None:
            self._functions = find_functions(self)
        return self._functions

    def includes(self):
        return set(re.findall(r'^\s*#\s*include\s*"([^"]+)"', self.raw, re.M))


def matching(text, open_at, opener="(", closer=")"):
    """The offset of the bracket closing the one at open_at, or -1."""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == opener:
            depth += 1
        elif text[i] == closer:
            depth -= 1
            if depth == 0:
                return i
    return -1


def split_top(text, separator=","):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p.strip() for p in parts]


def parse_int(token):
    token = token.strip()
    m = re.fullmatch(r"\(?\s*(-?(?:0[xX][0-9a-fA-F]+|\d+))[uUlL]*\s*\)?", token)
    return int(m.group(1), 0) if m else None


class Constants:
    """Integer constants and arrays by name, per file, with the global view."""

    def __init__(self):
        self.by_file = {}     # rel -> {name: value}
        self.arrays = {}      # rel -> {name: [tokens]}
        self.visible = {}     # rel -> the headers it includes, its own and its companion's

    def add(self, rel, name, value):
        self.by_file.setdefault(rel, {}).setdefault(name, value)

    def collect(self, src):
        text = src.text
        for m in re.finditer(r"\b(?:constexpr|const)\s+(?:static\s+)?(?:inline\s+)?" + INT_TYPES + r"\s+(" + IDENT
                             + r")\s*(?:=\s*|\{\s*)(-?(?:0[xX][0-9a-fA-F]+|\d+))[uUlL]*\s*[;,}]", text):
            self.add(src.rel, m.group(1), int(m.group(2), 0))
            # Further declarators of the same declaration: ", name = value".
            end = m.end() - 1
            while src.text[end] == ",":
                more = re.match(r",\s*(" + IDENT + r")\s*=\s*(-?(?:0[xX][0-9a-fA-F]+|\d+))[uUlL]*\s*([;,])", src.text[end:])
                if not more:
                    break
                self.add(src.rel, more.group(1), int(more.group(2), 0))
                end += more.end() - 1
        for m in re.finditer(r"^\s*#\s*define\s+(" + IDENT + r")\s+\(?(-?\d+)\)?\s*$", text, re.M):
            self.add(src.rel, m.group(1), int(m.group(2)))
        for m in re.finditer(r"\benum\b(?:\s+(?:class|struct))?(?:\s+" + IDENT + r")?(?:\s*:\s*[\w:]+)?\s*\{", text):
            close = matching(text, m.end() - 1, "{", "}")
            if close < 0:
                continue
            value = -1
            for entry in split_top(text[m.end():close]):
                if not entry:
                    continue
                em = re.fullmatch(r"(" + IDENT + r")\s*(?:=\s*(.+))?", entry, re.S)
                if not em:
                    value = None
                    continue
                if em.group(2) is not None:
                    value = parse_int(em.group(2))
                    if value is None:
                        value = self.lookup(src, em.group(2).strip())
                elif value is not None:
                    value += 1
                if value is not None:
                    self.add(src.rel, em.group(1), value)
        for m in re.finditer(r"(?:\b" + INT_TYPES + r"\s+(" + IDENT + r")\s*\[[^\]]*\]|std::array\s*<\s*" + INT_TYPES
                             + r"\s*,[^>]*>\s+(" + IDENT + r"))\s*=?\s*\{", text):
            close = matching(text, m.end() - 1, "{", "}")
            if close > 0:
                name = m.group(1) or m.group(2)
                self.arrays.setdefault(src.rel, {})[name] = split_top(text[m.end():close])

    def _find(self, table, src, name):
        own = table.get(src.rel, {})
        if name in own:
            return [own[name]]
        for key in src.companion_keys():
            if name in table.get(key, {}):
                return [table[key][name]]
        # Beyond the file and its companion, the headers either of them includes.
        return [table[key][name] for key in sorted(self.visible.get(src.rel, ())) if name in table.get(key, {})]

    def lookup(self, src, name):
        found = self._find(self.by_file, src, name.split("::")[-1])
        values = {repr(v) for v in found}
        return found[0] if len(values) == 1 else None

    def array(self, src, name):
        found = self._find(self.arrays, src, name.split("::")[-1])
        return found[0] if len(found) == 1 else None


def parameter_names(text):
    names = []
    for p in split_top(text):
        p = p.split("=")[0].strip()
        pm = re.search(r"(" + IDENT + r")\s*$", p)
        names.append(pm.group(1) if pm else "")
    return names


NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "decltype", "static_cast",
                 "reinterpret_cast", "const_cast", "dynamic_cast", "alignof", "noexcept"}


def find_functions(src):
    """(name, parameters, start, body start, body end) of every function and named
    lambda defined in the file; start is where its parameter list opens. The
    member initialisers of a constructor lie between start and body start."""
    text = src.text
    found = []
    for m in re.finditer(r"(~?" + IDENT + r")\s*(=\s*\[[^\]]*\]\s*)?\(", text):
        name = m.group(1)
        if name in NOT_FUNCTIONS:
            continue
        close = matching(text, m.end() - 1)
        if close < 0:
            continue
        head = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->\s*[\w:<>&* ]+?\s*)?(:(?!:)|\{)",
                        text[close + 1:close + 400])
        if not head:
            continue
        body_open = close + 1 + head.end() - 1
        if head.group(1) == ":":
            # Member initialisers: the body is the first brace at depth zero that
            # follows a closing bracket of an initialiser.
            depth, i = 0, body_open + 1
            while i < len(text):
                c = text[i]
                if c in "([":
                    depth += 1
                elif c in ")]":
                    depth -= 1
                elif c == "{" and depth == 0:
                    if text[:i].rstrip().endswith((")", "}")):
                        break
                    depth += 1
                elif c == "}" and depth > 0:
                    depth -= 1
                elif c == ";" and depth == 0:
                    i = len(text)
                    break
                i += 1
            body_open = i
        if body_open >= len(text) or text[body_open] != "{":
            continue
        body_close = matching(text, body_open, "{", "}")
        if body_close < 0:
            continue
        found.append((name.split("::")[-1], parameter_names(text[m.end():close]), m.start(), body_open, body_close))
    return found


def function_around(src, offset, initialisers=False):
    """(name, parameters) of the innermost function whose body (or, with
    initialisers, whose member initialisers) holds the offset; None when none."""
    best = None
    for name, params, start, body_open, body_close in src.functions:
        inside = body_open < offset < body_close or (initialisers and start < offset < body_open)
        if inside and (best is None or start > best[2]):
            best = (name, params, start, body_open)
    return best


class Checker:
    def __init__(self, root):
        self.root = root
        self.sources = []
        for folder in SOURCE_FOLDERS:
            base = os.path.join(root, folder)
            for dirpath, _, files in os.walk(base):
                for f in sorted(files):
                    if f.endswith((".cpp", ".h")):
                        self.sources.append(Source(root, os.path.join(dirpath, f)))
        self.constants = Constants()
        by_rel = {src.rel: src for src in self.sources}
        for src in self.sources:
            self.constants.collect(src)
            headers = set(src.includes())
            for key in src.companion_keys():
                if key in by_rel:
                    headers |= by_rel[key].includes()
            self.constants.visible[src.rel] = headers
        self.texts = {kind: self.read_table(kind) for kind in TABLE_SIZES}
        self.faults = []

    def read_table(self, kind):
        path = os.path.join(self.root, "texts", "data", kind + "s.tsv")
        present = set()
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                cells = line.rstrip("\n").split("\t")
                if cells[0].strip().isdigit() and any(c.strip() for c in cells[1:]):
                    present.add(int(cells[0]))
        return present

    # Texts ---------------------------------------------------------------------
    def values_of(self, src, argument, around=None, offset=0):
        """The numbers an argument can be; None when it is computed at run time.
        A bare parameter name comes back as ("param", name)."""
        arg = argument.strip()
        arg = re.sub(r"^(?:static_cast\s*<[^>]*>|\(\s*(?:int|juce::int32|int32_t)\s*\))\s*", "", arg).strip()
        while arg.startswith("(") and matching(arg, 0) == len(arg) - 1:
            arg = arg[1:-1].strip()
        ternary = re.fullmatch(r"[^?]+\?(.+)", arg, re.S)
        if ternary:
            # "a ? b : c" splits at its colon; the colons of a scope ("A::b") are no separator.
            arms = re.split(r"(?<!:):(?!:)", ternary.group(1))
            if len(arms) == 2:
                out = []
                for a in arms:
                    v = self.values_of(src, a, around, offset)
                    if isinstance(v, list):
                        out += v
                return out
            return None
        number = parse_int(arg)
        if number is not None:
            return [number]
        m = re.fullmatch(r"(" + IDENT + r"(?:::" + IDENT + r")*)", arg)
        if m:
            if around is not None:
                if arg in around[1]:
                    return ("param", arg)
                # A local initialised once before the look-up: its initialiser.
                body = src.text[around[3]:offset]
                local = list(re.finditer(r"\b(?:const\s+)?" + INT_TYPES + r"\s+" + re.escape(arg) + r"\s*=\s*([^;]+);", body))
                if local:
                    return self.values_of(src, local[-1].group(1), None, offset)
            value = self.constants.lookup(src, arg)
            if value is not None:
                return [value]
            return ("param", arg.split("::")[-1])
        m = re.fullmatch(r"(" + IDENT + r"(?:::" + IDENT + r")*)\s*\[.*\]", arg, re.S)
        if m:
            items = self.constants.array(src, m.group(1))
            if items is not None:
                out = []
                for item in items:
                    v = self.values_of(src, item)
                    if isinstance(v, list):
                        out += v
                return out
        return None

    @staticmethod
    def scope_of(name, src):
        """Where calls of a wrapper are looked for: the system's public methods
        (V and an upper-case letter) everywhere, other functions and lambdas in
        their own file and its companion."""
        if re.match(r"V[A-Z]|V?get|Vset", name) and not name.startswith("v"):
            return None
        return frozenset(src.companion_keys() | {src.rel})

    def find_calls(self, wrappers):
        """(src, offset, wrapper key, arguments) of every call of the wrappers."""
        if not wrappers:
            return
        names = {key[0] for key in wrappers}
        pattern = re.compile(r"(?<!\w)(?:VUtility::)?(" + "|".join(map(re.escape, sorted(names))) + r")\s*\(")
        for src in self.sources:
            if not any(name in src.text for name in names):
                continue
            for m in pattern.finditer(src.text):
                member_call = src.text[max(0, m.start() - 1):m.start()] in (".", ">")
                # A member call (item.f, p->f) reaches only the system's public methods.
                keys = [key for key in wrappers if key[0] == m.group(1)
                        and (key[1] is None if member_call else (key[1] is None or src.rel in key[1]))]
                if not keys:
                    continue
                close = matching(src.text, m.end() - 1)
                if close < 0:
                    continue
                # A declaration or definition of the function itself is not a call.
                before = src.text[max(0, m.start() - 80):m.start()].rstrip()
                if re.search(r"(?:\b(?:void|int|bool|auto|String|explicit)|[&*]|::)$", before) and not before.endswith("VUtility::"):
                    continue
                args = split_top(src.text[m.end():close])
                for key in keys:
                    yield src, m.start(), key, args

    def check_texts(self):
        wrappers = {(name, None): (kind, 0, True) for name, kind in LOOKUPS.items()}
        pending = dict(wrappers)
        checked = set()
        while pending:
            found = {}
            for src, offset, key, args in self.find_calls(pending):
                kind, position, direct = wrappers[key]
                if position >= len(args):
                    continue
                around = function_around(src, offset, initialisers=True)
                values = self.values_of(src, args[position], around, offset)
                if isinstance(values, list):
                    for v in values:
                        # A negative number handed through a wrapper is that
                        # wrapper's "no text" mark; only a direct look-up of one counts.
                        if v < 0 and not direct:
                            continue
                        if (src.rel, offset, kind, v) not in checked:
                            checked.add((src.rel, offset, kind, v))
                            self.check_text(src, offset, kind, v)
                elif isinstance(values, tuple):
                    for wrapper, position, home in self.wrappers_of(src, offset, values[1]):
                        new_key = (wrapper, self.scope_of(wrapper, home))
                        if new_key not in wrappers and new_key not in found:
                            found[new_key] = (kind, position, False)
            wrappers.update(found)
            pending = found

    def wrappers_of(self, src, offset, name):
        """Functions that hand one of their parameters to the look-up at offset as
        `name`: the enclosing function when `name` is its parameter, else every
        function that stores a parameter in a member of that name. Each comes as
        (name, parameter position, the file that defines it)."""
        around = function_around(src, offset)
        if around and name in around[1]:
            return [(around[0], around[1].index(name), src)]
        out = []
        pattern = re.compile(r"(?<![\w.])" + re.escape(name) + r"\s*(?:=\s*(" + IDENT + r")\s*;|[({]\s*(" + IDENT + r")\s*[)}])")
        for other in self.sources:
            if name not in other.text:
                continue
            for m in pattern.finditer(other.text):
                value = m.group(1) or m.group(2)
                fn = function_around(other, m.start(), initialisers=bool(m.group(2)))
                if fn and value in fn[1]:
                    out.append((fn[0], fn[1].index(value), other))
        return out

    def check_text(self, src, offset, kind, number):
        # As the generator sizes a table: its figure, or past it the highest number held.
        size = max(TABLE_SIZES[kind], max(self.texts[kind], default=-1) + 1)
        if not 0 <= number < size:
            what = "no row"
        elif number not in self.texts[kind]:
            what = "no text in any language"
        else:
            return
        self.faults.append("%s:%d: %s %d has %s" % (src.rel, src.line_of(offset), kind, number, what))

    # Pictures ------------------------------------------------------------------
    def shipped_resources(self):
        names = set()
        for dirpath, _, files in os.walk(os.path.join(self.root, "resources")):
            for f in files:
                names.add(resource_name(f))
        return names

    def check_pictures(self):
        shipped = self.shipped_resources()
        suffix = "|".join(PICTURE_SUFFIXES)
        literal = re.compile(r'"([A-Za-z0-9_\-]+)[._](' + suffix + r')"')
        for src in self.sources:
            for m in literal.finditer(src.text):
                name = resource_name(m.group(1) + "." + m.group(2))
                if name not in shipped:
                    self.faults.append('%s:%d: picture "%s" is not shipped under resources/'
                                       % (src.rel, src.line_of(m.start()), name))
        attribute = re.compile(r'\bIMAGE="([^"]+\.(?:' + suffix + r'))"', re.I)
        for dirpath, _, files in os.walk(os.path.join(self.root, "resources")):
            for f in sorted(files):
                if not f.endswith(".xml"):
                    continue
                path = os.path.join(dirpath, f)
                with open(path, encoding="utf-8", errors="replace") as handle:
                    text = handle.read()
                for m in attribute.finditer(text):
                    name = resource_name(m.group(1).replace("\\", "/").split("/")[-1])
                    if name not in shipped:
                        line = text.count("\n", 0, m.start()) + 1
                        self.faults.append('%s:%d: picture "%s" is not shipped under resources/'
                                           % (os.path.relpath(path, self.root), line, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        checker = Checker(root)
        checker.check_texts()
        checker.check_pictures()
    except OSError as error:
        print("check-names: %s" % error)
        return 2
    for fault in sorted(set(checker.faults)):
        print(fault)
    return 1 if checker.faults else 0


if __name__ == "__main__":
    sys.exit(main())
