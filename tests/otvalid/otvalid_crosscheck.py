#!/usr/bin/python3
"""Cross-check of the "otvalid" module (through tests/tools/otvalid_dump) with
fontTools as the independent reader and writer.

  otvalid_crosscheck.py DUMP --real PACKAGE...   every font of the Debian packages
  otvalid_crosscheck.py DUMP --fixtures          fontTools-built tables and mutations

Real fonts: every layout table fontTools decompiles must validate, and each
returned table must equal the font's bytes (real tables carry no offsets into
their own record). A font the engine cannot open (CFF outlines) is checked
through a TrueType shell with the same glyph count and the same raw tables.

Fixtures: feature-file and hand-built tables with every GSUB and GPOS lookup type,
BASE, GDEF (both header sizes) and JSTF validate unchanged; then mutations, one
per rule, must fail with the rule's error (8 invalid table, 16 invalid glyph
index), and small offsets must come back as 0.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables as ot

TAGS = ["BASE", "GDEF", "GPOS", "GSUB", "JSTF", "MATH"]
FLAGS = {"BASE": 0x100, "GDEF": 0x200, "GPOS": 0x400, "GSUB": 0x800, "JSTF": 0x1000,
         "MATH": 0x2000}
ALL_FLAGS = 0x3F00
RETURNED = ["BASE", "GDEF", "GPOS", "GSUB", "JSTF"]
INVALID_TABLE, INVALID_GLYPH = 8, 16

failures = []


def fail(message):
    failures.append(message)
    print("FAIL", message)


def run_dump(dump, path, flags, outdir=None):
    args = [dump, path, hex(flags)] + ([outdir] if outdir else [])
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    result, tables = None, {}
    for line in out.splitlines():
        words = line.split()
        if words[:2] == ["E", "open"]:
            return "open", {}
        if words[0] == "result":
            result = int(words[1])
        elif words[0] == "table":
            tables[words[1]] = int(words[2])
    return result, tables


def shell_font(num_glyphs, tables, path):
    """A TrueType font with num_glyphs empty glyphs and the given raw tables."""
    names = [".notdef"] + ["g%d" % i for i in range(1, num_glyphs)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({n: empty for n in names})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2()
    fb.setupPost()
    fb.setupNameTable({"familyName": "Shell", "styleName": "Regular"})
    for tag, data in tables.items():
        fb.font[tag] = DefaultRaw(tag, data)
    fb.save(path)


class DefaultRaw:
    """A table fontTools writes back unchanged."""

    def __init__(self, tag, data):
        self.tableTag = tag
        self.data = data

    def compile(self, font):
        return self.data

    def ensureDecompiled(self, recurse=False):
        pass


def font_tables(font):
    return {tag: font.reader[tag] for tag in TAGS if tag in font.reader}


def check_unchanged(label, raw, outdir, returned):
    for tag in RETURNED:
        if tag not in raw:
            continue
        if tag not in returned:
            fail("%s: %s not returned" % (label, tag))
            continue
        with open(os.path.join(outdir, tag + ".bin"), "rb") as f:
            got = f.read()
        if got != raw[tag]:
            diff = [i for i in range(min(len(got), len(raw[tag]))) if got[i] != raw[tag][i]]
            fail("%s: returned %s differs (length %d/%d, first bytes %s)"
                 % (label, tag, len(got), len(raw[tag]), diff[:6]))


def check_valid_font(dump, path, label, tmp):
    font = TTFont(path)
    raw = font_tables(font)
    for tag in raw:  # the oracle reads every table whole
        font[tag].ensureDecompiled()
    outdir = tempfile.mkdtemp(dir=tmp)
    result, returned = run_dump(dump, path, ALL_FLAGS, outdir)
    if result == "open":
        path = os.path.join(tmp, "shell.ttf")
        shell_font(font["maxp"].numGlyphs, raw, path)
        result, returned = run_dump(dump, path, ALL_FLAGS, outdir)
        label += " (shell)"
    if result != 0:
        fail("%s: result %s, tables %s" % (label, result, sorted(raw)))
        return
    check_unchanged(label, raw, outdir, returned)
    print("ok %s %s" % (label, " ".join(sorted(raw))))


def package_fonts(package):
    out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True).stdout
    return sorted(p for p in out.splitlines()
                  if p.endswith((".ttf", ".otf")) and os.path.isfile(p) and not os.path.islink(p))


# ---- fixtures --------------------------------------------------------------------------

GLYPHS = [".notdef", "a", "b", "c", "d", "e", "f", "i", "x", "y", "z", "f_i", "f_f_i",
          "acutecomb", "gravecomb", "space"]

FEATURES = """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem latn TRK;
@TOP = [acutecomb gravecomb];
markClass acutecomb <anchor 0 500> @MARKS;
markClass gravecomb <anchor 0 500 <device 11 1, 12 2> <device NULL>> @MARKS;

