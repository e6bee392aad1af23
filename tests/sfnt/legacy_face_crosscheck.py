#!/usr/bin/python3
"""Compares the public face record that the legacy level makes of SFNT fonts
(printed by legacy_face_fields_dump) with what follows from fontTools' reading of
the same files under that level's rules:

- family := name 1, style := name 2 (no typographic names), chosen among the
  records and converted to ASCII as the naming table's lookup does;
- the SFNT face flags: scalable with 'glyf' or 'CFF ' (or without strikes),
  fixed sizes, fixed width from 'post', SFNT and horizontal always, vertical with
  'vhea' and 'vmtx', kerning with a usable 'kern' subtable, glyph names always;
- style flags from OS/2 fsSelection (bit 0 italic, bit 5 bold);
- strikes as ppemX by ppemY pixels;
- the metrics of scalable faces: the 'head' box and units per EM, the 'hhea'
  ascender and descender, height := ascender - descender + line gap, or
  (115 x (ascender - descender) + 50) / 100 without a line gap, the maximum
  advances, and the 'post' underline values unchanged.

usage: legacy_face_crosscheck.py DUMP_PROGRAM (--package NAME | FONT)...
"""
import struct
import subprocess
import sys

from fontTools.ttLib import TTFont, TTCollection

from crosscheck_frame import fonts_from, report

SCALABLE, FIXED_SIZES, FIXED_WIDTH, SFNT, HORIZONTAL, VERTICAL, KERNING = (
    0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40)
GLYPH_NAMES = 0x200
# The face flags the SFNT face loading decides; the drivers add their own.
SFNT_FLAGS = (SCALABLE | FIXED_SIZES | FIXED_WIDTH | SFNT | HORIZONTAL | VERTICAL | KERNING
              | GLYPH_NAMES)


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def ascii_of(data, utf16):
    if utf16:
        units = [data[i] << 8 | data[i + 1] for i in range(0, len(data) - 1, 2)]
    else:
        units = list(data)
    return "".join(chr(u) if 0x20 <= u <= 0x7F else "?" for u in units)


def name_by_id(font, name_id):
    """The record the naming table's lookup chooses for name_id, as ASCII."""
    if "name" not in font:
        return None
    windows = windows_english = mac_english = mac_roman = unicode_rec = None
    for rec in font["name"].names:
        raw = rec.string if isinstance(rec.string, bytes) else rec.toBytes()
        if rec.nameID != name_id or not raw:
            continue
        if rec.platformID == 3 and rec.platEncID in (0, 1, 10):
            english = (rec.langID & 0x3FF) == 9
            if windows is None or english:
                windows, windows_english = raw, english
        elif rec.platformID == 1:
            if rec.langID == 0:
                mac_english = raw
            elif rec.platEncID == 0:
                mac_roman = raw
        elif rec.platformID in (0, 2):
            unicode_rec = raw
    mac = mac_english if mac_english is not None else mac_roman
    if windows is not None and (mac is None or windows_english):
        return ascii_of(windows, True)
    if mac is not None:
        return ascii_of(mac, False)
    if unicode_rec is not None:
        return ascii_of(unicode_rec, True)
    return None


def kern_usable(font):
    """Whether the classic 'kern' table has a usable (horizontal format 0) subtable."""
    if "kern" not in font.reader:
        return False
    data = font.reader["kern"]
    if len(data) < 4:
        return False
    version, count = struct.unpack(">HH", data[:4])
    if version != 0:
        return False
    p, end = 4, len(data)
    for _ in range(min(count, 32)):
        if end - p < 6:
            break
        _, length, coverage = struct.unpack(">HHH", data[p:p + 6])
        sub_end = min(p + length, end)
        if coverage >> 8 == 0 and (coverage & 0xF7) == 1 and sub_end - p >= 14:
            return True
        p = sub_end
    return False


