#!/usr/bin/python3
"""Cross-check of what the auto-fitter measures on a face against fontTools.

From the glyf outlines and the Unicode cmap that fontTools reads, this script
computes on its own, with the measuring rules of the auto-fitter written out
here: the script byte of every glyph (class ranges, digits, default class),
the standard widths of both axes from the letter o (latin) and from U+7530
(CJK, indic), the six latin blue zones from their sample letters and whether
the digits share one advance. The engine's answers come from the dump program
(tests/tools/autofit_metrics_dump.cpp).

usage: check_latin_metrics.py DUMP_PROGRAM FONT...
"""
import subprocess
import sys

from fontTools.ttLib import TTFont

RIGHT, LEFT, UP, DOWN, NONE = 1, -1, 2, -2, 4

LATIN = [(0x0020, 0x007F), (0x00A0, 0x00FF), (0x0100, 0x017F), (0x0180, 0x024F),
         (0x0250, 0x02AF), (0x02B0, 0x02FF), (0x0300, 0x036F), (0x0370, 0x03FF),
         (0x0400, 0x04FF), (0x0500, 0x052F), (0x1D00, 0x1D7F), (0x1D80, 0x1DBF),
         (0x1DC0, 0x1DFF), (0x1E00, 0x1EFF), (0x1F00, 0x1FFF), (0x2000, 0x206F),
         (0x2070, 0x209F), (0x20A0, 0x20CF), (0x2150, 0x218F), (0x2460, 0x24FF),
         (0x2C60, 0x2C7F), (0x2DE0, 0x2DFF), (0xA640, 0xA69F), (0xA720, 0xA7FF),
         (0xFB00, 0xFB06), (0x1D400, 0x1D7FF)]
