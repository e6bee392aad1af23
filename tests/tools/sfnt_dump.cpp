// Prints what the "sfnt" module reads from a font file, one record a line: the
// directory, a hash of every table's bytes, every field of the fixed tables, the
// metrics of every glyph and every name record. tests/sfnt/sfnt_crosscheck.py
// prints the same from an independent reader and compares.
#include <inttypes.h>
#include <stdio.h>

#include "sfnt/sfnt_internal.h"
#include "sfnt/sfnt_test_face.h"
#include "support/test_memory.h"

namespace {

// Each byte is XORed in before the multiply, and the 64-bit product wraps, so both byte order and
// step order affect the result. With n of 0 the starting value comes back unchanged.
uint64_t Fnv1a(const OB_Byte* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Widening to long long lets one format serve signed and unsigned fields: a signed 16-bit -200
// prints as -200, an unsigned 65535 as 65535.
void Field(const char* table, const char* name, long long value) {
  printf("%s.%s %lld\n", table, name, value);
}

// Writes two lowercase hex digits per byte with no separators, so the bytes 0x02 0x0b print as
// 020b.
void Bytes(const char* table, const char* name, const OB_Byte* p, size_t n) {
  printf("%s.%s ", table, name);
  for (size_t i = 0; i < n; i++) printf("%02x", p[i]);
  printf("\n");
}

// Joins the high word d[0] and the low word d[1]. Going through uint32_t stops the low word from
// sign-extending over the high one: {0, -1} gives 4294967295, not -1.
long long Date(const OB_Int32 d[2]) {
  return static_cast<long long>((static_cast<uint64_t>(static_cast<uint32_t>(d[0])) << 32) |
                                static_cast<uint32_t>(d[1]));
}

// The member's own name becomes the printed name, so renaming a struct member also changes the
// output that the script compares.
#define F(table, rec, field) Field(table, #field, (rec).field)

void DumpTables(SFNT_Face face) {
  const TT_Header& h = face->header;
  F("head", h, version);
  F("head", h, fontRevision);
  F("head", h, checkSumAdjustment);
  F("head", h, magicNumber);
  F("head", h, flags);
  F("head", h, unitsPerEm);
  // The dates are pairs of words, so they go through Date instead of F.
  Field("head", "created", Date(h.created));
  Field("head", "modified", Date(h.modified));
  F("head", h, xMin);
  F("head", h, yMin);
  F("head", h, xMax);
  F("head", h, yMax);
  F("head", h, macStyle);
  F("head", h, lowestRecPPEM);
  F("head", h, fontDirectionHint);
  F("head", h, indexToLocFormat);
  F("head", h, glyphDataFormat);

  const TT_HoriHeader& hh = face->horizontal;
  F("hhea", hh, version);
  F("hhea", hh, ascender);
  F("hhea", hh, descender);
  F("hhea", hh, lineGap);
  F("hhea", hh, advanceWidthMax);
  F("hhea", hh, minLeftSideBearing);
  F("hhea", hh, minRightSideBearing);
  F("hhea", hh, xMaxExtent);
  F("hhea", hh, caretSlopeRise);
  F("hhea", hh, caretSlopeRun);
  F("hhea", hh, caretOffset);
  // All four lines carry the same name; only their order tells them apart.
  for (int i = 0; i < 4; i++) Field("hhea", "reserved", hh.reserved[i]);
  F("hhea", hh, metricDataFormat);
  F("hhea", hh, numberOfHMetrics);

  if (face->vertical_info) {
    const TT_VertHeader& v = face->vertical;
    F("vhea", v, version);
    F("vhea", v, ascender);
    F("vhea", v, descender);
    F("vhea", v, lineGap);
    F("vhea", v, advanceHeightMax);
    F("vhea", v, minTopSideBearing);
    F("vhea", v, minBottomSideBearing);
    F("vhea", v, yMaxExtent);
    F("vhea", v, caretSlopeRise);
    F("vhea", v, caretSlopeRun);
    F("vhea", v, caretOffset);
    for (int i = 0; i < 4; i++) Field("vhea", "reserved", v.reserved[i]);
    F("vhea", v, metricDataFormat);
    F("vhea", v, numberOfVMetrics);
  }

  const TT_MaxProfile& m = face->max_profile;
  F("maxp", m, version);
  F("maxp", m, numGlyphs);
  // A version 0.5 table (0x5000) holds nothing beyond numGlyphs, so the fields below are printed
  // only from 1.0 (0x10000) up.
  if (m.version >= 0x10000) {
    F("maxp", m, maxPoints);
    F("maxp", m, maxContours);
    F("maxp", m, maxCompositePoints);
    F("maxp", m, maxCompositeContours);
    F("maxp", m, maxZones);
    F("maxp", m, maxTwilightPoints);
    F("maxp", m, maxStorage);
    F("maxp", m, maxFunctionDefs);
    F("maxp", m, maxInstructionDefs);
    F("maxp", m, maxStackElements);
    F("maxp", m, maxSizeOfInstructions);
    F("maxp", m, maxComponentElements);
    F("maxp", m, maxComponentDepth);
  }

  const TT_OS2& o = face->os2;
  // Absence is marked by a special value in the version field, so this test must come before any
  // other field is used.
  if (o.version == ob::sfnt::kOs2Absent) {
    printf("OS/2 absent\n");
  } else {
    F("OS/2", o, version);
    F("OS/2", o, xAvgCharWidth);
    F("OS/2", o, usWeightClass);
    F("OS/2", o, usWidthClass);
    F("OS/2", o, fsType);
    F("OS/2", o, ySubscriptXSize);
    F("OS/2", o, ySubscriptYSize);
    F("OS/2", o, ySubscriptXOffset);
    F("OS/2", o, ySubscriptYOffset);
    F("OS/2", o, ySuperscriptXSize);
    F("OS/2", o, ySuperscriptYSize);
    F("OS/2", o, ySuperscriptXOffset);
    F("OS/2", o, ySuperscriptYOffset);
    F("OS/2", o, yStrikeoutSize);
    F("OS/2", o, yStrikeoutPosition);
    F("OS/2", o, sFamilyClass);
    // sizeof gives the byte count only while the member is an array; a pointer member would need
    // an explicit length.
    Bytes("OS/2", "panose", o.panose, sizeof o.panose);
    F("OS/2", o, ulUnicodeRange1);
    F("OS/2", o, ulUnicodeRange2);
    F("OS/2", o, ulUnicodeRange3);
    F("OS/2", o, ulUnicodeRange4);
    Bytes("OS/2", "achVendID", o.achVendID, sizeof o.achVendID);
    F("OS/2", o, fsSelection);
    F("OS/2", o, usFirstCharIndex);
    F("OS/2", o, usLastCharIndex);
    F("OS/2", o, sTypoAscender);
    F("OS/2", o, sTypoDescender);
    F("OS/2", o, sTypoLineGap);
    F("OS/2", o, usWinAscent);
    F("OS/2", o, usWinDescent);
    F("OS/2", o, ulCodePageRange1);
    F("OS/2", o, ulCodePageRange2);
    // These fields print whatever the table's version, so for an older table they show what the
    // loader left in the struct.
    F("OS/2", o, sxHeight);
    F("OS/2", o, sCapHeight);
    F("OS/2", o, usDefaultChar);
    F("OS/2", o, usBreakChar);
    F("OS/2", o, usMaxContext);
  }

  const TT_Postscript& p = face->postscript;
  F("post", p, FormatType);
  F("post", p, italicAngle);
  F("post", p, underlinePosition);
  F("post", p, underlineThickness);
  F("post", p, isFixedPitch);
  F("post", p, minMemType42);
  F("post", p, maxMemType42);
  F("post", p, minMemType1);
  F("post", p, maxMemType1);

  // The directory decides whether gasp is printed. A table with no ranges still gets its version
  // line.
  if (SFNT_Find_Table_Entry(face, OB_MAKE_TAG('g', 'a', 's', 'p'))) {
    F("gasp", face->gasp, version);
    for (OB_UInt32 i = 0; i < face->gasp.numRanges; i++)
      printf("gasp.range %u %u\n", face->gasp.gaspRanges[i].maxPPEM,
             face->gasp.gaspRanges[i].gaspFlag);
  }
}

void DumpFace(SFNT_Face face) {
  printf("numfaces %d\n", face->root.num_faces);
  for (OB_UInt32 i = 0; i < face->num_tables; i++) {
    const SFNT_Table_Entry& e = face->dir_tables[i];
    // The tag is split from its top byte down: 0x67617370 prints as gasp.
    printf("dir %c%c%c%c %u %u %u\n", e.Tag >> 24, (e.Tag >> 16) & 0xFF, (e.Tag >> 8) & 0xFF,
           e.Tag & 0xFF, e.Offset, e.Length, e.CheckSum);
  }
  // Raw bytes through the "sfnt-table" service's load entry.
  for (OB_UInt32 i = 0; i < face->num_tables; i++) {
    const SFNT_Table_Entry& e = face->dir_tables[i];
    OB_UInt32 length = 0;
    // The call without a buffer obtains the table's length. If it fails, the table gets no bytes
    // line.
    if (face->sfnt->read_table(face, e.Tag, 0, nullptr, &length)) continue;
    OB_Byte* bytes = new OB_Byte[length ? length : 1];
    // An empty table skips the second read and counts as a success, so its line shows the hash of
    // zero bytes.
    OB_Error error = length ? face->sfnt->read_table(face, e.Tag, 0, bytes, &length) : 0;
    if (!error)
      printf("bytes %c%c%c%c %016" PRIx64 "\n", e.Tag >> 24, (e.Tag >> 16) & 0xFF,
             (e.Tag >> 8) & 0xFF, e.Tag & 0xFF, Fnv1a(bytes, length));
    // Reached after a failed read too, since an error only suppresses the line.
    delete[] bytes;
  }
  DumpTables(face);

  for (OB_Int32 g = 0; g < face->root.num_glyphs; g++) {
    OB_Int16 bearing = 0;
    OB_UInt16 advance = 0;
    // The second argument selects the direction, 0 for horizontal and 1 for vertical. Both calls
    // share the same two variables, so the hmtx line must be printed before the vertical call.
    face->sfnt->glyph_metrics(face, 0, static_cast<OB_UInt32>(g), &bearing, &advance);
    printf("hmtx %d %u %d\n", g, advance, bearing);
    if (face->vertical_info) {
      face->sfnt->glyph_metrics(face, 1, static_cast<OB_UInt32>(g), &bearing, &advance);
      printf("vmtx %d %u %d\n", g, advance, bearing);
    }
  }

  for (OB_UInt32 i = 0; i < face->num_names; i++) {
    SFNT_Name_Entry* n = &face->name_table.names[i];
    // The string is loaded into the record on request, so this must come before n->string is read.
    // A record that fails to load is left out.
    if (SFNT_Name_Load_String(face, n)) continue;
    printf("name %u %u %u %u ", n->platformID, n->encodingID, n->languageID, n->nameID);
    // The bytes are printed as stored, without decoding, so the record's encoding does not matter
    // here.
    for (OB_UInt32 k = 0; k < n->stringLength; k++) printf("%02x", n->string[k]);
    printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s font-file\n", argv[0]);
    return 2;
  }
  // Declared outside the loop so that it outlives every face opened from it.
  obtest::TestLibrary lib;
  if (sfnttest::AddModules(lib.library)) return 3;
  // The number of faces is known only once one is open, so the loop starts with room for face 0
  // alone. For a file of three faces, count goes from 1 to 3 and indices 1 and 2 follow.
  OB_Int32 count = 1;
  for (OB_Int32 index = 0; index < count; index++) {
    sfnttest::Face face(lib.library);
    OB_Error error = face.OpenFile(argv[1], index);
    // The first face that fails to open ends the run with status 1. The line goes to standard
    // output, after the records of any earlier faces.
    if (error) {
      printf("face %d error %d\n", index, error);
      return 1;
    }
    count = face->root.num_faces;
    printf("face %d\n", index);
    DumpFace(face.get());
  }
  return 0;
}
