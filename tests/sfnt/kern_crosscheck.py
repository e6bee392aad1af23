#!/usr/bin/python3
"""Compares the classic kerning the engine answers (through kern_dump, unscaled) with
fontTools' reading of the 'kern' table: every pair of every subtable, and each pair
reversed, summed over the horizontal format-0 subtables (or overridden by those
with the override bit), and the face's kerning flag.

usage: kern_crosscheck.py DUMP_PROGRAM (--package NAME | FONT)...
"""
import subprocess
import sys

from crosscheck_frame import fonts_from, report
from fontTools.ttLib import TTFont

KERNING_FLAG = 0x40
MAX_SUBTABLES = 32


def expected(path):
    font = TTFont(path)
    if "kern" not in font:
        return False, {}
    gid = font.getGlyphID
    usable = []
    for sub in font["kern"].kernTables[:MAX_SUBTABLES]:
        if getattr(sub, "format", None) != 0 or (sub.coverage & ~0x8) != 1:
            continue
        usable.append((sub.coverage & 0x8, {(gid(l), gid(r)): v
                                            for (l, r), v in sub.kernTable.items()}))
    pairs = set()
    for _, table in usable:
        for l, r in table:
            pairs.add((l, r))
            pairs.add((r, l))
    values = {}
    for pair in pairs:
        total = 0
        for override, table in usable:
            if pair in table:
                total = table[pair] if override else total + table[pair]
        values[pair] = total
    return bool(usable), values


def compare(dump, path):
    has_kerning, theirs = expected(path)
    query = "".join("%d %d\n" % p for p in sorted(theirs))
    run = subprocess.run([dump, path], input=query, capture_output=True, text=True)
    problems = []
    lines = run.stdout.splitlines()
    if run.returncode or not lines or not lines[0].startswith("F "):
        return ["dump failed: %s" % run.stdout[-200:]], 0
    flag = bool(int(lines[0].split()[1]) & KERNING_FLAG)
    if flag != has_kerning:
        problems.append("kerning flag: engine %s, fontTools %s" % (flag, has_kerning))
    ours = {}
    for line in lines[1:]:
        l, r, v = line.split()
        ours[(int(l), int(r))] = v
    for pair in sorted(theirs):
        if ours.get(pair) != str(theirs[pair]):
            problems.append("pair %d %d: engine %s, fontTools %d" % (
                pair[0], pair[1], ours.get(pair), theirs[pair]))
            if len(problems) > 10:
                break
    return problems, len(theirs)


def main(argv):
    dump = argv[1]
    fonts, _ = fonts_from(argv[2:])

    def one(path):
        problems, count = compare(dump, path)
        return problems, "%d pairs" % count
    return report(fonts, one)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
