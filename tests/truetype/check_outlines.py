#!/usr/bin/python3
"""Cross-check of the TrueType glyph loader against fontTools.

For every glyph of every font given, the engine's unscaled outline (points,
on-curve flags, contour ends, advance) must equal fontTools' reading of the same
glyph, composites flattened. With --ppem the engine's unhinted scaled outline
must equal an exact model of the scaling arithmetic (16.16 multiplications with
rounding, components placed after their own scaling), and its linear advance
the design advance in 16.16 pixels.

usage: check_outlines.py DUMP_PROGRAM [--ppem N ...] (--package NAME | FONT)...
"""
import subprocess
import sys

from fontTools.ttLib import TTFont

ARGS_ARE_XY = 0x2
ROUND_XY = 0x4
SCALED_OFFSET = 0x800


def mulfix(a, b):
    """16.16 multiplication rounded half away from zero, as the engine does."""
    s = -1 if (a < 0) != (b < 0) else 1
    return s * ((abs(a) * abs(b) + 0x8000) >> 16)


def divfix(a, b):
    s = -1 if (a < 0) != (b < 0) else 1
    return s * (((abs(a) << 16) + (abs(b) >> 1)) // abs(b))


def muldiv(a, b, c):
    """a * b / c rounded half away from zero, as the engine does."""
    s = -1 if (a < 0) != (b < 0) else 1
    return s * ((abs(a) * abs(b) + c // 2) // c)


def pix_round(v):
    return (v + 32) & ~63


def sqrt_fixed(x):
    """Square root of a 16.16 value, as 16.16."""
    import math
    return math.isqrt(x << 16) if x > 0 else 0


def f2dot14_to_fixed(v):
    return int(round(v * 16384)) * 4


def run_dump(dump, font, ppem):
    cmd = [dump, font] + ([str(ppem)] if ppem else [])
    out = subprocess.run(cmd, capture_output=True, text=True, check=False).stdout
    header = None
    glyphs = {}
    for line in out.splitlines():
        if line.startswith("F "):
            header = dict(kv.split("=") for kv in line[2:].split())
        elif line.startswith("G "):
            parts = line.split()
            idx = int(parts[1])
            rec = dict(p.split("=", 1) for p in parts[2:])
            glyphs[idx] = rec
        elif line.startswith("E "):
            raise SystemExit(f"{font}: engine failed: {line}")
    return header, glyphs


def parse_points(rec):
    if rec["pts"] == "":
        return []
    return [tuple(int(v) for v in p.split(",")) for p in rec["pts"].split(";")]


def parse_ends(rec):
    return [int(v) for v in rec["ends"].split(",")] if rec["ends"] else []


class Model:
    """Exact model of unhinted scaled loading."""

    def __init__(self, font, xs, ys):
        self.glyf = font["glyf"]
        self.order = font.getGlyphOrder()
        self.hmtx = font["hmtx"]
        self.xs, self.ys = xs, ys

    def load(self, name, depth=0):
        g = self.glyf[name]
        if g.numberOfContours == 0:
            return [], [], []
        if not g.isComposite():
            coords, ends, flags = g.getCoordinates(self.glyf)
            pts = [(mulfix(x, self.xs), mulfix(y, self.ys)) for x, y in coords]
            return pts, list(ends), [f & 1 for f in flags]
        pts, ends, on = [], [], []
        for comp in g.components:
            cpts, cends, con = self.load(comp.glyphName, depth + 1)
            base = len(pts)
            t = getattr(comp, "transform", None)
            if t is not None:
                xx = f2dot14_to_fixed(t[0][0])
                xy = f2dot14_to_fixed(t[1][0])
                yx = f2dot14_to_fixed(t[0][1])
                yy = f2dot14_to_fixed(t[1][1])
                cpts = [(mulfix(x, xx) + mulfix(y, xy), mulfix(x, yx) + mulfix(y, yy))
                        for x, y in cpts]
            if not hasattr(comp, "firstPt"):
                dx, dy = comp.x, comp.y
                if dx or dy:
                    if t is not None and comp.flags & SCALED_OFFSET:
                        dx = mulfix(dx, sqrt_fixed(mulfix(xx, xx) + mulfix(xy, xy)))
                        dy = mulfix(dy, sqrt_fixed(mulfix(yx, yx) + mulfix(yy, yy)))
                    dx, dy = mulfix(dx, self.xs), mulfix(dy, self.ys)
                    if comp.flags & ROUND_XY:
                        dx, dy = pix_round(dx), pix_round(dy)
            else:
                k, l = comp.firstPt, comp.secondPt
                allpts = pts + cpts
                dx = allpts[k][0] - allpts[base + l][0]
                dy = allpts[k][1] - allpts[base + l][1]
            cpts = [(x + dx, y + dy) for x, y in cpts]
            ends += [e + base for e in cends]
            pts += cpts
            on += con
        return pts, ends, on


def check_font(dump, path, ppem, expect_errors=None):
    """expect_errors maps glyph names to the error their load must end with."""
    expect_errors = expect_errors or {}
    font = TTFont(path, lazy=True)
    if "glyf" not in font:
        return 0
    header, glyphs = run_dump(dump, path, ppem)
    upem = font["head"].unitsPerEm
    order = font.getGlyphOrder()
    failures = 0
    model = None
    if ppem:
        xs = divfix(ppem * 64, upem)
        if int(header["xs"]) != xs or int(header["ys"]) != xs:
            print(f"{path}: scale {header['xs']},{header['ys']} expected {xs}")
            return 1
        model = Model(font, xs, xs)
    bit1_clear = not (font["head"].flags & 2)
    for gid, name in enumerate(order):
        rec = glyphs.get(gid)
        if name in expect_errors:
            got = rec and rec.get("err")
            if got != str(expect_errors[name]):
                print(f"{path}: glyph {gid} ({name}): error {got} expected {expect_errors[name]}")
                failures += 1
            continue
        if rec is None or "err" in rec:
            print(f"{path}: glyph {gid} ({name}): engine error {rec and rec.get('err')}")
            failures += 1
            continue
        pts = parse_points(rec)
        ends = parse_ends(rec)
        adv, lsb = font["hmtx"][name]
        if font["post"].isFixedPitch:
            # Fixed-pitch fonts advance every glyph by the widest advance.
            adv = font["hhea"].advanceWidthMax
        if ppem:
            want_pts, want_ends, want_on = model.load(name)
            g = font["glyf"][name]
            if bit1_clear and g.numberOfContours != 0:
                shift = mulfix(g.xMin - lsb, model.xs)
                want_pts = [(x - shift, y) for x, y in want_pts]
            # The linear advance is the design advance in 16.16 pixels.
            if int(rec["lin"]) != muldiv(adv, model.xs, 64):
                print(f"{path}: glyph {gid} ({name}) ppem={ppem}: linear advance {rec['lin']}"
                      f" expected {muldiv(adv, model.xs, 64)}")
                failures += 1
        else:
            g = font["glyf"][name]
            if g.numberOfContours == 0:
                want_pts, want_ends, want_on = [], [], []
            else:
                coords, want_ends, flags = g.getCoordinates(font["glyf"])
                want_pts = [(int(round(x)), int(round(y))) for x, y in coords]
                want_on = [f & 1 for f in flags]
                want_ends = list(want_ends)
                if bit1_clear:
                    shift = g.xMin - lsb
                    want_pts = [(x - shift, y) for x, y in want_pts]
            if int(rec["adv"]) != adv:
                print(f"{path}: glyph {gid} ({name}): advance {rec['adv']} expected {adv}")
                failures += 1
        got_pts = [(x, y) for x, y, _ in pts]
        got_on = [o for _, _, o in pts]
        if got_pts != want_pts or got_on != want_on or ends != want_ends:
            failures += 1
            if failures <= 10:
                print(f"{path}: glyph {gid} ({name}) ppem={ppem}: outline differs")
                for i, (a, b) in enumerate(zip(got_pts, want_pts)):
                    if a != b:
                        print(f"   point {i}: engine {a} expected {b}")
                        break
                if len(got_pts) != len(want_pts):
                    print(f"   points: engine {len(got_pts)} expected {len(want_pts)}")
                if ends != want_ends:
                    print(f"   ends: engine {ends[:8]} expected {want_ends[:8]}")
                if got_on != want_on:
                    print("   on-curve flags differ")
    print(f"{path} ppem={ppem}: {len(order)} glyphs, {failures} differ")
    return failures


def package_fonts(package):
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    return sorted(f for f in files if f.lower().endswith((".ttf", ".ttc")))


def main():
    args = sys.argv[1:]
    dump = args.pop(0)
    ppems = []
    while args and args[0] == "--ppem":
        args.pop(0)
        ppems.append(int(args.pop(0)))
    fonts = []
    while args:
        if args[0] == "--package":
            fonts.extend(package_fonts(args[1]))
            args = args[2:]
        else:
            fonts.append(args.pop(0))
    if not fonts:
        raise SystemExit("no fonts")
    total = 0
    for font in fonts:
        for ppem in [0] + ppems:
            total += check_font(dump, font, ppem)
    if total:
        raise SystemExit(f"{total} glyphs differ")


if __name__ == "__main__":
    main()
