#!/usr/bin/python3
"""Compares the legacy level's character maps (printed by legacy_cmap_dump) with
fontTools' reading of the same 'cmap' subtables. Every encoding record is a map;
formats 0, 2, 4 and 6 must map every code 0..0xFFFF as fontTools does, any other
format must fail on first use with 0x441.

One difference is the level's own: in format 2, a one-byte code whose key is 0
reads glyph-id array entry number code directly (no sub-header, no delta). For
those codes the expectation is taken from the raw array instead of fontTools.

usage: legacy_cmap_crosscheck.py DUMP_PROGRAM (--package NAME | FONT)...
"""
import struct
import subprocess
import sys

from cmap_crosscheck import describe_difference, glyph_ids, s16, u16
from crosscheck_frame import fonts_from, report
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

ARRAY_FORMATS = {0, 2, 4, 6}
ERR_INVALID_CHARMAP_FORMAT = 0x441


def format4_final_segment(sub):
    """fontTools leaves out the last segment: decode it here. Glyph ids past the
    subtable count as 0."""
    n = u16(sub, 6) // 2
    if n == 0:
        return {}
    i = n - 1
    end, start = u16(sub, 14 + 2 * i), u16(sub, 16 + 2 * n + 2 * i)
    delta = s16(sub, 16 + 4 * n + 2 * i)
    ro_at = 16 + 6 * n + 2 * i
    ro = u16(sub, ro_at)
    out = {}
    for c in range(start, end + 1):
        if ro == 0:
            out[c] = (c + delta) & 0xFFFF
        else:
            at = ro_at + ro + 2 * (c - start)
            word = u16(sub, at) if at + 2 <= len(sub) else 0
            out[c] = (word + delta) & 0xFFFF if word else 0
    return out


def format2_one_byte_codes(sub):
    """Codes 0..255 whose key is 0: the raw glyph-id array entry number code."""
    keys = [u16(sub, 6 + 2 * c) >> 3 for c in range(256)]
    m = max(keys)
    array = 6 + 512 + 8 * (m + 1)
    count = max(0, (len(sub) - array) // 2)
    out = {}
    for c in range(256):
        if keys[c] == 0:
            out[c] = u16(sub, array + 2 * c) if c < count else 0
    return out


def expected_maps(path):
    """(platform, encoding, format, language, error, codes) per encoding record."""
    font = TTFont(path, fontNumber=0, lazy=True)
    data = font.reader["cmap"]
    maps = []
    for i in range(u16(data, 2)):
        platform, encoding, offset = struct.unpack(">HHL", data[4 + 8 * i:12 + 8 * i])
        fmt, length, language = struct.unpack(">HHH", data[offset:offset + 6])
        if fmt not in ARRAY_FORMATS:
            maps.append((platform, encoding, fmt, language, ERR_INVALID_CHARMAP_FORMAT, {}))
            continue
        sub = data[offset:offset + length]
        table = CmapSubtable.newSubtable(fmt)
        table.platformID, table.platEncID = platform, encoding
        table.decompileHeader(sub, font)
        table.decompile(None, None)
        codes = glyph_ids(font, table.cmap)
        if fmt == 4:
            codes.update(format4_final_segment(sub))
        if fmt == 2:
            codes = {c: g for c, g in codes.items() if c > 0xFF}
            codes.update(format2_one_byte_codes(sub))
        codes = {c: g for c, g in codes.items() if g and c <= 0xFFFF}
        maps.append((platform, encoding, fmt, language, 0, codes))
    return maps


def engine_maps(lines):
    maps, errors = [], []
    current = None
    for line in lines:
        f = line.split()
        if not f:
            continue
        if f[0] == "MAP":
            current = [int(f[2]), int(f[3]), int(f[4]), int(f[5]), 0, {}]
            maps.append(current)
        elif f[0] == "ERR":
            current[4] = int(f[1])
        elif f[0] == "C":
            current[5][int(f[1])] = int(f[2])
        elif f[0] != "END":
            errors.append(line)
    return [tuple(m) for m in maps], errors


def compare(dump, path):
    run = subprocess.run([dump, path], capture_output=True, text=True)
    problems = []
    if run.returncode != 0:
        problems.append("dump exit %d: %s" % (run.returncode, run.stdout[-200:]))
    ours, errors = engine_maps(run.stdout.splitlines())
    problems += ["unexpected output: " + e for e in errors[:5]]
    theirs = expected_maps(path)
    if [m[:5] for m in ours] != [m[:5] for m in theirs]:
        problems.append("maps: engine %r, fontTools %r" % ([m[:5] for m in ours],
                                                           [m[:5] for m in theirs]))
    else:
        for o, t in zip(ours, theirs):
            if o[5] != t[5]:
                problems.append("map %d/%d format %d (%d codes vs %d): %s" % (
                    o[0], o[1], o[2], len(o[5]), len(t[5]), describe_difference(o[5], t[5])))
    return ours, problems


def main(argv):
    dump = argv[1]
    fonts, _ = fonts_from(argv[2:])

    def one(path):
        ours, problems = compare(dump, path)
        return problems, "%d maps, %d codes" % (len(ours), sum(len(m[5]) for m in ours))
    return report(fonts, one)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
