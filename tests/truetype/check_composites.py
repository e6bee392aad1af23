#!/usr/bin/python3
"""Composite glyphs the packaged fonts lack, built with fontTools and checked the
same way as the packaged fonts: offsets rounded to the grid, scaled offsets, a
2x2 matrix, point matching, nesting, and a composite that includes itself (which
must fail with error 21 and leave the other glyphs intact).

usage: check_composites.py DUMP_PROGRAM
"""
import os
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_outlines  # noqa: E402

ARGS_ARE_XY = 0x2
ROUND_XY = 0x4
SCALED_OFFSET = 0x800


def simple(points):
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen.glyph()


def component(name, x=0, y=0, flags=ARGS_ARE_XY, transform=None, match=None):
    c = GlyphComponent()
    c.glyphName = name
    c.flags = flags
    if match is not None:
        c.firstPt, c.secondPt = match
        c.flags &= ~ARGS_ARE_XY
    else:
        c.x, c.y = x, y
    if transform is not None:
        c.transform = transform
    return c


def composite(components):
    g = Glyph()
    g.numberOfContours = -1
    g.components = components
    return g


def build(path):
    order = [".notdef", "box", "tri", "offset", "scaled", "matrix", "match", "nested", "self"]
    glyphs = {
        ".notdef": Glyph(),
        "box": simple([(40, 0), (40, 700), (460, 700), (460, 0)]),
        "tri": simple([(0, 0), (150, 301), (299, 0)]),
        "offset": composite([component("box"),
                             component("tri", 517, 233, ARGS_ARE_XY | ROUND_XY)]),
        # Positive axis scales: the offset scale rule agrees with a full transform.
        # Transformed points and offsets stay integral in font units, where
        # fontTools rounds once and the engine rounds every product.
        "scaled": composite([component("box", 102, 58, ARGS_ARE_XY | SCALED_OFFSET,
                                       [[0.5, 0], [0, 1.5]]),
                             component("tri", 300, 0)]),
        "matrix": composite([component("box", 80, -20, ARGS_ARE_XY,
                                       [[0.75, 0.25], [-0.25, 0.75]])]),
        # tri's point 0 is moved onto box's point 2.
        "match": composite([component("box"), component("tri", match=(2, 0))]),
        "nested": composite([component("match"), component("offset", 600, 0),
                             component("scaled", 0, 800)]),
        # Built pointing at "box"; save() turns its second component into itself.
        "self": composite([component("box"), component("box", 10, 10)]),
    }
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(order[1:])})
    fb.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        g = fb.font["glyf"][name]
        metrics[name] = (1200, getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Composite Fixture", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font["head"].flags = 0x3
    fb.font["maxp"].maxComponentDepth = 3
    fb.save(path)
    make_self_reference(path, order.index("box"), order.index("self"))


def make_self_reference(path, old, new):
    """Points the second component of the last glyph at the glyph itself."""
    font = TTFont(path)
    data = bytearray(open(path, "rb").read())
    glyf = next(t for t in font.reader.tables.values() if t.tag == "glyf")
    start = font["loca"][new] + glyf.offset
    # Header (10 bytes), first component with byte arguments (6 bytes), then the
    # second component's flags and glyph index.
    index_at = start + 10 + 6 + 2
    assert int.from_bytes(data[index_at:index_at + 2], "big") == old
    data[index_at:index_at + 2] = new.to_bytes(2, "big")
    open(path, "wb").write(data)


def main():
    dump = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "composites.ttf")
        build(path)
        total = 0
        for ppem in (0, 12, 37, 100):
            total += check_outlines.check_font(dump, path, ppem, expect_errors={"self": 21})
    if total:
        raise SystemExit(f"{total} glyphs differ")


if __name__ == "__main__":
    main()
