// Embedded bitmaps: the strike table's acceptance rules, strike metrics, and the
// error rules of glyph decoding on small crafted strikes (data sizes, placement of
// compound components, nesting, unknown formats). Whole strikes of every index and
// image format are compared with fontTools in embedded_bitmaps_crosscheck.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "ombrel/sfnt.h"
#include "sfnt/embedded_bitmaps.h"
#include "sfnt/sfnt_builder.h"
#include "support/test_memory.h"

namespace sfnttest {
namespace {

// Glyphs first, first + 1, ... of one image format, found through one index
// subtable of format 1.
struct Range {
  uint16_t first;
  uint16_t image_format;
  std::vector<Bytes> images;
};

// One strike whose glyphs 1..n are `images`, of `image_format`, then `more`.
struct TestStrike {
  uint8_t ppem = 12;
  uint8_t depth = 1;
  int8_t ascender = 10, descender = -3;
  uint8_t width_max = 9;
  int8_t min_origin = 1, min_advance = -2;
  uint16_t image_format = 1;
  std::vector<Bytes> images;
  std::vector<Range> more;
};

Bytes SmallMetrics(uint8_t h, uint8_t w, int8_t bx = 0, int8_t by = 0, uint8_t adv = 0) {
  return {h, w, uint8_t(bx), uint8_t(by), adv};
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Compound(const std::vector<std::array<uint16_t, 3>>& parts) {
  Bytes out;
  Put16(out, uint32_t(parts.size()));
  for (const auto& p : parts) {
    Put16(out, p[0]);
    out.push_back(uint8_t(p[1]));
    out.push_back(uint8_t(p[2]));
  }
  return out;
}

std::pair<Bytes, Bytes> Tables(const std::vector<TestStrike>& strikes) {
  Bytes eblc, ebdt;
  Put32(eblc, 0x00020000);
  Put32(eblc, uint32_t(strikes.size()));
  Put32(ebdt, 0x00020000);
  Bytes body;
  const size_t records = 8 + 48 * strikes.size();
  for (const TestStrike& s : strikes) {
    const uint32_t array = uint32_t(records + body.size());
    std::vector<Range> ranges = {{1, s.image_format, s.images}};
    ranges.insert(ranges.end(), s.more.begin(), s.more.end());
    Bytes entries, subtables;
    const uint32_t n_ranges = uint32_t(ranges.size());
    uint16_t first_glyph = 0xFFFF, last_glyph = 0;
    for (const Range& r : ranges) {
      const uint16_t last = uint16_t(r.first + r.images.size() - 1);
      first_glyph = std::min(first_glyph, r.first);
      last_glyph = std::max(last_glyph, last);
      Put16(entries, r.first);
      Put16(entries, last);
      Put32(entries, 8 * n_ranges + uint32_t(subtables.size()));
      Put16(subtables, 1);  // index format 1
      Put16(subtables, r.image_format);
      Put32(subtables, uint32_t(ebdt.size()));
      uint32_t offset = 0;
      for (const Bytes& img : r.images) {
        Put32(subtables, offset);
        offset += uint32_t(img.size());
        ebdt.insert(ebdt.end(), img.begin(), img.end());
      }
      Put32(subtables, offset);
    }
    const uint16_t n = uint16_t(last_glyph);
    Bytes block = Cat(entries, subtables);
    Put32(eblc, array);
    Put32(eblc, uint32_t(block.size()));
    Put32(eblc, n_ranges);
    Put32(eblc, 0);
    for (int dir = 0; dir < 2; dir++) {
      eblc.insert(eblc.end(), {uint8_t(s.ascender), uint8_t(s.descender), s.width_max, 1, 0, 0,
                               uint8_t(s.min_origin), uint8_t(s.min_advance), 0, 0, 0, 0});
    }
    Put16(eblc, first_glyph);
    Put16(eblc, n);
    eblc.insert(eblc.end(), {s.ppem, s.ppem, s.depth, 1});
    body.insert(body.end(), block.begin(), block.end());
  }
  eblc.insert(eblc.end(), body.begin(), body.end());
  return {eblc, ebdt};
}

class SbitTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
    if (library_) KZ_OB_Done_Ombrel(library_);
  }
  // Opens base.ttf with the given strike tables through the TrueType driver.
  OB_Error Open(const Bytes& eblc, const Bytes& ebdt) {
    Sfnt font = Sfnt::Parse(Fixture("base.ttf"));
    if (!eblc.empty()) font[Tag("EBLC")] = eblc;
    if (!ebdt.empty()) font[Tag("EBDT")] = ebdt;
    data_ = font.Build();
    if (!library_ && KZ_OB_Init_Ombrel(&library_)) return -1;
    return KZ_OB_New_Memory_Face(library_, data_.data(), OB_Int32(data_.size()), 0, &face_);
  }
  OB_Error Open(const std::vector<TestStrike>& strikes) {
    auto t = Tables(strikes);
    return Open(t.first, t.second);
  }
  SFNT_Face sface() { return reinterpret_cast<SFNT_Face>(face_); }
  OB_Error Load(OB_UInt32 glyph, OB_UInt32 strike = 0) {
    metrics_ = SFNT_Sbit_Metrics();
    return SFNT_Read_Sbit_Glyph(sface(), strike, glyph, 0, nullptr, nullptr, &metrics_);
  }
  // Row r of the slot bitmap, as bytes.
  Bytes Row(int r) {
    const OB_Bitmap& b = face_->glyph->bitmap;
    return Bytes(b.buffer + r * b.pitch, b.buffer + (r + 1) * b.pitch);
  }

