#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when an #include in src/ or tools/ runs against the layering: a room
includes only the rooms below it, and the core includes no Qt header.
   check_layers.py SOURCE_DIR"""
import pathlib
import re
import sys

CORE = {"common", "platform", "device", "storage", "files", "export", "trend", "records", "central", "gather", "web"}
# What each room may include besides itself (docs/architecture.md draws it).
ALLOWED = {
    "common": set(),
    "platform": set(),
    "device": {"common", "platform"},
    "storage": {"common", "platform"},
    "files": {"common", "platform", "storage"},
    "export": {"common", "platform", "storage"},
    "trend": {"common", "platform", "storage"},
    "records": {"common", "platform", "storage"},
    "central": {"common", "platform", "device", "storage", "files", "export", "trend", "records"},
    "gather": {"common", "platform", "storage", "records", "central"},
    "web": {"common", "platform", "storage", "export"},
    "view": {"common", "platform", "storage", "export", "trend"},
    "app": CORE | {"view"},
    "tools": CORE,
}
QT_ALLOWED = {"view", "app"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"^(Q[A-Za-z]|qcustomplot)")


def main(source_dir):
    root = pathlib.Path(source_dir)
    rooms = {p.name for p in (root / "src").iterdir() if p.is_dir()}
    faults = []
    files = [*root.glob("src/**/*"), *root.glob("tools/**/*")]
    for path in sorted(f for f in files if f.suffix in (".h", ".cpp")):
        relative = path.relative_to(root)
        room = relative.parts[1] if relative.parts[0] == "src" else "tools"
        if room not in ALLOWED:
            faults.append(f"{relative}: the room {room} has no place in the layering yet"
                          " (add it to this script and to docs/architecture.md)")
            continue
        for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = header.split("/")[0]
            if target in rooms and target != room and target not in ALLOWED[room]:
                faults.append(f"{relative}: includes {header}, but {room} may not include {target}")
            if QT_HEADER.match(header) and room not in QT_ALLOWED:
                faults.append(f"{relative}: includes the Qt header {header} in the core")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
