"""Saves pictures of the program's three windows on Wayland (weston headless,
the windows decorated by Qt itself): the main window and the generation
dialog during the first step of "Varden alap ", and the information window.
The program is driven through the accessibility bus, its sound goes to a
private null sink, and each picture is cut out of weston's screenshot where
weston's scene graph says the window lies.

    DRVARDEN_PROGRAM=build/bin/DrVardenFree /usr/bin/python3 \\
        tests/desktop/wayland_screenshots.py take docs
"""

import glob
import os
import re
import struct
import subprocess
import zlib

from desktop import (DIALOG, MAIN_WINDOW, find_one, label_names, main, press, press_stop,
                     require, step_dialog, windows)

BASIC_STEPS = ("10000", "5000", "1800", "1500", "690", "650", "600", "465", "2.165", "2.008")


def read_png(path):
    """Width, height and rows of RGB bytes of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    offset, idat = 8, b""
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                up_left = previous[i - channels] if i >= channels else 0
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else up_left)) & 0xFF
        rows.append(line)
        previous = line
    if channels == 4:
        rows = [bytearray(b for i in range(0, stride, 4) for b in row[i:i + 3]) for row in rows]
    return width, height, rows


def write_png(path, rows, x, y, width, height):
    """The rectangle of RGB rows as an RGB PNG."""
    picture = b"".join(b"\x00" + bytes(row[x * 3:(x + width) * 3]) for row in rows[y:y + height])

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                                  0, 0, 0))
                + chunk(b"IDAT", zlib.compress(picture, 9)) + chunk(b"IEND", b""))


def window_rectangles(desktop):
    """Where weston shows each top-level window: title -> (x, y, width,
    height), from its scene graph."""
    dump = subprocess.Popen(["weston-debug", "scene-graph"], env=desktop.env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        out, _ = dump.communicate(timeout=3)
    except subprocess.TimeoutExpired:
        dump.terminate()
        out, _ = dump.communicate()
    found = {}
    for title, x1, y1, x2, y2 in re.findall(
            r"top-level window '(.*?)' of [^\n]*\n\s*position: \((-?\d+), (-?\d+)\) -> "
            r"\((-?\d+), (-?\d+)\)", out):
        found[title] = (int(x1), int(y1), int(x2) - int(x1), int(y2) - int(y1))
    return found


def screenshot(desktop):
    folder = os.path.join(desktop.folder, "shots")
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, "*.png")):
        os.remove(old)
    # Let the windows be painted and weston composite them.
    desktop.settle(1.5)
    subprocess.run(["weston-screenshooter"], env=desktop.env, cwd=folder, check=True, timeout=15)
    shots = glob.glob(os.path.join(folder, "*.png"))
    assert len(shots) == 1, shots
    return read_png(shots[0])


def save(desktop, picture, title, path):
    rectangles = window_rectangles(desktop)
    assert title in rectangles, "weston shows no window %r: %s" % (title, sorted(rectangles))
    x, y, width, height = rectangles[title]
    write_png(path, picture[2], x, y, width, height)
    print("saved %s (%dx%d at %d,%d)" % (path, width, height, x, y))


def take(desktop, folder):
    require("weston-screenshooter", "weston-debug")
    folder = os.path.abspath(folder)
    desktop.start_accessibility_bus()
    desktop.start_pulseaudio()
    desktop.start_weston(debug=True)
    desktop.start_program()
    app = desktop.application()
    main_window = windows(app)[MAIN_WINDOW]

    assert press(find_one(main_window, "push button", "Varden alap "))
    desktop.wait_until(lambda: step_dialog(app, BASIC_STEPS[0]), 15, "the first step")
    picture = screenshot(desktop)
    save(desktop, picture, MAIN_WINDOW, os.path.join(folder, "wayland-main-window.png"))
    save(desktop, picture, DIALOG, os.path.join(folder, "wayland-generation-dialog.png"))
    for frequency in BASIC_STEPS:
        press_stop(desktop, app, desktop.wait_until(lambda: step_dialog(app, frequency), 15,
                                                    "the step %s HZ" % frequency))
    desktop.wait_until(lambda: label_names(main_window) == ["", "Vége"], 15, '"Vége"')

    assert press(find_one(main_window, "push button", "Információ"))
    desktop.wait_until(lambda: "Információ" in windows(app), 10, "the information window")
    save(desktop, screenshot(desktop), "Információ",
         os.path.join(folder, "wayland-information-window.png"))


if __name__ == "__main__":
    raise SystemExit(main({"take": take}))
