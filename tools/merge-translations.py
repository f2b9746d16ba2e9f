#!/usr/bin/env python3
"""Writes translations into the Simplified (column 3) and Traditional (column 4)
Chinese columns of texts/data/captions.tsv, messages.tsv and tooltips.tsv; every other
column and every comment line stays as it is.

    python3 tools/merge-translations.py FOLDER [--check]

FOLDER holds files named TABLE.zh-Hans.tsv and TABLE.zh-Hant.tsv (TABLE: captions,
messages, tooltips), one text a line as number<TAB>text, with a line feed written \\n
and a tab \\t as in the tables. A row is refused (and named on standard error) when its
number is not a text of the table, its text is empty, it holds a raw tab or control
character, or the number comes twice. With --check nothing is written. The exit
status is 1 when a row was refused."""
import os
import sys

TABLES = ("captions", "messages", "tooltips")
COLUMNS = {"zh-Hans": 2, "zh-Hant": 3}  # cell index: 0 number, 1 English
WIDTH = 8


def read_translations(path, numbers, refused):
    found = {}
    with open(path, encoding="utf-8") as f:
        for line_number, line in enumerate(f, 1):
            line = line.rstrip("\n").rstrip("\r")
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (os.path.basename(path), line_number)
            number, sep, text = line.partition("\t")
            if not sep or not number.strip().isdigit():
                refused.append("%s: no number<TAB>text" % where)
                continue
            number = int(number)
            if number not in numbers:
                refused.append("%s: %d is no text of the table" % (where, number))
            elif "\t" in text or any(ord(c) < 32 for c in text):
                refused.append("%s: %d holds a raw tab or control character" % (where, number))
            elif not text.strip():
                refused.append("%s: %d is empty" % (where, number))
            elif number in found:
                refused.append("%s: %d comes twice" % (where, number))
            else:
                found[number] = text
    return found


def merge(folder, data, check):
    refused = []
    for table in TABLES:
        path = os.path.join(data, table + ".tsv")
        with open(path, encoding="utf-8", newline="") as f:
            lines = f.read().split("\n")
        numbers = set()
        for line in lines:
            if line and not line.startswith("#"):
                numbers.add(int(line.split("\t", 1)[0]))
        updates = {}
        for language, column in COLUMNS.items():
            source = os.path.join(folder, "%s.%s.tsv" % (table, language))
            if os.path.exists(source):
                updates[column] = read_translations(source, numbers, refused)
        out = []
        written = 0
        for line in lines:
            if not line or line.startswith("#"):
                out.append(line)
                continue
            cells = line.split("\t")
            number = int(cells[0])
            cells += [""] * (WIDTH - len(cells))
            for column, texts in updates.items():
                if number in texts and cells[column] != texts[number]:
                    cells[column] = texts[number]
                    written += 1
            while len(cells) > 2 and cells[-1] == "":
                cells.pop()
            out.append("\t".join(cells))
        if not check:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write("\n".join(out))
        print("%s: %d cells %s" % (table, written, "would change" if check else "written"))
    for row in refused:
        print("refused " + row, file=sys.stderr)
    return 1 if refused else 0


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--check"]
    if len(args) != 1:
        sys.exit(__doc__)
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "texts", "data")
    sys.exit(merge(args[0], data, "--check" in sys.argv))
