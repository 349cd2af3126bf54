#!/usr/bin/env python3
"""Fails, naming file and line, when a source folder includes a folder its layer may not use.

    check_layers.py SRC            check the tree
    check_layers.py --self-test SRC  plant a wrong include in a scratch copy; it must be caught
"""
import os
import re
import shutil
import sys
import tempfile

BELOW = {
    "platform": [],
    "services": ["platform"],
    "reference": ["platform", "services"],
    "reports": ["platform", "services", "reference"],
    "records": ["platform", "services", "reference", "reports"],
    "telecon": ["platform", "services"],
    "shell": ["platform", "services", "reference", "reports", "records", "telecon"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def violations(src):
    found = []
    for root, _dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        layer = rel.split(os.sep)[0]
        if layer == ".":
            continue  # main.cpp sits above every layer
        if layer not in BELOW:
            found.append(f"{rel}: a folder that is no layer")
            continue
        allowed = set(BELOW[layer]) | {layer}
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) in BELOW and m.group(1) not in allowed:
                        found.append(f"{os.path.relpath(path, src)}:{number}: {layer} may not"
                                     f" include {m.group(1)}/")
    return found


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "src")
            shutil.copytree(argv[2], copy)
            with open(os.path.join(copy, "services", "planted.h"), "w") as f:
                f.write('#pragma once\n#include "shell/mdifrmzevra.h"\n')
            found = violations(copy)
            if any("services/planted.h:2: services may not include shell/" in v for v in found):
                print("planted include caught")
                return 0
            print("planted include NOT caught:", found)
            return 1
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = violations(argv[1])
    for v in found:
        print(v)
    print("layering:", "ok" if not found else f"{len(found)} wrong include(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
