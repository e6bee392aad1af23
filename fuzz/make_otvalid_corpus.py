#!/usr/bin/python3
"""Writes the seed corpus of the 'otvalid' fuzz target into fuzz/corpus/otvalid:
the layout tables of a few Debian fonts and of the fontTools-built fixture of
tests/otvalid/otvalid_crosscheck.py, each behind the one-table header (odd first
byte, glyph count), and the fixture font whole (even first byte). Run with
Debian's /usr/bin/python3."""
import hashlib
import os
import struct
import sys
import tempfile

from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "otvalid")
sys.path.insert(0, os.path.join(ROOT, "tests", "otvalid"))
import otvalid_crosscheck  # noqa: E402

FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
    "/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyredejavu-math.otf",
]
TAGS = ["BASE", "GDEF", "GPOS", "GSUB", "JSTF", "MATH"]
MAX_SEED = 24 << 10


def write(data):
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def write_tables(font):
    glyphs = font["maxp"].numGlyphs
    for tag in TAGS:
        if tag in font.reader and len(font.reader[tag]) <= MAX_SEED:
            write(b"\x01" + struct.pack(">H", glyphs) + font.reader[tag])


def main():
    os.makedirs(OUT, exist_ok=True)
    for path in FONTS:
        write_tables(TTFont(path))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "fixture.ttf")
        otvalid_crosscheck.build_fixture(path)
        write_tables(TTFont(path))
        with open(path, "rb") as f:
            write(b"\x00" + f.read())


if __name__ == "__main__":
    main()
