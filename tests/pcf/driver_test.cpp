// The "pcf" driver on files from tests/pcf/pcf_builder.h: every bit order, byte
// order, row padding and scan unit, compressed metrics, the encoding table, the
// "bdf" service, and malformed tables. Only the current level has the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "pcf/pcf.h"
#include "pcf/pcf_builder.h"
#include "support/test_memory.h"

namespace {

#if OMBREL_LEVEL_CURRENT

using pcftest::Bytes;

// Fixture that registers the driver in a fresh library for each test and holds at most one open
// face. The face reads from memory, so data_ keeps the file's bytes in place for as long as the
// face is open.
class PcfDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        KZ_OB_Add_Module(lib_.library, reinterpret_cast<const OB_Module_Class*>(&pcf_driver_class)),
        0);
  }
  // The face must go before the fixture's members are destroyed, since it belongs to lib_ and was
  // opened on data_.
  void TearDown() override { Close(); }

  OB_Error Open(const Bytes& data) {
    // The old face is closed before data_ is assigned, because the assignment can overwrite or
    // move the buffer that face was opened on.
    Close();
    data_ = data;
    return KZ_OB_New_Memory_Face(lib_.library, data_.data(), static_cast<OB_Int32>(data_.size()), 0,
                                 &face_);
  }
  void Close() {
    if (face_) KZ_OB_Done_Face(face_);
    // Clearing the pointer lets Open and TearDown both call Close without releasing a face twice,
    // and lets a test see from face_ that an open failed.
    face_ = nullptr;
  }
  // The loaded glyph's rows, cut to the bytes its width covers.
  std::vector<Bytes> Rows() const {
    // Rows start pitch bytes apart, but only (width + 7) / 8 of them hold pixels: 10 pixels use 2
    // bytes even when the pitch is 8. Dropping the rest makes results comparable across paddings.
    // A glyph without rows gives an empty list.
    const OB_Bitmap& b = face_->glyph->bitmap;
    std::vector<Bytes> rows;
    for (int r = 0; r < b.rows; r++)
      rows.emplace_back(b.buffer + r * b.pitch, b.buffer + r * b.pitch + (b.width + 7) / 8);
    return rows;
  }

  // Several expectations lean on these values. The glyphs are 10, 17 and 0 pixels wide, the widest
  // advance is 18 (code 0x42), and the codes are deliberately not ascending in the file, so index
  // and code order differ. Ten properties leave a remainder of 2 when divided by 4, so the
  // property records need padding. DEFAULT_CHAR is negative to show that integers keep their sign.
  static pcftest::Font SampleFont() {
    pcftest::Font f;
    f.properties = {{"FAMILY_NAME", true, "Sample", 0},
                    {"WEIGHT_NAME", true, "Bold", 0},
                    {"SLANT", true, "R", 0},
                    {"POINT_SIZE", false, "", 120},
                    {"PIXEL_SIZE", false, "", 12},
                    {"RESOLUTION_X", false, "", 75},
                    {"RESOLUTION_Y", false, "", 75},
                    {"CHARSET_REGISTRY", true, "ISO10646", 0},
                    {"CHARSET_ENCODING", true, "1", 0},
                    {"DEFAULT_CHAR", false, "", -3}};
    // 10 pixels wide: two bytes of bits, spread over the scan units.
    f.glyphs = {{0x41, -1, 9, 9, 3, 1, {{0xC0, 0x40}, {0x21, 0x80}, {0x12, 0x00}, {0xFF, 0xC0}}},
                {0x42, 0, 17, 18, 2, 0, {{0x80, 0x01, 0x80}, {0x7F, 0xFE, 0x00}}},
                {0x20, 0, 0, 6, 0, 0, {}}};
    return f;
  }

  obtest::TestLibrary lib_;
  Bytes data_;
  OB_Face face_ = nullptr;
};

