// SFNT character maps: the checks of every subtable format on crafted subtables, the
// lookups and their agreement with enumeration, format 14's queries, query_info and
// the building loop. Every table is copied into a block of exactly its size, so that
// a read past it shows under the sanitizer.
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "sfnt/cmap.h"
#include "sfnt/cmap_bytes.h"
#include "support/test_memory.h"

namespace {

using namespace cmaptest;
namespace cfg = ombrel::build;

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// An exactly sized heap copy of some bytes.
struct Block {
  std::unique_ptr<uint8_t[]> data;
  size_t size;
  explicit Block(const Bytes& b) : data(new uint8_t[b.size() ? b.size() : 1]), size(b.size()) {
    if (size) memcpy(data.get(), b.b.data(), size);
  }
};

// Runs a format's check over the subtable alone: flags, or the negated error.
OB_Int32 Check(const Bytes& subtable) {
  Block block(subtable);
  uint32_t format = (subtable.b[0] << 8) | subtable.b[1];
  SFNT_CMap_Class clazz = SFNT_CMap_FindClass(format);
  if (!clazz) return -1000;
  return SFNT_CMap_Check(clazz, block.data.get(), block.data.get() + block.size, 100);
}

class CMap : public ::testing::Test {
 protected:
  obtest::TestMemory mem;
  OB_FaceRec face{};
  std::vector<Block> blocks;

  void SetUp() override { face.memory = mem.memory(); }
  void TearDown() override { OB_Face_FreeCharmaps(&face, mem.memory()); }

