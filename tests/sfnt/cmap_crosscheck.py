#!/usr/bin/python3
"""Compares the character maps the engine builds (printed by cmap_dump) with
fontTools' reading of the same 'cmap' subtables: every subtable, every mapped code
(enumerated and looked up one by one), and the variation sequences of format 14.
Formats 8 and 10, which fontTools keeps as raw bytes, are decoded here.

A font may come with FONT.expect.json: {"rejected": [record indices]} names the
encoding records whose subtables are malformed and must not become maps.

usage: cmap_crosscheck.py DUMP_PROGRAM [--older] (--package NAME | FONT)...
"""
import json
import os
import struct
import subprocess
import sys

from crosscheck_frame import fonts_from, report
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

CURRENT_FORMATS = {0, 2, 4, 6, 8, 10, 12, 13, 14}
OLDER_FORMATS = {0, 2, 4, 6, 8, 10, 12}


def u16(d, o):
    return struct.unpack(">H", d[o:o + 2])[0]


def s16(d, o):
    return struct.unpack(">h", d[o:o + 2])[0]


def u32(d, o):
    return struct.unpack(">L", d[o:o + 4])[0]


def format8_map(sub):
    groups = u32(sub, 8204)
    out = {}
    for g in range(groups):
        start, end, glyph = struct.unpack(">3L", sub[8208 + 12 * g:8220 + 12 * g])
        for c in range(start, end + 1):
            out[c] = (glyph + c - start) & 0xFFFFFFFF
    return out


def format10_map(sub):
    start, count = u32(sub, 12), u32(sub, 16)
    return {start + i: u16(sub, 20 + 2 * i) for i in range(count)}


def format4_final_segment(sub, cmap_bytes, offset):
    """fontTools leaves out the last segment: decode it here."""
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
        elif ro == 0xFFFF:
            continue
        else:
            at = offset + ro_at + ro + 2 * (c - start)
            if at + 2 > len(cmap_bytes):
                out[c] = (c + 1) & 0xFFFF  # words past the table: delta 1
                continue
            word = u16(cmap_bytes, at)
            out[c] = (word + delta) & 0xFFFF if word else 0
    return out


def glyph_ids(font, mapping):
    return {c: font.getGlyphID(name) for c, name in mapping.items()}


def expected_maps(path, formats):
    """(platform, encoding, format, language, codes, variants) of every subtable
    the engine should build, in record order."""
    font = TTFont(path, fontNumber=0, lazy=True)
    if "cmap" not in font:
        return []
    data = font.reader["cmap"]
    rejected = set()
    side = path + ".expect.json"
    if os.path.exists(side):
        with open(side) as f:
            rejected = set(json.load(f)["rejected"])
    maps = []
    for i in range(u16(data, 2)):
        platform, encoding, offset = struct.unpack(">HHL", data[4 + 8 * i:12 + 8 * i])
        fmt = u16(data, offset)
        if fmt not in formats or i in rejected:
            continue
        if fmt in (8, 10, 12, 13):
            length, language = u32(data, offset + 4), u32(data, offset + 8)
        elif fmt == 14:
            length, language = u32(data, offset + 2), 0xFFFFFFFF
        else:
            length, language = u16(data, offset + 2), u16(data, offset + 4)
        sub = data[offset:offset + length]
        variants = {}
        if fmt == 8:
            codes = format8_map(sub)
        elif fmt == 10:
            codes = format10_map(sub)
        else:
            table = CmapSubtable.newSubtable(fmt)
            table.platformID, table.platEncID = platform, encoding
            table.decompileHeader(sub, font)
            table.decompile(None, None)
            if fmt == 14:
                codes = {}
                for sel, items in table.uvsDict.items():
                    # A code both in a default range and mapped counts as default.
                    listed = variants.setdefault(sel, {})
                    for c, g in items:
                        if g is None:
                            listed[c] = None
                        elif c not in listed:
                            listed[c] = font.getGlyphID(g)
            else:
                codes = glyph_ids(font, table.cmap)
                if fmt == 4:
                    codes.update(format4_final_segment(sub, data, offset))
        codes = {c: g for c, g in codes.items() if g}
        maps.append((platform, encoding, fmt, language, codes, variants))
    return maps


def engine_maps(lines):
    maps, bad, errors = [], [], []
    current = None
    for line in lines:
        f = line.split()
        if not f:
            continue
        if f[0] == "MAP":
            current = [int(f[2]), int(f[3]), int(f[4]), int(f[5]), {}, {}]
            maps.append(current)
            selector = None
        elif f[0] == "C":
            current[4][int(f[1])] = int(f[2])
        elif f[0] == "BAD":
            bad.append(line)
        elif f[0] == "VS":
            selector = int(f[1])
            current[5][selector] = {}
        elif f[0] == "D":
            current[5][selector][int(f[1])] = None
        elif f[0] == "N":
            current[5][selector][int(f[1])] = int(f[2])
        elif f[0] != "END":
            errors.append(line)
    return [tuple(m) for m in maps], bad, errors


def describe_difference(ours, theirs):
    for key in sorted(set(ours) | set(theirs)):
        if ours.get(key) != theirs.get(key):
            return "code %d: engine %r, fontTools %r" % (key, ours.get(key), theirs.get(key))
    return "?"


def compare(dump, path, formats):
    run = subprocess.run([dump, path], capture_output=True, text=True)
    problems = []
    if run.returncode != 0:
        problems.append("dump exit %d: %s" % (run.returncode, run.stdout[-200:]))
    ours, bad, errors = engine_maps(run.stdout.splitlines())
    problems += ["lookup disagrees with enumeration: " + b for b in bad[:5]]
    problems += ["unexpected output: " + e for e in errors[:5]]
    theirs = expected_maps(path, formats)
    if [m[:3] for m in ours] != [m[:3] for m in theirs]:
        problems.append("maps: engine %r, fontTools %r" % ([m[:3] for m in ours],
                                                           [m[:3] for m in theirs]))
    else:
        for o, t in zip(ours, theirs):
            name = "map %d/%d format %d" % o[:3]
            if o[3] != t[3]:
                problems.append("%s language: engine %d, fontTools %d" % (name, o[3], t[3]))
            if o[4] != t[4]:
                problems.append("%s (%d codes vs %d): %s" % (name, len(o[4]), len(t[4]),
                                                             describe_difference(o[4], t[4])))
            if o[5] != t[5]:
                problems.append("%s variants differ: %s" % (
                    name, describe_difference(
                        {s: sorted(v.items(), key=repr) for s, v in o[5].items()},
                        {s: sorted(v.items(), key=repr) for s, v in t[5].items()})))
    return ours, problems


def main(argv):
    dump = argv[1]
    fonts, flags = fonts_from(argv[2:], flags=("--older",))
    formats = OLDER_FORMATS if "--older" in flags else CURRENT_FORMATS

    def one(path):
        ours, problems = compare(dump, path, formats)
        return problems, "%d maps, %d codes" % (len(ours), sum(len(m[4]) for m in ours))
    return report(fonts, one)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