// Nine pairs of padding and scan unit times four bit and byte orders make 36 files with the same
// glyphs. Each must load to the rows given in SampleFont, whatever form they were stored in.
TEST_F(PcfDriverTest, EveryRowLayoutReadsTheSame) {
  const pcftest::Font base = SampleFont();
  for (int pad = 0; pad < 4; pad++) {
    // A scan unit is never wider than the row padding.
    for (int unit = 0; unit <= pad && unit < 3; unit++) {
      for (int order = 0; order < 4; order++) {
        pcftest::Font f = base;
        f.pad_log2 = pad;
        f.unit_log2 = unit;
        // Bit 0 of order picks the byte order and bit 1 the bit order, so 0 to 3 cover the four
        // combinations.
        f.msb_byte = order & 1;
        f.msb_bit = (order & 2) != 0;
        // Parity alternates the metrics form with the byte order, and flips the pairing when pad +
        // unit changes parity, so compressed and plain metrics both occur with either byte order.
        f.compressed_metrics = (pad + unit + order) % 2 == 0;
        f.bdf_accelerators = order < 2;
        const std::string what = "pad " + std::to_string(1 << pad) + " unit " +
                                 std::to_string(1 << unit) + " order " + std::to_string(order);
        ASSERT_EQ(Open(pcftest::Build(f)), 0) << what;
        // The driver puts one index in front of the three stored glyphs, so the glyph at position
        // i in the file is reached as i + 1.
        ASSERT_EQ(face_->num_glyphs, 4) << what;
        for (size_t i = 0; i < f.glyphs.size(); i++) {
          const pcftest::Glyph& g = f.glyphs[i];
          const OB_UInt32 gindex = KZ_OB_Get_Char_Index(face_, static_cast<OB_UInt32>(g.code));
          ASSERT_EQ(gindex, i + 1) << what;
          ASSERT_EQ(KZ_OB_Load_Glyph(face_, gindex, OB_LOAD_DEFAULT), 0) << what;
          const OB_GlyphSlot slot = face_->glyph;
          EXPECT_EQ(slot->bitmap.pixel_mode, OB_PIXEL_MODE_MONO);
          EXPECT_EQ(slot->bitmap.width, g.rsb - g.lsb) << what;
          EXPECT_EQ(slot->bitmap.rows, g.ascent + g.descent) << what;
          const int bytes = (g.rsb - g.lsb + 7) / 8;
          // The loaded pitch keeps the file's padding: 17 pixels need 3 bytes, which round up to 4
          // for padding 4 and to 8 for padding 8.
          EXPECT_EQ(slot->bitmap.pitch, (bytes + (1 << pad) - 1) / (1 << pad) * (1 << pad)) << what;
          EXPECT_EQ(Rows(), g.rows) << what << " glyph " << i;
          EXPECT_EQ(slot->bitmap_left, g.lsb);
          EXPECT_EQ(slot->bitmap_top, g.ascent);
          // Slot metrics are in 1/64 pixel, while bitmap_left and bitmap_top are whole pixels: an
          // advance of 9 is 576 here.
          EXPECT_EQ(slot->metrics.horiAdvance, g.width * 64);
          EXPECT_EQ(slot->metrics.horiBearingX, g.lsb * 64);
          // The vertical advance is the font's ascent plus descent, 10 + 2, and not the glyph's
          // own height.
          EXPECT_EQ(slot->metrics.vertAdvance, 12 * 64);
        }
      }
    }
  }
}

TEST_F(PcfDriverTest, ReversedBitsAndQuads) {
  // 10 pixels wide, padding 4, least significant bit first, most significant
  // byte first, scan unit 4: the stored row is the quad reversed, bits reversed.
  pcftest::Font f = SampleFont();
  f.glyphs = {{0x41, 0, 10, 10, 1, 0, {{0x81, 0x40}}}};
  f.pad_log2 = 2;
  f.unit_log2 = 2;
  f.msb_byte = true;
  f.msb_bit = false;
  const Bytes file = pcftest::Build(f);
  // Worked through: the row 81 40 is padded to 81 40 00 00, reversing the bits of each byte gives
  // 81 02 00 00 (0x81 reads the same both ways), and reversing the quad gives 00 00 02 81.
  const Bytes stored = {0x00, 0x00, 0x02, 0x81};
  // Finding the literal bytes in the file pins down what the builder wrote. Without it, a builder
  // and a driver that made the same mistake would still agree.
  ASSERT_NE(std::search(file.begin(), file.end(), stored.begin(), stored.end()), file.end());
  ASSERT_EQ(Open(file), 0);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 1, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->bitmap.pitch, 4);
  const OB_Byte* row = face_->glyph->bitmap.buffer;
  // All four bytes are compared here, padding included, which Rows would cut off.
  EXPECT_EQ(Bytes(row, row + 4), (Bytes{0x81, 0x40, 0x00, 0x00}));
}