  OB_Error Build(const Bytes& table) {
    blocks.emplace_back(table);
    const Block& b = blocks.back();
    return SFNT_CMap_BuildFromTable(&face, b.data.get(), static_cast<OB_UInt32>(b.size), 100);
  }
  // Builds a table with the one subtable; the map, or null when it was refused.
  OB_CMap Single(const Bytes& subtable) {
    int before = face.num_charmaps;
    Build(CmapTable({{3, 1, subtable}}));
    return face.num_charmaps > before ? Map(face.num_charmaps - 1) : nullptr;
  }
  OB_CMap Map(int i) { return reinterpret_cast<OB_CMap>(face.charmaps[i]); }
};

OB_UInt32 Index(OB_CMap m, OB_UInt32 code) { return m->clazz->char_index(m, code); }

// Every mapped code by first/next, as a host enumerates them.
Pairs Enumerate(OB_CMap m) {
  Pairs out;
  OB_UInt32 code = 0;
  if (OB_UInt32 g = Index(m, 0)) out.push_back({0, g});
  for (int guard = 0; guard < 2000000; guard++) {
    OB_UInt32 previous = code;
    OB_UInt32 g = m->clazz->char_next(m, &code);
    if (!g) break;
    EXPECT_GT(code, previous) << "codes must ascend";
    out.push_back({code, g});
  }
  return out;
}

// Every mapped code by looking each one up.
Pairs LookUp(OB_CMap m, uint32_t max_code) {
  Pairs out;
  for (uint32_t c = 0; c <= max_code; c++)
    if (OB_UInt32 g = Index(m, c)) out.push_back({c, g});
  return out;
}

void ExpectConsistent(OB_CMap m, uint32_t max_code, const Pairs& expected) {
  Pairs looked = LookUp(m, max_code);
  EXPECT_EQ(looked, expected);
  EXPECT_EQ(Enumerate(m), looked);
}

SFNT_CMap_Info Info(OB_CMap m) {
  SFNT_CMap_Info info = {0, -1};
  EXPECT_EQ(SFNT_Service_CMap_Info(reinterpret_cast<OB_CharMap>(m), &info), 0);
  return info;
}

// ---- checks -----------------------------------------------------------------------

struct CheckCase {
  const char* name;
  Bytes table;
  OB_Int32 expected;  // flags, or the negated error
};

Bytes Cut(Bytes b, size_t n) {
  b.b.resize(n);
  return b;
}
Bytes With16(Bytes b, size_t at, uint32_t v) {
  b.put16(at, v);
  return b;
}
Bytes With32(Bytes b, size_t at, uint32_t v) {
  b.put32(at, v);
  return b;
}

constexpr OB_Int32 kBad = -OB_Err_Invalid_Table;
constexpr OB_Int32 kBadOffset = -OB_Err_Invalid_Offset;

std::vector<CheckCase> CheckCases() {
  Bytes f0 = Format0({0, 1, 2});
  Bytes f2 = Format2({{0x81, 1}}, {{0x20, 3, 0, {1, 2, 3}}, {0x40, 2, 0, {4, 5}}});
  Bytes f4 = Format4({{0x20, 0x7E, -29, 0, {}}, {0xFFFF, 0xFFFF, 1, 0, {}}});
  Bytes f4w = Format4({{0x41, 0x43, 0, 0, {7, 8, 9}}, {0xFFFF, 0xFFFF, 1, 0, {}}});
  Bytes f6 = Format6(0x30, {1, 2, 3});
  Bytes f8 = Format8({{0x10, 0x20, 1}, {0x10000, 0x10010, 20}});
  Bytes f10 = Format10(0x10000, {1, 2});
  Bytes f12 = FormatGroups(12, {{10, 20, 1}, {30, 40, 11}});
  Bytes f14 = Format14({{0xFE00, {{0x4E00, 3}}, {{0x5000, 7}}}, {0xFE01, {}, {{0x41, 9}}}});
  const size_t f4_starts = 20, f4_offsets = 28;  // two segments
  Bytes long_defaults = With32(Format14({{0xFE00, {{0x4E00, 3}}, {}}}), 10 + 11, 2);
  Bytes long_mappings = With32(Format14({{0xFE00, {}, {{0x41, 1}}}}), 10 + 11, 2);

  std::vector<CheckCase> cases = {
      {"f0 ok", f0, 0},
      {"f0 length 261", With16(Cut(f0, 261), 2, 261), kBad},
      {"f0 length past the table", Cut(f0, 261), kBad},
      {"f0 only its format", Cut(f0, 2), kBad},

      {"f2 ok", f2, 0},
      {"f2 length 517", With16(Cut(f2, 517), 2, 517), kBad},
      {"f2 length past the table", Cut(f2, 540), kBad},
      {"f2 sub-headers past the table", With16(Cut(f2, 530), 2, 520), kBad},
      {"f2 glyph words past length", With16(f2, 2, static_cast<uint32_t>(f2.size() - 2)),
       kBadOffset},
      {"f2 glyph words inside the sub-headers", With16(f2, 518 + 6, 2), kBadOffset},
      {"f2 sub-header without entries is not checked", With16(With16(f2, 518 + 6, 2), 518 + 2, 0),
       0},

      {"f4 ok", f4, 0},
      {"f4 length 15", With16(f4, 2, 15), kBad},
      {"f4 length past the table is cut", With16(f4, 2, 0xFFF0), 0},
      {"f4 fewer than 16 bytes left", Cut(f4, 12), kBad},
      {"f4 segments past the length", With16(f4, 6, 8), kBad},
      {"f4 start above end", With16(f4, f4_starts, 0x7F), kBad},
      {"f4 0xFFFF offset on a middle segment", With16(f4, f4_offsets, 0xFFFF), kBad},
      {"f4 0xFFFF offset on the final segment", With16(f4, f4_offsets + 2, 0xFFFF), 0},
      {"f4 final segment words past the table", With16(f4, f4_offsets + 2, 0x7FF0), 0},
      {"f4 words ok", f4w, 0},
      {"f4 words inside the offset array", With16(f4w, f4_offsets, 2), kBad},
      {"f4 words past the table", With16(f4w, f4_offsets, 6), kBad},
      {"f4 overlapping", Format4({{0x20, 0x50, 0, 0, {}}, {0x40, 0x7F, 0, 0, {}}}),
       SFNT_CMAP_OVERLAPPING},
      {"f4 nested segment is unsorted", Format4({{0x20, 0x7F, 0, 0, {}}, {0x41, 0x5A, 0, 0, {}}}),
       SFNT_CMAP_UNSORTED},
      {"f4 descending", Format4({{0x40, 0x50, 0, 0, {}}, {0x20, 0x30, 0, 0, {}}}),
       SFNT_CMAP_UNSORTED},
      {"f4 both", Format4({{0x40, 0x50, 0, 0, {}}, {0x20, 0x45, 0, 0, {}}, {0x30, 0x60, 0, 0, {}}}),
       SFNT_CMAP_UNSORTED | SFNT_CMAP_OVERLAPPING},
      {"f4 glyphs beyond the glyph count", Format4({{0x20, 0x20, 5000, 0, {}}}), 0},

      {"f6 ok", f6, 0},
      {"f6 header cut", Cut(f6, 9), kBad},
      {"f6 length past the table", With16(f6, 2, 40), kBad},
      {"f6 count past the length", With16(f6, 8, 4), kBad},

      {"f8 ok", f8, 0},
      {"f8 shorter than its key array", Cut(f8, 8207), kBad},
      {"f8 length below 8208", With32(f8, 4, 8207), kBad},
      {"f8 length past the table", With32(f8, 4, static_cast<uint32_t>(f8.size() + 1)), kBad},
      {"f8 groups past the table", With32(f8, 8204, 3), kBad},
      {"f8 group count wrapping 32 bits", With32(f8, 8204, 0x15555556), kBad},
      {"f8 group end below start", With32(f8, 8208 + 4, 0x0F), kBad},
      {"f8 groups not ascending", With32(f8, 8208 + 12, 0x20), kBad},

      {"f10 ok", f10, 0},
      {"f10 header cut", Cut(f10, 19), kBad},
      {"f10 length past the table", With32(f10, 4, 25), kBad},
      {"f10 count past the length", With32(f10, 16, 3), kBad},
      {"f10 count wrapping 32 bits", With32(f10, 16, 0x80000000), kBad},

      {"f12 ok", f12, 0},
      {"f12 header cut", Cut(f12, 15), kBad},
      {"f12 length past the table", With32(f12, 4, 41), kBad},
      {"f12 groups past the length", With32(f12, 12, 3), kBad},
      {"f12 group count wrapping 32 bits", With32(f12, 12, 0x15555556), kBad},
      {"f12 touching groups", FormatGroups(12, {{10, 20, 1}, {20, 30, 11}}), kBad},
      {"f12 descending groups", FormatGroups(12, {{30, 40, 1}, {10, 20, 11}}), kBad},
      {"f12 group end below start", FormatGroups(12, {{10, 5, 1}}), kBad},
      {"f13 ok", FormatGroups(13, {{10, 20, 1}, {21, 21, 2}}), 0},
      {"f13 touching groups", FormatGroups(13, {{10, 20, 1}, {20, 30, 2}}), kBad},

      {"f14 ok", f14, 0},
      {"f14 empty lists", Format14({{0xFE00, {}, {}}}, true), 0},
      {"f14 header cut", Cut(f14, 9), kBad},
      {"f14 length past the table", With32(f14, 2, static_cast<uint32_t>(f14.size() + 1)), kBad},
      {"f14 records past the length", With32(f14, 6, 40), kBad},
      {"f14 selector 0 first", Format14({{0, {}, {{0x41, 1}}}}), kBad},
      {"f14 selectors not ascending",
       Format14({{0xFE01, {}, {{0x41, 1}}}, {0xFE00, {}, {{0x41, 1}}}}), kBad},
      {"f14 default offset at the length", With32(f14, 10 + 3, static_cast<uint32_t>(f14.size())),
       kBad},
      {"f14 default list past the table", long_defaults, kBad},
      {"f14 mapping list past the table", long_mappings, kBad},
      {"f14 default range reaching 0x110000", Format14({{0xFE00, {{0x10FFFF, 1}}, {}}}), kBad},
      {"f14 default ranges overlapping", Format14({{0xFE00, {{0x100, 4}, {0x104, 0}}, {}}}), kBad},
      {"f14 mapping code 0x110000", Format14({{0xFE00, {}, {{0x110000, 1}}}}), kBad},
      {"f14 mappings not ascending", Format14({{0xFE00, {}, {{0x42, 1}, {0x41, 2}}}}), kBad},
  };
  return cases;
}

TEST(CMapCheck, AcceptsAndRejectsCraftedSubtables) {
  for (const CheckCase& c : CheckCases()) {
    uint32_t format = (c.table.b[0] << 8) | c.table.b[1];
    if (!cfg::kCurrent && (format == 13 || format == 14)) continue;
    EXPECT_EQ(Check(c.table), c.expected) << c.name;
  }
}

// Every prefix of a valid subtable is checked without reading past it, and none but
// the whole (or, for format 4, one cut at least as long as its arrays) passes.
TEST(CMapCheck, TruncatedSubtablesStayInBounds) {
  std::vector<Bytes> tables = {
      Format0({1, 2}),
      Format2({{0x81, 1}}, {{0x20, 3, 0, {1, 2, 3}}, {0x40, 2, 0, {4, 5}}}),
      Format4({{0x41, 0x43, 0, 0, {7, 8, 9}}, {0xFFFF, 0xFFFF, 1, 0, {}}}),
      Format6(0x30, {1, 2, 3}),
      Format10(0x10000, {1, 2}),
      FormatGroups(12, {{10, 20, 1}, {30, 40, 11}}),
      FormatGroups(13, {{10, 20, 1}}),
      Format14({{0xFE00, {{0x4E00, 3}}, {{0x5000, 7}}}}),
  };
  for (const Bytes& t : tables) {
    uint32_t format = (t.b[0] << 8) | t.b[1];
    if (!cfg::kCurrent && (format == 13 || format == 14)) continue;
    EXPECT_EQ(Check(t), 0) << "format " << format;
    for (size_t n = 2; n < t.size(); n++) {
      OB_Int32 result = Check(Cut(t, n));
      if (format != 4) {
        EXPECT_LT(result, 0) << "format " << format << " cut to " << n;
      }
    }
  }
}

// ---- lookups ----------------------------------------------------------------------------

TEST_F(CMap, Format0) {
  OB_CMap m = Single(Format0({0, 5, 0, 7}, 3));
  ASSERT_TRUE(m);
  ExpectConsistent(m, 0x200, {{1, 5}, {3, 7}});
  EXPECT_EQ(Index(m, 0x103), 0u);
  EXPECT_EQ(Info(m).language, 3u);
  EXPECT_EQ(Info(m).format, 0);
}

// Single-byte codes and lead bytes share the range below 256: a lead byte maps
// nothing by itself, and the single-byte codes after it are still found. A zero glyph
// word maps nothing even with a non-zero delta.
TEST_F(CMap, Format2) {
  OB_CMap m =
      Single(Format2({{0x81, 1}, {0x83, 2}}, {{0x7F, 0x90, 2, std::vector<uint16_t>(0x90, 1)},
                                              {0x40, 3, 10, {1, 0, 3}},
                                              {0xFE, 5, -1, {1, 2, 3, 4, 5}}}));
  ASSERT_TRUE(m);
  Pairs expected;
  for (uint32_t c = 0x7F; c < 0x100; c++)
    if (c != 0x81 && c != 0x83) expected.push_back({c, 3});
  expected.push_back({0x8140, 11});
  expected.push_back({0x8142, 13});
  expected.push_back({0x83FF, 1});  // 0x83FE: word 1 + delta -1 is glyph 0
  ExpectConsistent(m, 0xFFFF, expected);
  EXPECT_EQ(Index(m, 0x8141), 0u);
  EXPECT_EQ(Index(m, 0x8240), 0u);  // 0x82 is no lead byte
  EXPECT_EQ(Index(m, 0x10041), 0u);
  EXPECT_EQ(Info(m).format, 2);
}

TEST_F(CMap, Format4ByDeltaAndWords) {
  OB_CMap m = Single(Format4({{0x20, 0x22, 10, 0, {}},
                              {0x41, 0x44, 100, 0, {1, 0, 3, 0xFFFF}},
                              {0xFFF0, 0xFFF0, 16, 0, {}},
                              {0xFFFF, 0xFFFF, 1, 0, {}}},
                             5));
  ASSERT_TRUE(m);
  // 0xFFFF + 100 wraps to 99; 0xFFF0 + 16 wraps to glyph 0.
  ExpectConsistent(m, 0x1FFFF,
                   {{0x20, 42}, {0x21, 43}, {0x22, 44}, {0x41, 101}, {0x43, 103}, {0x44, 99}});
  EXPECT_EQ(Info(m).language, 5u);
  EXPECT_EQ(Info(m).format, 4);
}

// The closing segment's words may lie past the 'cmap' bytes: it is then read as
// delta 1, mapping 0xFFFF to glyph 0, and the subtable is kept.
TEST_F(CMap, Format4FinalSegmentPastTheTable) {
  Bytes t = Format4({{0x30, 0x31, 1, 0, {}}, {0xFFFF, 0xFFFF, 1, 0, {}}});
  t.put16(28 + 2, 0x7FF0);
  OB_CMap m = Single(t);
  ASSERT_TRUE(m);
  EXPECT_EQ(Index(m, 0xFFFF), 0u);
  ExpectConsistent(m, 0xFFFF, {{0x30, 0x31}, {0x31, 0x32}});

  // Its words inside the table are used as usual.
  Bytes inside = Format4({{0x30, 0x30, 0, 0, {}}, {0xFFFF, 0xFFFF, 0, 0, {9}}});
  m = Single(inside);
  ASSERT_TRUE(m);
  EXPECT_EQ(Index(m, 0xFFFF), 9u);
}

TEST_F(CMap, Format4FinalSegmentWithoutGlyphs) {
  Bytes t = Format4({{0x30, 0x31, 1, 0, {}}, {0xFFFF, 0xFFFF, 1, 0xFFFF, {}}});
  OB_CMap m = Single(t);
  ASSERT_TRUE(m);
  EXPECT_EQ(Index(m, 0xFFFF), 0u);
  ExpectConsistent(m, 0xFFFF, {{0x30, 0x31}, {0x31, 0x32}});
}

// A segment nested in the one before is out of order: the table is scanned in
// order and the first segment holding a code wins.
TEST_F(CMap, Format4Unsorted) {
  OB_CMap m =
      Single(Format4({{0x20, 0x7F, 1, 0, {}}, {0x41, 0x5A, 100, 0, {}}, {0x10, 0x12, 7, 0, {}}}));
  ASSERT_TRUE(m);
  EXPECT_EQ(reinterpret_cast<SFNT_CMap>(m)->flags, SFNT_CMAP_UNSORTED);
  EXPECT_EQ(Index(m, 0x41), 0x42u);
  Pairs expected = {{0x10, 0x17}, {0x11, 0x18}, {0x12, 0x19}};
  for (uint32_t c = 0x20; c <= 0x7F; c++) expected.push_back({c, c + 1});
  ExpectConsistent(m, 0xFFFF, expected);

  // An earlier segment that starts inside a later one takes its codes over from
  // there, and gives them back after its end.
  m = Single(Format4({{0x50, 0x60, 200, 0, {}},
                      {0x20, 0x7F, 1, 0, {}},
                      {0x10, 0x12, 7, 0, {}},
                      {0x30, 0x38, 0, 0, std::vector<uint16_t>(9, 0)}}));
  ASSERT_TRUE(m);
  EXPECT_EQ(reinterpret_cast<SFNT_CMap>(m)->flags, SFNT_CMAP_UNSORTED);
  expected = {{0x10, 0x17}, {0x11, 0x18}, {0x12, 0x19}};
  for (uint32_t c = 0x20; c <= 0x7F; c++)
    expected.push_back({c, c + (c >= 0x50 && c <= 0x60 ? 200 : 1)});
  ExpectConsistent(m, 0xFFFF, expected);
}

// Overlapping sorted segments: a code takes the lowest segment holding it, and the
// enumeration ascends with the same glyphs.
TEST_F(CMap, Format4Overlapping) {
  OB_CMap m = Single(Format4({{0x20, 0x50, 1, 0, {}},
                              {0x40, 0x7F, 100, 0, {}},
                              {0x60, 0x90, 0, 0, std::vector<uint16_t>(0x31, 5)},
                              {0xFFFF, 0xFFFF, 1, 0xFFFF, {}}}));
  ASSERT_TRUE(m);
  EXPECT_EQ(reinterpret_cast<SFNT_CMap>(m)->flags, SFNT_CMAP_OVERLAPPING);
  EXPECT_EQ(Index(m, 0x45), 0x46u);
  EXPECT_EQ(Index(m, 0x55), 0x55u + 100);
  EXPECT_EQ(Index(m, 0x85), 5u);
  Pairs expected;
  for (uint32_t c = 0x20; c <= 0x50; c++) expected.push_back({c, c + 1});
  for (uint32_t c = 0x51; c <= 0x7F; c++) expected.push_back({c, c + 100});
  for (uint32_t c = 0x80; c <= 0x90; c++) expected.push_back({c, 5});
  ExpectConsistent(m, 0xFFFF, expected);
}

// Next from codes the iterator does not hold: before, inside, between and after the
// segments, and after a lookup moved nothing.
TEST_F(CMap, Format4NextFromAnyCode) {
  OB_CMap m = Single(
      Format4({{0x20, 0x22, 0, 0, {}}, {0x40, 0x42, 0, 0, {0, 0, 7}}, {0xFFFF, 0xFFFF, 1, 0, {}}}));
  ASSERT_TRUE(m);
  struct {
    OB_UInt32 from, code, glyph;
  } cases[] = {{0, 0x20, 0x20}, {0x21, 0x22, 0x22}, {0x22, 0x42, 7},   {0x30, 0x42, 7},
               {0x42, 0, 0},    {0xFFFF, 0, 0},     {0xFFFFFFFF, 0, 0}};
  for (auto c : cases) {
    OB_UInt32 code = c.from;
    OB_UInt32 glyph = m->clazz->char_next(m, &code);
    EXPECT_EQ(glyph, c.glyph) << std::hex << c.from;
    if (glyph) {
      EXPECT_EQ(code, c.code) << std::hex << c.from;
    }
  }
}

TEST_F(CMap, Format6) {
  OB_CMap m = Single(Format6(0xFFFD, {4, 0, 6}));
  ASSERT_TRUE(m);
  ExpectConsistent(m, 0x1FFFF, {{0xFFFD, 4}, {0xFFFF, 6}});
  m = Single(Format6(0x30, {0, 2, 0, 3}));
  ASSERT_TRUE(m);
  ExpectConsistent(m, 0x1FFFF, {{0x31, 2}, {0x33, 3}});
  EXPECT_EQ(Info(m).format, 6);
}

TEST_F(CMap, Format8) {
  OB_CMap m = Single(Format8({{0x10, 0x12, 0xFFFFFFFF}, {0x10000, 0x10002, 20}}, 9));
  ASSERT_TRUE(m);
  // 0x10 maps to 0xFFFFFFFF; 0x11 wraps to glyph 0.
  ExpectConsistent(m, 0x10FFFF,
                   {{0x10, 0xFFFFFFFF}, {0x12, 1}, {0x10000, 20}, {0x10001, 21}, {0x10002, 22}});
  EXPECT_EQ(Info(m).language, 9u);
  EXPECT_EQ(Info(m).format, 8);
}

TEST_F(CMap, Format10) {
  OB_CMap m = Single(Format10(0x10000, {0, 3, 0, 5}, 2));
  ASSERT_TRUE(m);
  ExpectConsistent(m, 0x10FFFF, {{0x10001, 3}, {0x10003, 5}});
  EXPECT_EQ(Info(m).language, 2u);
  EXPECT_EQ(Info(m).format, 10);

  // An array reaching the top of the code space ends there.
  m = Single(Format10(0xFFFFFFFE, {1, 2}));
  ASSERT_TRUE(m);
  OB_UInt32 code = 0xFFFFFFFE;
  EXPECT_EQ(m->clazz->char_next(m, &code), 2u);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_EQ(m->clazz->char_next(m, &code), 0u);
}

TEST_F(CMap, Format12) {
  OB_CMap m =
      Single(FormatGroups(12, {{0x20, 0x22, 0}, {0x30, 0x30, 7}, {0x1F600, 0x1F602, 50}}, 4));
  ASSERT_TRUE(m);
  ExpectConsistent(m, 0x10FFFF,
                   {{0x21, 1}, {0x22, 2}, {0x30, 7}, {0x1F600, 50}, {0x1F601, 51}, {0x1F602, 52}});
  EXPECT_EQ(Info(m).language, 4u);
  EXPECT_EQ(Info(m).format, 12);

  // The last code of the code space ends the walk without wrapping.
  m = Single(FormatGroups(12, {{0xFFFFFFFE, 0xFFFFFFFF, 3}}));
  ASSERT_TRUE(m);
  OB_UInt32 code = 0xFFFFFFFE;
  EXPECT_EQ(m->clazz->char_next(m, &code), 4u);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_EQ(m->clazz->char_next(m, &code), 0u);
  EXPECT_EQ(Index(m, 0xFFFFFFFF), 4u);
}

TEST_F(CMap, Format13) {
  if (!cfg::kCurrent) {
    EXPECT_FALSE(Single(FormatGroups(13, {{0x20, 0x21, 3}})));
    return;
  }
  OB_CMap m = Single(FormatGroups(13, {{0x20, 0x21, 3}, {0x30, 0x35, 0}, {0x40, 0x40, 9}}));
  ASSERT_TRUE(m);
  ExpectConsistent(m, 0x10FFFF, {{0x20, 3}, {0x21, 3}, {0x40, 9}});
  EXPECT_EQ(Info(m).format, 13);
}

// ---- format 14 ----------------------------------------------------------------------------

class CMap14 : public CMap {
 protected:
  OB_CMap unicode = nullptr;
  OB_CMap vs = nullptr;
  void SetUp() override {
    CMap::SetUp();
    if (!cfg::kCurrent) GTEST_SKIP() << "no format 14 at this level";
    Bytes f4 =
        Format4({{0x41, 0x5A, 100, 0, {}}, {0x4E00, 0x4E05, 0, 0, {}}, {0xFFFF, 0xFFFF, 1, 0, {}}});
    Bytes f14 = Format14({{0xFE00, {{0x41, 2}, {0x4E00, 1}}, {{0x42, 300}, {0x50, 301}}},
                          {0xFE0E, {}, {{0x4E01, 0}, {0x4E02, 400}}},
                          {0xE0100, {{0x4E03, 0}}, {}}});
    ASSERT_EQ(Build(CmapTable({{3, 1, f4}, {0, 5, f14}})), 0);
    ASSERT_EQ(face.num_charmaps, 2);
    unicode = Map(0);
    vs = Map(1);
  }
  std::vector<OB_UInt32> List(const OB_UInt32* list) {
    std::vector<OB_UInt32> out;
    if (!list) return {0xDEAD};
    while (*list) out.push_back(*list++);
    return out;
  }
};

TEST_F(CMap14, GivesNoGlyphOfItsOwn) {
  EXPECT_EQ(Index(vs, 0x41), 0u);
  OB_UInt32 code = 0x41;
  EXPECT_EQ(vs->clazz->char_next(vs, &code), 0u);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Info(vs).language, 0xFFFFFFFFu);
  EXPECT_EQ(Info(vs).format, 14);
}