  OB_Library library_ = nullptr;
  OB_Face face_ = nullptr;
  Bytes data_;
  SFNT_Sbit_Metrics metrics_;
};

TEST_F(SbitTest, StrikeTableAcceptance) {
  TestStrike one;
  one.images = {Cat(SmallMetrics(1, 1), {0x80})};
  auto t = Tables({one, one, one});
  struct {
    const char* what;
    size_t length;  // bytes kept of the table
    uint32_t version;
    uint32_t count;
    OB_Int32 strikes;  // usable strikes, -1: the face does not open
  } cases[] = {
      {"three whole strikes", 0, 0x00020000, 3, 3},
      {"100 bytes hold one of three", 100, 0x00020000, 3, 1},
      {"8 bytes hold none", 8, 0x00020000, 3, 0},
      {"version 1.0", 0, 0x00010000, 3, -1},
      {"65536 strikes", 0, 0x00020000, 65536, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes eblc = t.first;
    if (c.length) eblc.resize(c.length);
    Set32(eblc, 0, c.version);
    Set32(eblc, 4, c.count);
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    OB_Error error = Open(eblc, t.second);
    if (c.strikes < 0) {
      // A refused strike table leaves no strikes behind (or no face).
      EXPECT_TRUE(error != 0 || face_->num_fixed_sizes == 0) << error;
      continue;
    }
    ASSERT_EQ(error, 0);
    EXPECT_EQ(face_->num_fixed_sizes, c.strikes);
    EXPECT_EQ(OB_Int32(sface()->sbit_num_strikes), c.strikes);
  }
}

TEST_F(SbitTest, StrikeSizeMetrics) {
  TestStrike s;
  s.images = {Cat(SmallMetrics(1, 1), {0x80})};
  ASSERT_EQ(Open({s}), 0);
  OB_Size_Metrics m = {};
  ASSERT_EQ(SFNT_Strike_Size_Metrics(sface(), 0, &m), 0);
  EXPECT_EQ(m.x_ppem, 12);
  EXPECT_EQ(m.y_ppem, 12);
  EXPECT_EQ(m.ascender, 640);
  EXPECT_EQ(m.descender, -192);
  EXPECT_EQ(m.height, 832);
  EXPECT_EQ(m.max_advance, (1 - 2 + 9) * 64);
  EXPECT_EQ(SFNT_Strike_Size_Metrics(sface(), 1, &m), OB_Err_Invalid_Argument);
}

// How much image data each image format needs, and what happens without it.
TEST_F(SbitTest, ImageDataSizes) {
  struct {
    const char* what;
    uint8_t depth;
    uint16_t format;
    Bytes image;
    OB_Error error;
  } cases[] = {
      // Bit-aligned 1-bit 3x3: 9 bits, 2 bytes.
      {"bit-aligned 3x3 in 2 bytes", 1, 2, Cat(SmallMetrics(3, 3), {0xFF, 0x80}), 0},
      {"bit-aligned 3x3 in 1 byte", 1, 2, Cat(SmallMetrics(3, 3), {0xFF}),
       OB_Err_Invalid_File_Format},
      // Byte-aligned 8-bit 3x2: 6 bytes.
      {"byte-aligned 8-bit 3x2 in 6 bytes", 8, 1, Cat(SmallMetrics(2, 3), Bytes(6, 0x11)), 0},
      {"byte-aligned 8-bit 3x2 in 5 bytes", 8, 1, Cat(SmallMetrics(2, 3), Bytes(5, 0x11)),
       OB_Err_Invalid_File_Format},
      {"metrics cut short", 1, 1, {3, 3, 0}, OB_Err_Invalid_Argument},
      {"big metrics cut short", 1, 6, Cat(SmallMetrics(1, 1), {0}), OB_Err_Invalid_Argument},
      {"bit depth 3", 3, 1, Cat(SmallMetrics(1, 1), {0x80}), OB_Err_Invalid_File_Format},
      // An image format without a decoder is an error, not an empty bitmap.
      {"image format 3", 1, 3, Cat(SmallMetrics(1, 1), {0x80}), OB_Err_Invalid_File_Format},
      {"image format 4", 1, 4, Cat(SmallMetrics(1, 1), {0x80}), OB_Err_Invalid_File_Format},
      // Format 8 without its pad byte has no component count.
      {"format 8 without its pad byte", 1, 8, SmallMetrics(1, 1), OB_Err_Invalid_File_Format},
      {"compound cut short", 1, 9, Cat(Cat(SmallMetrics(1, 1), {0, 0, 0}), {0, 2, 0, 1, 0}),
       OB_Err_Invalid_File_Format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestStrike s;
    s.depth = c.depth;
    s.image_format = c.format;
    s.images = {c.image};
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    ASSERT_EQ(Open({s}), 0);
    EXPECT_EQ(Load(1), c.error);
  }
}

// Bits are taken row by row: byte-aligned rows drop their padding bits, bit-aligned
// rows follow each other, and every depth keeps its pixel mode and pitch.
TEST_F(SbitTest, RowsAtEveryDepth) {
  struct {
    uint8_t depth;
    uint16_t format;
    Bytes data;
    OB_Int32 mode, pitch;
    std::vector<Bytes> rows;
  } cases[] = {
      {1, 1, {0xFF, 0xFF}, OB_PIXEL_MODE_MONO, 1, {{0xE0}, {0xE0}}},
      {1, 2, {0xBA, 0x00}, OB_PIXEL_MODE_MONO, 1, {{0xA0}, {0xC0}, {0x80}}},
      {2, 2, {0x1B, 0x9C}, OB_PIXEL_MODE_GRAY2, 1, {{0x1B}, {0x9C}}},
      {4, 1, {0x12, 0x3F, 0x45, 0x6F}, OB_PIXEL_MODE_GRAY4, 2, {{0x12, 0x30}, {0x45, 0x60}}},
      {8, 2, {1, 2, 3, 4, 5, 6}, OB_PIXEL_MODE_GRAY, 3, {{1, 2, 3}, {4, 5, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.depth));
    const uint8_t w = c.depth == 1 ? 3 : c.depth == 2 ? 4 : 3;
    const uint8_t h = uint8_t(c.rows.size());
    TestStrike s;
    s.depth = c.depth;
    s.image_format = c.format;
    s.images = {Cat(SmallMetrics(h, w, 1, 2, 5), c.data)};
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    ASSERT_EQ(Open({s}), 0);
    ASSERT_EQ(Load(1), 0);
    const OB_Bitmap& b = face_->glyph->bitmap;
    EXPECT_EQ(b.pixel_mode, c.mode);
    EXPECT_EQ(b.pitch, c.pitch);
    EXPECT_EQ(b.width, w);
    ASSERT_EQ(b.rows, h);
    for (int r = 0; r < h; r++) EXPECT_EQ(Row(r), c.rows[r]) << "row " << r;
    EXPECT_EQ(metrics_.horiBearingX, 1);
    EXPECT_EQ(metrics_.horiBearingY, 2);
    EXPECT_EQ(metrics_.horiAdvance, 5);
    // Small metrics carry no vertical ones.
    EXPECT_EQ(metrics_.vertAdvance, 0);
  }
}

// Index format 1 with equal offsets: the glyph has no image here.
TEST_F(SbitTest, GlyphsWithoutImages) {
  TestStrike s;
  s.images = {Cat(SmallMetrics(1, 1), {0x80}), {}, Cat(SmallMetrics(1, 1), {0x80})};
  ASSERT_EQ(Open({s}), 0);
  EXPECT_EQ(Load(1), 0);
  EXPECT_EQ(Load(2), OB_Err_Invalid_Argument);
  EXPECT_EQ(Load(3), 0);
  EXPECT_EQ(Load(4), OB_Err_Invalid_Argument);  // beyond the index subtable
  EXPECT_EQ(Load(0), OB_Err_Invalid_Argument);
  // The glyph loader falls back to the outline.
#if OMBREL_LEVEL_LEGACY
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 12, 12), 0);  // the strike's size
#else
  ASSERT_EQ(KZ_OB_Select_Size(face_, 0), 0);
#endif
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 2, OB_LOAD_DEFAULT), 0);
  EXPECT_NE(face_->glyph->format, OB_GLYPH_FORMAT_BITMAP);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 1, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->format, OB_GLYPH_FORMAT_BITMAP);
}