TEST_F(PcfDriverTest, CompressedMetric) {
  pcftest::Font f = SampleFont();
  f.compressed_metrics = true;
  f.glyphs = {{0x41, -2, 8, 8, 10, 0, std::vector<Bytes>(10, Bytes(2, 0))}};
  Bytes file = pcftest::Build(f);
  // Left bearing, right bearing, width, ascent and descent are each stored as one byte with 0x80
  // added: -2 is 7E, 8 is 88, 10 is 8A and 0 is 80.
  const Bytes metric = {0x7E, 0x88, 0x88, 0x8A, 0x80};
  ASSERT_NE(std::search(file.begin(), file.end(), metric.begin(), metric.end()), file.end());
  ASSERT_EQ(Open(file), 0);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 1, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->bitmap_left, -2);
  // The width is the right bearing less the left one: 8 - (-2) = 10.
  EXPECT_EQ(face_->glyph->bitmap.width, 10);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 8 * 64);
  EXPECT_EQ(face_->glyph->bitmap_top, 10);
  EXPECT_EQ(face_->glyph->bitmap.rows, 10);
}

TEST_F(PcfDriverTest, FaceFieldsAndServices) {
  pcftest::Font f = SampleFont();
  f.constant_width = true;
  ASSERT_EQ(Open(pcftest::Build(f)), 0);
  EXPECT_STREQ(face_->driver->root.clazz->module_name, "pcf");
  EXPECT_EQ(face_->face_flags, 0x96);
  EXPECT_STREQ(face_->family_name, "Sample");
  EXPECT_STREQ(face_->style_name, "Bold");
  EXPECT_EQ(face_->style_flags, OB_STYLE_FLAG_BOLD);
  EXPECT_STREQ(KZ_OB_Get_X11_Font_Format(face_), "PCF");
  ASSERT_EQ(face_->num_fixed_sizes, 1);
  const OB_Bitmap_Size& s = face_->available_sizes[0];
  EXPECT_EQ(s.height, 12);
  EXPECT_EQ(s.width, 8);  // 12 x 2 / 3, no AVERAGE_WIDTH
  // POINT_SIZE 120 is 12 printer's points of 72.27 to the inch: 12 x 72 / 72.27 x 64 = 765.1,
  // hence 765 and not 768.
  EXPECT_EQ(s.size, 765);
  EXPECT_EQ(s.y_ppem, 12 * 64);
  EXPECT_EQ(s.x_ppem, 12 * 64);
  ASSERT_EQ(face_->num_charmaps, 1);
  EXPECT_EQ(face_->charmaps[0]->encoding, OB_ENCODING_UNICODE);
  EXPECT_EQ(face_->charmaps[0]->platform_id, 3);
  EXPECT_EQ(face_->charmap, face_->charmaps[0]);

  BDF_PropertyRec prop = {};
  ASSERT_EQ(KZ_OB_Get_BDF_Property(face_, "DEFAULT_CHAR", &prop), 0);
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_INTEGER);  // PCF has no cardinals
  EXPECT_EQ(prop.u.integer, -3);
  ASSERT_EQ(KZ_OB_Get_BDF_Property(face_, "FAMILY_NAME", &prop), 0);
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_ATOM);
  EXPECT_STREQ(prop.u.atom, "Sample");
  // A property name has to match as a whole; this one is only the beginning of FAMILY_NAME.
  EXPECT_EQ(KZ_OB_Get_BDF_Property(face_, "FAMILY", &prop), OB_Err_Invalid_Argument);
  const char* encoding = nullptr;
  const char* registry = nullptr;
  ASSERT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), 0);
  EXPECT_STREQ(encoding, "1");
  EXPECT_STREQ(registry, "ISO10646");

  // Strike and sizes: the accelerators' ascent and descent, the widest advance.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  EXPECT_EQ(face_->size->metrics.ascender, 10 * 64);
  // The file stores the descent as a positive 2, and the size reports it below the baseline as
  // negative.
  EXPECT_EQ(face_->size->metrics.descender, -2 * 64);
  EXPECT_EQ(face_->size->metrics.max_advance, 18 * 64);
  // The face has a single strike of 12 pixels, and another height is refused instead of scaled.
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 11), OB_Err_Invalid_Pixel_Size);
  // The height is in 1/64 pixel. Twelve pixels is also ascent plus descent, 10 + 2, so the real
  // dimensions match the strike.
  OB_Size_RequestRec real = {OB_SIZE_REQUEST_TYPE_REAL_DIM, 0, 12 * 64, 0, 0};
  EXPECT_EQ(KZ_OB_Request_Size(face_, &real), 0);

  // Glyphs 0 and 1 both load the first metric.
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 0, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->bitmap.width, 10);
  // Valid indices run from 0 to 3, so 4 is the first one out of range.
  EXPECT_NE(KZ_OB_Load_Glyph(face_, 4, OB_LOAD_DEFAULT), 0);

  // Without charset properties the map has no tag and is not made current.
  f.properties.resize(3);
  // Only FAMILY_NAME, WEIGHT_NAME and SLANT are left after the cut, so POINT_SIZE is gone along
  // with the charset pair.
  ASSERT_EQ(Open(pcftest::Build(f)), 0);
  ASSERT_EQ(face_->num_charmaps, 1);
  EXPECT_EQ(face_->charmaps[0]->encoding, OB_ENCODING_NONE);
  EXPECT_EQ(face_->charmaps[0]->platform_id, 0);
  EXPECT_EQ(face_->charmap, nullptr);
  EXPECT_EQ(face_->available_sizes[0].size, 0);  // no POINT_SIZE
}

