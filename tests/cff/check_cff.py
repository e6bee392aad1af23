"""Cross-check of the CFF driver against fontTools (cffLib, T2 charstring drawing)
over OpenType-CFF fonts and bare CFF blocks.

For every font: the face's units per EM, glyph count and names, the font info
strings, the CID registry/ordering/supplement, the Adobe code map against the CFF
encoding, and every glyph's unscaled unhinted outline (points truncated to whole
units, on-curve/cubic tags, contour ends, the closing point that repeats the
first dropped) and advance.

With --ppem N the glyphs are loaded scaled and unhinted at N pixels, and the
points and advances must equal the whole-unit points and widths multiplied by
the size's 16.16 scale (MulFix, rounded half away from zero).

With --legacy (the legacy deliverable's driver) the font info, glyph names and
the Adobe code map are not asked for (that level answers them through the
"sfnt" module), and every character map of the face is compared code by code
with fontTools' subtable of the same encoding record: formats 0, 4 and 6 map as
fontTools reads them, any other format maps nothing at that level.

usage: check_cff.py DUMP [--ppem N] [--legacy] FONT...   (FONT: .otf, or a bare CFF block)
"""
import io
import math
import subprocess
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


def run_dump(dump, font, extra):
    out = subprocess.run([dump, font] + extra, capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise SystemExit("%s failed on %s: %s" % (dump, font, out.stdout[-300:] + out.stderr))
    return out.stdout.splitlines()


def parse_kv(text, sep=" "):
    result = {}
    for item in text.split(sep):
        if "=" in item:
            k, v = item.split("=", 1)
            result[k] = v
    return result


def parse_dump(lines):
    info = {"glyphs": {}, "enc": {}, "charmaps": [], "ros": None, "maps": {}}
    for line in lines:
        tag, _, rest = line.partition(" ")
        if tag == "F":
            info["face"] = parse_kv(rest)
        elif tag == "N":
            info["names"] = parse_kv(rest, "|")
        elif tag == "I":
            info["info"] = parse_kv(rest, "|")
        elif tag == "S":
            info["scale"] = parse_kv(rest)
        elif tag == "R":
            info["ros"] = rest.split()
        elif tag == "C":
            info["charmaps"].append(tuple(int(v) for v in rest.split()))
        elif tag == "M":
            fields = rest.split(" ")
            info["maps"][int(fields[0])] = dict(
                tuple(int(v) for v in f.split(":")) for f in fields[1:])
        elif tag == "E":
            code, glyph = rest.split()
            info["enc"][int(code)] = int(glyph)
        elif tag == "G":
            parts = rest.split(" ")
            kv = parse_kv(" ".join(parts[2:]))
            kv["name"] = parts[1]
            info["glyphs"][int(parts[0])] = kv
    return info


class RecordPen(BasePen):
    """Contours as the engine builds them: whole-unit points (16.16 truncated),
    tag 1 on curve and 2 for cubic controls, a closing point equal to the first
    dropped, one-point contours removed."""

    def __init__(self, glyphset):
        super().__init__(glyphset)
        self.contours = []
        self.cur = None

    def _trunc(self, pt):
        return (math.floor(pt[0]), math.floor(pt[1]))

    def _moveTo(self, pt):
        self._end()
        self.cur = [self._trunc(pt) + (1,)]

    def _lineTo(self, pt):
        self.cur.append(self._trunc(pt) + (1,))

    def _curveToOne(self, p1, p2, p3):
        self.cur.append(self._trunc(p1) + (2,))
        self.cur.append(self._trunc(p2) + (2,))
        self.cur.append(self._trunc(p3) + (1,))

    def _closePath(self):
        self._end()

    def _endPath(self):
        self._end()

    def _end(self):
        c = self.cur
        self.cur = None
        if not c:
            return
        if len(c) > 1 and c[-1][2] == 1 and c[-1][:2] == c[0][:2]:
            c = c[:-1]
        if len(c) > 1:
            self.contours.append(c)


def expected_outline(cs, glyphset):
    pen = RecordPen(glyphset)
    cs.draw(pen)
    pen._end()
    ends, pts, n = [], [], 0
    for c in pen.contours:
        pts.extend(c)
        n += len(c)
        ends.append(n - 1)
    return ends, pts


def mul_div(a, b, c):
    s = -1 if (a < 0) != (b < 0) != (c < 0) else 1
    a, b, c = abs(a), abs(b), abs(c)
    return s * ((a * b + c // 2) // c)


def mul_fix(a, b):
    s = -1 if (a < 0) != (b < 0) else 1
    return s * ((abs(a) * abs(b) + 0x8000) >> 16)


def sub_scale(top, charstring):
    """A bare CID font's glyphs are scaled by the top units per EM over the
    sub-font's, also when loaded unscaled."""
    top_upem = 1000 if "FontMatrix" not in top.rawDict else round(1 / top.FontMatrix[3])
    fd = charstring.private
    for sub in top.FDArray:
        if sub.Private is fd:
            if "FontMatrix" not in sub.rawDict:
                return 65536
            sub_upem = round(1 / sub.FontMatrix[3])
            return 65536 if sub_upem == top_upem else mul_div(65536, top_upem, sub_upem)
    return 65536


def load_cff(path):
    data = open(path, "rb").read()
    if data[:4] == b"OTTO":
        font = TTFont(path)
        return font["CFF "].cff, True
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    return cff, False


LEGACY_MAP_FORMATS = {0, 4, 6}


def legacy_charmaps(path, order, got):
    """Each encoding record of the font's 'cmap', in file order, against the
    face's map of the same index."""
    errors = []
    if not path.endswith(".otf"):
        return errors
    tables = TTFont(path)["cmap"].tables
    if len(tables) != len(got["charmaps"]):
        return ["%d maps != %d encoding records" % (len(got["charmaps"]), len(tables))]
    gid = {n: i for i, n in enumerate(order)}
    for i, sub in enumerate(tables):
        if got["charmaps"][i] != (sub.platformID, sub.platEncID):
            errors.append("map %d is %s" % (i, got["charmaps"][i]))
            continue
        want = {}
        if sub.format in LEGACY_MAP_FORMATS:
            want = {c: gid[n] for c, n in sub.cmap.items() if c <= 0xFFFF and gid.get(n)}
        have = got["maps"].get(i, {})
        if have != want:
            diff = sorted(set(have.items()) ^ set(want.items()))[:5]
            errors.append("map %d (format %d) differs: %s" % (i, sub.format, diff))
    return errors


def check(dump, path, ppem, legacy=False):
    errors = []
    cff, is_otf = load_cff(path)
    top = cff[cff.fontNames[0]]
    extra = ["--ppem", str(ppem)] if ppem else []
    if legacy:
        extra.append("--charmaps")
    got = parse_dump(run_dump(dump, path, extra))
    cs = top.CharStrings
    order = top.charset
    cid_keyed = hasattr(top, "ROS")
    face = got["face"]

    if is_otf:
        upem = TTFont(path)["head"].unitsPerEm
    else:
        fm = top.FontMatrix
        upem = round(1 / fm[3]) if fm[3] else 0
    if int(face["upem"]) != upem:
        errors.append("upem %s != %d" % (face["upem"], upem))
    bare_cid = cid_keyed and not is_otf
    if bare_cid:
        cids = [int(n[3:]) if n.startswith("cid") else 0 for n in order]
        want_glyphs = max(cids) + 1
    else:
        want_glyphs = len(order)
    if int(face["glyphs"]) != want_glyphs:
        errors.append("glyph count %s != %d" % (face["glyphs"], want_glyphs))
    if got["names"]["psname"] != cff.fontNames[0]:
        errors.append("psname %s != %s" % (got["names"]["psname"], cff.fontNames[0]))

    if legacy:
        errors.extend(legacy_charmaps(path, order, got))
    elif not cid_keyed:
        fi = got.get("info", {})
        for key, attr in (("version", "version"), ("notice", "Notice"),
                          ("fullname", "FullName"), ("familyname", "FamilyName"),
                          ("weight", "Weight")):
            want = getattr(top, attr, None)
            want = "-" if want is None else want
            if fi.get(key) != want:
                errors.append("info %s %r != %r" % (key, fi.get(key), want))
        if abs(int(fi.get("italicangle", 0)) - top.ItalicAngle * 65536) > 1:
            errors.append("italic angle %s != %s" % (fi.get("italicangle"), top.ItalicAngle))
        if int(fi.get("ulpos", 0)) != math.floor(top.UnderlinePosition):
            errors.append("underline position %s" % fi.get("ulpos"))
    else:
        ros = top.ROS
        want = [ros[0], ros[1], str(ros[2]), "1"]
        if got["ros"] != want:
            errors.append("ROS %s != %s" % (got["ros"], want))

    # The CFF encoding as a code map, where the font carries one.
    enc = getattr(top, "Encoding", None)
    if legacy:
        pass
    elif not cid_keyed and enc is not None and not isinstance(enc, str):
        gid = {n: i for i, n in enumerate(order)}
        want_enc = {c: gid[n] for c, n in enumerate(enc) if n != ".notdef" and n in gid}
        if got["enc"] != want_enc:
            errors.append("encoding differs: %d codes vs %d" % (len(got["enc"]), len(want_enc)))
    elif not cid_keyed and enc == "StandardEncoding":
        from fontTools.encodings.StandardEncoding import StandardEncoding
        gid = {n: i for i, n in enumerate(order)}
        want_enc = {c: gid[n] for c, n in enumerate(StandardEncoding)
                    if n != ".notdef" and n in gid and gid[n]}
        if got["enc"] != want_enc:
            errors.append("standard encoding differs: %d codes vs %d"
                          % (len(got["enc"]), len(want_enc)))

    for index, name in enumerate(order):
        key = int(name[3:]) if bare_cid and name.startswith("cid") else index
        if bare_cid and index == 0:
            key = 0
        g = got["glyphs"].get(key)
        if g is None:
            errors.append("glyph %d (%s) missing" % (index, name))
            continue
        if "err" in g:
            errors.append("glyph %d (%s) err=%s" % (index, name, g["err"]))
            continue
        if not cid_keyed and not legacy and g["name"] != name:
            errors.append("glyph %d name %s != %s" % (index, g["name"], name))
        if cid_keyed and not bare_cid:
            want_cid = int(name[3:]) if name.startswith("cid") else 0
            if int(g["cid"]) != want_cid:
                errors.append("glyph %d cid %s != %d" % (index, g["cid"], want_cid))
        c = cs[name]
        c.decompile()
        ends, pts = expected_outline(c, cs)
        width = c.width
        lin = width
        if ppem:
            xs = int(got["scale"]["xs"])
            ys = int(got["scale"]["ys"])
            if bare_cid:
                sub = sub_scale(top, c)
                if sub != 65536:
                    xs = mul_div(xs, sub, 65536)
                    ys = mul_div(ys, sub, 65536)
            pts = [(mul_fix(x, xs), mul_fix(y, ys), t) for x, y, t in pts]
            width = mul_fix(int(width), xs)
            lin = None
        elif bare_cid:
            scale = sub_scale(top, c)
            pts = [(mul_fix(x, scale), mul_fix(y, scale), t)
                   for x, y, t in pts] if scale != 65536 else pts
            width = mul_fix(int(width), scale) if scale != 65536 else width
        if int(g["adv"]) != int(width) or (lin is not None and int(g["lin"]) != int(lin)):
            errors.append("glyph %d (%s) advance %s/%s != %s" % (index, name, g["adv"], g["lin"], width))
        got_ends = [int(v) for v in g["ends"].split(",")] if g["ends"] else []
        got_pts = [tuple(int(v) for v in p.split(",")) for p in g["pts"].split(";")] if g["pts"] else []
        if got_ends != ends or got_pts != pts:
            errors.append("glyph %d (%s) outline differs: %d/%d points, %d/%d contours"
                          % (index, name, len(got_pts), len(pts), len(got_ends), len(ends)))
        if len(errors) > 40:
            break
    return errors


def main():
    dump = sys.argv[1]
    fonts = sys.argv[2:]
    ppem = 0
    legacy = False
    while fonts[:1] in (["--ppem"], ["--legacy"]):
        if fonts[0] == "--legacy":
            legacy = True
            fonts = fonts[1:]
        else:
            ppem = int(fonts[1])
            fonts = fonts[2:]
    failed = 0
    for path in fonts:
        errors = check(dump, path, ppem, legacy)
        if errors:
            failed += 1
            print("FAIL %s" % path)
            for e in errors[:20]:
                print("  " + e)
        else:
            print("ok %s" % path)
    print("%d passed, %d failed" % (len(fonts) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
