#!/usr/bin/python3
"""Writes the seed corpus of the 'cmap' fuzz target into fuzz/corpus/cmap: the
'cmap' table of each fixture and of a few Debian fonts, and every subtable of them
alone behind a one-record header (run with Debian's /usr/bin/python3)."""
import hashlib
import os
import struct

from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "cmap")
FONTS = [
    os.path.join(ROOT, "tests", "fixtures", "sfnt", "cmaps.ttf"),
    os.path.join(ROOT, "tests", "fixtures", "sfnt", "cmaps-bad.ttf"),
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/opentype/freefont/FreeSerif.otf",
]


def write(data):
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    for path in FONTS:
        data = TTFont(path, lazy=True).reader["cmap"]
        write(data)
        count = struct.unpack(">H", data[2:4])[0]
        offsets = sorted({struct.unpack(">L", data[8 + 8 * i:12 + 8 * i])[0]
                          for i in range(count)} | {len(data)})
        for start, end in zip(offsets, offsets[1:]):
            platform, encoding = 3, 1
            write(struct.pack(">HHHHL", 0, 1, platform, encoding, 12) + data[start:end])


if __name__ == "__main__":
    main()
