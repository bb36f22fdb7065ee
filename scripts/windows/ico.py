# SPDX-License-Identifier: GPL-3.0-or-later
"""Joins PNG pictures of the program's icon into one Windows .ico (PNG entries).

Usage: ico.py OUT.ico IN.png...
"""
import struct
import sys


def main(out, pngs):
    images = []
    for path in pngs:
        data = open(path, "rb").read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            sys.exit(f"{path}: not a PNG")
        width, height = struct.unpack(">II", data[16:24])
        if width > 256 or height > 256:
            continue
        images.append((width, height, data))
    images.sort()
    offset = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for width, height, data in images:
        # 256 is written as 0; 32 bits per pixel.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as ico:
        ico.write(header + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