lookup SINGLE1 { sub a by b; sub c by d; } SINGLE1;
lookup SINGLE2 { sub [a c e] by [x z y]; } SINGLE2;
lookup MULTI { sub f_i by f i; } MULTI;
lookup ALT { sub a from [b c d]; } ALT;
lookup LIGA { sub f f i by f_f_i; sub f i by f_i; } LIGA;
lookup CHAIN { sub [x y] a' lookup SINGLE1 b; } CHAIN;
lookup EXTSUB useExtension { sub e by z; } EXTSUB;
lookup REVERSE { rsub [a b] c' d by x; } REVERSE;

lookup PSINGLE1 { pos a <10 0 20 0>; pos b <10 0 20 0>; } PSINGLE1;
lookup PSINGLE2 { pos a <0 0 30 0>; pos c <0 0 40 0>; } PSINGLE2;
lookup PDEVICE { pos x <0 0 30 0 <device NULL> <device NULL> <device 11 -1, 12 -1> <device NULL>>; } PDEVICE;
lookup PAIR1 {
  pos a b -20;
  pos a c <0 0 -30 0 <device NULL> <device NULL> <device 10 1, 11 -1> <device NULL>>;
} PAIR1;
@L = [a b c];
@R = [x y];
lookup PAIR2 { pos @L @R <0 0 -40 0 <device NULL> <device NULL> <device 9 1, 12 -2> <device NULL>>; } PAIR2;
lookup CURSIVE { pos cursive a <anchor 0 0> <anchor 500 0>; pos cursive b <anchor NULL> <anchor 400 10 contourpoint 2>; } CURSIVE;
lookup MARKBASE { pos base [a b] <anchor 250 500> mark @MARKS; pos base c <anchor 300 600 <device 11 1> <device 12 -1>> mark @MARKS; } MARKBASE;
lookup MARKLIG { pos ligature f_i <anchor 100 500> mark @MARKS ligComponent <anchor NULL>; } MARKLIG;
lookup MARKMARK { lookupflag MarkAttachmentType @TOP; pos mark acutecomb <anchor 0 700> mark @MARKS; } MARKMARK;
lookup PCHAIN { pos [x y] a' lookup PSINGLE2 b; } PCHAIN;
lookup PCLASSCHAIN { pos [x y z] [a b]' lookup PSINGLE2 [c d e]; pos [a b] [c d]' lookup PSINGLE1 x; } PCLASSCHAIN;
lookup EXTPOS useExtension { pos [y z] -5; } EXTPOS;

feature liga { lookup LIGA; lookup MULTI; } liga;
feature salt { lookup ALT; lookup SINGLE1; lookup SINGLE2; } salt;
feature calt { lookup CHAIN; lookup EXTSUB; lookup REVERSE; } calt;
feature kern { lookup PAIR1; lookup PAIR2; lookup PSINGLE1; lookup PDEVICE; lookup EXTPOS; } kern;
feature curs { lookup CURSIVE; } curs;
feature mark { lookup MARKBASE; lookup MARKLIG; } mark;
feature mkmk { lookup MARKMARK; } mkmk;
feature dist { lookup PCHAIN; lookup PCLASSCHAIN; } dist;

table GDEF {
  GlyphClassDef [a b c d e f i x y z space], [f_i f_f_i], [acutecomb gravecomb], ;
  Attach a 1 3;
  Attach b 2;
  LigatureCaretByPos f_i 300;
  LigatureCaretByIndex f_f_i 2 5;
} GDEF;

table BASE {
  HorizAxis.BaseTagList ideo romn;
  HorizAxis.BaseScriptList latn romn -120 0, cyrl romn -110 0, DFLT romn -100 0;
  VertAxis.BaseTagList romn;
  VertAxis.BaseScriptList latn romn 0;
} BASE;
"""


def base_font():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({ord(g): g for g in GLYPHS if len(g) == 1})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 0)); pen.closePath()
    tri = pen.glyph()
    fb.setupGlyf({g: tri for g in GLYPHS})
    fb.setupHorizontalMetrics({g: (500, 0) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2()
    fb.setupPost()
    fb.setupNameTable({"familyName": "Otvalid", "styleName": "Regular"})
    return fb.font


def coverage(glyphs):
    c = ot.Coverage()
    c.glyphs = list(glyphs)
    return c


def class_def(classes):
    c = ot.ClassDef()
    c.classDefs = dict(classes)
    return c


def lookup(kind, subtables):
    lk = ot.Lookup()
    lk.LookupType = kind
    lk.LookupFlag = 0
    lk.SubTable = subtables
    lk.SubTableCount = len(subtables)
    return lk


def context_subtables(prefix, record_name, lookup_index):
    """Context subtables of formats 1, 2 and 3 (GSUB type 5 or GPOS type 7)."""
    Ctx = getattr(ot, prefix)
    Record = getattr(ot, record_name)
    rec = Record()
    rec.SequenceIndex = 1
    rec.LookupListIndex = lookup_index
    records_attr, count_attr = ("SubstLookupRecord", "SubstCount") \
        if record_name.startswith("Subst") else ("PosLookupRecord", "PosCount")
    name = "Sub" if prefix.endswith("Subst") else "Pos"

    f1 = Ctx(); f1.Format = 1
    f1.Coverage = coverage(["a"])
    rule_set = getattr(ot, name + "RuleSet")()
    rule = getattr(ot, name + "Rule")()
    rule.Input = ["b"]; rule.GlyphCount = 2
    setattr(rule, records_attr, [rec]); setattr(rule, count_attr, 1)
    setattr(rule_set, name + "Rule", [rule]); setattr(rule_set, name + "RuleCount", 1)
    setattr(f1, name + "RuleSet", [rule_set]); setattr(f1, name + "RuleSetCount", 1)

    f2 = Ctx(); f2.Format = 2
    f2.Coverage = coverage(["a", "b"])
    f2.ClassDef = class_def({"a": 1, "b": 1, "c": 2})
    class_rule = getattr(ot, name + "ClassRule")()
    class_rule.Class = [2]; class_rule.GlyphCount = 2
    setattr(class_rule, records_attr, [rec]); setattr(class_rule, count_attr, 1)
    class_set = getattr(ot, name + "ClassSet")()
    setattr(class_set, name + "ClassRule", [class_rule])
    setattr(class_set, name + "ClassRuleCount", 1)
    setattr(f2, name + "ClassSet", [None, class_set, None])
    setattr(f2, name + "ClassSetCount", 3)

    f3 = Ctx(); f3.Format = 3
    f3.Coverage = [coverage(["a"]), coverage(["b", "c"])]
    f3.GlyphCount = 2
    setattr(f3, records_attr, [rec]); setattr(f3, count_attr, 1)
    return [f1, f2, f3]


def chain_subtables(prefix, record_name, lookup_index):
    """Chained context subtables of formats 1 and 2 (feature files give format 3)."""
    Ctx = getattr(ot, prefix)
    Record = getattr(ot, record_name)
    rec = Record()
    rec.SequenceIndex = 0
    rec.LookupListIndex = lookup_index
    records_attr, count_attr = ("SubstLookupRecord", "SubstCount") \
        if record_name.startswith("Subst") else ("PosLookupRecord", "PosCount")
    name = "ChainSub" if prefix.endswith("Subst") else "ChainPos"

    def fill(rule, backtrack, inputs, lookahead):
        rule.Backtrack = backtrack; rule.BacktrackGlyphCount = len(backtrack)
        rule.Input = inputs; rule.InputGlyphCount = len(inputs) + 1
        rule.LookAhead = lookahead; rule.LookAheadGlyphCount = len(lookahead)
        setattr(rule, records_attr, [rec]); setattr(rule, count_attr, 1)

    f1 = Ctx(); f1.Format = 1
    f1.Coverage = coverage(["a", "b"])
    sets = []
    for first in ["a", "b"]:
        rule_set = getattr(ot, name + "RuleSet")()
        rule = getattr(ot, name + "Rule")()
        fill(rule, ["x"], ["c"], ["y", "z"])
        setattr(rule_set, name + "Rule", [rule]); setattr(rule_set, name + "RuleCount", 1)
        sets.append(rule_set)
    setattr(f1, name + "RuleSet", sets); setattr(f1, name + "RuleSetCount", 2)

    f2 = Ctx(); f2.Format = 2
    f2.Coverage = coverage(["a", "b"])
    f2.BacktrackClassDef = class_def({"x": 1, "y": 2})
    f2.InputClassDef = class_def({"a": 1, "b": 1, "c": 2})
    f2.LookAheadClassDef = class_def({"z": 1})
    class_rule = getattr(ot, name + "ClassRule")()
    fill(class_rule, [1], [2], [1])
    class_set = getattr(ot, name + "ClassSet")()
    setattr(class_set, name + "ClassRule", [class_rule])
    setattr(class_set, name + "ClassRuleCount", 1)
    setattr(f2, name + "ClassSet", [None, class_set])
    setattr(f2, name + "ClassSetCount", 2)
    return [f1, f2]


def to_extension(table, index, ext_type):
    """Moves the subtables of lookup `index` behind Extension subtables."""
    lk = table.LookupList.Lookup[index]
    assert lk.LookupType == 1, lk.LookupType
    Ext = ot.ExtensionSubst if ext_type == 7 else ot.ExtensionPos
    wrapped = []
    for st in lk.SubTable:
        e = Ext(); e.Format = 1; e.ExtensionLookupType = lk.LookupType; e.ExtSubTable = st
        wrapped.append(e)
    lk.SubTable = wrapped
    lk.LookupType = ext_type


# Indices of the feature file's lookups (in the order they are defined).
EXTSUB_INDEX, EXTPOS_INDEX = 6, 11


def add_context_lookups(font):
    gsub = font["GSUB"].table
    to_extension(gsub, EXTSUB_INDEX, 7)
    to_extension(font["GPOS"].table, EXTPOS_INDEX, 9)
    gsub.LookupList.Lookup.append(lookup(5, context_subtables("ContextSubst", "SubstLookupRecord", 0)))
    gsub.LookupList.Lookup.append(lookup(6, chain_subtables("ChainContextSubst", "SubstLookupRecord", 1)))
    font["GPOS"].table.LookupList.Lookup.append(
        lookup(8, chain_subtables("ChainContextPos", "PosLookupRecord", 1)))
    gsub.LookupList.LookupCount = len(gsub.LookupList.Lookup)
    gpos = font["GPOS"].table
    gpos.LookupList.Lookup.append(lookup(7, context_subtables("ContextPos", "PosLookupRecord", 0)))
    gpos.LookupList.LookupCount = len(gpos.LookupList.Lookup)
    return gsub.LookupList.LookupCount, gpos.LookupList.LookupCount


def mod_list(kind, indices):
    m = getattr(ot, "Jstf%sModList" % kind)()
    m.LookupCount = len(indices)
    setattr(m, "%sLookupIndex" % kind, list(indices))
    return m


def jstf_table(gsub_count, gpos_count):
    prio = ot.JstfPriority()
    prio.ShrinkageEnableGSUB = mod_list("GSUB", [0, gsub_count - 1])
    prio.ShrinkageDisableGSUB = None
    prio.ShrinkageEnableGPOS = mod_list("GPOS", [gpos_count - 1])
    prio.ShrinkageDisableGPOS = mod_list("GPOS", [0])
    jmax = ot.JstfMax()
    single = ot.SinglePos(); single.Format = 1; single.Coverage = coverage(["a"])
    single.ValueFormat = 4
    single.Value = ot.ValueRecord(); single.Value.XAdvance = -10
    jmax.Lookup = [lookup(1, [single])]
    jmax.LookupCount = 1
    prio.ShrinkageJstfMax = jmax
    prio.ExtensionEnableGSUB = mod_list("GSUB", [1])
    prio.ExtensionDisableGSUB = None
    prio.ExtensionEnableGPOS = None
    prio.ExtensionDisableGPOS = None
    prio.ExtensionJstfMax = None
    lang = ot.JstfLangSys(); lang.JstfPriority = [prio]; lang.JstfPriorityCount = 1
    script = ot.JstfScript()
    ext = ot.ExtenderGlyph(); ext.ExtenderGlyph = ["space", "x"]; ext.GlyphCount = 2
    script.ExtenderGlyph = ext
    script.DefJstfLangSys = lang
    lrec = ot.JstfLangSysRecord(); lrec.JstfLangSysTag = "TRK "; lrec.JstfLangSys = lang
    script.JstfLangSysRecord = [lrec]; script.JstfLangSysCount = 1
    srec = ot.JstfScriptRecord(); srec.JstfScriptTag = "latn"; srec.JstfScript = script
    table = ot.JSTF(); table.Version = 0x00010000
    table.JstfScriptRecord = [srec]; table.JstfScriptCount = 1
    t = newTable("JSTF"); t.table = table
    return t


def device(start, deltas):
    d = ot.Device()
    d.StartSize = start
    d.EndSize = start + len(deltas) - 1
    d.DeltaFormat = 2
    d.DeltaValue = list(deltas)
    return d


def math_value(value, dev=None):
    v = ot.MathValueRecord()
    v.Value = value
    v.DeviceTable = dev
    return v


def math_table():
    """A MATH table with every subtable, kerning and device tables included."""
    from fontTools.ttLib.tables import otData
    constants = ot.MathConstants()
    for kind, name, *_ in dict(otData.otData)["MathConstants"]:
        setattr(constants, name, math_value(10, device(10, [1, -1]) if name == "AxisHeight"
                                            else None) if kind == "MathValueRecord" else 50)
    info = ot.MathGlyphInfo()
    italics = ot.MathItalicsCorrectionInfo()
    italics.Coverage = coverage(["f", "i"])
    italics.ItalicsCorrection = [math_value(20), math_value(30, device(11, [1]))]
    italics.ItalicsCorrectionCount = 2
    info.MathItalicsCorrectionInfo = italics
    accent = ot.MathTopAccentAttachment()
    accent.TopAccentCoverage = coverage(["a"])
    accent.TopAccentAttachment = [math_value(250)]
    accent.TopAccentAttachmentCount = 1
    info.MathTopAccentAttachment = accent
    info.ExtendedShapeCoverage = coverage(["x", "y"])
    kern_info = ot.MathKernInfo()
    kern_info.MathKernCoverage = coverage(["a", "b"])
    records = []
    for _ in range(2):
        rec = ot.MathKernInfoRecord()
        kern = ot.MathKern()
        kern.HeightCount = 1
        kern.CorrectionHeight = [math_value(300, device(9, [2, 1, 0]))]
        kern.KernValue = [math_value(-20), math_value(-10)]
        rec.TopRightMathKern = kern
        rec.TopLeftMathKern = None
        rec.BottomRightMathKern = kern
        rec.BottomLeftMathKern = None
        records.append(rec)
    kern_info.MathKernInfoRecords = records
    kern_info.MathKernCount = 2
    info.MathKernInfo = kern_info
    variants = ot.MathVariants()
    variants.MinConnectorOverlap = 20
    variants.VertGlyphCoverage = coverage(["z"])
    variants.HorizGlyphCoverage = coverage(["x"])
    constructions = []
    for with_assembly in (True, False):
        c = ot.MathGlyphConstruction()
        v = ot.MathGlyphVariantRecord(); v.VariantGlyph = "y"; v.AdvanceMeasurement = 600
        c.MathGlyphVariantRecord = [v]; c.VariantCount = 1
        c.GlyphAssembly = None
        if with_assembly:
            a = ot.GlyphAssembly()
            a.ItalicsCorrection = math_value(5, device(12, [1]))
            parts = []
            for glyph, flags in (("e", 0), ("d", 1)):
                part = ot.GlyphPartRecord()
                part.glyph = glyph; part.StartConnectorLength = 10
                part.EndConnectorLength = 10; part.FullAdvance = 300; part.PartFlags = flags
                parts.append(part)
            a.PartRecords = parts; a.PartCount = 2
            c.GlyphAssembly = a
        constructions.append(c)
    variants.VertGlyphConstruction = [constructions[0]]
    variants.HorizGlyphConstruction = [constructions[1]]
    variants.VertGlyphCount = variants.HorizGlyphCount = 1
    table = ot.MATH()
    table.Version = 0x00010000
    table.MathConstants, table.MathGlyphInfo, table.MathVariants = constants, info, variants
    t = newTable("MATH"); t.table = table
    return t


def build_fixture(path):
    font = base_font()
    addOpenTypeFeaturesFromString(font, FEATURES)
    gsub_count, gpos_count = add_context_lookups(font)
    font["JSTF"] = jstf_table(gsub_count, gpos_count)
    font["MATH"] = math_table()
    font.save(path)
    return TTFont(path)


def lookup_types(font, tag):
    types = set()
    for lk in font[tag].table.LookupList.Lookup:
        types.add(lk.LookupType)
        for st in lk.SubTable:
            if lk.LookupType in (7, 9) and hasattr(st, "ExtensionLookupType"):
                types.add(("ext", st.ExtensionLookupType))
    return types


# ---- mutations -----------------------------------------------------------------------------

def u16(data, pos):
    return struct.unpack_from(">H", data, pos)[0]


def put16(data, pos, value):
    struct.pack_into(">H", data, pos, value)


def lookups(data):
    """(position, type) of every Lookup of a GSUB or GPOS table."""
    ll = u16(data, 8)
    return [(ll + u16(data, ll + 2 + 2 * i), u16(data, ll + u16(data, ll + 2 + 2 * i)))
            for i in range(u16(data, ll))]


def subtable(data, kind, index=0, fmt=None):
    """Position of the index-th subtable of a lookup of the given type (and format)."""
    found = []
    for pos, t in lookups(data):
        if t != kind:
            continue
        for s in range(u16(data, pos + 4)):
            st = pos + u16(data, pos + 6 + 2 * s)
            if fmt is None or u16(data, st) == fmt:
                found.append(st)
    return found[index]


def mutations(raw, num_glyphs):
    """(label, table tag, mutate(bytearray), expected error) for every rule."""
    m = []

    def add(label, tag, fn, expected):
        m.append((label, tag, fn, expected))

    for tag in ["GSUB", "GPOS", "GDEF", "BASE", "JSTF"]:
        add("%s version 1.1" % tag, tag, lambda d: put16(d, 2, 1), INVALID_TABLE)
        add("%s truncated header" % tag, tag, lambda d: d.__delitem__(slice(5, None)),
            INVALID_TABLE)
    for tag in ["GSUB", "GPOS"]:
        add(tag + " LookupList offset past the table", tag,
            lambda d: put16(d, 8, len(d) - 1 if len(d) < 0x10000 else 0xFFFF), INVALID_TABLE)
        add(tag + " lookup count too large", tag,
            lambda d: put16(d, u16(d, 8), 0xFFFF), INVALID_TABLE)
        add(tag + " lookup type 0", tag, lambda d: put16(d, lookups(d)[0][0], 0), INVALID_TABLE)
        add(tag + " lookup type 10", tag, lambda d: put16(d, lookups(d)[0][0], 10), INVALID_TABLE)
        add(tag + " feature lookup index past the count", tag,
            lambda d: put16(d, u16(d, 6) + u16(d, u16(d, 6) + 6) + 4, u16(d, u16(d, 8))),
            INVALID_TABLE)
        add(tag + " LangSys feature index past the count", tag,
            lambda d: put16(d, u16(d, 4) + u16(d, u16(d, 4) + 6) + u16(
                d, u16(d, 4) + u16(d, u16(d, 4) + 6)) + 6, u16(d, u16(d, 6))), INVALID_TABLE)
        add(tag + " required feature index past the count", tag,
            lambda d: put16(d, u16(d, 4) + u16(d, u16(d, 4) + 6) + u16(
                d, u16(d, 4) + u16(d, u16(d, 4) + 6)) + 2, u16(d, u16(d, 6))), INVALID_TABLE)
    # GSUB
    add("GSUB single format 3", "GSUB", lambda d: put16(d, subtable(d, 1), 3), INVALID_TABLE)
    add("GSUB coverage format 3", "GSUB",
        lambda d: put16(d, subtable(d, 1) + u16(d, subtable(d, 1) + 2), 3), INVALID_TABLE)
    add("GSUB coverage glyph past the count", "GSUB",
        lambda d: put16(d, subtable(d, 1) + u16(d, subtable(d, 1) + 2) + 4, num_glyphs),
        INVALID_GLYPH)
    add("GSUB single delta below glyph 0", "GSUB",
        lambda d: put16(d, subtable(d, 1, fmt=1) + 4, 0x10000 - 50), INVALID_TABLE)
    add("GSUB single delta past the glyph count", "GSUB",
        lambda d: put16(d, subtable(d, 1, fmt=1) + 4, num_glyphs), INVALID_TABLE)
    add("GSUB single format 2 substitute past the count", "GSUB",
        lambda d: put16(d, subtable(d, 1, fmt=2) + 6, num_glyphs), INVALID_GLYPH)
    add("GSUB single format 2 count differs from coverage", "GSUB",
        lambda d: put16(d, subtable(d, 1, fmt=2) + 4, 1), INVALID_TABLE)
    add("GSUB multiple glyph past the count", "GSUB",
        lambda d: put16(d, subtable(d, 2) + u16(d, subtable(d, 2) + 6) + 2, num_glyphs),
        INVALID_TABLE)
    add("GSUB alternate format 2", "GSUB", lambda d: put16(d, subtable(d, 3), 2), INVALID_TABLE)
    add("GSUB ligature with no components", "GSUB",
        lambda d: put16(d, ligature(d) + 2, 0), INVALID_TABLE)
    add("GSUB ligature glyph past the count", "GSUB",
        lambda d: put16(d, ligature(d), num_glyphs), INVALID_TABLE)
    add("GSUB extension to an extension", "GSUB",
        lambda d: put16(d, subtable(d, 7) + 2, 7), INVALID_TABLE)
    add("GSUB extension type 9", "GSUB", lambda d: put16(d, subtable(d, 7) + 2, 9), INVALID_TABLE)
    add("GSUB extension offset past the table", "GSUB",
        lambda d: struct.pack_into(">I", d, subtable(d, 7) + 4, len(d)), INVALID_TABLE)
    add("GSUB reverse substitute count", "GSUB",
        lambda d: put16(d, reverse_counts(d), 2), INVALID_TABLE)
    add("GSUB reverse substitute past the count", "GSUB",
        lambda d: put16(d, reverse_counts(d) + 2, num_glyphs), INVALID_TABLE)
    add("GSUB context format 4", "GSUB", lambda d: put16(d, subtable(d, 5), 4), INVALID_TABLE)
    add("GSUB context rule with no glyphs", "GSUB",
        lambda d: put16(d, context_rule(d, 5), 0), INVALID_TABLE)
    add("GSUB context rule sequence index", "GSUB",
        lambda d: put16(d, context_rule(d, 5) + 4 + 2, 2), INVALID_TABLE)
    add("GSUB context rule lookup index", "GSUB",
        lambda d: put16(d, context_rule(d, 5) + 4 + 2 + 2, len(lookups(d))), INVALID_TABLE)
    add("GSUB context format 3 lookup index", "GSUB",
        lambda d: put16(d, subtable(d, 5, fmt=3) + 6 + 4 + 2, len(lookups(d))), INVALID_TABLE)
    add("GSUB context format 2 class definition format 3", "GSUB",
        lambda d: put16(d, subtable(d, 5, fmt=2) + u16(d, subtable(d, 5, fmt=2) + 4), 3),
        INVALID_TABLE)
    add("GSUB chain format 2 input class definition format 0", "GSUB",
        lambda d: put16(d, subtable(d, 6, fmt=2) + u16(d, subtable(d, 6, fmt=2) + 6), 0),
        INVALID_TABLE)
    add("GSUB chain rule with no input glyphs", "GSUB",
        lambda d: put16(d, chain_rule(d) + 4, 0), INVALID_TABLE)
    add("GSUB chain rule lookup index", "GSUB",
        lambda d: put16(d, chain_rule(d) + 4 + 2 + 2 + 2 * 2 + 2 + 2, len(lookups(d))),
        INVALID_TABLE)
    add("GSUB chain rule lookahead count too large", "GSUB",
        lambda d: put16(d, chain_rule(d) + 4 + 2 + 2, 0xFFFF), INVALID_TABLE)
    add("GSUB chain rule set count differs from coverage", "GSUB",
        lambda d: put16(d, subtable(d, 6, fmt=1) + 4, 1), INVALID_TABLE)
    # GPOS
    add("GPOS single value format 0x100", "GPOS",
        lambda d: put16(d, subtable(d, 1, fmt=1) + 4, 0x100), INVALID_TABLE)
    add("GPOS pair format 3", "GPOS", lambda d: put16(d, subtable(d, 2), 3), INVALID_TABLE)
    add("GPOS pair class count too large", "GPOS",
        lambda d: put16(d, subtable(d, 2, fmt=2) + 12, 0xFFFF), INVALID_TABLE)
    add("GPOS pair set count too large", "GPOS",
        lambda d: put16(d, subtable(d, 2, fmt=1) + u16(d, subtable(d, 2, fmt=1) + 10), 0xFFFF),
        INVALID_TABLE)
    add("GPOS device delta format 4", "GPOS",
        lambda d: put16(d, pair_device(d) + 4, 4), INVALID_TABLE)
    add("GPOS device end below start", "GPOS",
        lambda d: put16(d, pair_device(d) + 2, 1), INVALID_TABLE)
    add("GPOS cursive format 2", "GPOS", lambda d: put16(d, subtable(d, 3), 2), INVALID_TABLE)
    add("GPOS anchor format 4", "GPOS",
        lambda d: put16(d, mark_array_anchor(d), 4), INVALID_TABLE)
    add("GPOS mark-to-base format 2", "GPOS", lambda d: put16(d, subtable(d, 4), 2),
        INVALID_TABLE)
    add("GPOS mark class count too large", "GPOS",
        lambda d: put16(d, subtable(d, 4) + 6, 0x7FFF), INVALID_TABLE)
    add("GPOS extension type 9", "GPOS", lambda d: put16(d, subtable(d, 9) + 2, 9), INVALID_TABLE)
    add("GPOS chained context format 3 lookup index", "GPOS",
        lambda d: put16(d, chain_format3_record(d) + 2, len(lookups(d))), INVALID_TABLE)
    # MATH (the fixture's own table, with kerning and device tables)
    def math_kern(d):
        gi = u16(d, 6)
        ki = gi + u16(d, gi + 6)
        return ki, ki + u16(d, ki + 4)

    add("MATH kern info count differs from coverage", "MATH",
        lambda d: put16(d, math_kern(d)[0] + 2, 1), INVALID_TABLE)
    add("MATH kern height count too large", "MATH",
        lambda d: put16(d, math_kern(d)[1], 0x7FFF), INVALID_TABLE)
    add("MATH kern device format 0", "MATH",
        lambda d: put16(d, math_kern(d)[1] + u16(d, math_kern(d)[1] + 4) + 4, 0), INVALID_TABLE)
    add("MATH constants device end below start", "MATH",
        lambda d: put16(d, u16(d, 4) + u16(d, u16(d, 4) + 8 + 4 + 2) + 2, 0), INVALID_TABLE)
    # GDEF
    add("GDEF class definition format 3", "GDEF", lambda d: put16(d, u16(d, 4), 3), INVALID_TABLE)
    add("GDEF class range past the glyph count", "GDEF",
        lambda d: put16(d, u16(d, 4) + 4 + 2, num_glyphs), INVALID_GLYPH)
    add("GDEF attach list count differs from coverage", "GDEF",
        lambda d: put16(d, u16(d, 6) + 2, 1), INVALID_TABLE)
    add("GDEF caret format 4", "GDEF",
        lambda d: put16(d, caret(d), 4), INVALID_TABLE)
    add("GDEF 10 bytes", "GDEF", lambda d: d.__delitem__(slice(10, None)), INVALID_TABLE)
    # BASE
    add("BASE coordinate format 4", "BASE", lambda d: put16(d, base_coord(d), 4), INVALID_TABLE)
    add("BASE script list count too large", "BASE",
        lambda d: put16(d, u16(d, 4) + u16(d, u16(d, 4) + 2), 0xFFFF), INVALID_TABLE)
    add("BASE tag list count too large", "BASE",
        lambda d: put16(d, u16(d, 4) + u16(d, u16(d, 4)), 0xFFFF), INVALID_TABLE)
    # JSTF
    add("JSTF GSUB enable list index past the count", "JSTF",
        lambda d: put16(d, jstf_list(d, 0) + 2, len(lookups(raw["GSUB"]))), INVALID_TABLE)
    add("JSTF GPOS enable list index past the count", "JSTF",
        lambda d: put16(d, jstf_list(d, 4) + 2, len(lookups(raw["GPOS"]))), INVALID_TABLE)
    add("JSTF extension GSUB list index past the count (after JstfMax)", "JSTF",
        lambda d: put16(d, jstf_list(d, 10) + 2, len(lookups(raw["GSUB"]))), INVALID_TABLE)
    add("JSTF extender glyph past the count", "JSTF",
        lambda d: put16(d, jstf_script(d) + u16(d, jstf_script(d)) + 2, num_glyphs),
        INVALID_TABLE)
    add("JSTF script count too large", "JSTF", lambda d: put16(d, 4, 0x2000), INVALID_TABLE)
    add("JSTF priority truncated", "JSTF", lambda d: d.__delitem__(slice(jstf_priority(d) + 10, None)), INVALID_TABLE)
    add("JSTF JstfMax lookup type 10", "JSTF",
        lambda d: put16(d, jstf_max_lookup(d), 10), INVALID_TABLE)
    return m


def ligature(d):
    st = subtable(d, 4)
    lig_set = st + u16(d, st + 6)
    return lig_set + u16(d, lig_set + 2)


def reverse_counts(d):
    st = subtable(d, 8)
    p = st + 4
    p += 2 + 2 * u16(d, p)
    p += 2 + 2 * u16(d, p)
    return p


def context_rule(d, kind):
    st = subtable(d, kind, fmt=1)
    rule_set = st + u16(d, st + 6)
    return rule_set + u16(d, rule_set + 2)


def chain_rule(d):
    """The first rule of the format-1 chained context subtable: backtrack 1, input 2,
    lookahead 2, one record."""
    st = subtable(d, 6, fmt=1)
    rule_set = st + u16(d, st + 6)
    return rule_set + u16(d, rule_set + 2)


def pair_device(d):
    st = subtable(d, 2, fmt=1)
    for index in range(2):
        st = subtable(d, 2, index, fmt=1)
        if u16(d, st + 4) != 0x44 or u16(d, st + 6) != 0:  # XAdvance and XAdvDevice
            continue
        for i in range(u16(d, st + 8)):
            ps = st + u16(d, st + 10 + 2 * i)
            for p in range(u16(d, ps)):
                dev = u16(d, ps + 2 + 6 * p + 4)
                if dev:  # counted from the PairSet
                    return ps + dev
    raise AssertionError("no device in the pair sets")


def mark_array_anchor(d):
    st = subtable(d, 4)
    ma = st + u16(d, st + 8)
    return ma + u16(d, ma + 4)


def chain_format3_record(d):
    st = subtable(d, 8, fmt=3)
    p = st + 2
    for _ in range(3):
        p += 2 + 2 * u16(d, p)
    return p + 2


def caret(d):
    lcl = u16(d, 8)
    lig = lcl + u16(d, lcl + 4)
    return lig + u16(d, lig + 2)


def base_coord(d):
    axis = u16(d, 4)
    bsl = axis + u16(d, axis + 2)
    script = bsl + u16(d, bsl + 6)
    values = script + u16(d, script)
    return values + u16(d, values + 4)


def jstf_script(d):
    return u16(d, 10)


def jstf_priority(d):
    script = jstf_script(d)
    lang = script + u16(d, script + 2)
    return lang + u16(d, lang + 2)


def jstf_list(d, field):
    prio = jstf_priority(d)
    return prio + u16(d, prio + field)


def jstf_max_lookup(d):
    jmax = jstf_list(d, 8)
    return jmax + u16(d, jmax + 2)


def small_offset_cases(raw):
    """(label, tag, mutate, positions that must come back as 0)."""
    cases = []

    def anchor3(d):
        # A format-3 anchor in a fresh copy: the x device offset of the base
        # anchor of glyph c is made to point into the anchor itself.
        st = subtable(d, 4)
        ba = st + u16(d, st + 10)
        classes = u16(d, st + 6)
        for i in range(u16(d, ba) * classes):
            a = u16(d, ba + 2 + 2 * i)
            if a and u16(d, ba + a) == 3:
                put16(d, ba + a + 6, 4)
                return [ba + a + 6]
        raise AssertionError("no format-3 anchor")

    def base_axis(d):
        put16(d, 6, 3)  # VertAxis offset into the header
        return [6]

    def jstf_small(d):
        prio = jstf_priority(d)
        put16(d, prio + 2, 6)  # ShrinkageDisableGSUB into the priority record
        return [prio + 2]

    cases.append(("GPOS anchor format 3 device offset 4", "GPOS", anchor3))
    cases.append(("BASE axis offset into the header", "BASE", base_axis))
    cases.append(("JSTF priority offset into the record", "JSTF", jstf_small))
    return cases


MATH_SOURCE = "/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyredejavu-math.otf"


def math_mutations(num_glyphs):
    """Mutations of a real MATH table (checked through a TrueType shell)."""
    def variants(d):
        return u16(d, 8)

    def construction(d):
        v = variants(d)
        return v + u16(d, v + 10)

    def assembly(d):
        v = variants(d)
        for i in range(u16(d, v + 6) + u16(d, v + 8)):
            c = v + u16(d, v + 10 + 2 * i)
            if u16(d, c):
                return c + u16(d, c)
        raise AssertionError("no assembly")

    def glyph_info(d, field):
        gi = u16(d, 6)
        assert u16(d, gi + field), "no subtable at %d" % field
        return gi + u16(d, gi + field)

    return [
        ("MATH version 1.1", lambda d: put16(d, 2, 1), INVALID_TABLE),
        ("MATH truncated header", lambda d: d.__delitem__(slice(9, None)), INVALID_TABLE),
        ("MATH with 200 bytes of constants", lambda d: put16(d, 4, len(d) - 200)
         if len(d) < 0x10000 else d.__delitem__(slice(u16(d, 4) + 200, None)), INVALID_TABLE),
        ("MATH variant glyph past the count",
         lambda d: put16(d, construction(d) + 4, num_glyphs), INVALID_GLYPH),
        ("MATH variant count too large",
         lambda d: put16(d, construction(d) + 2, 0xFFFF), INVALID_TABLE),
        ("MATH assembly part glyph past the count",
         lambda d: put16(d, assembly(d) + 6, num_glyphs), INVALID_GLYPH),
        ("MATH assembly part count too large",
         lambda d: put16(d, assembly(d) + 4, 0xFFFF), INVALID_TABLE),
        ("MATH vertical count differs from coverage",
         lambda d: put16(d, variants(d) + 6, u16(d, variants(d) + 6) - 1), INVALID_TABLE),
        ("MATH italics correction count differs from coverage",
         lambda d: put16(d, glyph_info(d, 0) + 2, u16(d, glyph_info(d, 0) + 2) - 1), INVALID_TABLE),
        ("MATH top accent coverage format 3",
         lambda d: put16(d, glyph_info(d, 2) + u16(d, glyph_info(d, 2)), 3), INVALID_TABLE),
        ("MATH extended shape coverage glyph past the count",
         lambda d: put16(d, glyph_info(d, 4) + (4 if u16(d, glyph_info(d, 4)) == 1 else 6),
                         num_glyphs), INVALID_GLYPH),
    ]


def run_math_mutations(dump, tmp):
    font = TTFont(MATH_SOURCE)
    raw = font.reader["MATH"]
    num_glyphs = font["maxp"].numGlyphs
    path = os.path.join(tmp, "math.ttf")
    shell_font(num_glyphs, {"MATH": raw}, path)
    if run_dump(dump, path, FLAGS["MATH"])[0] != 0:
        fail("MATH shell does not validate")
    for label, fn, expected in math_mutations(num_glyphs):
        data = bytearray(raw)
        try:
            fn(data)
        except (AssertionError, IndexError, struct.error) as e:
            fail("%s: mutation could not be made (%s)" % (label, e))
            continue
        shell_font(num_glyphs, {"MATH": bytes(data)}, path)
        result, _ = run_dump(dump, path, FLAGS["MATH"])
        if result != expected:
            fail("%s: result %s, expected %s" % (label, result, expected))
        else:
            print("ok mutation %s -> %d" % (label, result))


def replace_tables(src, tables, path):
    font = TTFont(src)
    for tag, data in tables.items():
        font[tag] = DefaultRaw(tag, bytes(data))
    font.save(path)


def run_fixtures(dump, tmp):
    path = os.path.join(tmp, "fixture.ttf")
    font = build_fixture(path)
    raw = font_tables(font)
    num_glyphs = font["maxp"].numGlyphs
    gsub_types, gpos_types = lookup_types(font, "GSUB"), lookup_types(font, "GPOS")
    for kind in range(1, 9):
        if kind not in gsub_types:
            fail("fixture lacks GSUB lookup type %d" % kind)
    for kind in range(1, 10):
        if kind not in gpos_types:
            fail("fixture lacks GPOS lookup type %d" % kind)
    check_valid_font(dump, path, "fixture", tmp)

    # The 10-byte GDEF header: without mark attachment types the offset at 10 is
    # not looked at, so a broken MarkAttachClassDef there passes.
    for label, tag, fn, expected in mutations(raw, num_glyphs):
        data = bytearray(raw[tag])
        try:
            fn(data)
        except (AssertionError, IndexError, struct.error) as e:
            fail("%s: mutation could not be made (%s)" % (label, e))
            continue
        mpath = os.path.join(tmp, "mutated.ttf")
        replace_tables(path, {tag: data}, mpath)
        result, _ = run_dump(dump, mpath, FLAGS[tag] | ALL_FLAGS)
        if result != expected:
            fail("%s: result %s, expected %s" % (label, result, expected))
        else:
            print("ok mutation %s -> %d" % (label, result))

    for label, tag, fn in small_offset_cases(raw):
        data = bytearray(raw[tag])
        zeroed = fn(data)
        mpath = os.path.join(tmp, "small.ttf")
        replace_tables(path, {tag: data}, mpath)
        outdir = tempfile.mkdtemp(dir=tmp)
        result, returned = run_dump(dump, mpath, ALL_FLAGS, outdir)
        if result != 0 or tag not in returned:
            fail("%s: result %s" % (label, result))
            continue
        with open(os.path.join(outdir, tag + ".bin"), "rb") as f:
            got = f.read()
        expected = bytearray(data)
        for pos in zeroed:
            put16(expected, pos, 0)
        if got != bytes(expected):
            fail("%s: returned table is not the input with %s zeroed" % (label, zeroed))
        else:
            print("ok small offset %s" % label)


def main():
    dump = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        if sys.argv[2] == "--real":
            count = 0
            for package in sys.argv[3:]:
                fonts = package_fonts(package)
                if not fonts:
                    fail("package %s has no fonts installed" % package)
                for path in fonts:
                    font = TTFont(path, lazy=True)
                    if not any(tag in font.reader for tag in TAGS):
                        continue
                    check_valid_font(dump, path, os.path.basename(path), tmp)
                    count += 1
            print("%d fonts checked" % count)
        else:
            run_fixtures(dump, tmp)
            run_math_mutations(dump, tmp)
    if failures:
        print("%d failures" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
