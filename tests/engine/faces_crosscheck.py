#!/usr/bin/python3
"""Cross-check of what the core answers about real fonts (printed by face_dump)
against fontTools' reading of the same files:

- the name records, read through the exported name calls;
- the embedding flags (OS/2 fsType);
- the scan of 'fpgm', 'prep' and every glyph program for the flagged
  instructions, done here over fontTools' own parse of the glyphs;
- the character maps with their formats and languages, the default choice
  (computed here from the rule: the last full-range Unicode map, else the last
  Unicode map that is not a variation-selector map), the refusal to make a
  variation-selector map active, and the variation-selector queries of the face;
- the scaled size metrics of a table of character and pixel sizes, computed
  here with exact integer arithmetic from the font's 'head' and 'hhea' values;
- the kerning of every pair of a font's one horizontal 'kern' subtable, in font
  units and scaled (with the damping below 25 ppem) at 10 and 30 ppem.

usage: faces_crosscheck.py DUMP_PROGRAM (--package NAME | FONT)...
Fonts without 'glyf' outlines are skipped (their drivers come later).
"""
import subprocess
import sys

from fontTools.ttLib import TTFont

INT32_MAX = 0x7FFFFFFF


def sign(*values):
    s = 1
    for v in values:
        if v < 0:
            s = -s
    return s