TEST_F(CMap14, GlyphForVariant) {
  struct {
    OB_UInt32 code, selector, glyph;
    OB_Int32 is_default;
  } cases[] = {
      {0x41, 0xFE00, 0x41 + 100, 1},                           // default: the Unicode map's glyph
      {0x43, 0xFE00, 0x43 + 100, 1},                           // end of a default range
      {0x44, 0xFE00, 0, -1},                                   // just past it
      {0x42, 0xFE00, 0x42 + 100, 1},                           // listed in both: default wins
      {0x50, 0xFE00, 301, 0},                                  // non-default
      {0x4E01, 0xFE00, 0x4E01, 1},   {0x4E01, 0xFE0E, 0, -1},  // mapped to glyph 0
      {0x4E02, 0xFE0E, 400, 0},      {0x4E03, 0xE0100, 0x4E03, 1},
      {0x41, 0xFE01, 0, -1},  // unknown selector
  };
  for (auto c : cases) {
    EXPECT_EQ(vs->clazz->char_var_index(vs, unicode, c.code, c.selector), c.glyph)
        << std::hex << c.code << " " << c.selector;
    EXPECT_EQ(vs->clazz->char_var_default(vs, c.code, c.selector), c.is_default)
        << std::hex << c.code << " " << c.selector;
  }
}