CJK = [(0x2E80, 0x2EFF), (0x2F00, 0x2FDF), (0x3000, 0x303F), (0x3040, 0x309F),
       (0x30A0, 0x30FF), (0x3100, 0x312F), (0x3130, 0x318F), (0x31A0, 0x31BF),
       (0x31C0, 0x31EF), (0x31F0, 0x31FF), (0x3200, 0x32FF), (0x3300, 0x33FF),
       (0x3400, 0x4DBF), (0x4DC0, 0x4DFF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
       (0xFE30, 0xFE4F), (0xFF00, 0xFFEF), (0x20000, 0x2A6DF), (0x2F800, 0x2FA1F)]
INDIC = [(0x0900, 0x0DFF)]

BLUES = [("THEZOCQS", 2), ("HEZLOCUS", 0), ("fijkdbh", 2), ("xzroesc", 2 | 4),
         ("xzroesc", 0), ("pqgjy", 0)]


def cdiv(a, b):
    """Integer division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def classify(dx, dy):
    if dy >= dx:
        if dy >= -dx:
            d, arm, other = UP, dy, dx
        else:
            d, arm, other = LEFT, dx, dy
    elif dy >= -dx:
        d, arm, other = RIGHT, dx, dy
    else:
        d, arm, other = DOWN, dy, dx
    return d if abs(arm) > 14 * abs(other) else NONE


class Outline:
    """Unscaled points (x, y, on-curve) and contour end indices of a glyph."""

    def __init__(self, font, name):
        glyf = font["glyf"]
        g = glyf[name]
        if g.numberOfContours == 0:
            self.points, self.ends = [], []
            return
        coords, ends, flags = g.getCoordinates(glyf)
        self.points = [(int(round(x)), int(round(y)), bool(f & 1))
                       for (x, y), f in zip(coords, flags)]
        self.ends = list(ends)

    def contours(self):
        first = 0
        for end in self.ends:
            yield first, end
            first = end + 1


def orientation_is_postscript(outline):
    """The leftmost contour of three points or more with a real box decides."""
    best = None
    for first, last in outline.contours():
        if last - first + 1 < 3:
            continue
        pts = outline.points[first:last + 1]
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        if min(xs) == max(xs) or min(ys) == max(ys):
            continue
        if best is None or min(xs) < best[0]:
            best = (min(xs), pts)
    if best is None:
        return False
    pts = best[1]
    area = sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts)))
    return area > 0


class Seg:
    pass


def segments_and_links(outline, upem):
    """Per axis: the segments along the axis' runs, paired into stems."""
    n = len(outline.points)
    prev, nxt = [0] * n, [0] * n
    for first, last in outline.contours():
        for i in range(first, last + 1):
            prev[i] = last if i == first else i - 1
            nxt[i] = first if i == last else i + 1
    out_dir = []
    for i in range(n):
        x, y, _ = outline.points[i]
        nx, ny, _ = outline.points[nxt[i]]
        out_dir.append(classify(nx - x, ny - y))
    ps = orientation_is_postscript(outline)
    result = []
    for dim in (0, 1):
        major = (DOWN if ps else UP) if dim == 0 else (RIGHT if ps else LEFT)
        run = 2 if dim == 0 else 1

        def u(i):
            return outline.points[i][0] if dim == 0 else outline.points[i][1]

        def v(i):
            return outline.points[i][1] if dim == 0 else outline.points[i][0]

        def on_run(i):
            return abs(out_dir[i]) == run

        segs = []
        for first, last in outline.contours():
            length = last - first + 1
            if length <= 1:
                continue
            start = first
            if on_run(start) and on_run(prev[start]):
                k = 1
                while k < length and on_run(prev[start]):
                    start = prev[start]
                    k += 1
            seg = None
            point = start
            for k in range(length + 1):
                end = k == length
                if seg is not None:
                    seg.umin = min(seg.umin, u(point))
                    seg.umax = max(seg.umax, u(point))
                    if out_dir[point] != seg.dir or end:
                        seg.last = point
                        seg.pos = (seg.umin + seg.umax) >> 1
                        seg.min = min(v(seg.first), v(point))
                        seg.max = max(v(seg.first), v(point))
                        seg = None
                if end:
                    break
                if seg is None and on_run(point):
                    seg = Seg()
                    seg.dir = out_dir[point]
                    seg.first = point
                    seg.umin = seg.umax = u(point)
                    seg.score = 32000
                    seg.link = None
                    segs.append(seg)
                point = nxt[point]
        for s in segs:
            if s.first == s.last:
                continue
            fv, lv = v(s.first), v(s.last)
            pv, nv = v(prev[s.first]), v(nxt[s.last])
            if fv < lv:
                if pv < fv:
                    s.min -= cdiv(fv - pv, 2)
                if nv > lv:
                    s.max += cdiv(nv - lv, 2)
            else:
                if pv > fv:
                    s.max += cdiv(pv - fv, 2)
                if nv < lv:
                    s.min -= cdiv(lv - nv, 2)
        # Pairing.
        len_threshold = max(1, 8 * upem // 2048)
        len_score = 6000 * upem // 2048
        for s1 in segs:
            if s1.dir != major or s1.first == s1.last:
                continue
            for s2 in segs:
                if s2.dir != -s1.dir or s2.pos <= s1.pos:
                    continue
                overlap = min(s1.max, s2.max) - max(s1.min, s2.min)
                if overlap < len_threshold:
                    continue
                score = (s2.pos - s1.pos) + len_score // overlap
                if score < s1.score:
                    s1.score, s1.link = score, s2
                if score < s2.score:
                    s2.score, s2.link = score, s1
        for s in segs:
            if s.link is not None and s.link.link is not s:
                s.link = None
        result.append(segs)
    return result


def standard_widths(font, cmap, upem, code):
    widths = [[], []]
    name = cmap.get(code)
    if name is not None:
        outline = Outline(font, name)
        if outline.points:
            for dim, segs in enumerate(segments_and_links(outline, upem)):
                index = {id(s): i for i, s in enumerate(segs)}
                for i, s in enumerate(segs):
                    link = s.link
                    if link is None or link.link is not s or index[id(link)] <= i:
                        continue
                    if len(widths[dim]) >= 16:
                        break
                    widths[dim].append(abs(s.pos - link.pos))
                widths[dim].sort()
    default = 50 * upem // 2048
    axes = []
    for w in widths:
        std = w[0] if w else default
        axes.append((std, std // 5, w))
    return axes


def blue_zones(font, cmap):
    zones = []
    for chars, flags in BLUES:
        top = bool(flags & 2)
        flats, rounds = [], []
        for ch in chars[:12]:
            name = cmap.get(ord(ch))
            if name is None:
                continue
            outline = Outline(font, name)
            if not outline.points:
                continue
            best = None
            for first, last in outline.contours():
                if last <= first:
                    continue
                for i in range(first, last + 1):
                    y = outline.points[i][1]
                    if best is None or (y > best[1] if top else y < best[1]):
                        best = (i, y, first, last)
            is_round = False
            if best is not None:
                i0, y0, first, last = best
                length = last - first + 1
                for step in (-1, 1):
                    p = i0
                    for _ in range(1, length):
                        p += step
                        if p < first:
                            p = last
                        if p > last:
                            p = first
                        if abs(outline.points[p][1] - y0) > 5:
                            if not outline.points[p][2]:
                                is_round = True
                            break
                value = y0
            else:
                value = 0
            (rounds if is_round else flats).append(value)
        if not flats and not rounds:
            continue
        flats.sort()
        rounds.sort()
        if not flats:
            ref = shoot = rounds[len(rounds) // 2]
        elif not rounds:
            ref = shoot = flats[len(flats) // 2]
        else:
            ref, shoot = flats[len(flats) // 2], rounds[len(rounds) // 2]
        if shoot != ref and top == (shoot < ref):
            ref = shoot = cdiv(ref + shoot, 2)
        zones.append((ref, shoot, flags))
    return zones


def digits_same_width(font, cmap):
    hmtx = font["hmtx"].metrics
    fixed = "post" in font and font["post"].isFixedPitch != 0
    advances = set()
    for code in range(0x30, 0x3A):
        name = cmap.get(code)
        if name is None:
            continue
        advances.add(font["hhea"].advanceWidthMax if fixed else hmtx[name][0])
    return 1 if len(advances) <= 1 else 0


def script_bytes(font, cmap):
    order = font.getGlyphOrder()
    gid = {name: i for i, name in enumerate(order)}
    table = [0x7F] * len(order)
    for index, ranges in ((1, LATIN), (2, CJK), (3, INDIC)):
        for first, last in ranges:
            for code in sorted(c for c in cmap if first <= c <= last):
                g = gid[cmap[code]]
                if g != 0 and table[g] == 0x7F:
                    table[g] = index
    for code in range(0x30, 0x3A):
        if code in cmap and gid[cmap[code]] != 0:
            table[gid[cmap[code]]] |= 0x80
    return [2 if b == 0x7F else b for b in table]


def parse(out):
    info = {"scripts": {}}
    current = None
    for line in out.splitlines():
        parts = line.split()
        if parts[0] == "E":
            raise RuntimeError(line)
        if parts[0] == "F":
            info.update({k: int(v) for k, v in (p.split("=") for p in parts[1:])})
        elif parts[0] == "G":
            hexes = parts[1] if len(parts) > 1 else ""
            info["bytes"] = [int(hexes[i:i + 2], 16) for i in range(0, len(hexes), 2)]
        elif parts[0] == "M":
            kv = dict(p.split("=") for p in parts[1:])
            current = {"digits": int(kv["digits"]), "axes": [], "blues": []}
            info["scripts"][int(kv["script"])] = current
        elif parts[0] == "W":
            kv = dict(p.split("=") for p in parts[1:3 + 1] if "=" in p)
            widths = [int(p) for p in parts[1:] if "=" not in p]
            current["axes"].append((int(kv["std"]), int(kv["threshold"]), widths))
        elif parts[0] == "B":
            kv = dict(p.split("=") for p in parts[1:])
            current["blues"].append((int(kv["ref"]), int(kv["shoot"]), int(kv["flags"])))
    return info


def check(dump, path):
    got = parse(subprocess.run([dump, path], capture_output=True, text=True,
                               check=True).stdout)
    font = TTFont(path)
    cmap = font.getBestCmap() or {}
    upem = font["head"].unitsPerEm
    bad = 0

    def expect(what, engine, oracle):
        nonlocal bad
        if engine != oracle:
            print(f"{path}: {what}: engine {engine}, expected {oracle}")
            bad += 1

    expect("units per EM", got["upem"], upem)
    want_bytes = script_bytes(font, cmap)
    mismatched = [g for g, (a, b) in enumerate(zip(got["bytes"], want_bytes)) if a != b]
    expect("glyph count", len(got["bytes"]), len(want_bytes))
    expect("glyphs with another script byte", mismatched[:10], [])

    digits = digits_same_width(font, cmap)
    latin = got["scripts"][1]
    expect("latin widths", latin["axes"], standard_widths(font, cmap, upem, ord("o")))
    expect("latin blue zones", latin["blues"], blue_zones(font, cmap))
    expect("latin digits", latin["digits"], digits)
    cjk_widths = standard_widths(font, cmap, upem, 0x7530)
    for script in (2, 3):
        expect(f"script {script} widths", got["scripts"][script]["axes"], cjk_widths)
        expect(f"script {script} blue zones", got["scripts"][script]["blues"], [])
        expect(f"script {script} digits", got["scripts"][script]["digits"], digits)
    print(f"{path}: widths {latin['axes'][0][2]} / {latin['axes'][1][2]}, "
          f"{len(latin['blues'])} blue zones, CJK widths {cjk_widths[0][2]} / {cjk_widths[1][2]}")
    return bad


def main():
    dump = sys.argv[1]
    bad = 0
    fonts = sys.argv[2:]
    for path in fonts:
        bad += check(dump, path)
    print(f"checked {len(fonts)} fonts, {bad} mismatches")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