TEST_F(PcfDriverTest, EncodingTable) {
  pcftest::Font f = SampleFont();
  f.first_col = 0x20;
  f.last_col = 0x7E;
  ASSERT_EQ(Open(pcftest::Build(f)), 0);
  OB_UInt32 gindex = 0;
  std::vector<OB_UInt32> codes;
  // The walk ends on a zero glyph index, not on a zero code, since 0 can itself be a character
  // code.
  for (OB_UInt32 c = KZ_OB_Get_First_Char(face_, &gindex); gindex;
       c = KZ_OB_Get_Next_Char(face_, c, &gindex))
    codes.push_back(c);
  // Codes come back in ascending order although 0x20 is the last glyph in the file.
  EXPECT_EQ(codes, (std::vector<OB_UInt32>{0x20, 0x41, 0x42}));
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x20), 3u);
  // 0x43 lies within the table's columns, but its entry is 0xFFFF, which means no glyph and maps
  // to index 0.
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x43), 0u);
  // Two rows: codes row x 256 + column.
  f.glyphs[2].code = 0x0120;
  f.last_row = 1;
  ASSERT_EQ(Open(pcftest::Build(f)), 0);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x0120), 3u);
  // The glyph now sits in row 1, column 0x20. The same column in row 0 is empty, so a lookup that
  // ignored the high byte would wrongly find it.
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x20), 0u);
}

