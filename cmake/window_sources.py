#!/usr/bin/env python3
"""Tells the program's window files from its engine files.

A file is a window file when
- it includes a Qt Widgets or Qt Print Support header, or
- it includes one of the program's own window files, or
- it is the header of a window file (x.h beside a window file x.cpp): what
  it declares is defined with the windows,
and every other file is an engine file. Window files go to the windows
library; engine files to the engine library, which kestrel-cli links alone.
The rule needs nobody to name a file anywhere: a new file lands in the right
library by what it includes.

Usage: window_sources.py SRC_DIR QT_INCLUDE_DIR FILE...
Prints the window files among FILE..., one a line.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
WINDOW_MODULES = ("QtWidgets", "QtPrintSupport")


def qt_window_headers(qt_include):
    names = set()
    for module in WINDOW_MODULES:
        names.add(module)
        folder = os.path.join(qt_include, module)
        if os.path.isdir(folder):
            for name in os.listdir(folder):
                names.add(name)
                names.add(module + "/" + name)
    return names


def main():
    src_dir, qt_include, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    window_qt = qt_window_headers(qt_include)

    # Every file of ours, with the files of ours it includes.
    everything = set()
    for root, _dirs, names in os.walk(src_dir):
        for name in names:
            if name.endswith((".cpp", ".h")):
                everything.add(os.path.normpath(os.path.join(root, name)))
    everything.update(os.path.normpath(f) for f in files)

    own = {}
    window = set()
    for path in everything:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            text = ""
        own[path] = []
        for kind, name in INCLUDE.findall(text):
            if kind == "<":
                if name in window_qt:
                    window.add(path)
                continue
            for base in (src_dir, os.path.dirname(path)):
                header = os.path.normpath(os.path.join(base, name))
                if header in everything:
                    own[path].append(header)
                    break

    changed = True
    while changed:
        changed = False
        for path in everything:
            if path in window:
                continue
            companion = path[:-2] + ".cpp" if path.endswith(".h") else None
            if (companion in window) or any(h in window for h in own[path]):
                window.add(path)
                changed = True

    for path in files:
        if os.path.normpath(path) in window:
            print(path)


if __name__ == "__main__":
    main()