TEST_F(SbitTest, Compounds) {
  // Glyph 1: a 2x1 dot.
  const Bytes dot = Cat(SmallMetrics(1, 2, 0, 0, 3), {0xC0});
  auto compound8 = [](uint8_t h, uint8_t w, const std::vector<std::array<uint16_t, 3>>& parts) {
    return Cat(Cat(SmallMetrics(h, w, 1, h, uint8_t(w + 1)), {0}), Compound(parts));
  };
  TestStrike s;
  s.images = {dot};
  s.more = {{2,
             8,
             {
                 compound8(2, 4, {{1, 0, 0}, {1, 2, 1}}),  // 2: two dots
                 compound8(2, 4, {{1, 0, 0}, {1, 3, 1}}),  // 3: the second one pixel out
                 compound8(2, 4, {{4, 0, 0}}),             // 4: itself
                 compound8(3, 6, {{2, 2, 1}}),             // 5: glyph 2, nested
                 compound8(1, 2, {{9, 0, 0}}),             // 6: a glyph not in the strike
             }}};
  ASSERT_EQ(Open({s}), 0);

  ASSERT_EQ(Load(2), 0);
  EXPECT_EQ(Row(0), Bytes{0xC0});
  EXPECT_EQ(Row(1), Bytes{0x30});
  // The compound keeps its own metrics.
  EXPECT_EQ(metrics_.width, 4);
  EXPECT_EQ(metrics_.height, 2);
  EXPECT_EQ(metrics_.horiBearingX, 1);
  EXPECT_EQ(metrics_.horiBearingY, 2);
  EXPECT_EQ(metrics_.horiAdvance, 5);

  // One pixel outside: an invalid file format, with the first dot already drawn.
  EXPECT_EQ(Load(3), OB_Err_Invalid_File_Format);
  EXPECT_EQ(Row(0), Bytes{0xC0});
  EXPECT_EQ(Row(1), Bytes{0x00});

  // A compound of itself ends at the nesting bound instead of the stack's end.
  EXPECT_EQ(Load(4), OB_Err_Invalid_File_Format);

  ASSERT_EQ(Load(5), 0);
  EXPECT_EQ(Row(0), Bytes{0x00});
  EXPECT_EQ(Row(1), Bytes{0x30});
  EXPECT_EQ(Row(2), Bytes{0x0C});
  EXPECT_EQ(metrics_.width, 6);

  EXPECT_EQ(Load(6), OB_Err_Invalid_Argument);
}