TEST_F(PcfDriverTest, MalformedFiles) {
  const pcftest::Font f = SampleFont();
  // SampleFont uses the BDF accelerators, which go last, so the indices below are 0 properties, 1
  // metrics, 2 bitmaps, 3 encodings and 4 accelerators.
  const std::vector<pcftest::Table> tables = pcftest::Tables(f);
  const Bytes good = pcftest::Build(tables);
  // The untouched file has to open, otherwise the refusals below would prove nothing about the
  // single change made in each case.
  ASSERT_EQ(Open(good), 0);

  struct Case {
    const char* what;
    Bytes data;
  };
  std::vector<Case> cases;
  Bytes magic = good;
  magic[0] = 0x02;
  cases.push_back({"other magic", magic});
  cases.push_back({"header only", Bytes(good.begin(), good.begin() + 8)});
  Bytes toc = good;
  pcftest::PutLE32(toc, 4, 0x7FFFFFF);  // entries far beyond the file
  cases.push_back({"table count beyond the file", toc});
  Bytes overlap = good;
  // The metrics table starts inside the properties table.
  pcftest::PutLE32(overlap, pcftest::TocEntry(1) + 12, 8 + 16 * 5 + 4);
  cases.push_back({"overlapping tables", overlap});
  // Metrics before properties: the reader only moves forward.
  std::vector<pcftest::Table> swapped = tables;
  std::swap(swapped[0], swapped[1]);
  cases.push_back({"metrics before properties", pcftest::Build(swapped)});
  // Properties: a name offset at the pool's end, and a pool without a NUL.
  {
    std::vector<pcftest::Table> t = tables;
    Bytes& p = t[0].bytes;
    // Taken off are the format word, the count, ten records of 9 bytes, 2 bytes of padding and the
    // pool size field, 104 bytes in all. What is left is the string pool. Bytes 8 to 11 are the
    // first record's name offset, and an offset equal to the pool size is the first one out of
    // range.
    const uint32_t pool_size = static_cast<uint32_t>(p.size() - (4 + 4 + 9 * 10 + 2 + 4));
    p[8] = static_cast<uint8_t>(pool_size >> 24);
    p[9] = static_cast<uint8_t>(pool_size >> 16);
    p[10] = static_cast<uint8_t>(pool_size >> 8);
    p[11] = static_cast<uint8_t>(pool_size);
    cases.push_back({"name offset at the pool's end", pcftest::Build(t)});
    t = tables;
    // Table bytes are unpadded until Build runs, so back() really is the final NUL of the pool.
    // Zeros that Build adds afterwards lie outside the table's recorded size.
    t[0].bytes.back() = 'x';  // the last string loses its NUL
    cases.push_back({"pool string without NUL", pcftest::Build(t)});
    t = tables;
    // 255 records of 9 bytes would take 2295 bytes, far more than the table has.
    t[0].bytes[7] = 0xFF;  // count 255: more than the table can hold
    cases.push_back({"property count beyond the table", pcftest::Build(t)});
  }
  {
    std::vector<pcftest::Table> t = tables;
    t[1].bytes[7] = 0xFF;  // metric count 255 (most significant byte first)
    cases.push_back({"metric count beyond the table", pcftest::Build(t)});
    t = tables;
    t[2].bytes[7] = 2;  // bitmap count differs from the metric count
    cases.push_back({"bitmap count differs", pcftest::Build(t)});
    t = tables;
    t[3].bytes[6] = 0x80;  // last column 0x80FF: negative, below the first
    cases.push_back({"encoding columns reversed", pcftest::Build(t)});
    t = tables;
    // The format word is little-endian in any file, so byte 1 holds bits 8 to 15. The copy in the
    // table of contents keeps its old value, and the two now disagree.
    t[1].bytes[1] = 0x02;  // metrics layout 0x200 (ink bounds) is not a metrics layout
    cases.push_back({"metrics of another layout", pcftest::Build(t)});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.data), OB_Err_Unknown_File_Format) << c.what;
    EXPECT_EQ(face_, nullptr) << c.what;
  }
}

