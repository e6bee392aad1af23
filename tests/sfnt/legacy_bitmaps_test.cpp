// Legacy embedded bitmaps on small hand-made strikes added to the base fixture:
// the parsed records, strike choice, compounds and their depth bound, cropping,
// the vertical metrics made up for horizontal-only strikes, and the errors of
// malformed tables. Real fonts are compared with fontTools by
// embedded_bitmaps_crosscheck.py --legacy.
#include <string.h>

#include <array>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "ombrel/ombrel.h"
#include "sfnt/sfnt_builder.h"
#include "support/test_memory.h"

#if OMBREL_LEVEL_LEGACY
#include "sfnt/legacy_bitmaps.h"
#include "sfnt/legacy_loader.h"

namespace {

using sfnttest::Bytes;
using sfnttest::Put16;
using sfnttest::Put32;
using sfnttest::Set32;
using sfnttest::Tag;

// One glyph image: small metrics, then the image bytes (format 1 rows padded to
// bytes, format 8 a pad byte and components).
struct Image {
  uint8_t height, width;
  int8_t bx, by;
  uint8_t advance;
  Bytes data;
};

struct Range {
  uint16_t first, last;
  uint16_t image_format;
  std::vector<Image> images;  // last - first + 1; an empty data vector leaves a hole
};

struct Strike {
  uint8_t ppem_x, ppem_y, depth;
  int8_t flags;
  int8_t ascender, descender;
  std::vector<Range> ranges;
};

Bytes SmallImage(const Image& im) {
  Bytes b = {im.height, im.width, static_cast<uint8_t>(im.bx), static_cast<uint8_t>(im.by),
             im.advance};
  b.insert(b.end(), im.data.begin(), im.data.end());
  return b;
}

// 'EBLC' and 'EBDT' for the strikes; every range has index format 1.
void BuildTables(const std::vector<Strike>& strikes, Bytes* eblc, Bytes* ebdt) {
  ebdt->clear();
  Put32(*ebdt, 0x00020000);
  eblc->clear();
  Put32(*eblc, 0x00020000);
  Put32(*eblc, static_cast<uint32_t>(strikes.size()));
  const size_t sizes = eblc->size();
  eblc->resize(sizes + 48 * strikes.size());
  for (size_t s = 0; s < strikes.size(); s++) {
    const Strike& st = strikes[s];
    const size_t array = eblc->size();
    uint8_t* rec = eblc->data() + sizes + 48 * s;
    Bytes head;
    Put32(head, static_cast<uint32_t>(array));
    Put32(head, 0);
    Put32(head, static_cast<uint32_t>(st.ranges.size()));
    Put32(head, 0);
    memcpy(rec, head.data(), head.size());
    rec[16] = static_cast<uint8_t>(st.ascender);
    rec[17] = static_cast<uint8_t>(st.descender);
    rec[28] = static_cast<uint8_t>(st.ascender);
    rec[29] = static_cast<uint8_t>(st.descender);
    uint16_t lo = 0xFFFF, hi = 0;
    for (const Range& r : st.ranges) {
      lo = r.first < lo ? r.first : lo;
      hi = r.last > hi ? r.last : hi;
    }
    rec[40] = static_cast<uint8_t>(lo >> 8);
    rec[41] = static_cast<uint8_t>(lo);
    rec[42] = static_cast<uint8_t>(hi >> 8);
    rec[43] = static_cast<uint8_t>(hi);
    rec[44] = st.ppem_x;
    rec[45] = st.ppem_y;
    rec[46] = st.depth;
    rec[47] = static_cast<uint8_t>(st.flags);
    eblc->resize(array + 8 * st.ranges.size());
    for (size_t i = 0; i < st.ranges.size(); i++) {
      const Range& r = st.ranges[i];
      const size_t sub = eblc->size();
      Bytes entry;
      Put16(entry, r.first);
      Put16(entry, r.last);
      Put32(entry, static_cast<uint32_t>(sub - array));
      memcpy(eblc->data() + array + 8 * i, entry.data(), entry.size());
      Put16(*eblc, 1);
      Put16(*eblc, r.image_format);
      Put32(*eblc, static_cast<uint32_t>(ebdt->size()));
      uint32_t offset = 0;
      const size_t base = ebdt->size();
      for (const Image& im : r.images) {
        Put32(*eblc, offset);
        if (im.data.empty() && im.height == 0) continue;
        Bytes b = SmallImage(im);
        ebdt->insert(ebdt->end(), b.begin(), b.end());
        offset = static_cast<uint32_t>(ebdt->size() - base);
      }
      Put32(*eblc, offset);
    }
  }
}

Bytes Components(std::initializer_list<std::array<int, 3>> parts) {
  Bytes b = {0};  // pad byte of format 8
  Put16(b, static_cast<uint32_t>(parts.size()));
  for (const auto& p : parts) {
    Put16(b, static_cast<uint32_t>(p[0]));
    b.push_back(static_cast<uint8_t>(p[1]));
    b.push_back(static_cast<uint8_t>(p[2]));
  }
  return b;
}

class LegacyBitmaps : public ::testing::Test {
 protected:
  obtest::TestLibrary lib;
  Bytes file;
  OB_Face face = nullptr;

