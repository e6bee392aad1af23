#!/usr/bin/python3
"""Compares the "winfonts" driver's reading of Windows fonts (printed by
tests/tools/winfonts_dump.cpp) with an independent reading of the files written
here from the published layouts of MZ, NE and PE executables and FNT fonts: every
header field, the family name, the character map and every glyph's bitmap.

usage: winfonts_crosscheck.py DUMP (--package NAME | FILE...)
"""
import struct
import subprocess
import sys

RT_FONT_NE = 0x8008
RT_FONT_PE = 8

FNT2_FORMAT = "<HL60sHHHHHHHBBBHBHHBHHBBBBHLLLLB"
FNT2_NAMES = (
    "version file_size copyright file_type nominal_point_size vertical_resolution "
    "horizontal_resolution ascent internal_leading external_leading italic underline "
    "strike_out weight charset pixel_width pixel_height pitch_and_family avg_width "
    "max_width first_char last_char default_char break_char bytes_per_row device_offset "
    "face_name_offset bits_pointer bits_offset reserved").split()
FNT3_FORMAT = "<LHHHL4L"
FNT3_NAMES = ("flags A_space B_space C_space color_table_offset "
              "reserved1[0] reserved1[1] reserved1[2] reserved1[3]").split()
FIELD_ORDER = FNT2_NAMES + FNT3_NAMES


class Malformed(Exception):
    pass


def u16(data, pos):
    if pos < 0 or pos + 2 > len(data):
        raise Malformed("u16 at %d" % pos)
    return struct.unpack_from("<H", data, pos)[0]


def u32(data, pos):
    if pos < 0 or pos + 4 > len(data):
        raise Malformed("u32 at %d" % pos)
    return struct.unpack_from("<L", data, pos)[0]


# ---- executables -----------------------------------------------------------------------

def ne_fonts(data, ne):
    """(offset, length) of every RT_FONT resource of a 16-bit executable."""
    table = ne + u16(data, ne + 36)
    shift = u16(data, table)
    pos = table + 2
    while True:
        type_id = u16(data, pos)
        if type_id == 0:
            return []
        count = u16(data, pos + 2)
        entries = pos + 8
        if type_id == RT_FONT_NE:
            return [(u16(data, entries + 12 * i) << shift,
                     u16(data, entries + 12 * i + 2) << shift) for i in range(count)]
        pos = entries + 12 * count


def pe_fonts(data, pe):
    """(offset, length) of every RT_FONT resource of a 32-bit executable, in the
    order of the resource tree."""
    sections = u16(data, pe + 6)
    optional_size = u16(data, pe + 20)
    optional = pe + 24
    if u16(data, optional) != 0x10B:
        raise Malformed("not a 32-bit image")
    rva = u32(data, optional + 96 + 2 * 8)  # data directory 2: resources
    table = optional + optional_size
    base = None
    for i in range(sections):
        sec = table + 40 * i
        va, raw_size, raw = u32(data, sec + 12), u32(data, sec + 16), u32(data, sec + 20)
        if va <= rva < va + max(raw_size, 1):
            base = (raw + (rva - va), va, raw)
    if base is None:
        raise Malformed("no resource section")
    root, va, raw = base

    def entries(directory):
        count = u16(data, directory + 12) + u16(data, directory + 14)
        for i in range(count):
            yield u32(data, directory + 16 + 8 * i), u32(data, directory + 20 + 8 * i)

    fonts = []
    for type_id, sub in entries(root):
        for _, names in entries(root + (sub & 0x7FFFFFFF)):
            for _, leaf in entries(root + (names & 0x7FFFFFFF)):
                if type_id == RT_FONT_PE:
                    entry = root + leaf
                    fonts.append((u32(data, entry) - va + raw, u32(data, entry + 4)))
    return fonts