def expected(font):
    tables = set(font.reader.keys())
    strikes = []
    for tag in ("EBLC", "bloc"):
        if tag in tables:
            strikes = [(s.bitmapSizeTable.ppemX, s.bitmapSizeTable.ppemY)
                       for s in font[tag].strikes]
            break
    outline = "glyf" in tables or "CFF " in tables
    flags = SFNT | HORIZONTAL | GLYPH_NAMES
    if outline:
        flags |= SCALABLE
    if font["post"].isFixedPitch:
        flags |= FIXED_WIDTH
    if "vhea" in tables and "vmtx" in tables:
        flags |= VERTICAL
    if kern_usable(font):
        flags |= KERNING
    if strikes:
        flags |= FIXED_SIZES
    if not flags & (FIXED_SIZES | SCALABLE):
        flags |= SCALABLE
    selection = font["OS/2"].fsSelection
    style = (1 if selection & 0x1 else 0) | (2 if selection & 0x20 else 0)
    if not outline:
        mac = font["head"].macStyle
        style = (2 if mac & 1 else 0) | (1 if mac & 2 else 0)
    e = {"flags": flags, "style": style, "glyphs": font["maxp"].numGlyphs,
         "family": name_by_id(font, 1), "stylename": name_by_id(font, 2),
         "strikes": [(x, y, 0, 0, 0) for x, y in strikes]}
    if flags & SCALABLE:
        head, hhea, post = font["head"], font["hhea"], font["post"]
        height = hhea.ascent - hhea.descent + hhea.lineGap
        if hhea.lineGap == 0:
            height = trunc_div(115 * height + 50, 100)
        vertical = flags & VERTICAL
        e["metrics"] = [head.unitsPerEm, head.xMin, head.yMin, head.xMax, head.yMax,
                        hhea.ascent, hhea.descent, s16(height), hhea.advanceWidthMax,
                        font["vhea"].advanceHeightMax if vertical else s16(height),
                        post.underlinePosition, post.underlineThickness]
    else:
        e["metrics"] = [0] * 12
    return e


def unhex(field):
    if field == "-":
        return None
    if field == '""':
        return ""
    return bytes.fromhex(field).decode("latin-1")


def parse_dump(text):
    faces, current = [], None
    for line in text.splitlines():
        f = line.split()
        if f[0] == "F":
            v = [int(x) for x in f[1:]]
            current = {"flags": v[1] & SFNT_FLAGS, "style": v[2], "glyphs": v[3],
                       "metrics": v[4:16], "strikes": [], "error": 0}
            faces.append(current)
        elif f[0] == "N":
            current["family"], current["stylename"] = unhex(f[1]), unhex(f[2])
        elif f[0] == "Z":
            current["strikes"].append(tuple(int(x) for x in f[2:7]))
        elif f[0] == "E":
            faces.append({"error": int(f[3])})
    return faces


def compare(dump, path):
    out = subprocess.run([dump, path], capture_output=True, text=True)
    if out.returncode:
        return ["dump failed: %s" % out.stderr.strip()], ""
    faces = parse_dump(out.stdout)
    if path.lower().endswith((".ttc", ".otc")):
        fonts = list(TTCollection(path).fonts)
    else:
        fonts = [TTFont(path)]
    problems = []
    if len(faces) != len(fonts):
        problems.append("%d faces opened, %d in the file" % (len(faces), len(fonts)))
    for i, (got, font) in enumerate(zip(faces, fonts)):
        if got.get("error"):
            problems.append("face %d: open failed with %d" % (i, got["error"]))
            continue
        want = expected(font)
        for key in ("flags", "style", "glyphs", "family", "stylename", "metrics", "strikes"):
            if got[key] != want[key]:
                problems.append("face %d %s: engine %r, fontTools %r" % (i, key, got[key],
                                                                         want[key]))
    return problems, "%d faces" % len(faces)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    dump = sys.argv[1]
    fonts, _ = fonts_from(sys.argv[2:], suffixes=(".ttf", ".otf", ".ttc"))
    return report(fonts, lambda path: compare(dump, path))


if __name__ == "__main__":
    sys.exit(main())
