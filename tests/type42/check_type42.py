"""Cross-check of the sfnt data the "type42" driver assembles: the strings of each
font's sfnts array, read here on their own (hexadecimal strings in angle brackets
or binary "size RD" strings; an odd string loses its padding 00 byte), joined,
must equal the engine's buffer byte for byte; fontTools must read that data, and
every table it carries must be the one of the source TrueType font when one is
given (FONT=SOURCE.ttf).

usage: check_type42.py DUMP OUTPUT_DIR FONT[=SOURCE]...
"""
import io
import os
import subprocess
import sys

from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from make_type42_fixtures import sfnts_strings  # noqa: E402


def main():
    dump, out_dir, fonts = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = 0
    for spec in fonts:
        path, _, source = spec.partition("=")
        expect = b"".join(sfnts_strings(open(path, "rb").read()))
        out = os.path.join(out_dir, os.path.basename(path) + ".sfnt")
        run = subprocess.run([dump, path, "--sfnt-out", out], capture_output=True, text=True)
        if run.returncode != 0:
            print("%s: dump failed: %s" % (path, run.stdout[-200:]))
            failures += 1
            continue
        got = open(out, "rb").read()
        if got != expect:
            print("%s: %d bytes assembled, %d in the strings, first difference at %s" % (
                path, len(got), len(expect),
                next((i for i, (a, b) in enumerate(zip(got, expect)) if a != b), "the end")))
            failures += 1
            continue
        font = TTFont(io.BytesIO(got))
        if source:
            ref = TTFont(source)
            # Every table carried is the source's; a converter may leave tables out
            # and recompute the font's checksum adjustment.
            for tag in font.reader.keys():
                a, b = font.reader[tag], ref.reader[tag] if tag in ref.reader else None
                if tag == "head" and b is not None:
                    a, b = a[:8] + a[12:], b[:8] + b[12:]
                if a != b:
                    print("%s: table %s differs from %s" % (path, tag, source))
                    failures += 1
        print("%s: %d bytes, %d tables" % (os.path.basename(path), len(got), len(font.reader.keys())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
