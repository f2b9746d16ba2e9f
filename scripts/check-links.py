#!/usr/bin/env python3
"""Checks that the documents name only what the tree holds.

The documents are README.md, CONTRIBUTING.md, every Markdown file under docs/ and
every folder's README.md. In each:

- a relative link, [text](target), must name a file or folder that exists, and a
  link with a heading (target#heading, or #heading alone) a heading of that file,
  as the usual Markdown renderers spell it (lower case, punctuation dropped, spaces
  made hyphens, a repeated heading numbered);
- a path in backticks that begins with a tracked top-level folder (`devices/...`)
  must name a tracked file, or a folder that holds one. "a.h/.cpp" names both files;
  a "*" matches as in a shell pattern. A span with a placeholder in <...> is not a
  path, nor is one whose first word begins with a folder that is not tracked (the
  build folders).

Links to other sites (http:, https:, mailto:) are not followed. Code blocks (fenced,
or indented by four spaces) are not read. Each fault is printed as
"file:line: ..."; the exit code is 1 when there is one, 2 when the tree cannot be
read.

    python3 scripts/check-links.py [--root DIR]
"""

import argparse
import fnmatch
import os
import re
import subprocess
import sys


def tracked_files(root):
    """The tracked files, as paths with '/', or every file outside build folders and
    .git when the tree is no git checkout."""
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().strip()
        if os.path.realpath(top) == os.path.realpath(root):
            out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            files = [f for f in out.decode("utf-8", "replace").split("\0") if f]
            if files:
                return files
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if not (rel == "." and (d == ".git" or d.startswith("build")))]
        for name in names:
            files.append(os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/"))
    return files


def documents(files):
    docs = []
    for f in files:
        if f in ("README.md", "CONTRIBUTING.md"):
            docs.append(f)
        elif f.startswith("docs/") and f.endswith(".md"):
            docs.append(f)
        elif f.endswith("/README.md"):
            docs.append(f)
    return sorted(set(docs))


def readable_lines(text):
    """The lines outside code blocks, each with its number; a code line reads as empty."""
    lines = text.split("\n")
    result = []
    fenced = False
    previous_blank = True
    in_indented = False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith("```") or stripped.startswith("~~~"):
            fenced = not fenced
            result.append((number, ""))
            continue
        if fenced:
            result.append((number, ""))
            continue
        indented = line.startswith("    ") and stripped != ""
        if indented and (previous_blank or in_indented):
            in_indented = True
            result.append((number, ""))
            continue
        in_indented = False
        previous_blank = stripped == ""
        result.append((number, line))
    return result


def slug(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def headings_of(text):
    seen = {}
    slugs = set()
    for _, line in readable_lines(text):
        match = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        slugs.add(base if count == 0 else "%s-%d" % (base, count))
        seen[base] = count + 1
    return slugs


LINK = re.compile(r"\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE = re.compile(r"`([^`]+)`")


def flattened(text):
    """The readable text with code blocks blanked, and a map from offset to line."""
    pieces = []
    starts = []
    offset = 0
    for number, line in readable_lines(text):
        starts.append((offset, number))
        pieces.append(line)
        offset += len(line) + 1
    return "\n".join(pieces), starts


def line_at(starts, offset):
    number = 1
    for start, line in starts:
        if start > offset:
            break
        number = line
    return number


def expand_path(token):
    """The paths a backticked token names: "a.h/.cpp" names a.h and a.cpp."""
    match = re.match(r"^(.*?)(\.[A-Za-z0-9]+)((?:/\.[A-Za-z0-9]+)+)$", token)
    if match:
        stem = match.group(1)
        return [stem + match.group(2)] + [stem + ext[1:] for ext in re.findall(r"/\.[A-Za-z0-9]+", match.group(3))]
    return [token]


def names_tracked(path, files, folders):
    path = path.rstrip("/")
    if "*" in path or "?" in path:
        return any(fnmatch.fnmatchcase(f, path) for f in files)
    return path in files or path in folders


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isdir(root):
        print("check-links: no tree at %s" % root, file=sys.stderr)
        return 2

    files = tracked_files(root)
    file_set = set(files)
    folders = set()
    top = set()
    for f in files:
        parts = f.split("/")
        for i in range(1, len(parts)):
            folders.add("/".join(parts[:i]))
        if len(parts) > 1:
            top.add(parts[0])

    faults = []
    links = paths = 0
    heading_cache = {}

    def headings(path):
        if path not in heading_cache:
            try:
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    heading_cache[path] = headings_of(f.read())
            except OSError:
                heading_cache[path] = set()
        return heading_cache[path]

    docs = documents(files)
    for doc in docs:
        try:
            with open(os.path.join(root, doc), encoding="utf-8") as f:
                text = f.read()
        except (OSError, UnicodeDecodeError) as error:
            print("check-links: cannot read %s: %s" % (doc, error), file=sys.stderr)
            return 2
        flat, starts = flattened(text)
        folder = os.path.dirname(doc)

        for match in LINK.finditer(flat):
            target = match.group(1)
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue
            links += 1
            line = line_at(starts, match.start())
            path, _, anchor = target.partition("#")
            if path == "":
                resolved = doc
            else:
                resolved = os.path.normpath(os.path.join(folder, path)).replace(os.sep, "/")
                if resolved.startswith("../") or not os.path.exists(os.path.join(root, resolved)):
                    faults.append("%s:%d: the link %s names no file" % (doc, line, target))
                    continue
            if anchor and resolved.endswith(".md") and anchor not in headings(resolved):
                faults.append("%s:%d: the link %s names no heading of %s" % (doc, line, target, resolved))

        for match in CODE.finditer(flat):
            span = " ".join(match.group(1).split())
            if "<" in span or ">" in span or "…" in span:
                continue
            first = span.split(" ")[0]
            if "/" not in first or first.split("/")[0] not in top:
                continue
            for path in expand_path(first.rstrip(".,;:")):
                paths += 1
                if not names_tracked(path, file_set, folders):
                    faults.append("%s:%d: `%s` names no tracked file" % (doc, line_at(starts, match.start()), path))

    for fault in faults:
        print(fault)
    if faults:
        print("check-links: %d fault%s in %d documents" % (len(faults), "" if len(faults) == 1 else "s", len(docs)))
        return 1
    print("check-links: %d links and %d paths of %d documents name what the tree holds" % (links, paths, len(docs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
