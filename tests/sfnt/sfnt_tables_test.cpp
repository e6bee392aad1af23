// The fixed tables, short and odd versions of them, and the per-glyph metrics.
#include "sfnt/sfnt_test_common.h"

namespace sfnttest {
namespace {

namespace cfg = ombrel::build;
using TablesTest = SfntTest;

// Opens s after edits; the bytes stay alive in `data`.
OB_Error OpenEdited(Face& face, const Sfnt& s, Bytes& data, OB_Int32 index = 0) {
  data = s.Build();
  // A failed open leaves the face null, so tests that go on to read its fields check this result
  // with ASSERT_EQ.
  return face.OpenMemory(data.data(), data.size(), index);
}

// Moves `tag` to the front of the data so that a table follows it in the file.
Sfnt WithFollower(Sfnt s, uint32_t tag) {
  // s is a copy, so the caller's font keeps its order. A tag already in front is swapped with
  // itself, and an absent tag changes nothing.
  for (size_t i = 0; i < s.tables.size(); i++)
    if (s.tables[i].first == tag) std::swap(s.tables[i], s.tables[0]);
  return s;
}

TEST_F(TablesTest, FixedTablesOfTheFixtures) {
  const Bytes font = Fixture("vertical.ttf");
  Face face(library());
  ASSERT_EQ(Open(face, font), 0);
  EXPECT_EQ(face->header.unitsPerEm, 1000);
  EXPECT_EQ(face->header.magicNumber, 0x5F0F3CF5);
  EXPECT_EQ(face->horizontal.ascender, 800);
  EXPECT_EQ(face->horizontal.lineGap, 90);
  EXPECT_EQ(face->horizontal.long_metrics, nullptr);
  ASSERT_TRUE(face->vertical_info);
  EXPECT_EQ(face->vertical.version, 0x00011000u);
  EXPECT_EQ(face->vertical.advanceHeightMax, 1100);  // recomputed by fontTools
  EXPECT_EQ(face->vertical.numberOfVMetrics, 2);
  EXPECT_EQ(face->max_profile.numGlyphs, 5);
  EXPECT_EQ(face->os2.usWeightClass, 400);
  EXPECT_EQ(memcmp(face->os2.achVendID, "OMBR", 4), 0);
  EXPECT_EQ(face->postscript.underlinePosition, -100);

  const TT_PCLT& pclt = face->pclt;
  EXPECT_EQ(pclt.Version, 0x00010000u);
  EXPECT_EQ(pclt.FontNumber, 0x12345678u);
  EXPECT_EQ(pclt.Pitch, 500);
  EXPECT_EQ(pclt.xHeight, 480);
  EXPECT_EQ(pclt.Style, 1);
  EXPECT_EQ(pclt.TypeFamily, 4101);
  EXPECT_EQ(pclt.CapHeight, 700);
  EXPECT_EQ(pclt.SymbolSet, 277);
  EXPECT_EQ(memcmp(pclt.TypeFace, "FixtureTypeface!", 16), 0);
  EXPECT_EQ(memcmp(pclt.CharacterComplement, "ABCDEFGH", 8), 0);
  EXPECT_EQ(memcmp(pclt.FileName, "FIXTUR", 6), 0);
  // Matches only if the byte is read as signed; unsigned it would be 253.
  EXPECT_EQ(pclt.StrokeWeight, -3);
  EXPECT_EQ(pclt.WidthType, 2);
  EXPECT_EQ(pclt.SerifStyle, 7);
  // Addresses are compared here: the lookup hands out the face's own record, not a copy.
  EXPECT_EQ(SFNT_Service_Table_By_Index(face.root(), OB_SFNT_PCLT), &face->pclt);
  EXPECT_EQ(SFNT_Service_Table_By_Index(face.root(), OB_SFNT_VHEA), &face->vertical);

  ASSERT_EQ(face->gasp.numRanges, 3);
  EXPECT_EQ(face->gasp.version, 1);
  EXPECT_EQ(face->gasp.gaspRanges[0].maxPPEM, 8);
  EXPECT_EQ(face->gasp.gaspRanges[0].gaspFlag, 2);
  EXPECT_EQ(face->gasp.gaspRanges[2].maxPPEM, 0xFFFF);
  EXPECT_EQ(face->gasp.gaspRanges[2].gaspFlag, 0xF);
  ASSERT_NE(face->cmap_table, nullptr);
  EXPECT_EQ(face->cmap_size, SFNT_Find_Table_Entry(face.get(), Tag("cmap"))->Length);
}

TEST_F(TablesTest, Maxp) {
  const Sfnt base = Sfnt::Parse(Fixture("base.ttf"));
  Bytes data;
  {
    Sfnt s = base;
    Bytes& maxp = s[Tag("maxp")];
    // Version 0.5 of the table, written 0x00005000, has just the version and numGlyphs, which fill
    // the six bytes kept below.
    Set32(maxp, 0, 0x00005000);
    maxp.resize(6);
    Face face(library());
    ASSERT_EQ(OpenEdited(face, WithFollower(s, Tag("maxp")), data), 0);
    EXPECT_EQ(face->max_profile.version, 0x5000);
    EXPECT_EQ(face->max_profile.numGlyphs, 5);
    EXPECT_EQ(face->max_profile.maxPoints, 0);
    EXPECT_EQ(face->max_profile.maxFunctionDefs, 0);
    EXPECT_EQ(face->max_profile.maxComponentDepth, 0);
  }
  {
    Sfnt s = base;
    Bytes& maxp = s[Tag("maxp")];
    // The 16-bit fields start at offset 6, so field 5 lies at 16 and field 7 at 20.
    Set16(maxp, 6 + 2 * 5, 0xFFFF);  // maxTwilightPoints
    Set16(maxp, 6 + 2 * 7, 0);       // maxFunctionDefs
    Face face(library());
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    // 65531 is 0xFFFF - 4, the largest count to which four can be added within 16 bits. The zero
    // function count is raised to 64.
    EXPECT_EQ(face->max_profile.maxTwilightPoints, 65531);
    EXPECT_EQ(face->max_profile.maxFunctionDefs, 64);
  }
  {
    // A version-1.0 table cut after numGlyphs: the rest reads as zero (and is
    // not taken from the table that follows).
    Sfnt s = base;
    // Ten bytes also keep maxPoints at offset 6 and the field at 8; maxCompositePoints at 10 is
    // the first one lost.
    s[Tag("maxp")].resize(10);
    Face face(library());
    ASSERT_EQ(OpenEdited(face, WithFollower(s, Tag("maxp")), data), 0);
    EXPECT_EQ(face->max_profile.numGlyphs, 5);
    EXPECT_EQ(face->max_profile.maxPoints, Get16(*Sfnt(base).Find(Tag("maxp")), 6));
    EXPECT_EQ(face->max_profile.maxCompositePoints, 0);
    EXPECT_EQ(face->max_profile.maxFunctionDefs, 64);
  }
}

TEST_F(TablesTest, ShortTablesReadOnlyTheirOwnBytes) {
  const Sfnt base = Sfnt::Parse(Fixture("vertical.ttf"));
  Bytes data;
  // Each table is cut short and put first in the file, with 0xAA-filled padding
  // tables after it: nothing of the following bytes may show up in the record.
  for (uint32_t tag : {Tag("hhea"), Tag("vhea"), Tag("post"), Tag("PCLT"), Tag("OS/2")}) {
    Sfnt s = base;
    Bytes& t = s[tag];
    // Half the size, rounded down to a multiple of four: a 36-byte 'hhea' goes to 18 and then 16.
    // An SFNT table of such a length needs no padding, so the 0xAA bytes begin right at the cut.
    t.resize(t.size() / 2 & ~size_t(3));
    s = WithFollower(s, tag);
    s.tables.insert(s.tables.begin() + 1, {Tag("zzzz"), Bytes(128, 0xAA)});
    Face face(library());
    ASSERT_EQ(OpenEdited(face, s, data), 0) << std::hex << tag;
    // A tag added to the loop needs a branch below: without one, size stays 0 and no byte is
    // compared.
    const OB_Byte* record = nullptr;
    size_t size = 0;
    // 36 is the length of the header in the font. The record also has members that are not table
    // data, such as the long_metrics pointer, whose bytes could be anything.
    if (tag == Tag("hhea")) record = reinterpret_cast<const OB_Byte*>(&face->horizontal), size = 36;
    if (tag == Tag("vhea")) record = reinterpret_cast<const OB_Byte*>(&face->vertical), size = 36;
    if (tag == Tag("post"))
      record = reinterpret_cast<const OB_Byte*>(&face->postscript), size = sizeof(TT_Postscript);
    if (tag == Tag("PCLT"))
      record = reinterpret_cast<const OB_Byte*>(&face->pclt), size = sizeof(TT_PCLT);
    if (tag == Tag("OS/2"))
      record = reinterpret_cast<const OB_Byte*>(&face->os2), size = sizeof(TT_OS2);
    // Comparing single bytes works for either byte order. It relies on the fixture's own values
    // containing no 0xAA byte.
    for (size_t i = 0; i < size; i++)
      EXPECT_NE(record[i], 0xAA) << std::hex << tag << " byte " << i;
  }
  {
    Sfnt s = base;
    // Twenty bytes keep ascender at offset 4 but end just before caretSlopeRun at 20, and
    // numberOfHMetrics at 34 is lost too.
    s[Tag("hhea")].resize(20);
    Face face(library());
    ASSERT_EQ(OpenEdited(face, WithFollower(s, Tag("hhea")), data), 0);
    EXPECT_EQ(face->horizontal.ascender, 800);
    EXPECT_EQ(face->horizontal.caretSlopeRun, 0);
    EXPECT_EQ(face->horizontal.numberOfHMetrics, 0);
    // Both start at 1 so that the zeros below prove that the call stores a result. With no long
    // metrics there is no last advance to repeat.
    OB_Int16 bearing = 1;
    OB_UInt16 advance = 1;
    face->sfnt->glyph_metrics(face.get(), 0, 1, &bearing, &advance);
    EXPECT_EQ(advance, 0);
    EXPECT_EQ(bearing, 0);
  }
}

TEST_F(TablesTest, OS2Versions) {
  {
    // A 68-byte version-0 table: the fields past usLastCharIndex read as zero.
    const Bytes font = Fixture("os2v0.ttf");
    Face face(library());
    ASSERT_EQ(Open(face, font), 0);
    EXPECT_EQ(face->os2.version, 0);
    EXPECT_EQ(face->os2.usWeightClass, 400);
    EXPECT_EQ(memcmp(face->os2.achVendID, "OMBR", 4), 0);
    EXPECT_NE(face->os2.usLastCharIndex, 0);
    EXPECT_EQ(face->os2.sTypoAscender, 0);
    EXPECT_EQ(face->os2.usWinAscent, 0);
    EXPECT_EQ(face->os2.usWinDescent, 0);
    EXPECT_EQ(face->os2.ulCodePageRange1, 0u);
    EXPECT_EQ(SFNT_Service_Table_By_Index(face.root(), OB_SFNT_OS2), &face->os2);
  }
  const Sfnt base = Sfnt::Parse(Fixture("base.ttf"));
  Bytes data;
  {
    Sfnt s = base;
    Set16(s[Tag("OS/2")], 0, 1);
    Set32(s[Tag("OS/2")], 78, 0x12345678);
    // These bytes are present and set, yet sxHeight must stay 0: the declared version, not the
    // table's length, decides which fields are read.
    Set16(s[Tag("OS/2")], 86, 0x1234);  // sxHeight of a version-2 table
    Face face(library());
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    EXPECT_EQ(face->os2.ulCodePageRange1, 0x12345678u);
    EXPECT_EQ(face->os2.sxHeight, 0);
    EXPECT_EQ(face->os2.sCapHeight, 0);
    EXPECT_EQ(face->os2.usDefaultChar, 0);
    EXPECT_EQ(face->os2.usBreakChar, 0);
    EXPECT_EQ(face->os2.usMaxContext, 0);
  }
  {
    Sfnt s = base;
    // 0xFFFF is also the version that marks an absent table, so a font that stores it opens but is
    // treated as having no 'OS/2'.
    Set16(s[Tag("OS/2")], 0, 0xFFFF);
    Face face(library());
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    EXPECT_EQ(face->os2.version, 0xFFFF);
    EXPECT_EQ(SFNT_Service_Table_By_Index(face.root(), OB_SFNT_OS2), nullptr);
  }
  {
    Sfnt s = base;
    s.Remove(Tag("OS/2"));
    Face face(library());
    if (cfg::kLegacy) {
      EXPECT_EQ(OpenEdited(face, s, data), OB_Err_Table_Missing) << "'OS/2' is required";
      // Ends the whole test at the legacy level, so a block added after this one would not run
      // there.
      return;
    }
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    EXPECT_EQ(face->os2.version, 0xFFFF);
    EXPECT_EQ(SFNT_Service_Table_By_Index(face.root(), OB_SFNT_OS2), nullptr);
  }
}

TEST_F(TablesTest, Gasp) {
  const Sfnt base = Sfnt::Parse(Fixture("base.ttf"));
  Bytes data;
  {
    Sfnt s = base;
    Set16(s[Tag("gasp")], 0, 2);
    Face face(library());
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    EXPECT_EQ(face->gasp.numRanges, 0);
    EXPECT_EQ(face->gasp.gaspRanges, nullptr);
  }
  {
    // More ranges declared than the table holds: only those inside are read.
    Sfnt s = WithFollower(base, Tag("gasp"));
    // 65535 ranges of four bytes after the four-byte head would need 262144 bytes; the three that
    // are present need 16.
    Set16(s[Tag("gasp")], 2, 0xFFFF);
    Face face(library());
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    EXPECT_EQ(face->gasp.numRanges, 3);
    EXPECT_EQ(face->gasp.gaspRanges[2].maxPPEM, 0xFFFF);
  }
}

// 'hhea' with three long metrics over a 'hmtx' of `length` bytes.
struct MetricsCase {
  uint32_t length, glyph;
  OB_UInt16 advance;
  OB_Int16 bearing;
};

TEST_F(TablesTest, GlyphMetrics) {
  Sfnt s = Sfnt::Parse(Fixture("base.ttf"));
  Bytes hmtx;
  // Three pairs of advance and bearing, (600, -10), (601, -11) and (602, -12), fill bytes 0 to 11.
  // The mask turns -10 into its 16-bit form 0xFFF6.
  for (int i = 0; i < 3; i++) {
    Put16(hmtx, 600 + i);
    Put16(hmtx, uint32_t(-10 - i) & 0xFFFF);
  }
  // Five lone bearings, 20 to 24, take bytes 12 to 21 and belong to glyphs 3 to 7, which share the
  // last advance, 602.
  for (int i = 0; i < 5; i++) Put16(hmtx, uint32_t(20 + i));
  Set16(s[Tag("hhea")], 34, 3);
  s[Tag("hmtx")] = hmtx;
  // Glyph 7 has its bearing at 12 + 2 * (7 - 3) = 20: inside 22 bytes, but past the end of 14,
  // where it becomes 0 while the advance stays 602. Ten bytes cut the pair of glyph 2, at 8 to 11,
  // in half: neither value is used, and glyph 3, which borrows that advance, gets 0 as well.
  // Glyphs 7 and 8 lie beyond the font's five glyphs, so the limit here is the table's length, not
  // numGlyphs.
  const MetricsCase cases[] = {
      {22, 0, 600, -10}, {22, 2, 602, -12}, {22, 3, 602, 20}, {22, 7, 602, 24},  {22, 8, 602, 0},
      {14, 3, 602, 20},  {14, 7, 602, 0},   {10, 2, 0, 0},    {10, 1, 601, -11}, {10, 3, 0, 0},
  };
  Bytes data;
  for (const MetricsCase& c : cases) {
    // Cuts from the full local copy, because the table in s was already shortened by the case
    // before.
    s[Tag("hmtx")] = Bytes(hmtx.begin(), hmtx.begin() + c.length);
    s = WithFollower(s, Tag("hmtx"));
    Face face(library());
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    OB_Int16 bearing = 99;
    OB_UInt16 advance = 99;
    EXPECT_EQ(face->sfnt->glyph_metrics(face.get(), 0, c.glyph, &bearing, &advance), 0);
    EXPECT_EQ(advance, c.advance) << "length " << c.length << " glyph " << c.glyph;
    EXPECT_EQ(bearing, c.bearing) << "length " << c.length << " glyph " << c.glyph;
  }
}

TEST_F(TablesTest, MissingMetrics) {
  const Sfnt base = Sfnt::Parse(Fixture("base.ttf"));
  Bytes data;
  {
    Sfnt s = base;
    s.Remove(Tag("hhea"));
    Face face(library());
    EXPECT_EQ(OpenEdited(face, s, data), OB_Err_Horiz_Header_Missing);
    // Under the version tag 'true' the same font may do without 'hhea' at the current level.
    // OpenMemory closes the earlier attempt first, so the Face can be used again.
    s.version = Tag("true");
    const OB_Error error = OpenEdited(face, s, data);
    if constexpr (cfg::kCurrent) {
      ASSERT_EQ(error, 0);
      // No outlines through 'glyf' then, but without strikes still scalable.
      EXPECT_TRUE(face->root.face_flags & OB_FACE_FLAG_SCALABLE);
    } else if constexpr (cfg::kLegacy) {
      // The legacy level requires 'hhea' of every font.
      EXPECT_EQ(error, OB_Err_Horiz_Header_Missing);
    } else {
      // The older levels refuse a face without outlines and strike table.
      EXPECT_EQ(error, OB_Err_Table_Missing);
    }
  }
  {
    Sfnt s = base;
    s.Remove(Tag("hmtx"));
    Face face(library());
    EXPECT_EQ(OpenEdited(face, s, data), OB_Err_Hmtx_Table_Missing);
  }
  {
    // An incremental interface that supplies metrics forgives both.
    static const OB_Incremental_FuncsRec funcs = {
        nullptr, nullptr,
        [](void*, OB_UInt32, OB_Bool, OB_Incremental_MetricsRec*) -> OB_Error { return 0; }};
    // The face stores the pointer to incr that param carries, so incr has to outlive each face
    // opened in the loop.
    OB_Incremental_InterfaceRec incr = {&funcs, nullptr};
    OB_Parameter param = {OB_PARAM_TAG_INCREMENTAL, &incr};
    for (uint32_t tag : {Tag("hhea"), Tag("hmtx")}) {
      Sfnt s = base;
      s.Remove(tag);
      data = s.Build();
      Face face(library());
      const OB_Error error = face.OpenMemory(data.data(), data.size(), 0, 1, &param);
      if constexpr (cfg::kCurrent) {
        ASSERT_EQ(error, 0);
        // Holds for both removals: without 'hmtx' the count is zero even though 'hhea' is intact,
        // so it promises no long metrics from a missing table.
        EXPECT_EQ(face->horizontal.numberOfHMetrics, 0);
      } else {
        EXPECT_EQ(error,
                  tag == Tag("hhea") ? OB_Err_Horiz_Header_Missing : OB_Err_Hmtx_Table_Missing);
      }
    }
  }
  {
    Sfnt s = base;
    s.Remove(Tag("maxp"));
    s.Remove(Tag("cmap"));
    s.Remove(Tag("name"));
    s.Remove(Tag("post"));
    s.Remove(Tag("gasp"));
    s.Remove(Tag("OS/2"));
    Face face(library());
    if constexpr (cfg::kLegacy) {
      // The legacy level requires these tables, 'maxp' first.
      EXPECT_EQ(OpenEdited(face, s, data), OB_Err_Table_Missing);
      return;
    }
    ASSERT_EQ(OpenEdited(face, s, data), 0);
    // With 'maxp' gone the face opens with zero glyphs instead of failing.
    EXPECT_EQ(face->root.num_glyphs, 0);
    EXPECT_EQ(face->root.family_name, nullptr);
    EXPECT_EQ(face->root.style_name, nullptr);
    EXPECT_EQ(face->cmap_table, nullptr);
    EXPECT_FALSE(face->root.face_flags & OB_FACE_FLAG_GLYPH_NAMES);
  }
}

TEST_F(TablesTest, BitmapOnlyHeader) {
  const Bytes font = Fixture("bhed.ttf");
  Face face(library());
  const OB_Error error = Open(face, font);
  // Only this exact refusal is accepted, and the test then passes; any other error goes on to fail
  // the assertion below.
  if (!cfg::kCurrent && face.get() == nullptr && error == OB_Err_Table_Missing) {
    // The older levels refuse a bitmap-only font without a strike table.
    return;
  }
  ASSERT_EQ(error, 0);
  EXPECT_EQ(face->header.unitsPerEm, 1000);
  EXPECT_EQ(face->header.magicNumber, 0x5F0F3CF5);
  // Nothing but the header is read of the metrics and OS/2: OS/2 counts as absent.
  EXPECT_EQ(face->os2.version, 0xFFFF);
  EXPECT_EQ(SFNT_Service_Table_By_Index(face.root(), OB_SFNT_OS2), nullptr);
  EXPECT_EQ(face->horizontal.ascender, 0);
  EXPECT_STREQ(face->root.family_name, "Bitmap");
  EXPECT_FALSE(face->root.face_flags & OB_FACE_FLAG_VERTICAL);
}

}  // namespace
}  // namespace sfnttest
