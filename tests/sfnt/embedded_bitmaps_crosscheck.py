#!/usr/bin/python3
"""Compares the embedded bitmaps the engine loads (printed by embedded_bitmaps_dump) with
fontTools' decoding of the same 'EBLC'/'EBDT' data: the size metrics of every
strike and, for every glyph of every strike, whether it has a bitmap, its pixel
mode, rows, width, pitch, metrics and every bit. Compound glyphs are composed here
from fontTools' reading of their components.

With --legacy the dump comes from the legacy level, which makes up the vertical
metrics of a strike with horizontal metrics only (flags bit 0): bearing x
-(width / 2), bearing y (ascender - descender) / 10, advance 12 (ascender -
descender) / 10, in whole pixels, divisions truncating.

usage: embedded_bitmaps_crosscheck.py DUMP_PROGRAM [--legacy] (--package NAME | FONT)...
"""
import subprocess
import sys

from crosscheck_frame import fonts_from, report
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.E_B_D_T_ import BitAlignedBitmapMixin as BitAligned
from fontTools.ttLib.tables.E_B_D_T_ import ComponentBitmapGlyph

MODES = {1: 1, 2: 3, 4: 4, 8: 2}  # bit depth -> pixel mode


def pitch(width, depth):
    return (width * depth + 7) // 8


class Strike:
    def __init__(self, font, index):
        self.font = font
        self.table = font["EBLC"].strikes[index]
        self.size = self.table.bitmapSizeTable
        self.depth = self.size.bitDepth
        self.data = font["EBDT"].strikeData[index]
        self.index_metrics = {}
        for sub in self.table.indexSubTables:
            if sub.indexFormat in (2, 5):  # the formats that hold the glyphs' metrics
                for name in sub.names:
                    self.index_metrics.setdefault(name, sub.metrics)

    def metrics(self):
        h = self.size.hori
        asc, desc = h.ascender * 64, h.descender * 64
        return (self.size.ppemX, self.size.ppemY, asc, desc, asc - desc,
                (h.minOriginSB + h.minAdvanceSB + h.widthMax) * 64)

    def glyph(self, name, depth=0):
        """(metrics tuple h, w, hbx, hby, hadv, vbx, vby, vadv; pixel rows), or None."""
        if name not in self.data or depth > 16:
            return None
        g = self.data[name]
        g.ensureDecompiled()
        m = self.index_metrics.get(name) if g.getFormat() == 5 else g.metrics
        vertical = (m.vertBearingX, m.vertBearingY, m.vertAdvance) if hasattr(
            m, "vertAdvance") else (0, 0, 0)
        metrics = (m.height, m.width, m.BearingX if hasattr(m, "BearingX") else m.horiBearingX,
                   m.BearingY if hasattr(m, "BearingY") else m.horiBearingY,
                   m.Advance if hasattr(m, "Advance") else m.horiAdvance) + vertical
        h, w = m.height, m.width
        # (Asking a glyph object for an attribute it lacks decodes it again: test
        # its class instead.)
        if isinstance(g, ComponentBitmapGlyph):
            rows = [[0] * w for _ in range(h)]
            for c in g.componentArray:
                part = self.glyph(c.name, depth + 1)
                if part is None:
                    return None
                pm, prows = part
                for r, prow in enumerate(prows):
                    for x, v in enumerate(prow):
                        rows[c.yOffset + r][c.xOffset + x] |= v
            return metrics, rows
        # fontTools separates metrics and image bytes; the rows are cut from those
        # bytes here (its own row reader fails on bit-aligned data in this version).
        d = self.depth
        bits = "".join(format(b, "08b") for b in g.imageData)
        row_bits = w * d
        stride = row_bits if isinstance(g, BitAligned) else (row_bits + 7) // 8 * 8
        rows = []
        for r in range(h):
            row = bits[r * stride:r * stride + row_bits]
            if len(row) < row_bits:
                return None
            rows.append([int(row[d * x:d * x + d], 2) for x in range(w)])
        return metrics, rows


