#!/usr/bin/python3
"""Writes psnames/glyph_name_tables.cpp, the constant name tables of the "psnames"
module, from published lists on this machine:

- the 258 Macintosh glyph names of 'post', the 391 standard strings, the standard
  encoding and the glyph list (its names that map to one Unicode value), all as
  Debian's python3-fonttools carries them;
- the expert encoding, from the PostScript resource file Encoding/ExpertEncoding
  of Debian's libgs10-common (a data-only package).

Beside OUTPUT it writes legacy_glyph_list.cpp, the smaller name table of the
legacy level: the glyph list's one-value pairs in order of value, then name, the
first LEGACY_PAIRS of them (every name of U+0001 to U+0455: controls, Latin, Greek and
most of Cyrillic, and the first name of U+0456).

usage: make_glyph_name_tables.py [--check] [OUTPUT]
With --check, both outputs are compared with the files instead of written; a
difference exits with status 1.
"""
import glob
import os
import re
import sys

from fontTools import agl
from fontTools.cffLib import cffStandardStrings
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

MAX_OFFSET = 0xFFFF
LEGACY_PAIRS = 1032


def expert_encoding_names():
    paths = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Encoding/ExpertEncoding"))
    if not paths:
        sys.exit("Encoding/ExpertEncoding not found: install libgs10-common")
    text = open(paths[-1], encoding="latin-1").read()
    text = re.sub(r"%[^\r\n]*", "", text)
    body = text.split("[", 1)[1].split("]", 1)[0]
    names = re.findall(r"/([^\s/\[\]{}()<>%]+)", body)
    if len(names) != 256:
        sys.exit("ExpertEncoding: %d names, expected 256" % len(names))
    return names


def string_numbers(names):
    index = {name: sid for sid, name in enumerate(cffStandardStrings)}
    return [index[name] for name in names]


def glyph_list():
    """The glyph list's names that map to exactly one value, sorted."""
    return sorted((name, values[0]) for name, values in agl.LEGACY_AGL2UV.items()
                  if len(values) == 1)


class Node:
    def __init__(self, letter):
        self.letter = letter
        self.value = None
        self.children = {}


def build_trie(entries):
    root = Node(None)
    for name, value in entries:
        node = root
        for ch in name:
            node = node.children.setdefault(ch, Node(ch))
        node.value = value
    return root


def serialize_trie(root):
    """Byte trie: 0, root count, root offsets; a node is its letter (bit 7 set: one
    child, the next node), or its letter, a count byte (bit 7: a 16-bit value
    follows; low 7 bits: child count), the value and the child offsets."""
    out = bytearray()
    roots = sorted(root.children.values(), key=lambda n: n.letter)
    out += bytes([0, len(roots)])
    slots = len(out)
    out += bytes(2 * len(roots))

    def put16(at, value):
        if value > MAX_OFFSET:
            sys.exit("trie offset beyond 16 bits")
        out[at] = value >> 8
        out[at + 1] = value & 0xFF

    def emit(node):
        at = len(out)
        letter = ord(node.letter)
        children = sorted(node.children.values(), key=lambda n: n.letter)
        if node.value is None and len(children) == 1:
            out.append(letter | 0x80)
            emit(children[0])
            return at
        if len(children) > 0x7F:
            sys.exit("too many children")
        out.append(letter)
        out.append((0x80 if node.value is not None else 0) | len(children))
        if node.value is not None:
            out.append(node.value >> 8)
            out.append(node.value & 0xFF)
        child_slots = len(out)
        out.extend(bytes(2 * len(children)))
        for i, child in enumerate(children):
            put16(child_slots + 2 * i, emit(child))
        return at

    for i, node in enumerate(roots):
        put16(slots + 2 * i, emit(node))
    return bytes(out)


