#!/usr/bin/python3
"""Cross-check of the "bdf" and "pcf" drivers against our own reading of BDF text.

Every .pcf.gz of a package is decompressed into a scratch directory and turned
into BDF with pcf2bdf. This script parses the BDF text itself and computes what
the engine must answer: every encoded glyph's bits, box and advance, the default
glyph, every property with its type, the charset, the character map and the
strike. The dump program (tests/tools/bitmap_font_dump.cpp) prints the engine's
reading of the BDF file and, with --pcf, of the PCF file it came from; both must
agree with the BDF text, and so with each other.

usage: bitmap_fonts_crosscheck.py DUMP [--pcf] (--package NAME | FILE.bdf ...)
"""
import gzip
import os
import struct
import subprocess
import sys
import tempfile

ATOMS = set("""ADD_STYLE_NAME CHARSET_COLLECTIONS CHARSET_ENCODING CHARSET_REGISTRY COMMENT
COPYRIGHT DEVICE_FONT_NAME FACE_NAME FAMILY_NAME FONT FONTNAME_REGISTRY FOUNDRY FULL_NAME
NOTICE SETWIDTH_NAME SLANT SPACING WEIGHT_NAME""".split())
CARDINALS = set("""DEFAULT_CHAR DESTINATION RELATIVE_SETWIDTH RELATIVE_WEIGHT RESOLUTION_X
RESOLUTION_Y WEIGHT""".split())
INTEGERS = set("""AVERAGE_WIDTH AVG_CAPITAL_WIDTH AVG_LOWERCASE_WIDTH CAP_HEIGHT END_SPACE
FIGURE_WIDTH FONT_ASCENT FONT_DESCENT ITALIC_ANGLE MAX_SPACE MIN_SPACE NORM_SPACE PIXEL_SIZE
POINT_SIZE QUAD_WIDTH RAW_ASCENT RAW_AVERAGE_WIDTH RAW_AVG_CAPITAL_WIDTH RAW_AVG_LOWERCASE_WIDTH
RAW_CAP_HEIGHT RAW_DESCENT RAW_END_SPACE RAW_FIGURE_WIDTH RAW_MAX_SPACE RAW_MIN_SPACE
RAW_NORM_SPACE RAW_PIXEL_SIZE RAW_POINT_SIZE RAW_PIXELSIZE RAW_POINTSIZE RAW_QUAD_WIDTH
RAW_SMALL_CAP_SIZE RAW_STRIKEOUT_ASCENT RAW_STRIKEOUT_DESCENT RAW_SUBSCRIPT_SIZE RAW_SUBSCRIPT_X
RAW_SUBSCRIPT_Y RAW_SUPERSCRIPT_SIZE RAW_SUPERSCRIPT_X RAW_SUPERSCRIPT_Y RAW_UNDERLINE_POSITION
RAW_UNDERLINE_THICKNESS RAW_X_HEIGHT RESOLUTION SMALL_CAP_SIZE STRIKEOUT_ASCENT
STRIKEOUT_DESCENT SUBSCRIPT_SIZE SUBSCRIPT_X SUBSCRIPT_Y SUPERSCRIPT_SIZE SUPERSCRIPT_X
SUPERSCRIPT_Y UNDERLINE_POSITION UNDERLINE_THICKNESS X_HEIGHT _MULE_BASELINE_OFFSET
_MULE_RELATIVE_COMPOSE""".split())
assert len(ATOMS) + len(CARDINALS) + len(INTEGERS) == 83

TAG_UNIC = 0x756E6963
TAG_ADOB = 0x41444F42


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def s32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


