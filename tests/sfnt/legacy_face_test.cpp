// Face loading at the legacy level: the tables it requires and the error each
// absence ends the opening with, and its public height.
#include "sfnt/sfnt_test_common.h"

namespace sfnttest {
namespace {

namespace cfg = ombrel::build;
using LegacyFaceTest = SfntTest;

TEST_F(LegacyFaceTest, RequiredTables) {
  if (!cfg::kLegacy) GTEST_SKIP() << "the legacy level's rules";
  const Sfnt base = Sfnt::Parse(Fixture("base.ttf"));
  struct Case {
    const char* what;
    std::vector<uint32_t> removed;
    uint32_t format;  // 0: keep the fixture's
    OB_Error error;
  } cases[] = {
      {"maxp", {Tag("maxp")}, 0, OB_Err_Table_Missing},
      {"cmap", {Tag("cmap")}, 0, OB_Err_Legacy_CMap_Missing},
      {"name", {Tag("name")}, 0, OB_Err_Table_Missing},
      {"post", {Tag("post")}, 0, OB_Err_Table_Missing},
      {"hhea", {Tag("hhea")}, 0, OB_Err_Horiz_Header_Missing},
      {"hhea of a 'true' font", {Tag("hhea")}, Tag("true"), OB_Err_Horiz_Header_Missing},
      {"hmtx", {Tag("hmtx")}, 0, OB_Err_Hmtx_Table_Missing},
      {"OS/2", {Tag("OS/2")}, 0, OB_Err_Table_Missing},
      // The first required table in loading order decides.
      {"cmap and name", {Tag("name"), Tag("cmap")}, 0, OB_Err_Legacy_CMap_Missing},
      {"post and hhea", {Tag("hhea"), Tag("post")}, 0, OB_Err_Table_Missing},
      {"hmtx and OS/2", {Tag("OS/2"), Tag("hmtx")}, 0, OB_Err_Hmtx_Table_Missing},
      // The rest stays optional.
      {"gasp", {Tag("gasp")}, 0, 0},
  };
  for (const Case& c : cases) {
    Sfnt s = base;
    for (uint32_t tag : c.removed) s.Remove(tag);
    if (c.format) s.version = c.format;
    const Bytes data = s.Build();
    Face face(library());
    EXPECT_EQ(Open(face, data), c.error) << c.what;
  }
}

TEST_F(LegacyFaceTest, HeightWithoutLineGap) {
  if (!cfg::kLegacy) GTEST_SKIP() << "the legacy level's rules";
  struct Case {
    int16_t ascender, descender, line_gap, height;
  } cases[] = {
      {800, -200, 90, 1090},
      {800, -200, 0, 1150},  // (115 * 1000 + 50) / 100
      {800, -199, 0, 1149},  // 114935 / 100 truncated
      {800, -200, -10, 990},
      // 115 * 60000 needs more than 16 bits; the result is stored in 16 bits.
      {30000, -30000, 0, int16_t(uint16_t(69000 & 0xFFFF))},
  };
  for (const Case& c : cases) {
    Sfnt s = Sfnt::Parse(Fixture("base.ttf"));
    Set16(s[Tag("hhea")], 4, uint16_t(c.ascender));
    Set16(s[Tag("hhea")], 6, uint16_t(c.descender));
    Set16(s[Tag("hhea")], 8, uint16_t(c.line_gap));
    const Bytes data = s.Build();
    Face face(library());
    ASSERT_EQ(Open(face, data), 0);
    EXPECT_EQ(face->root.height, c.height) << c.ascender << " " << c.descender << " " << c.line_gap;
    EXPECT_EQ(face->root.max_advance_height, c.height) << "no vertical metrics";
  }
}

}  // namespace
}  // namespace sfnttest
