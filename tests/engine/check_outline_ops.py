#!/usr/bin/python3
"""Cross-check of outline decomposition, boxes and orientation against fontTools.

For every glyph of every font given, the segments the engine's outline walk
produces (lines, conics with their implied on-curve points, cubics) must equal
what fontTools draws for the same glyph into a recording pen, composites
flattened. Both sides are compared in doubled font units, where every implied
on-curve point is exact. A contour is compared as a closed cycle of segments:
the two readings may start a contour at different points, and the closing line
is explicit on one side and implied by closePath on the other; zero-length
lines are dropped on both sides. The control box must equal fontTools' control
bounds, and the exact box its bounds (curve extrema included) within one unit.
The orientation must follow the sign of the area fontTools finds for the
leftmost contour (the contour the orientation is decided by), and flip when the
outline is reversed. Loaded without recursion, a composite must report through
the sub-glyph query exactly the components fontTools reads.

usage: check_outline_ops.py DUMP_PROGRAM (--package NAME | --composite-fixture | FONT)...
"""
import os
import subprocess
import sys
import tempfile

from fontTools.pens.areaPen import AreaPen
from fontTools.pens.basePen import decomposeQuadraticSegment
from fontTools.pens.boundsPen import BoundsPen, ControlBoundsPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

TRUETYPE, POSTSCRIPT = 0, 1


def close_contour(segments, start, cur):
    if cur != start:
        segments.append(("L", cur, start))
    segments = [s for s in segments if not (s[0] == "L" and s[1] == s[2])]
    if not segments:
        return (("P", start),)
    # The least rotation names the cycle whatever point it was started from.
    return min(tuple(segments[i:] + segments[:i]) for i in range(len(segments)))


def engine_contours(fields):
    """Contours of one dump line: M/L/Q/C records with doubled coordinates."""
    contours = []
    segments, start, cur = None, None, None
    i = 0
    while i < len(fields):
        op = fields[i]
        n = {"M": 2, "L": 2, "Q": 4, "C": 6}[op]
        v = [int(x) for x in fields[i + 1:i + 1 + n]]
        pts = [(v[k], v[k + 1]) for k in range(0, n, 2)]
        i += 1 + n
        if op == "M":
            if segments is not None:
                contours.append(close_contour(segments, start, cur))
            segments, start, cur = [], pts[0], pts[0]
            continue
        segments.append((op, cur) + tuple(pts))
        cur = pts[-1]
    if segments is not None:
        contours.append(close_contour(segments, start, cur))
    return contours


def doubled(p):
    # Composite transforms can give fractional coordinates: the engine keeps the
    # nearest integer, as the outline cross-check in tests/truetype shows.
    return (2 * int(round(p[0])), 2 * int(round(p[1])))


def flattened(glyph, glyf):
    """A simple glyph with a composite's points, as fontTools places them."""
    if not glyph.isComposite():
        return glyph
    coords, ends, flags = glyph.getCoordinates(glyf)
    flat = Glyph()
    flat.numberOfContours = len(ends)
    flat.coordinates = coords
    flat.endPtsOfContours = list(ends)
    flat.flags = flags
    flat.program = None
    return flat


