#!/usr/bin/python3
"""Compares what the engine's "sfnt" module reads (printed by sfnt_dump) with
fontTools' reading of the same fonts: directory, table bytes, the fixed tables,
every glyph's metrics and every name record.

usage: sfnt_crosscheck.py DUMP_PROGRAM (--package NAME | FONT)...
"""
import subprocess
import sys

from fontTools.ttLib import TTFont, TTCollection


def fnv1a(data):
    h = 1469598103934665603
    for b in data:
        h ^= b
        h = (h * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def fixed(v):
    """A 16.16 value as the engine stores it (32 bits, two's complement)."""
    if isinstance(v, float):
        v = round(v * 65536)
    return v & 0xFFFFFFFF


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def tag_text(tag):
    return tag if isinstance(tag, str) else tag.decode("latin-1")


HEAD = ["version:F", "fontRevision:F", "checkSumAdjustment:i", "magicNumber:i", "flags",
        "unitsPerEm", "created", "modified", "xMin", "yMin", "xMax", "yMax", "macStyle",
        "lowestRecPPEM", "fontDirectionHint", "indexToLocFormat", "glyphDataFormat"]
HEAD_FT = ["tableVersion", "fontRevision", "checkSumAdjustment", "magicNumber", "flags",
           "unitsPerEm", "created", "modified", "xMin", "yMin", "xMax", "yMax", "macStyle",
           "lowestRecPPEM", "fontDirectionHint", "indexToLocFormat", "glyphDataFormat"]
HHEA = ["version:F", "ascender", "descender", "lineGap", "advanceWidthMax",
        "minLeftSideBearing", "minRightSideBearing", "xMaxExtent", "caretSlopeRise",
        "caretSlopeRun", "caretOffset", "reserved", "reserved", "reserved", "reserved",
        "metricDataFormat", "numberOfHMetrics"]
HHEA_FT = ["tableVersion", "ascent", "descent", "lineGap", "advanceWidthMax",
           "minLeftSideBearing", "minRightSideBearing", "xMaxExtent", "caretSlopeRise",
           "caretSlopeRun", "caretOffset", "reserved0", "reserved1", "reserved2", "reserved3",
           "metricDataFormat", "numberOfHMetrics"]
VHEA = ["version:F", "ascender", "descender", "lineGap", "advanceHeightMax",
        "minTopSideBearing", "minBottomSideBearing", "yMaxExtent", "caretSlopeRise",
        "caretSlopeRun", "caretOffset", "reserved", "reserved", "reserved", "reserved",
        "metricDataFormat", "numberOfVMetrics"]
VHEA_FT = ["tableVersion", "ascent", "descent", "lineGap", "advanceHeightMax",
           "minTopSideBearing", "minBottomSideBearing", "yMaxExtent", "caretSlopeRise",
           "caretSlopeRun", "caretOffset", "reserved1", "reserved2", "reserved3", "reserved4",
           "metricDataFormat", "numberOfVMetrics"]
MAXP1 = ["maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours", "maxZones",
         "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
         "maxStackElements", "maxSizeOfInstructions", "maxComponentElements",
         "maxComponentDepth"]
OS2 = ["version", "xAvgCharWidth", "usWeightClass", "usWidthClass", "fsType",
       "ySubscriptXSize", "ySubscriptYSize", "ySubscriptXOffset", "ySubscriptYOffset",
       "ySuperscriptXSize", "ySuperscriptYSize", "ySuperscriptXOffset", "ySuperscriptYOffset",
       "yStrikeoutSize", "yStrikeoutPosition", "sFamilyClass", "panose", "ulUnicodeRange1",
       "ulUnicodeRange2", "ulUnicodeRange3", "ulUnicodeRange4", "achVendID", "fsSelection",
       "usFirstCharIndex", "usLastCharIndex", "sTypoAscender", "sTypoDescender",
       "sTypoLineGap", "usWinAscent", "usWinDescent", "ulCodePageRange1", "ulCodePageRange2",
       "sxHeight", "sCapHeight", "usDefaultChar", "usBreakChar", "usMaxContext"]
PANOSE = ["bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
          "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight"]
POST = ["FormatType:F", "italicAngle:F", "underlinePosition", "underlineThickness",
        "isFixedPitch", "minMemType42", "maxMemType42", "minMemType1", "maxMemType1"]
POST_FT = ["formatType", "italicAngle", "underlinePosition", "underlineThickness",
           "isFixedPitch", "minMemType42", "maxMemType42", "minMemType1", "maxMemType1"]


def fields(out, table, ours, theirs, obj):
    for name, attr in zip(ours, theirs):
        name, _, kind = name.partition(":")
        value = getattr(obj, attr, 0)
        if kind == "F":
            value = fixed(value)
        elif kind == "i":
            value = s32(value)
        out.append("%s.%s %d" % (table, name, value))


def expected_face(font, num_faces):
    out = ["numfaces %d" % num_faces]
    reader = font.reader
    entries = list(reader.tables.items())
    for tag, entry in entries:
        out.append("dir %s %d %d %d" % (tag_text(tag), entry.offset, entry.length,
                                         entry.checkSum))
    for tag, entry in entries:
        out.append("bytes %s %s" % (tag_text(tag), fnv1a(reader[tag])))

    head = font["head"]
    fields(out, "head", HEAD, HEAD_FT, head)
    fields(out, "hhea", HHEA, HHEA_FT, font["hhea"])
    vertical = "vhea" in font and "vmtx" in font
    if vertical:
        fields(out, "vhea", VHEA, VHEA_FT, font["vhea"])

    maxp = font["maxp"]
    out.append("maxp.version %d" % s32(fixed(maxp.tableVersion)))
    out.append("maxp.numGlyphs %d" % maxp.numGlyphs)
    if maxp.tableVersion >= 0x10000:
        for name in MAXP1:
            value = getattr(maxp, name)
            # The engine's fix-ups: a font program always gets room for 64
            # functions, and the twilight zone leaves room for the phantom points.
            if name == "maxFunctionDefs" and value == 0:
                value = 64
            if name == "maxTwilightPoints" and value > 0xFFFF - 4:
                value = 0xFFFF - 4
            out.append("maxp.%s %d" % (name, value))

    if "OS/2" in font and font["OS/2"].version != 0xFFFF:
        os2 = font["OS/2"]
        for name in OS2:
            if name == "panose":
                value = "".join("%02x" % getattr(os2.panose, p) for p in PANOSE)
                out.append("OS/2.panose %s" % value)
            elif name == "achVendID":
                vendor = os2.achVendID.encode("latin-1").ljust(4, b" ")[:4]
                out.append("OS/2.achVendID %s" % vendor.hex())
            elif name in ("ulCodePageRange1", "ulCodePageRange2") and os2.version < 1:
                out.append("OS/2.%s 0" % name)
            elif name in OS2[-5:] and os2.version < 2:
                out.append("OS/2.%s 0" % name)
            else:
                out.append("OS/2.%s %d" % (name, getattr(os2, name)))
    else:
        out.append("OS/2 absent")

    fields(out, "post", POST, POST_FT, font["post"])
    if "gasp" in font:
        gasp = font["gasp"]
        out.append("gasp.version %d" % gasp.version)
        if gasp.version <= 1:
            for ppem, flags in gasp.gaspRange.items():
                out.append("gasp.range %d %d" % (ppem, flags))

    order = font.getGlyphOrder()
    hmtx = font["hmtx"].metrics
    vmtx = font["vmtx"].metrics if vertical else None
    for g in range(maxp.numGlyphs):
        adv, lsb = hmtx[order[g]]
        out.append("hmtx %d %d %d" % (g, adv, lsb))
        if vmtx is not None:
            adv, tsb = vmtx[order[g]]
            out.append("vmtx %d %d %d" % (g, adv, tsb))

    if "name" in font:
        for rec in font["name"].names:
            raw = rec.string if isinstance(rec.string, bytes) else rec.toBytes()
            if not raw:
                continue
            out.append("name %d %d %d %d %s" % (rec.platformID, rec.platEncID, rec.langID,
                                                rec.nameID, raw.hex()))
    return out


def expected(path):
    with open(path, "rb") as f:
        collection = f.read(4) == b"ttcf"
    if collection:
        fonts = TTCollection(path, lazy=True).fonts
    else:
        fonts = [TTFont(path, lazy=True)]
    out = []
    for i, font in enumerate(fonts):
        out.append("face %d" % i)
        out.extend(expected_face(font, len(fonts)))
    return out


def directory_sorted(lines):
    """fontTools keeps the directory sorted by offset: compare the directory and
    table-bytes lines of each face in tag order."""
    out, block = [], []
    for line in lines + [None]:
        if line is not None and line.startswith(("dir ", "bytes ")):
            block.append(line)
            continue
        out.extend(sorted(block, key=lambda l: (l.split()[0], l.split()[1])))
        block = []
        if line is not None:
            out.append(line)
    return out


def package_fonts(package):
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    return sorted(f for f in files if f.lower().endswith((".ttf", ".otf", ".ttc", ".otc")))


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
    if not fonts:
        print("no fonts to compare")
        return 1
    failures = 0
    for path in fonts:
        ours = subprocess.run([dump, path], capture_output=True, text=True)
        got = directory_sorted(ours.stdout.splitlines())
        want = directory_sorted(expected(path))
        if ours.returncode != 0 or got != want:
            failures += 1
            print("MISMATCH %s (exit %d)" % (path, ours.returncode))
            shown = 0
            for i in range(max(len(got), len(want))):
                g = got[i] if i < len(got) else "<missing>"
                w = want[i] if i < len(want) else "<missing>"
                if g != w:
                    print("  line %d: engine %r, fontTools %r" % (i + 1, g, w))
                    shown += 1
                    if shown == 10:
                        break
        else:
            print("ok %s (%d records)" % (path, len(got)))
    print("%d of %d fonts differ" % (failures, len(fonts)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
