#!/usr/bin/python3
"""Cross-check of the advance queries and the gasp query against fontTools.

For every glyph of every font given, the unscaled advances must equal the
font's horizontal metrics (the widest advance, from hhea, for every glyph of a
font that its post table marks fixed-pitch), the scaled ones (16.16 pixels) an exact computation
from them and the size's x scale, and the one-glyph query the run query. The
gasp query must give, at every ppem from 1 to 100, the flags of the first
range whose maximum ppem is not below it (all 16 bits for table version 1,
the low two for version 0), and -1 past the last range or without the table.

usage: check_advances_gasp.py DUMP_PROGRAM PPEM (--package NAME | FONT)...
"""
import subprocess
import sys

from fontTools.ttLib import TTFont


def muldiv(a, b, c):
    """a * b / c rounded half away from zero, as the engine does."""
    s = -1 if (a < 0) != (b < 0) else 1
    return s * ((abs(a) * abs(b) + c // 2) // c)


def expected_gasp(font, ppem):
    if "gasp" not in font:
        return -1
    table = font["gasp"]
    for max_ppem, flags in table.gaspRange.items():  # in file order
        if ppem <= max_ppem:
            return flags if table.version != 0 else flags & 3
    return -1


def check_font(dump, path, ppem):
    out = subprocess.run([dump, path, str(ppem)], capture_output=True, text=True,
                         check=False).stdout
    font = TTFont(path, lazy=True)
    order = font.getGlyphOrder()
    hmtx = font["hmtx"].metrics
    fixed = font["post"].isFixedPitch != 0 if "post" in font else False
    widest = font["hhea"].advanceWidthMax
    xs = None
    got = {"U": {}, "S": {}, "1": {}, "P": {}}
    bad = 0
    for line in out.splitlines():
        parts = line.split()
        if parts[0] == "F":
            xs = int(dict(p.split("=") for p in parts[1:])["xs"])
        elif parts[0] == "E":
            print(f"{path}: engine error {line}")
            bad += 1
        else:
            got[parts[0]][int(parts[1])] = int(parts[2])
    if xs is None:
        print(f"{path}: no output")
        return 1
    for gid, name in enumerate(order):
        adv = widest if fixed else hmtx[name][0]
        want = {"U": adv, "S": muldiv(adv, xs, 64), "1": muldiv(adv, xs, 64)}
        for kind, value in want.items():
            if got[kind].get(gid) != value:
                print(f"{path}: glyph {gid} ({name}) {kind}: engine {got[kind].get(gid)}, "
                      f"expected {value}")
                bad += 1
    for p in range(1, 101):
        want = expected_gasp(font, p)
        if got["P"].get(p) != want:
            print(f"{path}: gasp at ppem {p}: engine {got['P'].get(p)}, expected {want}")
            bad += 1
    return bad


def package_fonts(package):
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    return sorted(f for f in files if f.lower().endswith(".ttf"))


def main():
    args = sys.argv[1:]
    dump = args.pop(0)
    ppem = int(args.pop(0))
    fonts = []
    while args:
        if args[0] == "--package":
            fonts.extend(package_fonts(args[1]))
            args = args[2:]
        else:
            fonts.append(args.pop(0))
    if not fonts:
        raise SystemExit("no fonts")
    total = sum(check_font(dump, font, ppem) for font in fonts)
    if total:
        raise SystemExit(f"{total} values differ")
    print(f"{len(fonts)} fonts agree")


main()
