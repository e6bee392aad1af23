#!/usr/bin/python3
"""Compares the glyph names the engine gives (through post_names_dump) with
fontTools' reading of 'post': the raw name of every glyph, before fontTools makes
duplicates unique (glyphs that the table does not cover are named ".notdef"),
the glyph-names face flag, and KZ_OB_Get_Name_Index, which must give the first
glyph of each name.

usage: post_names_crosscheck.py DUMP_PROGRAM (--package NAME | FONT)...
"""
import struct
import subprocess
import sys

from crosscheck_frame import fonts_from, report
from fontTools.ttLib import TTFont

GLYPH_NAMES_FLAG = 0x200
FORMAT_3 = 0x30000


def expected_names(path):
    font = TTFont(path)
    post = font["post"]
    count = font["maxp"].numGlyphs
    raw = font.reader["post"]
    fmt = struct.unpack(">I", raw[:4])[0]
    if fmt == FORMAT_3:
        return False, [".notdef"] * count
    if fmt == 0x20000 and struct.unpack(">H", raw[32:34])[0] > count:
        return True, [".notdef"] * count  # the engine refuses the whole table
    order = font.getGlyphOrder()
    mapping = getattr(post, "mapping", {})
    names = []
    for i in range(count):
        name = mapping.get(order[i], order[i])
        names.append(name if name else ".notdef")
    return True, names


def compare(dump, path):
    flag_expected, names = expected_names(path)
    run = subprocess.run([dump, path], capture_output=True, text=True)
    lines = run.stdout.splitlines()
    if run.returncode or not lines or not lines[0].startswith("F "):
        return ["dump failed: %s" % run.stdout[-200:]], ""
    _, flags, count = lines[0].split()
    problems = []
    if bool(int(flags) & GLYPH_NAMES_FLAG) != flag_expected:
        problems.append("glyph-names flag: engine %s, fontTools %s" %
                        (bool(int(flags) & GLYPH_NAMES_FLAG), flag_expected))
    if int(count) != len(names):
        problems.append("glyph count: engine %s, fontTools %d" % (count, len(names)))
    first = {}
    for i, n in enumerate(names):
        first.setdefault(n, i)
    for line in lines[1:]:
        fields = line.split()
        g = int(fields[0])
        if not flag_expected:
            if fields[1] != "E6":
                problems.append("glyph %d: a name (%s) without the glyph-names flag" % (g, line))
            continue
        if len(fields) != 3:
            problems.append("glyph %d: %s" % (g, line))
            continue
        if fields[1] != names[g]:
            problems.append("glyph %d: engine %r, fontTools %r" % (g, fields[1], names[g]))
        elif int(fields[2]) != first[names[g]]:
            problems.append("name index of %r: engine %s, first glyph %d" %
                            (names[g], fields[2], first[names[g]]))
    if len(lines) - 1 != len(names):
        problems.append("%d glyph lines for %d glyphs" % (len(lines) - 1, len(names)))
    return problems, "%d names" % len(names)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    dump = argv[0]
    fonts, _ = fonts_from(argv[1:], suffixes=(".ttf",))
    return report(fonts, lambda path: compare(dump, path))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
