#!/usr/bin/python3
"""Compares the "psnames" module (through postscript_dump names) with fontTools'
glyph list (fontTools.agl): the Unicode value of every name of the list, of each
with a variant suffix, and of "uni"/"u" names; then the Unicode map of a font
whose glyphs carry all those names (pairs, extra names, order) and its lookups,
against a model of the map written from the format's rules.

usage: glyph_list_crosscheck.py DUMP_PROGRAM
"""
import subprocess
import sys

from fontTools import agl

VARIANT = 0x80000000
BASE = 0x7FFFFFFF
HEX = "0123456789ABCDEF"
EXTRA = [("Delta", 0x394), ("Omega", 0x3A9), ("fraction", 0x2215), ("hyphen", 0xAD),
         ("macron", 0x2C9), ("mu", 0x3BC), ("periodcentered", 0x2219), ("space", 0xA0),
         ("Tcommaaccent", 0x21A), ("tcommaaccent", 0x21B)]

SINGLE = {name: values[0] for name, values in agl.LEGACY_AGL2UV.items() if len(values) == 1}


def hex_prefix(text, most):
    digits = ""
    for ch in text[:most]:
        if ch not in HEX:
            break
        digits += ch
    return digits


def to_unicode(name):
    if name.startswith("uni"):
        digits = hex_prefix(name[3:], 4)
        rest = name[3 + len(digits):]
        if len(digits) == 4 and (rest == "" or rest[0] == "."):
            return int(digits, 16) | (VARIANT if rest else 0)
    if name.startswith("u"):
        digits = hex_prefix(name[1:], 6)
        rest = name[1 + len(digits):]
        if len(digits) >= 4 and (rest == "" or rest[0] == "."):
            return int(digits, 16) | (VARIANT if rest else 0)
    dot = name.find(".", 1)
    value = SINGLE.get(name[:dot] if dot > 0 else name, 0)
    return value | VARIANT if dot > 0 else value


def build_map(names):
    pairs, candidate, present = [], {}, set()
    for glyph, name in enumerate(names):
        for extra, _ in EXTRA:
            if name == extra and extra not in candidate:
                candidate[extra] = glyph
        value = to_unicode(name)
        if value & BASE:
            present.update(extra for extra, v in EXTRA if v == value)
            pairs.append((value, glyph))
    for extra, value in EXTRA:
        if extra in candidate and extra not in present:
            pairs.append((value, candidate[extra]))
    return sorted(pairs, key=lambda p: (p[0] & BASE, p[0], p[1]))


def lookup(pairs, code):
    low, high, variant = 0, len(pairs) - 1, None
    while low <= high:
        mid = (low + high) // 2
        value, glyph = pairs[mid]
        if value == code:
            return glyph
        if value & BASE == code:
            variant = glyph
        if value & BASE < code:
            low = mid + 1
        else:
            high = mid - 1
    return variant or 0


def step(pairs, code):
    wanted = (code + 1) & 0xFFFFFFFF
    low, high, variant = 0, len(pairs), None
    while low < high:
        mid = low + (high - low) // 2
        value, glyph = pairs[mid]
        if value == wanted:
            return wanted, glyph
        if value & BASE == wanted:
            variant = glyph
        if value & BASE < wanted:
            low = mid + 1
        else:
            high = mid
    if variant is not None:
        return wanted, variant
    if low < len(pairs):
        return pairs[low][0] & BASE, pairs[low][1]
    return 0, 0


def test_names():
    names = sorted(agl.LEGACY_AGL2UV)
    names += [n + ".sc" for n in names[::7]]
    names += ["uni%04X" % c for c in range(0x20, 0x10000, 997)]
    names += ["u%05X" % c for c in range(0x10000, 0x110000, 9973)]
    names += ["uni%04X.alt" % c for c in range(0x100, 0x2000, 1231)]
    names += ["uni004a", "uni12345", "u12", "u1234567", ".notdef", "a.b.c", "Delta", "space"]
    return names


def main(argv):
    if len(argv) != 1:
        print(__doc__)
        return 2
    names = test_names()
    run = subprocess.run([argv[0], "names"], input="\n".join(names) + "\n", capture_output=True,
                         text=True)
    if run.returncode:
        print("dump failed with %d" % run.returncode)
        return 1
    problems = []
    pairs, lookups, values = [], [], {}
    for line in run.stdout.splitlines():
        fields = line.split()
        if fields[0] == "U":
            values[fields[1]] = int(fields[2], 16)
        elif fields[0] == "M":
            pairs.append((int(fields[1], 16), int(fields[2])))
        elif fields[0] == "L":
            lookups.append([int(fields[1], 16), int(fields[2]), int(fields[3], 16),
                            int(fields[4])])
    for name in names:
        if values.get(name) != to_unicode(name):
            problems.append("%s: engine %s, glyph list %X" % (name, values.get(name),
                                                             to_unicode(name)))
    model = build_map(names)
    if pairs != model:
        diff = next(i for i in range(min(len(pairs), len(model)) + 1)
                    if i >= len(pairs) or i >= len(model) or pairs[i] != model[i])
        problems.append("map differs at pair %d (engine %d pairs, model %d)" %
                        (diff, len(pairs), len(model)))
    for code, glyph, next_code, next_glyph in lookups:
        code &= 0xFFFFFFFF
        if lookup(model, code) != glyph:
            problems.append("lookup %X: engine %d, model %d" % (code, glyph, lookup(model, code)))
        if step(model, code) != (next_code, next_glyph):
            problems.append("next after %X: engine %s, model %s" %
                            (code, (next_code, next_glyph), step(model, code)))
    for p in problems[:20]:
        print("  " + p)
    print("%d names, %d pairs, %d lookups; %d differences" %
          (len(names), len(pairs), len(lookups), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