  void SetUp() override { KZ_OB_Add_Default_Modules(lib.library); }
  void TearDown() override {
    if (face) KZ_OB_Done_Face(face);
  }

  OB_Error Open(const Bytes& eblc, const Bytes& ebdt) {
    sfnttest::Sfnt s = sfnttest::Sfnt::Parse(sfnttest::Fixture("base.ttf"));
    s[Tag("EBLC")] = eblc;
    s[Tag("EBDT")] = ebdt;
    file = s.Build();
    return KZ_OB_New_Memory_Face(lib.library, file.data(), static_cast<OB_Int32>(file.size()), 0,
                                 &face);
  }
  OB_Error Open(const std::vector<Strike>& strikes) {
    Bytes eblc, ebdt;
    BuildTables(strikes, &eblc, &ebdt);
    return Open(eblc, ebdt);
  }
  SFNT_Face Sfnt() const { return reinterpret_cast<SFNT_Face>(face); }
  OB_Error Load(OB_UInt32 strike, OB_UInt32 glyph, OB_UInt32 flags, SFNT_Sbit_Metrics* m) {
    *m = {};
    return Sfnt()->sfnt->read_sbit_glyph(Sfnt(), strike, glyph, flags, face->stream,
                                         &face->glyph->bitmap, m);
  }
  std::vector<uint8_t> Rows() const {
    const OB_Bitmap& b = face->glyph->bitmap;
    std::vector<uint8_t> out;
    for (int r = 0; r < b.rows; r++)
      for (int k = 0; k < b.pitch; k++) out.push_back(b.buffer[r * b.pitch + k]);
    return out;
  }
};

// Glyph 1: 5 rows of 8 pixels with ink in columns 2-3 of rows 2-3.
const Image kInk = {5, 8, 0, 5, 8, {0x00, 0x00, 0x30, 0x30, 0x00}};

Strike OneBit(int8_t flags = 0) {
  return {12,
          12,
          1,
          flags,
          10,
          -2,
          {{1, 1, 1, {kInk}},
           {2,
            3,
            8,
            {{6, 12, 0, 6, 12, Components({{1, 0, 0}, {1, 4, 1}})},
             {5, 8, 0, 5, 8, Components({{3, 0, 0}})}}},
           {4, 4, 4, {kInk}}}};  // an image format this level does not draw
}

TEST_F(LegacyBitmaps, StrikeRecordsAndChoice) {
  Strike second = OneBit();
  second.ppem_x = 20;
  second.ppem_y = 12;
  ASSERT_EQ(Open({OneBit(), second}), 0);
  SFNT_Face f = Sfnt();
  ASSERT_EQ(f->legacy_num_strikes, 2u);
  EXPECT_EQ(f->legacy_strikes[0].num_ranges, 3u);
  EXPECT_EQ(f->legacy_strikes[0].ranges[1].image_format, 8);
  EXPECT_EQ(f->legacy_strikes[0].ranges[1].num_glyphs, 3u);
  EXPECT_EQ(face->num_fixed_sizes, 2);

  const SFNT_Legacy_Loader_Interface* sfnt = SFNT_Legacy_Interface(f);
  struct Case {
    OB_Int32 x, y;
    OB_Error error;
    OB_UInt32 strike;
  } cases[] = {
      {0, 12, 0, 0},  // x ppem 0 matches on y ppem alone
      {20, 12, 0, 1},
      {13, 12, OB_Err_Legacy_Invalid_PPem, 0},
      {12, 0, OB_Err_Legacy_Invalid_PPem, 0},
      {256, 12, OB_Err_Legacy_Invalid_PPem, 0},
      {-1, 12, OB_Err_Legacy_Invalid_PPem, 0},
      {12, 256, OB_Err_Legacy_Invalid_PPem, 0},
  };
  for (const Case& c : cases) {
    OB_UInt32 index = 99;
    EXPECT_EQ(sfnt->pick_strike(f, c.x, c.y, &index), c.error) << c.x << "x" << c.y;
    if (!c.error) {
      EXPECT_EQ(index, c.strike) << c.x << "x" << c.y;
    }
  }
}

TEST_F(LegacyBitmaps, SimpleAndCompoundGlyphs) {
  ASSERT_EQ(Open({OneBit()}), 0);
  SFNT_Sbit_Metrics m;
  ASSERT_EQ(Load(0, 1, 0, &m), 0);
  EXPECT_EQ(Rows(), (std::vector<uint8_t>{0x00, 0x00, 0x30, 0x30, 0x00}));
  EXPECT_EQ(m.horiBearingY, 5);
  EXPECT_EQ(m.vertAdvance, 0) << "small metrics carry no vertical ones";

  // Glyph 2: glyph 1 at (0, 0) and at (4, 1) in a 12-pixel-wide, 6-row bitmap.
  ASSERT_EQ(Load(0, 2, 0, &m), 0);
  EXPECT_EQ(face->glyph->bitmap.pitch, 2);
  EXPECT_EQ(Rows(), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x30, 0x00, 0x33, 0x00, 0x03,
                                          0x00, 0x00, 0x00}));
  // Glyph 3 names itself: the recursion ends at its depth bound.
  EXPECT_EQ(Load(0, 3, 0, &m), OB_Err_Invalid_File_Format);
  // A failure after the previous bitmap was freed leaves no pointer to it.
  ASSERT_EQ(Load(0, 1, 0, &m), 0);
  EXPECT_EQ(Load(0, 4, 0, &m), OB_Err_Invalid_File_Format);
  EXPECT_EQ(face->glyph->bitmap.buffer, nullptr);
  EXPECT_EQ(face->glyph->bitmap.rows, 0);
  // Past the strike's last glyph; a strike that does not exist.
  EXPECT_EQ(Load(0, 5, 0, &m), OB_Err_Invalid_Argument);
  EXPECT_EQ(Load(1, 1, 0, &m), OB_Err_Invalid_Argument);
}

