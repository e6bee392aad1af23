"""Cross-check of the Type 1 driver against fontTools (t1Lib, T1 charstring drawing,
afmLib) over the Type 1 fonts of fonts-urw-base35, in the PFA (.t1) and PFB forms.

For every font: the font info and private dictionary values, the encoding, every
glyph's unscaled unhinted outline (points, on-curve/cubic tags, contour ends) and
advance, and, with --afm, every kerning pair of the AFM file.

usage: check_type1.py DUMP [--afm] [--limit N] FONT...
"""
import math
import re
import subprocess
import sys

from fontTools import afmLib
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.pens.recordingPen import RecordingPen
from fontTools.t1Lib import T1Font

TOLERANCE = 0.5 + 1e-9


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
    info = {"glyphs": {}, "order": [], "enc": {}, "kern": {}, "charmaps": []}
    for line in lines:
        tag, _, rest = line.partition(" ")
        if tag == "F":
            info["face"] = parse_kv(rest)
        elif tag == "N":
            info["names"] = parse_kv(rest, "|")
        elif tag == "I":
            info["info"] = parse_kv(rest, "|")
        elif tag == "P":
            info["private"] = parse_kv(rest)
        elif tag == "C":
            info["charmaps"].append(tuple(int(v) for v in rest.split()))
        elif tag == "E":
            code, glyph = rest.split()
            info["enc"][int(code)] = int(glyph)
        elif tag == "G":
            parts = rest.split(" ")
            index, name = int(parts[0]), parts[1]
            kv = parse_kv(" ".join(parts[2:]))
            info["order"].append(name)
            info["glyphs"][name] = kv
        elif tag == "K":
            l, r, x, y = (int(v) for v in rest.split())
            info["kern"][(l, r)] = (x, y)
        elif tag == "A":
            info["attach"] = parse_kv(rest)
    return info


class Contour:
    def __init__(self):
        self.points = []  # (x, y, tag) with tag 1 on curve, 2 cubic control
        self.ended = None  # "close" or "open"


def record(charstrings, name, dx=0.0, dy=0.0, depth=0):
    """The contours of a glyph, seac components drawn in place; the last contour
    of each component ended by its endchar."""
    pen = RecordingPen()
    cs = charstrings[name]
    cs.draw(pen)
    contours = []
    current = None
    components = []
    for op, args in pen.value:
        if op == "moveTo":
            current = Contour()
            contours.append(current)
            (x, y), = args
            current.points.append((x + dx, y + dy, 1))
        elif op == "lineTo":
            (x, y), = args
            current.points.append((x + dx, y + dy, 1))
        elif op == "curveTo":
            for i, (x, y) in enumerate(args):
                current.points.append((x + dx, y + dy, 1 if i == len(args) - 1 else 2))
        elif op == "closePath":
            current.ended = "close"
            current = None
        elif op == "endPath":
            current.ended = "open"
            current = None
        elif op == "addComponent":
            base, transform = args
            components.append((base, transform[4], transform[5]))
    if contours and contours[-1].ended == "open":
        contours[-1].ended = "endchar"
    result = []
    for base, cx, cy in components:
        result += record(charstrings, base, dx + cx, dy + cy, depth + 1)
    return contours + result, cs.width


def engine_model(contours):
    """Points and contour ends as the engine builds them: the closing point that
    repeats the first is dropped when a contour is closed (closepath or endchar),
    and a closed contour of one point is dropped."""
    points, ends = [], []
    for c in contours:
        pts = list(c.points)
        if c.ended in ("close", "endchar"):
            if len(pts) >= 2 and pts[-1][2] == 1 and same(pts[-1], pts[0]):
                pts.pop()
            if len(pts) == 1:
                continue
        if len(pts) <= 1 and c.ended != "open":
            continue
        if not pts or (len(pts) == 1 and c.ended == "open"):
            # A moveto followed by another moveto draws nothing.
            continue
        points += pts
        ends.append(len(points) - 1)
    return points, ends


def rnd(v):
    return math.floor(v + 0.5)


def same(a, b):
    return rnd(a[0]) == rnd(b[0]) and rnd(a[1]) == rnd(b[1])