def cdiv(a, b):
    """C integer division (truncating toward zero)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Glyph:
    pass


def parse_bdf(path):
    """A BDF reader of our own: header, properties, glyphs."""
    font = {"props": [], "glyphs": [], "chars": None}
    glyph = None
    in_bitmap = False
    in_props = False
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    for line in lines:
        if not line or line.startswith("COMMENT"):
            continue
        if in_props:
            if line.startswith("ENDPROPERTIES"):
                in_props = False
                continue
            name, _, rest = line.partition(" ")
            rest = rest.strip(" \t")
            if rest.startswith('"'):
                font["props"].append((name, "str", rest[1:-1] if rest.endswith('"') else rest[1:]))
            else:
                font["props"].append((name, "num", rest))
            continue
        if in_bitmap:
            if line.startswith("ENDCHAR"):
                in_bitmap = False
                font["glyphs"].append(glyph)
                glyph = None
            else:
                glyph.rows.append(line.strip())
            continue
        word, _, rest = line.partition(" ")
        fields = rest.split()
        if word == "STARTPROPERTIES":
            in_props = True
        elif word == "FONTBOUNDINGBOX":
            font["fbb"] = [int(x) for x in fields[:4]]
        elif word == "CHARS":
            font["chars"] = int(fields[0])
        elif word == "STARTCHAR":
            glyph = Glyph()
            glyph.name = rest
            glyph.encoding = -1
            glyph.dwidth = None
            glyph.rows = []
        elif word == "ENCODING":
            glyph.encoding = int(fields[0])
        elif word == "DWIDTH":
            glyph.dwidth = int(fields[0])
        elif word == "BBX":
            glyph.w, glyph.h, glyph.x, glyph.y = [int(x) for x in fields[:4]]
        elif word == "BITMAP":
            in_bitmap = True
    return font


def glyph_bits(glyph):
    """Rows as bytes, (w + 7) // 8 per row, bits beyond the width cleared."""
    nbytes = (glyph.w + 7) // 8
    out = []
    for r in range(glyph.h):
        text = glyph.rows[r] if r < len(glyph.rows) else ""
        text = (text + "0" * (2 * nbytes))[: 2 * nbytes]
        out.append(mask_row(bytes.fromhex(text), glyph.w))
    return out


def mask_row(row, width):
    row = bytearray(row)
    if width % 8 and row:
        row[-1] &= (0xFF << (8 - width % 8)) & 0xFF
    return bytes(row)


def expected_glyph(g):
    ascent = g.h + g.y
    return {
        "left": g.x, "top": ascent, "rows": g.h, "width": g.w,
        "adv": (g.dwidth if g.dwidth is not None else g.w) * 64,
        "hbx": g.x * 64, "hby": ascent * 64, "w": g.w * 64, "h": g.h * 64,
        "bits": glyph_bits(g),
    }


def vertical(m, advance):
    """Vertical metrics made up from the horizontal ones (the core's rule)."""
    height = m["h"]
    if m["hby"] < 0:
        height = max(height, m["hby"])
    elif m["hby"] > 0:
        height -= m["hby"]
    if not advance:
        advance = cdiv(height * 12, 10)
    # The loaded slot's bearings are then floored to whole pixels.
    return ((m["hbx"] - cdiv(m["adv"], 2)) & ~63, cdiv(advance - height, 2) & ~63, advance)


def run_dump(dump, path, names):
    out = subprocess.run([dump, path], input="\n".join(names) + "\n", capture_output=True,
                         text=True, encoding="latin-1")
    info = {"maps": [], "props": {}, "glyphs": {}, "errors": [], "default": None}
    for line in out.stdout.splitlines():
        parts = line.split(" ")
        kind = parts[0]
        if kind == "F":
            info["F"] = parts[1:]
        elif kind in ("N", "Y"):
            info[kind] = line[2:]
        elif kind == "S":
            info["S"] = [int(x) for x in parts[1:]]
        elif kind == "C":
            info["C"] = parts[1:]
        elif kind == "M":
            info["maps"].append(parts[1:])
        elif kind == "P":
            info["props"][parts[1]] = (int(parts[2]), " ".join(parts[3:]))
        elif kind in ("G", "D"):
            if kind == "G":
                code, gindex, rest = int(parts[1]), int(parts[2]), parts[3:]
            else:
                code, gindex, rest = None, 0, parts[2:]
            nums = [int(x) for x in rest[:13]]
            m = dict(zip(["left", "top", "rows", "width", "adv", "hbx", "hby", "w", "h", "vbx",
                          "vby", "vadv", "mode"], nums))
            m["gindex"] = gindex
            m["bits"] = [mask_row(bytes.fromhex(r), m["width"]) for r in rest[13:]]
            if len(m["bits"]) < m["rows"]:
                m["bits"] += [b""] * (m["rows"] - len(m["bits"]))
            if kind == "G":
                info["glyphs"][code] = m
            else:
                info["default"] = m
        elif kind == "E":
            info["errors"].append(line)
    if out.returncode != 0 and not info["errors"]:
        info["errors"].append("dump exit %d" % out.returncode)
    return info