TEST_F(LegacyBitmaps, HorizontalOnlyStrikesGetVerticalMetrics) {
  ASSERT_EQ(Open({OneBit(SFNT_LEGACY_STRIKE_HORIZONTAL)}), 0);
  SFNT_Sbit_Metrics m;
  ASSERT_EQ(Load(0, 1, 0, &m), 0);
  // Ascender 10, descender -2: extent 12.
  EXPECT_EQ(m.vertBearingX, -4);
  EXPECT_EQ(m.vertBearingY, 1);
  EXPECT_EQ(m.vertAdvance, 14);
}

TEST_F(LegacyBitmaps, CroppingRemovesEmptyRowsAndColumns) {
  ASSERT_EQ(Open({OneBit()}), 0);
  SFNT_Sbit_Metrics m;
  ASSERT_EQ(Load(0, 1, SFNT_LEGACY_LOAD_CROP_BITMAP, &m), 0);
  const OB_Bitmap& b = face->glyph->bitmap;
  // Two empty rows at the top, one at the bottom, two empty columns at the left,
  // four at the right.
  EXPECT_EQ(b.rows, 2);
  EXPECT_EQ(m.height, 2);
  EXPECT_EQ(m.horiBearingY, 3);
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(m.width, 2);
  EXPECT_EQ(m.horiBearingX, 2);
  EXPECT_EQ(Rows(), (std::vector<uint8_t>{0xC0, 0xC0}));
}

