#!/usr/bin/env python3
"""Tells the program's window files from its engine files.

A source file is a window file when it includes a Qt Widgets or Qt Print
Support header, directly or through one of the program's own headers (at any
depth). Window files go to the windows library; every other file to the
engine library, which kestrel-cli links alone. The rule needs nobody to name a
file anywhere: a new file lands in the right library by what it includes.

Usage: window_sources.py SRC_DIR QT_INCLUDE_DIR FILE...
Prints the window files among FILE..., one a line.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
WINDOW_MODULES = ("QtWidgets", "QtPrintSupport")


def main():
    src_dir, qt_include, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    window_qt_headers = set()
    for module in WINDOW_MODULES:
        folder = os.path.join(qt_include, module)
        if os.path.isdir(folder):
            window_qt_headers.update(os.listdir(folder))
            window_qt_headers.update(module + "/" + name for name in os.listdir(folder))
        window_qt_headers.add(module)

    includes = {}

    def own_includes(path):
        if path not in includes:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                text = ""
            includes[path] = INCLUDE.findall(text)
        return includes[path]

    verdict = {}

    def is_window(path, stack=()):
        if path in verdict:
            return verdict[path]
        if path in stack:
            return False
        result = False
        for kind, name in own_includes(path):
            if kind == "<":
                if name in window_qt_headers:
                    result = True
                    break
                continue
            header = os.path.join(src_dir, name)
            if not os.path.exists(header):
                header = os.path.join(os.path.dirname(path), name)
            if os.path.exists(header) and is_window(os.path.normpath(header), stack + (path,)):
                result = True
                break
        verdict[path] = result
        return result

    for path in files:
        if is_window(os.path.normpath(path)):
            print(path)


if __name__ == "__main__":
    main()
