// Legacy character maps on hand-made 'cmap' tables: the directory, the arrays of
// formats 0, 2, 4 and 6 with their lookups, the error of other formats and of
// malformed tables. Each table is an exactly sized heap block read through a memory
// stream, so that a read past it shows under the sanitizer.
#include <string.h>

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/stream_internal.h"
#include "sfnt/cmap_bytes.h"
#include "support/test_memory.h"

#if OMBREL_LEVEL_LEGACY
#include "sfnt/legacy_cmap.h"
#include "sfnt/legacy_loader.h"
#include "sfnt/sfnt_internal.h"
#include "truetype/driver.h"

namespace {

using namespace cmaptest;

// The whole stream is the 'cmap' table; no other table exists.
OB_Error SeekCmapOnly(SFNT_Face, OB_UInt32 tag, OB_Stream stream, OB_UInt32* length) {
  if (tag != OB_MAKE_TAG('c', 'm', 'a', 'p') || stream->size == 0) return OB_Err_Table_Missing;
  *length = stream->size;
  return OB_Stream_SetPos(stream, 0);
}

class LegacyCMap : public ::testing::Test {
 protected:
  obtest::TestMemory mem;
  SFNT_FaceRec face{};
  OB_StreamRec stream{};
  std::unique_ptr<uint8_t[]> block;

  void TearDown() override { OB_Face_FreeCharmaps(&face.root, mem.memory()); }

  OB_Error Directory(const Bytes& table) {
    block.reset(new uint8_t[table.size() ? table.size() : 1]);
    if (table.size()) memcpy(block.get(), table.b.data(), table.size());
    OB_Stream_InitMemory(&stream, block.get(), static_cast<OB_UInt32>(table.size()));
    face.root.memory = mem.memory();
    face.root.stream = &stream;
    face.goto_table = SeekCmapOnly;
    face.sfnt = static_cast<const SFNT_Loader_Interface*>(sfnt_module_class.module_interface);
    return SFNT_Read_CMapDirectory(&face, &stream);
  }
  // The driver's lookup through the active map, which builds it on first use.
  OB_UInt32 Index(OB_UInt32 code) { return TT_CharMap_MapCode(face.root.charmap, code); }
  SFNT_Legacy_CharMap Map(int i) {
    return reinterpret_cast<SFNT_Legacy_CharMap>(face.root.charmaps[i]);
  }
  // A directory of one subtable, built; null when either step failed.
  SFNT_Legacy_CharMap Single(const Bytes& subtable) {
    if (Directory(CmapTable({{3, 1, subtable}})) || face.root.num_charmaps != 1) return nullptr;
    return SFNT_CMapTable_Build(&face, Map(0), &stream) ? nullptr : Map(0);
  }
};

OB_UInt32 Lookup(SFNT_Legacy_CharMap map, OB_UInt32 code) { return map->map(map, code); }

TEST_F(LegacyCMap, DirectoryMakesEveryRecordAMapAndSelectsTheFirstUnicodeOne) {
  ASSERT_EQ(Directory(CmapTable({{1, 0, Format0({0, 3})},
                                 {3, 1, Format6(0x41, {7})},
                                 {3, 10, Format8({})},
                                 {0, 3, Format6(0x41, {9})}})),
            OB_Err_Ok);
  ASSERT_EQ(face.root.num_charmaps, 4);
  EXPECT_EQ(face.root.charmap, face.root.charmaps[1]);
  const OB_UInt16 formats[] = {0, 6, 8, 6};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(Map(i)->format, formats[i]);
    EXPECT_EQ(Map(i)->loaded, 0) << "arrays are made on first use";
  }
  EXPECT_EQ(Map(2)->cmap.charmap.encoding, OB_ENCODING_UNICODE);

  // Through the driver's lookup, which builds the arrays on first use.
  EXPECT_EQ(Index(0x41), 7u);
  EXPECT_EQ(Map(1)->loaded, 1);
}

