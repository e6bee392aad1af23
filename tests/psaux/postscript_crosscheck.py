#!/usr/bin/python3
"""Compares what the "psaux" module reads (printed by postscript_dump) with
fontTools on every file of fonts-urw-base35:

  eexec   the decrypted private part of every .t1 font, byte for byte, against
          fontTools' t1Lib and eexec (their encrypted chunk, after its four
          leading bytes);
  fields  dictionary values stored through the scanner's field stores (names,
          strings, numbers, the bounding box, integer arrays, BlueScale) against
          the dictionaries t1Lib parses;
  afm     FontBBox, Ascender, Descender and every kerning pair of every .afm
          against fontTools' afmLib.

usage: postscript_crosscheck.py DUMP_PROGRAM (eexec | fields | afm)
"""
import glob
import subprocess
import sys

from fontTools import afmLib, t1Lib
from fontTools.misc import eexec

URW = "/usr/share/fonts/type1/urw-base35"
EEXEC_SEED = 55665
ONE = 65536


def check_eexec(dump, path):
    data = open(path, "rb").read()
    chunks = t1Lib.findEncryptedChunks(data)
    encrypted = [c for is_encrypted, c in chunks if is_encrypted]
    if len(encrypted) != 1:
        return ["fontTools finds %d encrypted chunks" % len(encrypted)], ""
    theirs, _ = eexec.decrypt(encrypted[0], EEXEC_SEED)
    theirs = theirs[4:]
    run = subprocess.run([dump, "eexec", path], capture_output=True)
    if run.returncode:
        return ["dump failed with %d" % run.returncode], ""
    ours = run.stdout
    if len(ours) < len(theirs):
        return ["engine decrypts %d bytes, fontTools %d" % (len(ours), len(theirs))], ""
    if ours[:len(theirs)] != theirs:
        at = next(i for i in range(len(theirs)) if ours[i] != theirs[i])
        return ["first difference at byte %d" % at], ""
    return [], "%d bytes" % len(theirs)


def as_fixed(value):
    return round(value * ONE)


def expected_fields(path):
    font = t1Lib.T1Font(path)
    font.parse()
    d = font.font
    info = d.get("FontInfo", {})
    priv = d.get("Private", {})
    want = {}
    want[("font", "FontName")] = [d["FontName"]]
    want[("font", "FontBBox")] = [int(v) for v in d["FontBBox"]]
    for key in ("FullName", "FamilyName", "Weight", "Notice"):
        if key in info:
            want[("font", key)] = [info[key]]
    for key in ("UnderlinePosition", "UnderlineThickness"):
        if key in info:
            want[("font", key)] = [int(info[key])]
    if "ItalicAngle" in info:
        want[("font", "ItalicAngle")] = [("fixed", as_fixed(info["ItalicAngle"]))]
    if "isFixedPitch" in info:
        want[("font", "isFixedPitch")] = [int(bool(info["isFixedPitch"]))]
    for key in ("PaintType", "FontType", "UniqueID"):
        if key in d:
            want[("font", key)] = [int(d[key])]
    for key in ("BlueValues", "OtherBlues", "StdHW", "StdVW", "StemSnapH", "StemSnapV",
                "MinFeature"):
        if key in priv:
            want[("private", key)] = [int(v) for v in priv[key]]
    for key in ("BlueShift", "BlueFuzz", "password", "lenIV"):
        if key in priv:
            want[("private", key)] = [int(priv[key])]
    if "ForceBold" in priv:
        want[("private", "ForceBold")] = [int(bool(priv["ForceBold"]))]
    if "BlueScale" in priv:
        want[("private", "BlueScale")] = [("fixed", as_fixed(priv["BlueScale"] * 1000))]
    return want


def defined_twice(path):
    """Keys whose name occurs more than once in the private part: fontTools runs
    the font's conditional redefinitions, a loader keeps the first value."""
    data = open(path, "rb").read()
    encrypted = [c for is_encrypted, c in t1Lib.findEncryptedChunks(data) if is_encrypted]
    text = eexec.decrypt(encrypted[0], EEXEC_SEED)[0] if encrypted else b""
    twice = {key for key in (b"StemSnapH", b"StemSnapV", b"BlueValues", b"OtherBlues")
             if text.count(b"/" + key) > 1}
    if b"/StemSnapLength" in text:  # "[...] <condition> { pop [...] } if def"
        twice |= {b"StemSnapH", b"StemSnapV"}
    return twice


