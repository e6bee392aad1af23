"""Cross-check of the "t1cid" driver against fontTools over CID-keyed Type 1 fonts.

The script reads each font on its own: the keywords of the header and of every
font dictionary, the binary or hexadecimal data after StartData, the CID map and
each dictionary's subroutine map. Every CID's charstring is decrypted with
fontTools' eexec helper and decoded with fontTools' Type 1 charstring interpreter
and that dictionary's subroutines; the points, put through the dictionary's
FontMatrix, and the advance must equal what the engine loads (unscaled).

usage: check_cid.py DUMP FONT...
"""
import os
import re
import subprocess
import sys

from fontTools.misc import eexec
from fontTools.misc.psCharStrings import T1CharString

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "type1"))
from check_type1 import engine_model, record, rnd  # noqa: E402

TOLERANCE = 0.5 + 1e-9
SEED = 4330


def number(text, key, default=None):
    m = re.search(r"/%s\s+(-?[0-9.]+)" % key, text)
    return float(m.group(1)) if m else default


def read_font(path):
    raw = open(path, "rb").read()
    start = None
    for m in re.finditer(rb"StartData ", raw):
        line_start = raw.rfind(b"\n", 0, m.start()) + 1
        if b"%" not in raw[line_start:m.start()]:  # not in a comment
            start = m
            break
    head = raw[:start.start()].decode("latin-1")
    data = raw[start.end():]
    hexform = re.search(r"\(Hex\)\s+(\d+)\s*$", head)
    if hexform:
        digits = re.sub(rb"\s", b"", data[:data.index(b">")])
        data = bytes.fromhex(digits.decode())
        assert len(data) == int(hexform.group(1))
    parts = head.split("%ADOBeginFontDict")
    top = parts[0]
    font = {
        "cidmap": int(number(top, "CIDMapOffset")),
        "fd_bytes": int(number(top, "FDBytes")),
        "gd_bytes": int(number(top, "GDBytes")),
        "count": int(number(top, "CIDCount")),
        "dicts": [],
        "data": data,
    }
    for text in parts[1:]:
        matrix = re.search(r"/FontMatrix\s*\[([^\]]*)\]", text).group(1).split()
        font["dicts"].append({
            "subrmap": int(number(text, "SubrMapOffset")),
            "sd_bytes": int(number(text, "SDBytes")),
            "subr_count": int(number(text, "SubrCount")),
            "leniv": int(number(text, "lenIV", 4)),
            "matrix": [float(v) for v in matrix],
        })
    for d in font["dicts"]:
        d["subrs"] = [T1CharString(bytecode=s) for s in subroutines(font, d)]
    return font


def offset(data, at, width):
    return int.from_bytes(data[at:at + width], "big") if width else 0


def plain(code, leniv):
    if leniv < 0:
        return code
    return eexec.decrypt(code, SEED)[0][leniv:]


def subroutines(font, d):
    data = font["data"]
    offs = [offset(data, d["subrmap"] + i * d["sd_bytes"], d["sd_bytes"])
            for i in range(d["subr_count"] + 1)]
    return [plain(data[offs[i]:offs[i + 1]], d["leniv"]) for i in range(d["subr_count"])]


def glyph(font, cid):
    """(font dictionary, decoded charstring) of a CID, or None when it is empty."""
    data = font["data"]
    entry = font["fd_bytes"] + font["gd_bytes"]
    at = font["cidmap"] + cid * entry
    fd = offset(data, at, font["fd_bytes"])
    start = offset(data, at + font["fd_bytes"], font["gd_bytes"])
    end = offset(data, at + entry + font["fd_bytes"], font["gd_bytes"])
    if start == end:
        return None
    d = font["dicts"][fd]
    return d, T1CharString(bytecode=plain(data[start:end], d["leniv"]), subrs=d["subrs"])


def transform(matrix, x, y):
    a, b, c, d, e, f = (v * 1000 for v in matrix)
    if d != 1:
        a, b, c, e, f = (v / abs(d) for v in (a, b, c, e, f))
        d = 1 if d > 0 else -1
    return a * x + c * y + int(e), b * x + d * y + int(f)


def parse_dump(lines):
    glyphs = {}
    for line in lines:
        tag, _, rest = line.partition(" ")
        if tag != "G":
            continue
        parts = rest.split(" ")
        kv = dict(p.split("=", 1) for p in parts[1:] if "=" in p)
        glyphs[int(parts[0])] = kv
    return glyphs


def compare(dump, path, errors):
    font = read_font(path)
    out = subprocess.run([dump, path], capture_output=True, text=True, check=False)
    if out.returncode != 0:
        errors.append("%s: dump failed: %s" % (path, out.stdout[-300:] + out.stderr))
        return 0
    got = parse_dump(out.stdout.splitlines())
    label = os.path.basename(path)
    checked = 0
    for cid in range(font["count"]):
        g = got.get(cid)
        if g is None or "err" in g:
            errors.append("%s: CID %d: %s" % (label, cid, g))
            continue
        entry = glyph(font, cid)
        if entry is None:
            if g["n"] != "0" or g["adv"] != "0":
                errors.append("%s: CID %d should be empty: %s" % (label, cid, g))
            continue
        d, cs = entry
        contours, width = record({"g": cs}, "g")
        points, ends = engine_model(contours)
        expect = []
        for x, y, tag in points:
            tx, ty = transform(d["matrix"], rnd(x), rnd(y))
            expect.append((tx, ty, tag))
        adv, _ = transform(d["matrix"], rnd(width), 0)
        pts = [tuple(int(v) for v in p.split(",")) for p in g["pts"].split(";")] if g["pts"] else []
        got_ends = [int(v) for v in g["ends"].split(",")] if g["ends"] else []
        if abs(int(g["adv"]) - adv) > TOLERANCE:
            errors.append("%s: CID %d advance %s vs %s" % (label, cid, g["adv"], adv))
        if got_ends != ends or len(pts) != len(expect):
            errors.append("%s: CID %d contours %s vs %s (%d vs %d points)" %
                          (label, cid, got_ends, ends, len(pts), len(expect)))
            continue
        for i, ((gx, gy, gt), (ex, ey, et)) in enumerate(zip(pts, expect)):
            if abs(gx - ex) > TOLERANCE or abs(gy - ey) > TOLERANCE or gt != et:
                errors.append("%s: CID %d point %d: %s vs %s" % (label, cid, i, (gx, gy, gt),
                                                                 (ex, ey, et)))
                break
        checked += 1
    return checked


def main():
    dump, fonts = sys.argv[1], sys.argv[2:]
    errors = []
    total = 0
    for path in fonts:
        total += compare(dump, path, errors)
    for e in errors[:50]:
        print(e)
    print("%d glyphs compared, %d differences" % (total, len(errors)))
    return 1 if errors or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