TEST_F(CMap14, Lists) {
  OB_Memory memory = mem.memory();
  EXPECT_EQ(List(vs->clazz->variant_list(vs, memory)),
            (std::vector<OB_UInt32>{0xFE00, 0xFE0E, 0xE0100}));
  EXPECT_EQ(List(vs->clazz->charvariant_list(vs, memory, 0x4E02)),
            (std::vector<OB_UInt32>{0xFE0E}));
  EXPECT_EQ(List(vs->clazz->charvariant_list(vs, memory, 0x4E01)),
            (std::vector<OB_UInt32>{0xFE00}));  // glyph 0 under 0xFE0E does not count
  EXPECT_EQ(List(vs->clazz->charvariant_list(vs, memory, 0x4E03)),
            (std::vector<OB_UInt32>{0xE0100}));
  EXPECT_EQ(List(vs->clazz->charvariant_list(vs, memory, 0x99)), std::vector<OB_UInt32>{});
  // Both lists merged in order, 0x42 once.
  EXPECT_EQ(List(vs->clazz->variantchar_list(vs, memory, 0xFE00)),
            (std::vector<OB_UInt32>{0x41, 0x42, 0x43, 0x50, 0x4E00, 0x4E01}));
  EXPECT_EQ(List(vs->clazz->variantchar_list(vs, memory, 0xFE0E)),
            (std::vector<OB_UInt32>{0x4E01, 0x4E02}));
  EXPECT_EQ(List(vs->clazz->variantchar_list(vs, memory, 0xE0100)),
            (std::vector<OB_UInt32>{0x4E03}));
  EXPECT_EQ(vs->clazz->variantchar_list(vs, memory, 0xFE01), nullptr);
}