def fonts_of(data):
    if data[:2] != b"MZ":
        return [(0, len(data))]
    header = u32(data, 60)
    if data[header:header + 2] == b"NE":
        return ne_fonts(data, header)
    if data[header:header + 4] == b"PE\0\0":
        return pe_fonts(data, header)
    raise Malformed("unknown executable")


# ---- FNT -----------------------------------------------------------------------------------

def expected_face(data, index, offset):
    out = []
    head = dict(zip(FNT2_NAMES, struct.unpack_from(FNT2_FORMAT, data, offset)))
    v3 = head["version"] == 0x300
    tail = struct.unpack_from(FNT3_FORMAT, data, offset + 118)
    head.update(zip(FNT3_NAMES, tail))
    if not v3:
        for name in FNT3_NAMES[:5]:
            head[name] = 0
    head["color_table_offset"] &= 0xFFFF
    for name in FIELD_ORDER:
        value = head[name]
        if name == "copyright":
            value = value.hex()
        out.append("H %d %s %s" % (index, name, value))

    font = data[offset:offset + head["file_size"]]
    if len(font) != head["file_size"]:
        raise Malformed("font runs past the file")
    first, last = head["first_char"], head["last_char"]
    count = last - first + 1
    name_at = head["face_name_offset"]
    family = font[name_at:].split(b"\0")[0]
    out.append("A %d %d %s" % (index, count + 1, family.hex()))

    for code in range(first, last + 1):
        out.append("W %d %d %d" % (index, code, code - first + 1))
    for code in range(first, last + 1):
        out.append("M %d %d %d" % (index, code, code - first + 1))

    table = 148 if v3 else 118
    entry_size = 6 if v3 else 4
    rows = head["pixel_height"]
    for glyph in range(count + 1):
        entry = head["default_char"] if glyph == 0 else glyph - 1
        at = table + entry * entry_size
        if entry >= count or at + entry_size > len(font):
            out.append("N %d %d 3" % (index, glyph))
            continue
        width = struct.unpack_from("<H", font, at)[0]
        bits = struct.unpack_from("<L" if v3 else "<H", font, at + 2)[0]
        pitch = (width + 7) // 8
        if bits >= len(font) or bits + pitch * rows > len(font):
            out.append("N %d %d 3" % (index, glyph))
            continue
        line = "G %d %d %d %d %d %d" % (index, glyph, width, rows, pitch, head["ascent"])
        for r in range(rows):
            line += " " + "".join("%02x" % font[bits + c * rows + r] for c in range(pitch))
        out.append(line)
    return out


def expected(path):
    with open(path, "rb") as f:
        data = f.read()
    fonts = fonts_of(data)
    out = ["F 0 %d" % len(fonts)]
    for i, (offset, _) in enumerate(fonts):
        out.extend(expected_face(data, i, offset))
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    dump = argv[1]
    if argv[2] == "--package":
        listing = subprocess.run(["dpkg", "-L", argv[3]], capture_output=True, text=True,
                                 check=True).stdout.split()
        files = sorted(p for p in listing if p.lower().endswith((".fon", ".fnt")))
        if not files:
            print("no Windows fonts in", argv[3])
            return 1
    else:
        files = argv[2:]
    failures = 0
    glyphs = 0
    for path in files:
        got = subprocess.run([dump, path], capture_output=True, text=True).stdout.splitlines()
        want = expected(path)
        glyphs += sum(1 for line in want if line.startswith("G "))
        if got != want:
            failures += 1
            if failures > 3:
                print("MISMATCH", path)
                continue
            print("MISMATCH", path)
            shown = 0
            for i in range(max(len(got), len(want))):
                g = got[i] if i < len(got) else "<none>"
                w = want[i] if i < len(want) else "<none>"
                if g != w:
                    print("  engine:", g[:160])
                    print("  oracle:", w[:160])
                    shown += 1
                    if shown == 5:
                        break
    print("%d files, %d glyphs compared, %d files differ" % (len(files), glyphs, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