def compare_font(dump, path, with_afm, errors, legacy=False):
    t1 = T1Font(path)
    raw = t1.data
    t1.parse()
    font = t1.font
    charstrings = font["CharStrings"]
    info = parse_dump(run_dump(dump, path, ["--afm", with_afm] if with_afm else []))
    label = path.rsplit("/", 1)[-1]

    def err(msg):
        if len(errors) < 200:
            errors.append("%s: %s" % (label, msg))
        else:
            errors.append(None)

    # Glyph set and order: .notdef first, then the file's order.
    names = list(charstrings.keys())
    if set(names) != set(info["order"]) or info["order"][0] != ".notdef":
        err("glyph names differ: %d vs %d" % (len(names), len(info["order"])))
    if int(info["face"]["glyphs"]) != len(names):
        err("glyph count %s vs %d" % (info["face"]["glyphs"], len(names)))

    # Font info.
    fi = font.get("FontInfo", {})
    ei = info.get("info", {})
    for key, ek in (("version", "version"), ("Notice", "notice"), ("FullName", "fullname"),
                    ("FamilyName", "familyname"), ("Weight", "weight")):
        expect = fi.get(key)
        got = ei.get(ek)
        if (expect if expect is not None else "-") != got:
            err("FontInfo %s: %r vs %r" % (key, got, expect))
    for key, ek in (("ItalicAngle", "italicangle"), ("UnderlinePosition", "ulpos"),
                    ("UnderlineThickness", "ulthick")):
        if key in fi and int(fi[key]) != int(ei.get(ek, "0")):
            if int(ei.get(ek, "0")) != (int(fi[key]) & 0xFFFF if key == "UnderlineThickness" else int(fi[key])):
                err("FontInfo %s: %s vs %s" % (key, ei.get(ek), fi[key]))
    if "isFixedPitch" in fi and int(bool(fi["isFixedPitch"])) != int(ei.get("fixed", "0")):
        err("isFixedPitch %s vs %s" % (ei.get("fixed"), fi["isFixedPitch"]))
    expect_name = font.get("FontName")
    if legacy and expect_name:
        # The legacy reader keeps the leading run of letters, digits, '.' and '_'.
        expect_name = re.match(r"[A-Za-z0-9._]*", expect_name).group(0)
    if info["names"].get("psname") != expect_name:
        err("FontName %s vs %s" % (info["names"].get("psname"), expect_name))
    if legacy:
        # Its box is FontBBox in whole units, read as the four numbers stand.
        expect_box = [int(v) for v in font["FontBBox"]]
        got_box = [int(v) for v in info["face"]["bbox"].split(",")]
        if got_box != expect_box:
            err("FontBBox %s vs %s" % (got_box, expect_box))

    # Private dictionary.
    pd = font["Private"]
    ep = info["private"]

    def ints(values, cap):
        return [int(v) for v in values][:cap]

    arrays = (("BlueValues", "bluevalues", 14, True), ("OtherBlues", "otherblues", 10, False),
              ("FamilyBlues", "familyblues", 14, False),
              ("FamilyOtherBlues", "familyotherblues", 10, False),
              ("StemSnapH", "stemsnaph", 12, False), ("StemSnapV", "stemsnapv", 12, False))
    # fontTools' dictionary keeps only the last two StemSnap values; those arrays
    # are read from its decrypted text instead.
    from fontTools.t1Lib import decryptType1
    clear = decryptType1(raw)
    for key, ek, cap, even in arrays:
        expect = ints(pd.get(key, []), cap)
        if key.startswith("StemSnap"):
            m = re.search(rb"/" + key.encode() + rb"\s*\[([^\]]*)\]", clear)
            expect = ints(m.group(1).split(), cap) if m else []
        if even:
            expect = expect[: len(expect) & ~1]
        got = [int(v) for v in ep[ek].split(",")] if ep.get(ek) else []
        if got != expect:
            err("Private %s: %s vs %s" % (key, got, expect))
    for key, ek, default in (("BlueShift", "blueshift", 7), ("BlueFuzz", "bluefuzz", 1),
                             ("LanguageGroup", "languagegroup", 0), ("lenIV", "leniv", 4)):
        if int(pd.get(key, default)) != int(ep[ek]):
            err("Private %s: %s vs %s" % (key, ep[ek], pd.get(key, default)))
    for key, ek in (("StdHW", "stdhw"), ("StdVW", "stdvw")):
        expect = int(pd[key][0]) if key in pd else 0
        if expect != int(ep[ek]):
            err("Private %s: %s vs %s" % (key, ep[ek], expect))
    scale = float(pd.get("BlueScale", 0.039625)) * 1000
    if abs(int(ep["bluescale"]) / 65536.0 - scale) > 2.0 / 65536:
        err("BlueScale %s vs %s" % (ep["bluescale"], scale))
    # The legacy keyword table has no ForceBold row.
    if int(bool(pd.get("ForceBold", False)) and not legacy) != int(ep["forcebold"]):
        err("ForceBold %s vs %s" % (ep["forcebold"], pd.get("ForceBold")))
    uid = pd.get("UniqueID", font.get("UniqueID"))
    if uid is not None and int(uid) != int(ep["uniqueid"]):
        err("UniqueID %s vs %s" % (ep["uniqueid"], uid))

    # Encoding: code -> the first glyph of the code's name.
    encoding = font.get("Encoding")
    if encoding == "StandardEncoding" or encoding is None:
        encoding = StandardEncoding
    index_of = {}
    for i, name in enumerate(info["order"]):
        index_of.setdefault(name, i)
    expect_enc = {}
    for code, name in enumerate(encoding[:256]):
        if name != ".notdef" and name in index_of and index_of[name] != 0:
            expect_enc[code] = index_of[name]
    if info["enc"] != expect_enc:
        diff = sorted(set(info["enc"].items()) ^ set(expect_enc.items()))[:5]
        err("encoding differs: %s" % diff)

    # Glyphs.
    for name in names:
        g = info["glyphs"].get(name)
        if g is None:
            continue
        if "err" in g:
            err("glyph %s: error %s" % (name, g["err"]))
            continue
        contours, width = record(charstrings, name)
        points, ends = engine_model(contours)
        if int(g["adv"]) != rnd(width):
            err("glyph %s: advance %s vs %s" % (name, g["adv"], width))
        got_pts = []
        if g["pts"]:
            for item in g["pts"].split(";"):
                x, y, tag = (int(v) for v in item.split(","))
                got_pts.append((x, y, tag))
        got_ends = [int(v) for v in g["ends"].split(",")] if g["ends"] else []
        if got_ends != ends or len(got_pts) != len(points):
            err("glyph %s: contours %s vs %s, %d vs %d points" %
                (name, got_ends, ends, len(got_pts), len(points)))
            continue
        for (gx, gy, gt), (ex, ey, et) in zip(got_pts, points):
            if gt != et or abs(gx - ex) > TOLERANCE or abs(gy - ey) > TOLERANCE:
                err("glyph %s: point %s vs %s" % (name, (gx, gy, gt), (ex, ey, et)))
                break

    # Kerning from the AFM file.
    if with_afm:
        afm = afmLib.AFM(with_afm)
        expect = {}
        for (left, right), value in afm._kerning.items():
            if left in index_of and right in index_of:
                expect.setdefault((index_of[left], index_of[right]), (int(value), 0))
        expect = {k: v for k, v in expect.items() if v != (0, 0)}
        if info.get("attach", {}).get("err") != "0":
            err("attach failed: %s" % info.get("attach"))
        else:
            got_kern = info["kern"]
            if legacy:
                # The legacy scan keeps pairs of unknown names as glyph 0.
                got_kern = {k: v for k, v in got_kern.items() if k[0] and k[1]}
            if got_kern != expect:
                diff = sorted(set(got_kern.items()) ^ set(expect.items()))[:5]
                err("kerning differs (%d vs %d pairs): %s" % (len(got_kern), len(expect), diff))


def main():
    args = sys.argv[1:]
    dump = args.pop(0)
    with_afm = False
    legacy = False
    while args and args[0] in ("--afm", "--legacy"):
        if args.pop(0) == "--afm":
            with_afm = True
        else:
            legacy = True
    errors = []
    for path in args:
        afm = path.rsplit(".", 1)[0] + ".afm" if with_afm else None
        if afm:
            import os
            if not os.path.exists(afm):
                afm = "/usr/share/fonts/type1/urw-base35/" + os.path.basename(afm)
        compare_font(dump, path, afm, errors, legacy)
    shown = [e for e in errors if e]
    for e in shown:
        print(e)
    if errors:
        print("%d differences" % len(errors))
        return 1
    print("%d fonts: no differences" % len(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