TEST_F(CMap14, ListsGiveNullWhenTheArrayCannotGrow) {
  mem.FailNth(1);
  EXPECT_EQ(vs->clazz->variant_list(vs, mem.memory()), nullptr);
  mem.FailNth(0);
  // A small list fits in the array a larger one left behind.
  ASSERT_NE(vs->clazz->variantchar_list(vs, mem.memory(), 0xFE00), nullptr);
  mem.FailNth(1);
  EXPECT_NE(vs->clazz->variant_list(vs, mem.memory()), nullptr);
  mem.FailNth(0);
}

TEST_F(CMap14, EmptyLists) {
  Bytes f14 = Format14({{0xFE00, {}, {}}, {0xFE01, {}, {{0x41, 5}}}}, true);
  ASSERT_EQ(Build(CmapTable({{0, 5, f14}})), 0);
  ASSERT_EQ(face.num_charmaps, 3);
  OB_CMap m = Map(2);
  EXPECT_EQ(List(m->clazz->variantchar_list(m, mem.memory(), 0xFE00)), std::vector<OB_UInt32>{});
  EXPECT_EQ(List(m->clazz->variantchar_list(m, mem.memory(), 0xFE01)),
            (std::vector<OB_UInt32>{0x41}));
  EXPECT_EQ(m->clazz->char_var_index(m, unicode, 0x41, 0xFE01), 5u);
}