def check_fields(dump, path):
    want = expected_fields(path)
    for key in defined_twice(path):
        want.pop(("private", key.decode()), None)
    run = subprocess.run([dump, "fields", path], capture_output=True, text=True,
                         errors="replace")
    if run.returncode:
        return ["dump failed with %d" % run.returncode], ""
    got = {}
    problems = []
    for line in run.stdout.splitlines():
        part, key, rest = (line.split(" ", 2) + [""])[:3]
        if key == "tokens":
            if not rest.endswith("inside"):
                problems.append("%s: the scanner ran past its limit" % part)
            continue
        got.setdefault((part, key), rest)
    for (part, key), value in want.items():
        if (part, key) not in got:
            problems.append("%s %s: not read" % (part, key))
            continue
        text = got[(part, key)]
        if value and isinstance(value[0], tuple):
            ours = int(text)
            if abs(ours - value[0][1]) > 1:
                problems.append("%s %s: engine %d, fontTools %d" % (part, key, ours, value[0][1]))
        elif not value or isinstance(value[0], int):
            ours = [int(v) for v in text.split()]
            if ours != value:
                problems.append("%s %s: engine %s, fontTools %s" % (part, key, ours, value))
        elif text != value[0]:
            problems.append("%s %s: engine %r, fontTools %r" % (part, key, text, value[0]))
    return problems, "%d values" % len(want)


def check_afm(dump, path):
    afm = afmLib.AFM(path)
    run = subprocess.run([dump, "afm", path], capture_output=True, text=True)
    if run.returncode:
        return ["dump failed with %d" % run.returncode], ""
    problems = []
    pairs = {}
    values = {}
    for line in run.stdout.splitlines():
        fields = line.split()
        if fields[0] == "K":
            pairs[(fields[1], fields[2])] = (int(fields[3]), int(fields[4]))
        elif fields[0] == "UNSORTED":
            problems.append("kerning pairs not sorted at %s" % fields[1])
        else:
            values[fields[0]] = [int(v) for v in fields[1:]]
    if values.get("E") != [0]:
        problems.append("error %s" % values.get("E"))
    box = [v * ONE for v in afm.FontBBox]
    if values.get("B") != box:
        problems.append("FontBBox: engine %s, fontTools %s" % (values.get("B"), box))
    for key, attr in (("A", "Ascender"), ("D", "Descender")):
        theirs = getattr(afm, attr, 0) * ONE
        if values.get(key) != [theirs]:
            problems.append("%s: engine %s, fontTools %s" % (attr, values.get(key), theirs))
    theirs = {pair: (v, 0) for pair, v in afm._kerning.items()}
    if pairs != theirs:
        missing = [p for p in theirs if p not in pairs][:3]
        extra = [p for p in pairs if p not in theirs][:3]
        wrong = [p for p in theirs if p in pairs and pairs[p] != theirs[p]][:3]
        problems.append("kerning pairs differ: missing %s, extra %s, values %s" %
                        (missing, extra, wrong))
    return problems, "%d pairs" % len(pairs)


def main(argv):
    if len(argv) != 2 or argv[1] not in ("eexec", "fields", "afm"):
        print(__doc__)
        return 2
    dump, mode = argv
    check = {"eexec": check_eexec, "fields": check_fields, "afm": check_afm}[mode]
    files = sorted(glob.glob(URW + ("/*.afm" if mode == "afm" else "/*.t1")))
    if not files:
        print("no files of fonts-urw-base35")
        return 1
    failures = 0
    for path in files:
        problems, summary = check(dump, path)
        if problems:
            failures += 1
            print("MISMATCH %s" % path)
            for p in problems[:10]:
                print("  " + p)
        else:
            print("ok %s (%s)" % (path, summary))
    print("%d of %d files differ" % (failures, len(files)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