// Index data that points outside the strike table or 'EBDT' is refused per glyph.
TEST_F(SbitTest, IndexDataOutOfBounds) {
  TestStrike s;
  s.images = {Cat(SmallMetrics(1, 1), {0x80}), Cat(SmallMetrics(1, 1), {0x80})};
  auto t = Tables({s});
  const size_t array = Get32(t.first, 8);
  const size_t sub = array + 8;
  struct {
    const char* what;
    size_t at;
    uint32_t value;
    bool wide;
    OB_Error error;
  } cases[] = {
      {"subtable offset past the table", array + 4, 0xFFFFFFF0u, true, OB_Err_Invalid_Argument},
      {"image data offset past 'EBDT'", sub + 4, 0xFFFFFFF0u, true, OB_Err_Invalid_Argument},
      {"image end before its start", sub + 8, 20, true, OB_Err_Invalid_Argument},
      {"unknown index format", sub, 9, false, OB_Err_Invalid_Argument},
      {"index array past the table", 8, 0xFFFFFFF8u, true, OB_Err_Invalid_File_Format},
      {"index subtable count too large", 16, 0x20000000u, true, OB_Err_Invalid_File_Format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes eblc = t.first;
    if (c.wide)
      Set32(eblc, c.at, c.value);
    else
      Set16(eblc, c.at, c.value);
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    ASSERT_EQ(Open(eblc, t.second), 0);
    EXPECT_EQ(Load(1), c.error);
  }
}

}  // namespace
}  // namespace sfnttest