// ---- building --------------------------------------------------------------------------------

TEST_F(CMap, BuildRefusesABadHeader) {
  EXPECT_EQ(Build(Cut(CmapTable({}), 3)), OB_Err_Invalid_Table);
  Bytes v1 = CmapTable({{3, 1, Format6(0, {1})}});
  v1.put16(0, 1);
  EXPECT_EQ(Build(v1), OB_Err_Invalid_Table);
  EXPECT_EQ(face.num_charmaps, 0);
}

// Records with offset 0, an offset past the bytes, an unknown format or a failing
// check are skipped. The maps
// keep their ids and get no encoding; the check's flags are stored.
TEST_F(CMap, BuildSkipsWhatItCannotUse) {
  Bytes unknown;
  unknown.u16(7).u16(8).u32(0);
  Bytes bad = With16(Format0({1}), 2, 261);
  Bytes t = CmapTable({{3, 1, Format6(0x41, {7})},
                       {1, 0, Format0({1})},
                       {3, 0, Format4({{0x40, 0x50, 0, 0, {}}, {0x20, 0x30, 0, 0, {}}})},
                       {3, 5, Format6(0x41, {7})},
                       {3, 6, Format6(0x41, {7})},
                       {3, 7, unknown},
                       {3, 8, bad}});
  t.put32(4 + 8 * 3 + 4, 0);                                    // offset 0
  t.put32(4 + 8 * 4 + 4, static_cast<uint32_t>(t.size() - 1));  // past L - 2
  ASSERT_EQ(Build(t), 0);
  ASSERT_EQ(face.num_charmaps, 3);
  OB_UInt16 ids[][2] = {{3, 1}, {1, 0}, {3, 0}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(face.charmaps[i]->platform_id, ids[i][0]);
    EXPECT_EQ(face.charmaps[i]->encoding_id, ids[i][1]);
    EXPECT_EQ(face.charmaps[i]->encoding, 0u);
    EXPECT_EQ(face.charmaps[i]->face, &face);
  }
  EXPECT_EQ(reinterpret_cast<SFNT_CMap>(Map(2))->flags, SFNT_CMAP_UNSORTED);
  EXPECT_EQ(Index(Map(0), 0x41), 7u);
}

