#!/usr/bin/python3
"""Fails when a vandrel source file includes a header of a floor above its own.

Floors, lowest first (a folder may include its own headers and those of the
floors below it; folders that share a floor do not include each other):

    util < stats < data < graph < mincut, solution < engine < run

Includes that still go upwards, until the code they stand for is moved, are
listed in known_upward.txt ("<file> <included header>").  An include that is
neither allowed nor listed fails the check; so does a listed one that is
gone (the list only shrinks).
"""
import pathlib
import re
import sys

FLOORS = {"util": 0, "stats": 1, "data": 2, "graph": 3, "mincut": 4, "solution": 4,
          "engine": 5, "run": 6}
INCLUDE = re.compile(r'^\s*#\s*include\s+"vandrel/([a-z]+)/([^"]+)"', re.M)


def upward_includes(root):
    found = set()
    for path in sorted((root / "vandrel").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(root / "vandrel").parts[0]
        if folder not in FLOORS:
            raise SystemExit(f"{path}: folder '{folder}' has no floor")
        for target, header in INCLUDE.findall(path.read_text()):
            if target == folder:
                continue
            if target not in FLOORS:
                raise SystemExit(f"{path}: includes from unknown folder '{target}'")
            if FLOORS[target] >= FLOORS[folder]:
                found.add(f"{path.relative_to(root).as_posix()} vandrel/{target}/{header}")
    return found


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    known_file = pathlib.Path(__file__).with_name("known_upward.txt")
    known = {line.strip() for line in known_file.read_text().splitlines()
             if line.strip() and not line.startswith("#")}
    found = upward_includes(root)
    new = sorted(found - known)
    gone = sorted(known - found)
    for line in new:
        print(f"include from a floor above (or beside) its own: {line}")
    for line in gone:
        print(f"listed in {known_file.name} but no longer included, remove the line: {line}")
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