def c_string_pool(names):
    pool = bytearray()
    offsets = {}
    for name in names:
        if name not in offsets:
            offsets[name] = len(pool)
            pool += name.encode("ascii") + b"\0"
    if len(pool) > MAX_OFFSET:
        sys.exit("name pool beyond 16 bits")
    return pool, offsets


def format_numbers(values, per_line=12, width=5):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join("%*d," % (width, v) for v in values[i:i + per_line]))
    return "\n".join(lines)


def format_bytes(data, per_line=24):
    lines = []
    for i in range(0, len(data), per_line):
        lines.append("    " + "".join("%d," % b for b in data[i:i + per_line]))
    return "\n".join(lines)


def format_pool(pool):
    # One line per name, so that the file reads as a list.
    lines = []
    for name in pool.split(b"\0")[:-1]:
        lines.append('    "%s\\0"' % name.decode("ascii"))
    return "\n".join(lines)


def generate():
    mac = list(standardGlyphOrder)
    strings = list(cffStandardStrings)
    if len(mac) != 258 or len(strings) != 391:
        sys.exit("unexpected list sizes")
    pool, offsets = c_string_pool(strings + mac)
    standard = string_numbers(StandardEncoding)
    expert = string_numbers(expert_encoding_names())
    entries = glyph_list()
    trie = serialize_trie(build_trie(entries))
    return """// Generated by tools/make_glyph_name_tables.py from published lists; do not edit.
// Macintosh glyph names of 'post', standard strings, standard and expert encodings
// (as string numbers) and the glyph list (%d names with one value each) as a trie.
#include "psnames/glyph_name_tables.h"

// clang-format off
const char kPsNamePool[] =
%s;

const OB_UInt16 kPsMacNameOffsets[PS_MAC_GLYPH_COUNT] = {
%s
};

const OB_UInt16 kPsStandardStringOffsets[PS_STANDARD_STRING_COUNT] = {
%s
};

const OB_UInt16 kPsStandardEncoding[PS_ENCODING_SIZE] = {
%s
};

const OB_UInt16 kPsExpertEncoding[PS_ENCODING_SIZE] = {
%s
};

const OB_UInt32 kPsGlyphListTrieSize = %d;
const OB_Byte kPsGlyphListTrie[%d] = {
%s
};
// clang-format on
""" % (len(entries), format_pool(pool),
       format_numbers([offsets[n] for n in mac]),
       format_numbers([offsets[n] for n in strings]),
       format_numbers(standard, per_line=16, width=3),
       format_numbers(expert, per_line=16, width=3),
       len(trie), len(trie), format_bytes(trie))


def generate_legacy():
    entries = sorted(glyph_list(), key=lambda e: (e[1], e[0]))[:LEGACY_PAIRS]
    if len(entries) != LEGACY_PAIRS:
        sys.exit("the glyph list has fewer than %d pairs" % LEGACY_PAIRS)
    rows = "\n".join('    {"%s", 0x%04X},' % (name, value) for name, value in entries)
    return """// Generated by tools/make_glyph_name_tables.py from published lists; do not edit.
// The legacy level's name table: the glyph list's first %d pairs in order of
// value, then name, searched linearly.
#include "engine/build_config.h"
#include "psnames/glyph_name_tables.h"

#if OMBREL_LEVEL_LEGACY
// clang-format off
const PS_LegacyGlyphName kPsLegacyGlyphList[PS_LEGACY_GLYPH_LIST_SIZE] = {
%s
};
// clang-format on
#endif
""" % (LEGACY_PAIRS, rows)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    output = args[0] if args else "psnames/glyph_name_tables.cpp"
    legacy = os.path.join(os.path.dirname(output), "legacy_glyph_list.cpp")
    status = 0
    for path, text in ((output, generate()), (legacy, generate_legacy())):
        if check:
            current = open(path, encoding="ascii").read()
            if current != text:
                print("%s differs from what the published lists give" % path)
                status = 1
            else:
                print("%s matches the published lists" % path)
            continue
        with open(path, "w", encoding="ascii") as f:
            f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