TEST_F(LegacyCMap, UnknownFormatsFailOnFirstUseAndAnswerZero) {
  ASSERT_EQ(Directory(CmapTable({{3, 10, Format8({{0x41, 0x42, 5}})},
                                 {3, 1, FormatGroups(12, {{0x41, 0x42, 5}}, 0)}})),
            OB_Err_Ok);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(SFNT_CMapTable_Build(&face, Map(i), &stream), OB_Err_Legacy_Invalid_CharMap_Format);
    EXPECT_EQ(Map(i)->loaded, 0);
    face.root.charmap = face.root.charmaps[i];
    EXPECT_EQ(Index(0x41), 0u);
  }
}

TEST_F(LegacyCMap, MalformedDirectories) {
  EXPECT_EQ(Directory(Bytes{}), OB_Err_Legacy_CMap_Missing);
  // Two records announced, one present.
  Bytes t = CmapTable({{3, 1, Format6(0x41, {7})}});
  t.put16(2, 2);
  t.b.resize(12);
  EXPECT_EQ(Directory(t), OB_Err_Invalid_File_Format);
  // A record whose subtable starts past the table.
  t = CmapTable({{3, 1, Format6(0x41, {7})}});
  t.put32(8, 0xFFFFFFF0u);
  EXPECT_EQ(Directory(t), OB_Err_Invalid_File_Format);
  EXPECT_EQ(face.root.num_charmaps, 0);
}

TEST_F(LegacyCMap, Format0And6) {
  std::vector<uint8_t> glyphs(256, 0);
  glyphs[0x41] = 5;
  glyphs[255] = 9;
  SFNT_Legacy_CharMap m = Single(Format0(glyphs));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Lookup(m, 0x41), 5u);
  EXPECT_EQ(Lookup(m, 255), 9u);
  EXPECT_EQ(Lookup(m, 256), 0u);
  SFNT_CMapTable_Release(&face, m);
  EXPECT_EQ(m->loaded, 0);
  EXPECT_EQ(m->c.cmap0.glyph_ids, nullptr);

  OB_Face_FreeCharmaps(&face.root, mem.memory());
  m = Single(Format6(0x41, {7, 8}));
  ASSERT_NE(m, nullptr);
  const OB_UInt32 cases[][2] = {{0x40, 0}, {0x41, 7}, {0x42, 8}, {0x43, 0}, {0x10041, 0}};
  for (const auto& c : cases) EXPECT_EQ(Lookup(m, c[0]), c[1]) << c[0];
}

// Glyph-id array: sub-header 0's 0x50 words (1000 + i), then sub-header 1's.
Bytes Format2Sample() {
  SubHeader zero{0x20, 10, 5, {}};
  for (int i = 0; i < 0x50; i++) zero.words.push_back(static_cast<uint16_t>(1000 + i));
  return Format2({{0x81, 1}}, {zero, {0x20, 4, 3, {7, 0, 9, 0xFFFF}}});
}

TEST_F(LegacyCMap, Format2OneByteCodesReadTheGlyphArrayDirectly) {
  SFNT_Legacy_CharMap m = Single(Format2Sample());
  ASSERT_NE(m, nullptr);
  // This level's reading of a one-byte code: entry number code of the glyph-id
  // array, whatever sub-header 0 says (it would give 0 here: 0x41 - 0x20 >= 10).
  EXPECT_EQ(Lookup(m, 0x41), 1000u + 0x41);
  EXPECT_EQ(Lookup(m, 0x21), 1000u + 0x21) << "no delta either";
  EXPECT_EQ(Lookup(m, 0x81), 0u) << "a lead byte alone";
}

TEST_F(LegacyCMap, Format2TwoByteCodes) {
  SFNT_Legacy_CharMap m = Single(Format2Sample());
  ASSERT_NE(m, nullptr);
  const OB_UInt32 cases[][2] = {
      {0x8120, 10}, {0x8121, 0}, {0x8122, 12}, {0x8123, 2},  // (0xFFFF + 3) & 0xFFFF
      {0x8124, 0},  {0x811F, 0}, {0x8220, 0},  {0x18120, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Lookup(m, c[0]), c[1]) << std::hex << c[0];
}

TEST_F(LegacyCMap, Format2RangeOffsetsBeforeTheArrayAreCaught) {
  // Sub-header 1 with range offset 0 points 2 bytes before the glyph-id array
  // (its own field): index -1 for the first code.
  Bytes t = Format2({{0x81, 1}}, {{0, 0, 0, {}}, {0x20, 4, 0, {7}}});
  t.put16(6 + 512 + 8 + 6, 0);
  SFNT_Legacy_CharMap m = Single(t);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->c.cmap2.sub_headers[1].range_offset, -2);
  EXPECT_EQ(Lookup(m, 0x8120), 0u);
  EXPECT_EQ(Lookup(m, 0x8121), 7u) << "index 0 again";
  // A length shorter than the fixed arrays gives no glyph ids at all.
  OB_Face_FreeCharmaps(&face.root, mem.memory());
  t.put16(2, 20);
  m = Single(t);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->c.cmap2.num_glyph_ids, 0u);
  EXPECT_EQ(Lookup(m, 0x8121), 0u);
}