def muldiv(a, b, c):
    """a * b / c rounded half away from zero; a zero divisor saturates."""
    if c == 0:
        return sign(a, b) * INT32_MAX
    return sign(a, b, c) * ((abs(a) * abs(b) + abs(c) // 2) // abs(c))


def mulfix(a, b):
    return sign(a, b) * ((abs(a) * abs(b) + 0x8000) >> 16)


def divfix(a, b):
    if b == 0:
        return sign(a) * INT32_MAX
    return sign(a, b) * ((abs(a) * 65536 + abs(b) // 2) // abs(b))


def floor64(v):
    return (v // 64) * 64


def ceil64(v):
    return -floor64(-v)


def round64(v):
    return floor64(v + 32)


def int16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


# ---- size requests -------------------------------------------------------------------

def char_request(w, h, hres, vres):
    if not w:
        w = h
    elif not h:
        h = w
    if not hres:
        hres = vres
    elif not vres:
        vres = hres
    w, h = max(w, 64), max(h, 64)
    if not hres:
        hres = vres = 72
    return w, h, hres, vres


def pixel_request(w, h):
    if not w:
        w = h
    elif not h:
        h = w
    w, h = min(w or 1, 0xFFFF), min(h or 1, 0xFFFF)
    return w << 6, h << 6, 0, 0


def nominal_metrics(face, w, h, hres, vres):
    """Metrics of a nominal request, or None where a scale leaves 32 bits."""
    upem = face["upem"]
    sw = (w * hres + 36) // 72 if hres else w
    sh = (h * vres + 36) // 72 if vres else h
    if w:
        xs = divfix(sw, upem)
        if h:
            ys = divfix(sh, upem)
        else:
            ys = xs
            sh = muldiv(sw, upem, upem)
    else:
        xs = ys = divfix(sh, upem)
        sw = muldiv(sh, upem, upem)
    if max(abs(xs), abs(ys)) > INT32_MAX:
        return None
    return [min((sw + 32) >> 6, 0xFFFF), min((sh + 32) >> 6, 0xFFFF), xs, ys,
            ceil64(mulfix(face["ascender"], ys)), floor64(mulfix(face["descender"], ys)),
            round64(mulfix(face["height"], ys)), round64(mulfix(face["max_advance"], xs))]


# ---- flagged instructions --------------------------------------------------------------

def uses_flagged_ops(code):
    i, n = 0, len(code)
    while i < n:
        op = code[i]
        if 0x06 <= op <= 0x0B or 0x71 <= op <= 0x75:
            return True
        if op in (0x40, 0x41):
            if i + 1 >= n:
                break
            count = code[i + 1]
            i += (count if op == 0x40 else 2 * count) + 2
        elif 0xB0 <= op <= 0xB7:
            i += op - 0xB0 + 2
        elif 0xB8 <= op <= 0xBF:
            i += 2 * (op - 0xB8) + 3
        else:
            i += 1
    return False


WE_HAVE_INSTRUCTIONS = 0x0100


def has_flagged_hinting(font):
    for tag in ("fpgm", "prep"):
        if tag in font and uses_flagged_ops(font[tag].program.getBytecode()):
            return True
    if "glyf" not in font:
        return False
    glyf = font["glyf"]
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.numberOfContours == 0:
            continue
        if glyph.isComposite() and not any(c.flags & WE_HAVE_INSTRUCTIONS
                                           for c in glyph.components):
            continue
        if hasattr(glyph, "program") and uses_flagged_ops(glyph.program.getBytecode()):
            return True
    return False


# ---- character maps ------------------------------------------------------------------

def is_unicode(platform, encoding):
    return platform in (0, 2) or (platform == 3 and encoding in (1, 10))


def default_map(tables):
    for i in reversed(range(len(tables))):
        t = tables[i]
        if is_unicode(t.platformID, t.platEncID) and (t.platformID, t.platEncID) in ((3, 10),
                                                                                  (0, 4)):
            return i
    for i in reversed(range(len(tables))):
        t = tables[i]
        if is_unicode(t.platformID, t.platEncID) and t.format != 14:
            return i
    return -1


def charmap_lines(font):
    tables = font["cmap"].tables if "cmap" in font else []
    out = []
    for i, t in enumerate(tables):
        line = "charmap %d %d %d %d" % (i, t.platformID, t.platEncID, t.format)
        if t.format in (8, 10):
            # fontTools keeps these two formats as raw bytes: the u32 after the length.
            line += " %d" % int.from_bytes(t.data[8:12], "big")
        elif t.format != 14:
            line += " %d" % t.language
        out.append(line)
    active = default_map(tables)
    out.append("active %d" % active)
    variation = None
    for i, t in enumerate(tables):
        if t.format == 14:
            out.append("set %d 6" % i)
            if variation is None and (t.platformID, t.platEncID) == (0, 5):
                variation = t
    if variation is None:
        return out
    unicode = tables[active] if active >= 0 else None
    for selector in sorted(variation.uvsDict):
        # A code listed as default and as non-default counts as default.
        entries = {}
        for code, name in variation.uvsDict[selector]:
            if name is None or entries.get(code, "") is not None:
                entries[code] = name
        for code, name in sorted(entries.items()):
            if name is None:
                glyph = font.getGlyphID(unicode.cmap[code]) if unicode and code in unicode.cmap \
                    else 0
            else:
                glyph = font.getGlyphID(name)
            if unicode is None:
                glyph = 0
            out.append("variant %d %d %d %d" % (selector, code, glyph, 1 if name is None else 0))
    return out


# ---- expectations --------------------------------------------------------------------

CHAR_SIZES = [(0, 12 * 64, 0, 0), (12 * 64, 0, 96, 0), (10 * 64, 14 * 64, 72, 120),
              (9 * 64 + 32, 0, 300, 300), (1, 1, 72, 72), (72 * 64, 36 * 64, 600, 1200),
              (4000 * 64, 4000 * 64, 8700, 8700)]
PIXEL_SIZES = [(0, 0), (0, 16), (13, 0), (7, 23), (70000, 70000)]


def expected(path):
    font = TTFont(path, fontNumber=0)
    hhea = font["hhea"]
    face = {
        "upem": font["head"].unitsPerEm,
        "ascender": hhea.ascent,
        "descender": hhea.descent,
        "height": int16(hhea.ascent - hhea.descent + hhea.lineGap),
        "max_advance": int16(hhea.advanceWidthMax),
    }
    out = ["face upem=%d glyphs=%d sfnt=1" % (face["upem"], font["maxp"].numGlyphs)]
    fs_type = font["OS/2"].fsType if "OS/2" in font else 0
    out.append("fstype %d" % fs_type)
    out.append("patents %d" % (1 if has_flagged_hinting(font) else 0))
    if "name" in font:
        for rec in font["name"].names:
            raw = rec.string if isinstance(rec.string, bytes) else rec.toBytes()
            if raw:
                out.append("name %d %d %d %d %s" % (rec.platformID, rec.platEncID,
                                                    rec.langID, rec.nameID, raw.hex()))
    out.extend(charmap_lines(font))
    # Fonts with strikes may be matched against them: their sizes are not modelled.
    strikes = any(t in font for t in ("EBLC", "CBLC", "bloc"))
    for req in CHAR_SIZES:
        m = None if strikes else nominal_metrics(face, *char_request(*req))
        out.append(("char %d %d %d %d = " % req) + (" ".join(map(str, m)) if m else "*"))
    for req in PIXEL_SIZES:
        m = None if strikes else nominal_metrics(face, *pixel_request(*req))
        out.append(("pixels %d %d = " % req) + (" ".join(map(str, m)) if m else "*"))
    return out


def kern_pairs(font):
    """(left, right, value) of the font's one horizontal format-0 'kern' subtable;
    fonts with several subtables (whose values add up) are left out."""
    if "kern" not in font:
        return []
    tables = font["kern"].kernTables
    if len(tables) != 1 or tables[0].format != 0 or tables[0].coverage != 1:
        return []
    count = font["maxp"].numGlyphs
    pairs = []
    for (left, right), value in tables[0].kernTable.items():
        gl, gr = font.getGlyphID(left), font.getGlyphID(right)
        if gl < count and gr < count:
            pairs.append((gl, gr, value))
    return sorted(pairs)


def kern_lines(font, pairs):
    upem = font["head"].unitsPerEm
    out = []
    for ppem in (10, 30):
        scale = divfix(ppem * 64, upem)
        for left, right, value in pairs:
            unfitted = mulfix(value, scale)
            fitted = muldiv(unfitted, ppem, 25) if ppem < 25 else unfitted
            out.append("kern %d %d %d %d,0 %d,0 %d,0" % (ppem, left, right, round64(fitted),
                                                        unfitted, value))
    return out


def package_fonts(package):
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    return sorted(f for f in files if f.lower().endswith((".ttf", ".ttc")))


def same(got, want):
    """A '*' in the expectation accepts any answer after the request."""
    if want.endswith(" *"):
        return got.startswith(want[:-1])
    return got == want


def main(argv):
    dump = argv[1]
    fonts = []
    args = argv[2:]
    while args:
        if args[0] == "--package":
            fonts.extend(package_fonts(args[1]))
            args = args[2:]
        else:
            fonts.append(args[0])
            args = args[1:]
    fonts = [f for f in fonts if "glyf" in TTFont(f, fontNumber=0, lazy=True)]
    if not fonts:
        print("no fonts to compare")
        return 1
    failures = 0
    for path in fonts:
        pairs = kern_pairs(TTFont(path, fontNumber=0))
        args = [str(g) for left, right, _ in pairs for g in (left, right)]
        ours = subprocess.run([dump, path] + args, capture_output=True, text=True)
        got = ours.stdout.splitlines()
        want = expected(path) + kern_lines(TTFont(path, fontNumber=0), pairs)
        bad = [i for i in range(max(len(got), len(want)))
               if i >= len(got) or i >= len(want) or not same(got[i], want[i])]
        if ours.returncode != 0 or bad:
            failures += 1
            print("MISMATCH %s (exit %d)" % (path, ours.returncode))
            for i in bad[:10]:
                g = got[i] if i < len(got) else "<missing>"
                w = want[i] if i < len(want) else "<missing>"
                print("  line %d: engine %r, fontTools %r" % (i + 1, g, w))
        else:
            print("ok %s (%d lines)" % (path, len(got)))
    print("%d of %d fonts differ" % (failures, len(fonts)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