// A record list running past the table ends the walk.
TEST_F(CMap, BuildStopsAtTheEndOfTheRecords) {
  Bytes t;
  t.u16(0).u16(2).u16(3).u16(1).u32(4).u32(0);  // the record points at itself: format 3
  EXPECT_EQ(Build(t), 0);
  EXPECT_EQ(face.num_charmaps, 0);
}

// A failed allocation loses that map (silently) and leaks nothing.
// A refused allocation is reported, so that a face open does not look complete;
// the maps built before it stay usable and are freed with the face.
TEST_F(CMap, BuildReportsRefusedAllocations) {
  Bytes t = CmapTable({{3, 1, Format6(0x41, {7})}, {1, 0, Format0({1})}});
  for (long n = 1;; n++) {
    ASSERT_LT(n, 20) << "the build never completed";
    OB_Face_FreeCharmaps(&face, mem.memory());
    mem.FailNth(n);
    OB_Error error = Build(t);
    mem.FailNth(0);
    if (mem.failures == 0) {
      EXPECT_EQ(error, 0);
      ASSERT_EQ(face.num_charmaps, 2);
      EXPECT_EQ(Index(Map(0), 0x41), 7u);
      EXPECT_EQ(Index(Map(1), 0), 1u);
      break;
    }
    mem.failures = 0;
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << "allocation " << n;
    EXPECT_LT(face.num_charmaps, 2);
    if (face.num_charmaps == 1) {
      EXPECT_EQ(Index(Map(0), 0x41), 7u);
    }
  }
}

TEST(CMapClasses, FormatsOfTheLevel) {
  std::vector<OB_UInt32> formats;
  for (const SFNT_CMap_Class* c = sfnt_cmap_classes; *c; c++) formats.push_back((*c)->format);
  if constexpr (cfg::kCurrent)
    EXPECT_EQ(formats, (std::vector<OB_UInt32>{0, 2, 4, 6, 8, 10, 12, 13, 14}));
  else
    EXPECT_EQ(formats, (std::vector<OB_UInt32>{0, 2, 4, 6, 8, 10, 12}));
  for (const SFNT_CMap_Class* c = sfnt_cmap_classes; *c; c++) {
    bool variants = (*c)->format == 14;
    EXPECT_EQ((*c)->clazz.char_var_index != nullptr, variants) << (*c)->format;
    EXPECT_EQ((*c)->clazz.variantchar_list != nullptr, variants) << (*c)->format;
  }
}

}  // namespace