TEST_F(LegacyBitmaps, CroppingAnEmptyBitmap) {
  Strike s = OneBit();
  s.ranges[0].images[0].data = {0, 0, 0, 0, 0};
  ASSERT_EQ(Open({s}), 0);
  SFNT_Sbit_Metrics m;
  ASSERT_EQ(Load(0, 1, SFNT_LEGACY_LOAD_CROP_BITMAP, &m), 0);
  const OB_Bitmap& b = face->glyph->bitmap;
  EXPECT_EQ(b.rows, 0);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.pitch, 0);
  EXPECT_EQ(b.pixel_mode, OB_PIXEL_MODE_MONO);
}

TEST_F(LegacyBitmaps, MalformedStrikesAndGlyphs) {
  // A component placed past the compound's bitmap.
  Strike s = OneBit();
  s.ranges[1].images[0].data = Components({{1, 8, 0}});
  ASSERT_EQ(Open({s}), 0);
  SFNT_Sbit_Metrics m;
  EXPECT_EQ(Load(0, 2, 0, &m), OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);
  face = nullptr;

  // A bit depth the level has no pixel mode for.
  s = OneBit();
  s.depth = 3;
  ASSERT_EQ(Open({s}), 0);
  EXPECT_EQ(Load(0, 1, 0, &m), OB_Err_Invalid_File_Format);
  KZ_OB_Done_Face(face);
  face = nullptr;

  // A glyph whose offset equals the next one has no image.
  s = OneBit();
  s.ranges[0].images[0] = {0, 0, 0, 0, 0, {}};
  ASSERT_EQ(Open({s}), 0);
  EXPECT_EQ(Load(0, 1, 0, &m), OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);
  face = nullptr;

  Bytes eblc, ebdt;
  BuildTables({OneBit()}, &eblc, &ebdt);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"version", 0, 0x00010000},
      {"strike count above 65535", 4, 0x10000},
      {"strike records past the table", 4, 0x1000},
      {"ranges past the table", 8 + 8, 0x10000000},
      {"index-subtable array past the table", 8, 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    Bytes bad = eblc;
    Set32(bad, c.at, c.value);
    EXPECT_EQ(Open(bad, ebdt), OB_Err_Invalid_File_Format) << c.name;
    EXPECT_EQ(face, nullptr) << c.name;
  }
  // Image data cut short of the glyph's rows.
  Bytes short_ebdt = ebdt;
  short_ebdt.resize(short_ebdt.size() - 1);
  ASSERT_EQ(Open(eblc, short_ebdt), 0);
  EXPECT_EQ(Load(0, 1, 0, &m), 0) << "glyph 1 lies before the cut";
  KZ_OB_Done_Face(face);
  face = nullptr;
  short_ebdt.resize(4 + 5 + 2);
  ASSERT_EQ(Open(eblc, short_ebdt), 0);
  EXPECT_EQ(Load(0, 1, 0, &m), OB_Err_Invalid_File_Format);
  KZ_OB_Done_Face(face);
  face = nullptr;

  // An unknown index format.
  Bytes bad = eblc;
  const size_t sub = sfnttest::Get32(bad, 8) + sfnttest::Get32(bad, sfnttest::Get32(bad, 8) + 4);
  bad[sub + 1] = 7;
  EXPECT_EQ(Open(bad, ebdt), OB_Err_Invalid_File_Format);
}

}  // namespace
#endif