TEST_F(LegacyCMap, Format4Segments) {
  SFNT_Legacy_CharMap m = Single(Format4(
      {{0x41, 0x43, 10, 0, {}}, {0x50, 0x52, 0, 0, {20, 0, 22}}, {0xFFFF, 0xFFFF, 1, 0, {}}}));
  ASSERT_NE(m, nullptr);
  // In this order, so that the last-used segment changes between lookups.
  const OB_UInt32 cases[][2] = {
      {0x41, 0x4B}, {0x43, 0x4D}, {0x50, 20}, {0x51, 0},   {0x52, 22},
      {0x43, 0x4D}, {0x44, 0},    {0x4F, 0},  {0xFFFF, 0}, {0x10041, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Lookup(m, c[0]), c[1]) << std::hex << c[0];
}

TEST_F(LegacyCMap, Format4MalformedSegmentsAnswerZero) {
  // No segments at all (segCountX2 0 and 1): there is no last-used segment.
  for (uint16_t x2 : {0, 1}) {
    OB_Face_FreeCharmaps(&face.root, mem.memory());
    Bytes t = Format4({});
    t.put16(6, x2);
    SFNT_Legacy_CharMap m = Single(t);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->c.cmap4.last_segment, nullptr);
    EXPECT_EQ(Lookup(m, 0x41), 0u);
  }
  // A range offset of 2 in segment 0 of 2 points before the glyph-id array.
  OB_Face_FreeCharmaps(&face.root, mem.memory());
  SFNT_Legacy_CharMap m = Single(Format4({{0x41, 0x43, 0, 2, {}}, {0xFFFF, 0xFFFF, 1, 0, {}}}));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Lookup(m, 0x41), 0u);
  // A length that leaves no room for glyph ids: none are read.
  OB_Face_FreeCharmaps(&face.root, mem.memory());
  Bytes t = Format4({{0x41, 0x43, 0, 0, {5, 6, 7}}, {0xFFFF, 0xFFFF, 1, 0, {}}});
  t.put16(2, 4);
  m = Single(t);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->c.cmap4.num_glyph_ids, 0u);
  EXPECT_EQ(Lookup(m, 0x42), 0u);
}