def fonttools_contours(glyph, glyf, offset):
    pen = RecordingPen()
    flattened(glyph, glyf).draw(pen, glyf, offset)
    contours = []
    segments, start, cur = None, None, None
    for op, args in pen.value:
        if op == "moveTo":
            segments, start, cur = [], doubled(args[0]), doubled(args[0])
        elif op == "lineTo":
            p = doubled(args[0])
            segments.append(("L", cur, p))
            cur = p
        elif op == "qCurveTo":
            pts = [None if p is None else doubled(p) for p in args]
            if pts[-1] is None:
                # No on-curve point: the contour starts between its last and
                # first controls.
                offs = pts[:-1]
                start = ((offs[-1][0] + offs[0][0]) // 2, (offs[-1][1] + offs[0][1]) // 2)
                segments, cur = [], start
                pts = offs + [start]
            if len(pts) == 1:
                segments.append(("L", cur, pts[0]))
                cur = pts[0]
                continue
            for c, p in decomposeQuadraticSegment(pts):
                c = (int(c[0]), int(c[1]))
                p = (int(p[0]), int(p[1]))
                segments.append(("Q", cur, c, p))
                cur = p
        elif op == "curveTo":
            pts = [doubled(p) for p in args]
            segments.append(("C", cur) + tuple(pts))
            cur = pts[-1]
        elif op in ("closePath", "endPath"):
            contours.append(close_contour(segments, start, cur))
            segments = None
    return contours


def fonttools_boxes(glyph, glyf, offset):
    """(exact bounds, control bounds) of the drawn glyph; an empty glyph has zero boxes."""
    boxes = []
    for pen in (BoundsPen(None), ControlBoundsPen(None)):
        flattened(glyph, glyf).draw(pen, glyf, offset)
        boxes.append(pen.bounds or (0, 0, 0, 0))
    return boxes


def fonttools_orientation(glyph, glyf):
    """Orientation by the area of the leftmost contour of at least three points
    with a box of non-zero width and height; None when there is no such contour."""
    flat = flattened(glyph, glyf)
    if flat.numberOfContours <= 0:
        return None
    coords = list(flat.coordinates)
    best, first = None, 0
    for last in flat.endPtsOfContours:
        pts = coords[first:last + 1]
        if len(pts) >= 3:
            xs, ys = [p[0] for p in pts], [p[1] for p in pts]
            if max(xs) > min(xs) and max(ys) > min(ys) and (best is None or min(xs) < best[0]):
                best = (min(xs), first, last)
        first = last + 1
    if best is None:
        return None
    one = Glyph()
    one.numberOfContours = 1
    one.coordinates = GlyphCoordinates(coords[best[1]:best[2] + 1])
    one.endPtsOfContours = [best[2] - best[1]]
    one.flags = flat.flags[best[1]:best[2] + 1]
    one.program = None
    pen = AreaPen()
    one.draw(pen, glyf)
    # fontTools counts counter-clockwise area as positive.
    return TRUETYPE if pen.value < 0 else POSTSCRIPT


ARGS_ARE_XY = 0x2
MORE_COMPONENTS = 0x20
KEPT_FLAGS = 0x4 | 0x200 | 0x400 | 0x800 | 0x1000  # the flags fontTools keeps


def fonttools_components(glyph, font):
    """('comp', [(glyph, flags, arg1, arg2, xx, xy, yx, yy)]) or ('outl', [])."""
    if not glyph.isComposite():
        return "outl", []
    comps = []
    for k, comp in enumerate(glyph.components):
        more = MORE_COMPONENTS if k < len(glyph.components) - 1 else 0
        if hasattr(comp, "firstPt"):
            flags, args = more, (comp.firstPt, comp.secondPt)
        else:
            flags, args = more | ARGS_ARE_XY, (comp.x, comp.y)
        t = getattr(comp, "transform", [[1, 0], [0, 1]])
        fixed = [int(round(v * 16384)) * 4 for v in (t[0][0], t[1][0], t[0][1], t[1][1])]
        comps.append((font.getGlyphID(comp.glyphName), comp.flags | flags) + args + tuple(fixed))
    return "comp", comps


def engine_components(fields):
    if not fields or fields[-1] != "end":
        return None
    comps = []
    for f in fields[1:-1]:
        v = [int(x) for x in f.split(",")]
        # Keep the flags fontTools keeps, and the two structural ones it implies.
        v[1] &= KEPT_FLAGS | ARGS_ARE_XY | MORE_COMPONENTS
        comps.append(tuple(v))
    return fields[0], comps


def run_dump(dump, path):
    out = subprocess.run([dump, path], capture_output=True, text=True, check=False).stdout
    glyphs, boxes, orientations, components = {}, {}, {}, {}
    for line in out.splitlines():
        if line.startswith("E "):
            raise SystemExit(f"{path}: engine failed: {line}")
        if line.startswith("G "):
            fields = line.split()
            glyphs[int(fields[1])] = fields[2:]
        elif line.startswith("B "):
            fields = line.split()
            boxes[int(fields[1])] = [int(v) for v in fields[2:10]] if len(fields) == 10 else None
        elif line.startswith("O "):
            fields = line.split()
            orientations[int(fields[1])] = (int(fields[2]), int(fields[3]))
        elif line.startswith("S "):
            fields = line.split()
            components[int(fields[1])] = engine_components(fields[2:])
    return glyphs, boxes, orientations, components


def check_font(dump, path, expect_errors=None):
    """expect_errors maps glyph names to the error their full load must end with."""
    expect_errors = expect_errors or {}
    font = TTFont(path, lazy=True)
    if "glyf" not in font:
        return 0
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    # Without head flag bit 1 the engine puts the left side bearing at x = lsb.
    shift_lsb = not (font["head"].flags & 2)
    glyphs, boxes, orientations, components = run_dump(dump, path)
    decided = [0, 0]
    failures = 0
    order = font.getGlyphOrder()
    for gid, name in enumerate(order):
        glyph = glyf[name]
        want_components = fonttools_components(glyph, font)
        if components.get(gid) != want_components:
            failures += 1
            print(f"{path}: glyph {gid} ({name}): components {components.get(gid)} "
                  f"expected {want_components}")
            continue
        fields = glyphs.get(gid)
        if name in expect_errors:
            if fields != [f"err={expect_errors[name]}"]:
                failures += 1
                print(f"{path}: glyph {gid} ({name}): {fields} expected error {expect_errors[name]}")
            continue
        if fields is None or any(f.startswith("err=") for f in fields):
            print(f"{path}: glyph {gid} ({name}): engine error {fields}")
            failures += 1
            continue
        offset = 0
        if shift_lsb and glyph.numberOfContours != 0:
            offset = hmtx[name][1] - glyph.xMin
        exact, control = fonttools_boxes(glyph, glyf, offset)
        box = boxes.get(gid)
        if (box is None or box[4:] != [int(round(v)) for v in control]
                or any(abs(a - b) > 1 for a, b in zip(box[:4], exact))):
            failures += 1
            print(f"{path}: glyph {gid} ({name}): boxes {box} expected exact "
                  f"{tuple(round(v, 2) for v in exact)} control {control}")
            continue
        orientation = fonttools_orientation(glyph, glyf)
        if orientation is not None:
            want_pair = (orientation, 1 - orientation)
            decided[orientation] += 1
            if orientations.get(gid) != want_pair:
                failures += 1
                print(f"{path}: glyph {gid} ({name}): orientation (plain, reversed) "
                      f"{orientations.get(gid)} expected {want_pair}")
                continue
        want = fonttools_contours(glyph, glyf, offset)
        got = engine_contours(fields)
        if got != want:
            failures += 1
            if failures <= 10:
                print(f"{path}: glyph {gid} ({name}): segments differ")
                print(f"   contours: engine {len(got)} fontTools {len(want)}")
                for k, (a, b) in enumerate(zip(got, want)):
                    if a != b:
                        j = next((j for j, (x, y) in enumerate(zip(a, b)) if x != y),
                                 min(len(a), len(b)))
                        print(f"   contour {k}, segment {j} of {len(a)}/{len(b)}: "
                              f"engine {a[j:j + 2]} fontTools {b[j:j + 2]}")
                        break
    print(f"{path}: {len(order)} glyphs ({decided[0]} clockwise, {decided[1]} counter-clockwise),"
          f" {failures} differ")
    return failures


def package_fonts(package):
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    return sorted(f for f in files if f.lower().endswith((".ttf", ".ttc")))


def main():
    args = sys.argv[1:]
    dump = args.pop(0)
    fonts = []
    composite_fixture = False
    while args:
        if args[0] == "--composite-fixture":
            composite_fixture = True
            args.pop(0)
        elif args[0] == "--package":
            fonts.extend(package_fonts(args[1]))
            args = args[2:]
        else:
            fonts.append(args.pop(0))
    if not fonts and not composite_fixture:
        raise SystemExit("no fonts")
    total = sum(check_font(dump, font) for font in fonts)
    if composite_fixture:
        # The composites the packaged fonts lack: transformed, scaled and
        # point-matched components, nesting, and a glyph that includes itself.
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                        "..", "truetype"))
        import check_composites
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "composites.ttf")
            check_composites.build(path)
            total += check_font(dump, path, expect_errors={"self": 21})
    if total:
        raise SystemExit(f"{total} glyphs differ")


if __name__ == "__main__":
    main()