def prop_number(props, name):
    for n, kind, value in props:
        if n == name and kind == "num":
            try:
                return s32(int(value.split()[0]))
            except (ValueError, IndexError):
                return None
    return None


def prop_string(props, name):
    for n, kind, value in props:
        if n == name:
            return value
    return None


def expected_strike(font, size_from_width):
    props = font["props"]
    ascent = prop_number(props, "FONT_ASCENT")
    descent = prop_number(props, "FONT_DESCENT")
    height = s16(ascent + descent)
    avg = prop_number(props, "AVERAGE_WIDTH")
    width = s16(cdiv(avg + 5, 10) if avg is not None else cdiv(height * 2, 3))
    point = prop_number(props, "POINT_SIZE")
    if point is not None:
        size = cdiv(point * 460800 + 36135, 72270)
    else:
        size = width * 64 if size_from_width else 0
    pixel = prop_number(props, "PIXEL_SIZE")
    rx = prop_number(props, "RESOLUTION_X")
    ry = prop_number(props, "RESOLUTION_Y")
    rx = s16(rx) if rx is not None else 0
    ry = s16(ry) if ry is not None else 0
    y_ppem = pixel * 64 if pixel is not None else 0
    if y_ppem == 0:
        y_ppem = size
        if ry:
            y_ppem = cdiv(y_ppem * ry, 72)
    x_ppem = cdiv(y_ppem * rx, ry) if rx and ry else y_ppem
    return [height, width, size, x_ppem, y_ppem]


def expected_style(props):
    """Style name and flags from the four XLFD atoms."""
    def atom(name):
        for n, kind, value in props:
            if n == name and kind == "str":
                return value
        return None
    parts, flags = [], 0
    add, weight, slant, setwidth = (atom(n) for n in ("ADD_STYLE_NAME", "WEIGHT_NAME", "SLANT",
                                                      "SETWIDTH_NAME"))
    if add and add[0] not in "Nn":
        parts.append(add.replace(" ", "-"))
    if weight and weight[0] in "Bb":
        parts.append("Bold")
        flags |= 2
    if slant and slant[0] in "OoIi":
        parts.append("Oblique" if slant[0] in "Oo" else "Italic")
        flags |= 1
    if setwidth and setwidth[0] not in "Nn":
        parts.append(setwidth.replace(" ", "-"))
    return " ".join(parts) or "Regular", flags


def unicode_charset(registry, encoding):
    if registry is None or registry[:3].lower() != "iso":
        return False
    return registry[3:] == "10646" or (registry[3:] == "8859" and encoding == "1")


