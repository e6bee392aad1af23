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
outline is reversed.

usage: check_outline_ops.py DUMP_PROGRAM (--package NAME | FONT)...
"""
import subprocess
import sys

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


def run_dump(dump, path):
    out = subprocess.run([dump, path], capture_output=True, text=True, check=False).stdout
    glyphs, boxes, orientations = {}, {}, {}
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
    return glyphs, boxes, orientations


def check_font(dump, path):
    font = TTFont(path, lazy=True)
    if "glyf" not in font:
        return 0
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    # Without head flag bit 1 the engine puts the left side bearing at x = lsb.
    shift_lsb = not (font["head"].flags & 2)
    glyphs, boxes, orientations = run_dump(dump, path)
    decided = [0, 0]
    failures = 0
    order = font.getGlyphOrder()
    for gid, name in enumerate(order):
        fields = glyphs.get(gid)
        if fields is None or any(f.startswith("err=") for f in fields):
            print(f"{path}: glyph {gid} ({name}): engine error {fields}")
            failures += 1
            continue
        glyph = glyf[name]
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
    while args:
        if args[0] == "--package":
            fonts.extend(package_fonts(args[1]))
            args = args[2:]
        else:
            fonts.append(args.pop(0))
    if not fonts:
        raise SystemExit("no fonts")
    total = sum(check_font(dump, font) for font in fonts)
    if total:
        raise SystemExit(f"{total} glyphs differ")


if __name__ == "__main__":
    main()
