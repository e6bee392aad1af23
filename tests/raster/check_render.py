#!/usr/bin/python3
"""Checks the PNG images of ombrel-render against the font as fontTools reads it.

  check_render.py RENDER_TOOL FONT

For each render mode the tool writes a line of text, unhinted. The script decodes
the PNG itself, lays the text out from fontTools' character map, advances and
'kern' pairs, and checks the image size against the tool's report, ink inside
every glyph's box, and no ink outside the boxes. A hinted run is checked for
size and clean margins.
"""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

from fontTools.ttLib import TTFont

# Several pairs of this text are in the fonts' kern tables.
TEXT = "AVATAR To Sphinx of black quartz"
SIZE = 40


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or interlace != 0 or color not in (0, 2):
        raise ValueError("unexpected PNG format %r" % (header,))
    channels = 3 if color == 2 else 1
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append(line)
        prev = line
    # Darkest channel per pixel: 0 is full ink, 255 paper.
    image = [[min(r[x * channels:(x + 1) * channels]) for x in range(width)] for r in rows]
    return width, height, channels, image


def run(tool, font, mode, hinted, out):
    cmd = [tool, "-f", font, "-s", str(SIZE), "-m", mode, "-o", out]
    if not hinted:
        cmd.append("-n")
    cmd.append(TEXT)
    res = subprocess.run(cmd, capture_output=True, text=True)
    if res.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), res.returncode, res.stderr))
    m = re.search(r": (\d+) x (\d+), (\d+) glyphs, baseline origin at \((-?\d+), (-?\d+)\)",
                  res.stdout)
    if not m:
        raise RuntimeError("unexpected report: %r" % res.stdout)
    return tuple(int(v) for v in m.groups())


def glyph_boxes(font_path):
    """Pixel boxes (x0, y0, x1, y1), y downwards from the baseline, of the text's glyphs."""
    font = TTFont(font_path)
    scale = SIZE / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    glyf = font["glyf"]
    kern = {}
    if "kern" in font:
        for table in font["kern"].kernTables:
            if getattr(table, "format", 0) == 0:
                kern.update(table.kernTable)
    boxes, pen, prev = [], 0.0, None
    for ch in TEXT:
        name = cmap.get(ord(ch), ".notdef")
        if prev is not None and (prev, name) in kern:
            pen += round(kern[(prev, name)] * scale)  # kerning is rounded to pixels
        origin = math.floor(pen + 0.5)
        g = glyf[name]
        if g.numberOfContours != 0:
            g.recalcBounds(glyf)
            boxes.append((ch, origin + math.floor(g.xMin * scale), -math.ceil(g.yMax * scale),
                          origin + math.ceil(g.xMax * scale), -math.floor(g.yMin * scale)))
        pen += hmtx[name][0] * scale
        prev = name
    return boxes


def check(tool, font):
    failures = []
    boxes = glyph_boxes(font)
    with tempfile.TemporaryDirectory() as tmp:
        for mode in ("gray", "mono", "lcd", "lcdv"):
            out = os.path.join(tmp, mode + ".png")
            w, h, n, ox, oy = run(tool, font, mode, False, out)
            width, height, channels, image = read_png(out)
            want_channels = 3 if mode.startswith("lcd") else 1
            if (width, height, channels) != (w, h, want_channels):
                failures.append("%s: PNG %dx%d/%d, tool reported %dx%d" %
                                (mode, width, height, channels, w, h))
                continue
            if n != len(TEXT):
                failures.append("%s: %d glyphs rendered of %d" % (mode, n, len(TEXT)))
            inside = [[False] * width for _ in range(height)]
            for ch, x0, y0, x1, y1 in boxes:
                x0, x1, y0, y1 = x0 + ox, x1 + ox, y0 + oy, y1 + oy
                area = ink = 0
                for y in range(max(y0 - 1, 0), min(y1 + 1, height)):
                    for x in range(max(x0 - 1, 0), min(x1 + 1, width)):
                        inside[y][x] = True
                        if x0 <= x < x1 and y0 <= y < y1:
                            area += 1
                            ink += image[y][x] < 128
                if area == 0 or ink < 0.05 * area:
                    failures.append("%s: glyph %r at (%d, %d)-(%d, %d): %d of %d pixels inked" %
                                    (mode, ch, x0, y0, x1, y1, ink, area))
            stray = [(x, y) for y in range(height) for x in range(width)
                     if not inside[y][x] and image[y][x] < 250]
            if stray:
                failures.append("%s: %d inked pixels outside the glyph boxes, first %r" %
                                (mode, len(stray), stray[0]))
        # Hinted: the same size of line, ink, and blank margins.
        out = os.path.join(tmp, "hinted.png")
        w, h, n, ox, oy = run(tool, font, "gray", True, out)
        width, height, _, image = read_png(out)
        ink = sum(v < 128 for row in image for v in row)
        margin = [image[y][x] for y in range(height) for x in (0, 1, width - 2, width - 1)]
        if (width, height) != (w, h) or ink < 500 or min(margin) < 255:
            failures.append("hinted: %dx%d (reported %dx%d), %d inked pixels, margin %d" %
                            (width, height, w, h, ink, min(margin)))
    return failures


def main():
    tool, font = sys.argv[1], sys.argv[2]
    failures = check(tool, font)
    for f in failures:
        print("FAIL", f)
    if failures:
        sys.exit(1)
    print("ok: %s" % os.path.basename(font))


if __name__ == "__main__":
    main()