def check(font, info, driver, label, problems):
    def bad(msg):
        problems.append("%s [%s]: %s" % (label, driver, msg))

    for e in info["errors"]:
        bad(e)
    if "F" not in info:
        bad("no face")
        return
    if info["F"][0] != driver:
        bad("opened by %s" % info["F"][0])
    props = font["props"]
    style, style_flags = expected_style(props)
    family = prop_string(props, "FAMILY_NAME") or "-"
    got = (info.get("N"), info.get("Y"), int(info["F"][3]))
    if got != (family, style, style_flags):
        bad("family, style and flags %r, expected %r" % (got, (family, style, style_flags)))
    if driver == "bdf":
        spacing = prop_string(props, "SPACING") or ""
        flags = 0x92 | (0x4 if spacing[:1] in ("C", "c", "M", "m") else 0)
        if int(info["F"][2]) != flags:
            bad("face flags %s, expected %d" % (info["F"][2], flags))

    # Encoded glyphs: the first of each encoding below 65536.
    encoded = {}
    for g in font["glyphs"]:
        if 0 <= g.encoding < 65536 and g.encoding not in encoded:
            encoded[g.encoding] = g
    if sorted(info["glyphs"]) != sorted(encoded):
        missing = sorted(set(encoded) - set(info["glyphs"]))[:5]
        extra = sorted(set(info["glyphs"]) - set(encoded))[:5]
        bad("codes differ: missing %s extra %s" % (missing, extra))

    ascent = prop_number(props, "FONT_ASCENT")
    descent = prop_number(props, "FONT_DESCENT")
    if driver == "bdf":
        # The font box is recomputed from the glyphs.
        maxas = max([0] + [g.h + g.y for g in font["glyphs"]])
        maxds = max([0] + [-g.y for g in font["glyphs"]])
        vert_advance = (maxas + maxds) * 64
    else:
        vert_advance = (ascent + descent) * 64
    for code, g in encoded.items():
        got = info["glyphs"].get(code)
        if got is None:
            continue
        want = expected_glyph(g)
        for key, value in want.items():
            if got[key] != value:
                bad("code %d: %s %r, expected %r" % (code, key, got[key], value))
                break
        vbx, vby, vadv = vertical(want, vert_advance)
        if (got["vbx"], got["vby"], got["vadv"]) != (vbx, vby, vadv):
            bad("code %d: vertical %r, expected %r" % (code, (got["vbx"], got["vby"], got["vadv"]),
                                                       (vbx, vby, vadv)))
        if got["mode"] != 1:
            bad("code %d: pixel mode %d" % (code, got["mode"]))

    if driver == "bdf":
        chars = font["chars"] or 64
        if int(info["F"][1]) != min(chars, 65536) + 1:
            bad("num_glyphs %s, expected %d" % (info["F"][1], chars + 1))
        # Glyph 0: the glyph of DEFAULT_CHAR, else the lowest encoding.
        default = prop_number(props, "DEFAULT_CHAR")
        want = encoded.get(default) if default is not None else None
        if want is None and encoded:
            want = encoded[min(encoded)]
        if want is not None and info["default"] is not None:
            w = expected_glyph(want)
            if any(info["default"][k] != w[k] for k in w):
                bad("default glyph differs")

    strike = expected_strike(font, driver == "bdf")
    if info["S"][:5] != strike:
        bad("strike %r, expected %r" % (info["S"][:5], strike))
    if info["S"][5] != ascent * 64 or info["S"][6] != -descent * 64:
        bad("size ascender/descender %r" % info["S"][5:7])

    registry = prop_string(props, "CHARSET_REGISTRY")
    encoding = prop_string(props, "CHARSET_ENCODING")
    if info["C"] != [encoding or "-", registry or "-"]:
        bad("charset %r" % info["C"])
    if registry is not None and encoding is not None:
        unic = unicode_charset(registry, encoding)
        want_map = [str(TAG_UNIC if unic else 0), "3" if unic else "0", "1" if unic else "0"]
    elif driver == "pcf":
        want_map = ["0", "0", "0"]  # no Adobe-standard map for PCF
    else:
        want_map = [str(TAG_ADOB), "7", "0"]
    if not info["maps"] or info["maps"][0][:3] != want_map:
        bad("character map %r, expected %r" % (info["maps"], want_map))

    if driver == "pcf":
        return  # the PCF file's own property table is checked apart
    for name, kind, value in props:
        if name == "COMMENT":
            continue
        got = info["props"].get(name)
        if got is None or got[0] == 0:
            bad("property %s absent" % name)
            continue
        if name in ATOMS or (name not in INTEGERS and name not in CARDINALS):
            want_type = 1
        else:
            want_type = 3 if name in CARDINALS else 2
        if got[0] != want_type:
            bad("property %s type %d, expected %d" % (name, got[0], want_type))
            continue
        if want_type == 1:
            if got[1] != value:
                bad("property %s %r, expected %r" % (name, got[1], value))
        else:
            number = int(value.split()[0]) & 0xFFFFFFFF
            number = number if want_type == 3 else s32(number)
            if int(got[1]) != number:
                bad("property %s %s, expected %d" % (name, got[1], number))


