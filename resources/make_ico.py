#!/usr/bin/env python3
"""Writes ProgramIcon.ico, the program's icon for Windows (the executable,
the window, the Start menu), from the PNG images make_icon.py drew. An ICO
file may hold PNG images as they are; Windows Vista and later read them."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent
images = [(size, (here / f"ProgramIcon{size}.png").read_bytes()) for size in (32, 64, 128)]

header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
data = b""
for size, png in images:
    # Width and height of 256 are written as 0; the rest as they are.
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
    data += png
(here / "ProgramIcon.ico").write_bytes(header + entries + data)
