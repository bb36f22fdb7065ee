#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a source file does not start with the licence line: C++ files
with "// SPDX-License-Identifier: GPL-3.0-or-later", scripts and CMake files
with the "#" form (after the "#!" line, if any).
   check_licence_lines.py SOURCE_DIR"""
import pathlib
import sys

LICENCE = "SPDX-License-Identifier: GPL-3.0-or-later"
FOLDERS = ["src", "tools", "tests", "bench", "cmake", "scripts"]
CPP = {".h", ".cpp"}
HASH = {".sh", ".py", ".cmake"}


def wanted_line(path):
    if path.suffix in CPP:
        return "// " + LICENCE
    if path.suffix in HASH or path.name == "CMakeLists.txt":
        return "# " + LICENCE
    return None


def first_line(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    if lines and lines[0].startswith("#!"):
        lines = lines[1:]
    return lines[0] if lines else ""


def main(source_dir):
    root = pathlib.Path(source_dir)
    files = [root / "CMakeLists.txt", root / ".ci" / "run"]
    for folder in FOLDERS:
        files += sorted(p for p in (root / folder).rglob("*") if p.is_file())
    missing = []
    for path in files:
        line = "# " + LICENCE if path.name == "run" else wanted_line(path)
        if line and first_line(path) != line:
            missing.append(str(path.relative_to(root)))
    for name in missing:
        print(f"{name}: does not start with the licence line")
    if missing:
        print(f"{len(missing)} files lack the licence line")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