TEST_F(PcfDriverTest, MalformedGlyphs) {
  pcftest::Font f = SampleFont();
  // Negative rows (ascent + descent below 0) and a negative width load as errors.
  f.glyphs.push_back({0x50, 0, 4, 4, 1, -3, {}});
  f.glyphs.push_back({0x51, 5, 1, 4, 1, 0, {}});
  std::vector<pcftest::Table> tables = pcftest::Tables(f);
  // The second glyph's bitmap offset points past the bitmap data.
  Bytes& bitmaps = tables[2].bytes;
  // Past the format word and the count (8 bytes) and the first glyph's offset (4) comes the most
  // significant byte of the second glyph's offset, which becomes at least 0x7F000000.
  bitmaps[8 + 4 + 0] = 0x7F;
  // The face still opens: a bad glyph is reported when it is loaded, and the good ones stay
  // usable.
  ASSERT_EQ(Open(pcftest::Build(tables)), 0);
  EXPECT_EQ(KZ_OB_Load_Glyph(face_, 1, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(KZ_OB_Load_Glyph(face_, 2, OB_LOAD_DEFAULT), OB_Err_Invalid_Offset);
  EXPECT_EQ(KZ_OB_Load_Glyph(face_, 3, OB_LOAD_DEFAULT), 0);  // empty: no bitmap needed
  // Ascent 1 plus descent -3 gives -2 rows.
  EXPECT_EQ(KZ_OB_Load_Glyph(face_, 4, OB_LOAD_DEFAULT), OB_Err_Invalid_File_Format);
  // Right bearing 1 less left bearing 5 gives a width of -4.
  EXPECT_EQ(KZ_OB_Load_Glyph(face_, 5, OB_LOAD_DEFAULT), OB_Err_Invalid_File_Format);
}

TEST_F(PcfDriverTest, RefusedAllocationsAreReportedAsSuch) {
  const Bytes file = pcftest::Build(SampleFont());
  // Each round refuses a later allocation, and the loop ends at the first n that opening the face
  // no longer reaches, so no count of allocations is written down here.
  for (long n = 1;; n++) {
    const long live = lib_.mem.live;
    const long failures = lib_.mem.failures;
    lib_.mem.FailNth(n);
    OB_Face face = nullptr;
    OB_Error error = KZ_OB_New_Memory_Face(lib_.library, file.data(),
                                           static_cast<OB_Int32>(file.size()), 0, &face);
    // The failure counter, not the error code, tells whether the refusal took place. A refusal
    // that the driver swallowed would then show up as a wrong error below.
    const bool failed = lib_.mem.failures != failures;
    lib_.mem.FailNth(0);
    if (!failed) {
      ASSERT_EQ(error, 0);
      KZ_OB_Done_Face(face);
      break;
    }
    // Running out of memory must not be reported as an unknown format, the answer that malformed
    // files get.
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
    // A failed open has to give back whatever it had allocated up to that point.
    EXPECT_EQ(lib_.mem.live, live) << n;
  }
}

TEST(PcfBits, Conversions) {
  OB_Byte bits[] = {0x01, 0x80, 0xF0, 0x35, 0x12};
  // The length of 4 leaves the fifth byte alone. 0x35 is 00110101 and becomes 10101100, 0xAC. Each
  // later call works on the result of the one before it.
  PCF_Bits_Reverse(bits, 4);
  EXPECT_EQ(Bytes(bits, bits + 5), (Bytes{0x80, 0x01, 0x0F, 0xAC, 0x12}));
  PCF_Bytes_Swap16(bits, 5);  // the odd byte stays
  EXPECT_EQ(Bytes(bits, bits + 5), (Bytes{0x01, 0x80, 0xAC, 0x0F, 0x12}));
  // Five bytes hold one whole quad, 01 80 AC 0F, which is reversed to 0F AC 80 01; the leftover
  // byte keeps its place.
  PCF_Bytes_Swap32(bits, 5);
  EXPECT_EQ(Bytes(bits, bits + 5), (Bytes{0x0F, 0xAC, 0x80, 0x01, 0x12}));
}

#else

// GoogleTest does not let TEST and TEST_F share a suite name. It works here because the fixture of
// that name exists only in the other branch of the #if.
TEST(PcfDriverTest, AbsentAtThisLevel) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  EXPECT_EQ(KZ_OB_Get_Module(lib.library, "pcf"), nullptr);
  EXPECT_NE(KZ_OB_Get_Module(lib.library, "bdf"), nullptr);
}

#endif

}  // namespace