// The maps' next-code walk, which the core's first- and next-character queries
// use: it visits exactly the codes the lookup maps, in ascending order, and ends
// with 0 and code 0; a map that cannot be built answers the same.
TEST_F(LegacyCMap, NextCodeWalkVisitsEveryMappedCodeInOrder) {
  std::vector<uint8_t> glyphs(256, 0);
  glyphs[0] = 4;
  glyphs[0x41] = 5;
  glyphs[255] = 9;
  struct Case {
    const char* name;
    Bytes subtable;
  };
  const Case cases[] = {
      {"format 0", Format0(glyphs)},
      {"format 2", Format2Sample()},
      {"format 4",
       Format4(
           {{0x41, 0x43, 10, 0, {}}, {0x50, 0x52, 0, 0, {20, 0, 22}}, {0xFFFE, 0xFFFF, 1, 0, {}}})},
      {"format 6", Format6(0x41, {7, 0, 8})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OB_Face_FreeCharmaps(&face.root, mem.memory());
    ASSERT_EQ(Directory(CmapTable({{3, 1, c.subtable}})), OB_Err_Ok);
    OB_CMap cmap = reinterpret_cast<OB_CMap>(face.root.charmaps[0]);
    ASSERT_NE(cmap->clazz->char_next, nullptr);
    std::vector<std::pair<OB_UInt32, OB_UInt32>> mapped, walked;
    for (OB_UInt32 code = 1; code <= 0xFFFF; code++)
      if (OB_UInt32 g = cmap->clazz->char_index(cmap, code)) mapped.emplace_back(code, g);
    ASSERT_FALSE(mapped.empty());
    OB_UInt32 code = 0;
    while (OB_UInt32 g = cmap->clazz->char_next(cmap, &code)) walked.emplace_back(code, g);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(walked, mapped);
    code = 0xFFFF;
    EXPECT_EQ(cmap->clazz->char_next(cmap, &code), 0u);
    EXPECT_EQ(code, 0u);
  }
  OB_Face_FreeCharmaps(&face.root, mem.memory());
  ASSERT_EQ(Directory(CmapTable({{3, 1, FormatGroups(12, {{0x41, 0x42, 5}}, 0)}})), OB_Err_Ok);
  OB_CMap cmap = reinterpret_cast<OB_CMap>(face.root.charmaps[0]);
  OB_UInt32 code = 0x40;
  EXPECT_EQ(cmap->clazz->char_next(cmap, &code), 0u);
  EXPECT_EQ(code, 0u);
}

TEST_F(LegacyCMap, TruncatedSubtablesFailAndAreRetried) {
  struct Case {
    const char* name;
    Bytes subtable;
    size_t keep;  // bytes of the subtable left in the table
  };
  const Case cases[] = {
      {"format 0 short of its 256 bytes", Format0({1, 2}), 100},
      {"format 2 short of its keys", Format2Sample(), 300},
      {"format 2 short of its sub-headers", Format2Sample(), 6 + 512 + 4},
      {"format 4 short of its segments", Format4({{0x41, 0x43, 10, 0, {}}}), 14},
      {"format 6 short of its glyph ids", Format6(0x41, {1, 2, 3, 4}), 12},
  };
  for (const Case& c : cases) {
    OB_Face_FreeCharmaps(&face.root, mem.memory());
    Bytes t = CmapTable({{3, 1, c.subtable}});
    t.b.resize(12 + c.keep);
    ASSERT_EQ(Directory(t), OB_Err_Ok) << c.name;
    EXPECT_EQ(SFNT_CMapTable_Build(&face, Map(0), &stream), OB_Err_Invalid_File_Format) << c.name;
    EXPECT_EQ(Map(0)->loaded, 0) << c.name;
    EXPECT_EQ(Map(0)->map, nullptr) << c.name;
    EXPECT_EQ(Index(0x41), 0u) << c.name;
  }
}

TEST_F(LegacyCMap, AFailedBuildAnswersZeroAndIsTriedAgain) {
  ASSERT_EQ(Directory(CmapTable({{3, 1, Format6(0x41, {7, 8})}})), OB_Err_Ok);
  mem.FailNth(1);
  EXPECT_EQ(Index(0x41), 0u);
  mem.FailNth(0);
  EXPECT_GT(mem.failures, 0);
  EXPECT_EQ(Map(0)->loaded, 0);
  EXPECT_EQ(Index(0x42), 8u);
  EXPECT_EQ(Map(0)->loaded, 1);
}

TEST_F(LegacyCMap, OtherMapsAreNotLookedUp) {
  OB_CMapRec other = {};
  other.charmap.face = &face.root;
  EXPECT_FALSE(SFNT_Legacy_IsCharMap(&other.charmap));
  EXPECT_EQ(TT_CharMap_MapCode(&other.charmap, 0x41), 0u);
  EXPECT_EQ(TT_CharMap_MapCode(nullptr, 0x41), 0u);
}

TEST_F(LegacyCMap, LoaderInterfaceCarriesTheMapSlots) {
  face.sfnt = static_cast<const SFNT_Loader_Interface*>(sfnt_module_class.module_interface);
  ASSERT_NE(face.sfnt, nullptr);
  const SFNT_Legacy_Loader_Interface* sfnt = SFNT_Legacy_Interface(&face);
  EXPECT_EQ(sfnt->load_charmap_directory, SFNT_Read_CMapDirectory);
  EXPECT_EQ(sfnt->load_charmap, SFNT_CMapTable_Build);
  EXPECT_EQ(sfnt->free_charmap, SFNT_CMapTable_Release);
}

}  // namespace
#endif