def pcf_properties(path):
    """The property table of a PCF file, read here: {name: (is_string, value)}."""
    data = open(path, "rb").read()
    if data[:4] != b"\x01fcp":
        return None
    count = struct.unpack_from("<I", data, 4)[0]
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<4I", data, 8 + 16 * i)
        if kind != 1:
            continue
        fmt = struct.unpack_from("<I", data, offset)[0]
        order = ">" if fmt & 4 else "<"
        nprops = struct.unpack_from(order + "i", data, offset + 4)[0]
        records = offset + 8
        pool_at = records + 9 * nprops + ((4 - nprops % 4) if nprops % 4 else 0)
        pool_size = struct.unpack_from(order + "I", data, pool_at)[0]
        pool = data[pool_at + 4: pool_at + 4 + pool_size]

        def string(at):
            return pool[at: pool.index(b"\0", at)].decode("latin-1")

        props = {}
        for k in range(nprops):
            name_at, is_string, value = struct.unpack_from(order + "iBi", data, records + 9 * k)
            name = string(name_at)
            if name not in props:
                props[name] = (True, string(value)) if is_string else (False, value)
        return props
    return {}


def check_pcf_properties(pcf_props, font, info, label, problems):
    """Every property of the PCF file through the service, agreeing with the BDF text."""
    def bad(msg):
        problems.append("%s [pcf]: %s" % (label, msg))

    for name, (is_string, value) in pcf_props.items():
        got = info["props"].get(name)
        if got is None or got[0] != (1 if is_string else 2):
            bad("property %s: %r" % (name, got))
        elif (got[1] if is_string else int(got[1])) != value:
            bad("property %s %r, expected %r" % (name, got[1], value))
    # pcf2bdf adds these three from the accelerators and the encodings.
    added = {"DEFAULT_CHAR", "FONT_ASCENT", "FONT_DESCENT"}
    for name, kind, value in font["props"]:
        if name == "COMMENT" or (name in added and name not in pcf_props):
            continue
        if name not in pcf_props:
            bad("property %s of the BDF text is not in the PCF file" % name)
            continue
        is_string, pcf_value = pcf_props[name]
        text = value.replace('""', '"') if kind == "str" else int(value.split()[0])
        if is_string != (kind == "str") or text != pcf_value:
            bad("property %s %r in the PCF file, %r in its BDF text" % (name, pcf_value, value))


def package_fonts(package):
    out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True)
    return sorted(p for p in out.stdout.split() if p.endswith(".pcf.gz"))


def main(argv):
    dump = argv[1]
    args = argv[2:]
    with_pcf = "--pcf" in args
    args = [a for a in args if a != "--pcf"]
    problems = []
    checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        items = []
        if args and args[0] == "--package":
            for gz in package_fonts(args[1]):
                base = os.path.basename(gz)[: -len(".pcf.gz")]
                pcf = os.path.join(scratch, base + ".pcf")
                bdf = os.path.join(scratch, base + ".bdf")
                with gzip.open(gz, "rb") as src, open(pcf, "wb") as dst:
                    dst.write(src.read())
                subprocess.run(["pcf2bdf", "-o", bdf, pcf], check=True)
                items.append((base, bdf, pcf if with_pcf else None))
        else:
            items = [(os.path.basename(p), p, None) for p in args]
        for label, bdf, pcf in items:
            font = parse_bdf(bdf)
            names = [n for n, _, _ in font["props"] if n != "COMMENT"]
            check(font, run_dump(dump, bdf, names), "bdf", label, problems)
            if pcf:
                pcf_props = pcf_properties(pcf)
                info = run_dump(dump, pcf, sorted(set(names) | set(pcf_props)))
                check(font, info, "pcf", label, problems)
                check_pcf_properties(pcf_props, font, info, label, problems)
            checked += 1
    for p in problems[:2000]:
        print(p)
    print("%d fonts, %d problems" % (checked, len(problems)))
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