def pack(rows, width, depth):
    out = []
    for row in rows:
        bits = "".join(format(v, "0%db" % depth) for v in row)
        bits += "0" * (-len(bits) % 8)
        out.append(("%0*x" % (len(bits) // 4, int(bits, 2))) if bits else "")
    return out


def ctrunc(a, b):
    """a / b truncated toward zero, as C divides."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def s8(v):
    return (v + 128) % 256 - 128


def made_up_vertical(size, width):
    extent = size.hori.ascender - size.hori.descender
    return (s8(-(width // 2)), s8(ctrunc(extent, 10)), ctrunc(extent * 12, 10) & 0xFF)


def expected(path, legacy=False):
    font = TTFont(path)
    order = font.getGlyphOrder()
    out = []
    if "EBLC" not in font:
        return out
    for i in range(len(font["EBLC"].strikes)):
        s = Strike(font, i)
        glyphs = {}
        for gid, name in enumerate(order):
            got = s.glyph(name)
            if got is None:
                continue
            m, rows = got
            if legacy and s.size.flags & 1:
                m = m[:5] + made_up_vertical(s.size, m[1])
            glyphs[gid] = (MODES[s.depth], m[0], m[1], pitch(m[1], s.depth),
                           m[2], m[3], m[1] * 64, m[0] * 64, m[2] * 64, m[3] * 64, m[4] * 64,
                           m[5] * 64, m[6] * 64, m[7] * 64, tuple(pack(rows, m[1], s.depth)))
        out.append((s.metrics(), glyphs))
    return out


def engine(dump, path):
    run = subprocess.run([dump, path], capture_output=True, text=True)
    strikes, errors = [], []
    if run.returncode:
        errors.append("dump exit %d: %s" % (run.returncode, run.stdout[-200:]))
    for line in run.stdout.splitlines():
        f = line.split()
        if f[0] == "S":
            strikes.append((tuple(int(v) for v in f[2:8]), {}))
        elif f[0] == "G":
            v = [int(x) for x in f[2:16]]
            rows = tuple(f[16:])
            if len(rows) < v[1]:  # rows of pitch 0 print as nothing
                rows = rows + ("",) * (v[1] - len(rows))
            strikes[-1][1][int(f[1])] = tuple(v) + (rows,)
        elif f[0] == "N":
            if f[2] != "0":
                errors.append("glyph %s of strike %d: error %s" % (f[1], len(strikes) - 1, f[2]))
        elif f[0] != "END":
            errors.append(line)
    return strikes, errors


FIELDS = ("mode", "rows", "width", "pitch", "left", "top", "w", "h", "hbx", "hby", "hadv",
          "vbx", "vby", "vadv", "bits")


def compare(dump, path, legacy=False):
    ours, problems = engine(dump, path)
    theirs = expected(path, legacy)
    if len(ours) != len(theirs):
        return problems + ["strikes: engine %d, fontTools %d" % (len(ours), len(theirs))], 0
    count = 0
    for i, ((om, og), (tm, tg)) in enumerate(zip(ours, theirs)):
        if om != tm:
            problems.append("strike %d metrics: engine %r, fontTools %r" % (i, om, tm))
        for gid in sorted(set(og) | set(tg)):
            a, b = og.get(gid), tg.get(gid)
            if a == b:
                count += 1
                continue
            if a is None or b is None:
                problems.append("strike %d glyph %d: engine %s, fontTools %s" % (
                    i, gid, "bitmap" if a else "none", "bitmap" if b else "none"))
                continue
            for name, x, y in zip(FIELDS, a, b):
                if x != y:
                    problems.append("strike %d glyph %d %s: engine %r, fontTools %r" % (
                        i, gid, name, x, y))
                    break
    return problems, count


def main(argv):
    dump = argv[1]
    fonts, flags = fonts_from(argv[2:], suffixes=(".ttf",),
                              keep=lambda f: "EBLC" in TTFont(f, lazy=True), flags=("--legacy",))

    def one(path):
        problems, count = compare(dump, path, "--legacy" in flags)
        return problems, "%d bitmaps" % count
    return report(fonts, one, "no fonts with embedded bitmaps")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
