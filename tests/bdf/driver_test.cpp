// The "bdf" driver through the default modules: faces, character maps, the
// strike, size requests, glyph loading and the "bdf" service.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "bdf/bdf_text.h"
#include "bdf/parser.h"
#include "engine/build_config.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

using bdftest::Font;
using bdftest::Glyph;

namespace {

// Opens small BDF texts through the library's public calls and checks what the resulting face
// shows: names, flags, character map, strike, glyphs and properties. The fixture shares one
// library, one text and one face among its helpers. Open closes the face before it, keeps its own
// copy of the new text and opens a face on those bytes, so a test can call it repeatedly, often
// once for each row of a case table. Face and slot pointers taken before an Open must not be used
// after it. The allocation test at the end keeps its face in a local variable, as many of its
// opens are meant to fail.
class BdfDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { KZ_OB_Add_Default_Modules(lib_.library); }
  void TearDown() override { Close(); }

  // The face is opened on a pointer into text_, not on the argument, which is often a temporary
  // that dies with the calling statement. Close has to run before the assignment, because the old
  // face was opened on the bytes that the assignment replaces. The library's error is returned
  // unchanged for the test to compare.
  OB_Error Open(const std::string& text) {
    Close();
    text_ = text;
    return KZ_OB_New_Memory_Face(lib_.library, reinterpret_cast<const OB_Byte*>(text_.data()),
                                 static_cast<OB_Int32>(text_.size()), 0, &face_);
  }
  // Clearing the pointer lets this run twice in a row, as when a test ends after a failed Open and
  // TearDown calls it again.
  void Close() {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
  }
  // Copies rows x pitch bytes, so the padding bits at the end of each row are compared too. A
  // glyph must have been loaded into the slot first, and the loop relies on a positive pitch. Two
  // rows with a pitch of 2 give four bytes.
  std::vector<OB_Byte> Rows() const {
    const OB_Bitmap& b = face_->glyph->bitmap;
    std::vector<OB_Byte> out;
    for (int r = 0; r < b.rows; r++)
      for (int k = 0; k < b.pitch; k++) out.push_back(b.buffer[r * b.pitch + k]);
    return out;
  }

  // Declared first and so destroyed last. TearDown has closed the face by then, while the library
  // still exists.
  obtest::TestLibrary lib_;
  std::string text_;
  OB_Face face_ = nullptr;
};

TEST_F(BdfDriverTest, FaceFields) {
  ASSERT_EQ(Open(Font(Glyph(66) + Glyph(65), 4,
                      "FAMILY_NAME \"Fixed\"\nSPACING \"C\"\nFONT_ASCENT 10\nFONT_DESCENT 2\n")),
            0);
  EXPECT_STREQ(face_->driver->root.clazz->module_name, "bdf");
  EXPECT_EQ(face_->num_faces, 1);
  EXPECT_EQ(face_->face_flags, 0x92 | OB_FACE_FLAG_FIXED_WIDTH);
  EXPECT_STREQ(face_->family_name, "Fixed");
  EXPECT_STREQ(face_->style_name, "Regular");
  // Only two glyphs are in the text, but CHARS says 4, so the count is 4 + 1 = 5 and not 2 + 1.
  EXPECT_EQ(face_->num_glyphs, 5);  // the CHARS count + the default glyph
  EXPECT_STREQ(KZ_OB_Get_X11_Font_Format(face_), "BDF");
  ASSERT_EQ(face_->num_fixed_sizes, 1);
  // 12 pixels high and no AVERAGE_WIDTH: width 8, size 8 x 64.
  EXPECT_EQ(face_->available_sizes[0].height, 12);
  EXPECT_EQ(face_->available_sizes[0].width, 8);
  EXPECT_EQ(face_->available_sizes[0].size, 8 * 64);
  EXPECT_EQ(face_->available_sizes[0].y_ppem, 8 * 64);
}

// The style name joins added style, weight, slant and set width. Values such as Normal, Medium or
// R add nothing, and Regular stands in when no part is left. Spaces within a part become hyphens,
// so that parts can still be told apart: "Semi Condensed" turns into "Semi-Condensed". Oblique
// sets the same flag as italic.
TEST_F(BdfDriverTest, StyleNames) {
  struct Case {
    const char* props;
    const char* style;
    OB_Int32 flags;
  } cases[] = {
      {"", "Regular", 0},
      {"WEIGHT_NAME \"Bold\"\nSLANT \"I\"\n", "Bold Italic",
       OB_STYLE_FLAG_BOLD | OB_STYLE_FLAG_ITALIC},
      {"SLANT \"o\"\nSETWIDTH_NAME \"Semi Condensed\"\n", "Oblique Semi-Condensed",
       OB_STYLE_FLAG_ITALIC},
      {"ADD_STYLE_NAME \"Sans Serif\"\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\n", "Sans-Serif", 0},
      {"ADD_STYLE_NAME \"Normal\"\nSETWIDTH_NAME \"normal\"\n", "Regular", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(Font(Glyph(65), 1, c.props)), 0) << c.props;
    EXPECT_STREQ(face_->style_name, c.style) << c.props;
    EXPECT_EQ(face_->style_flags, c.flags) << c.props;
  }
}

// A Unicode map needs both charset properties: registry ISO10646 with whatever encoding, or
// ISO8859 with encoding 1. The registry is compared without regard to case but over its whole
// length, so "ISO10646x" does not match. Another complete pair gives a map with no known encoding,
// and a missing property falls back to Adobe standard.
TEST_F(BdfDriverTest, CharacterMapByCharset) {
  constexpr OB_UInt32 kNone = OB_ENCODING_NONE;
  struct Case {
    const char* props;
    OB_UInt32 encoding;
    OB_UInt16 platform, encoding_id;
    bool current;
  } cases[] = {
      {"CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n", OB_ENCODING_UNICODE, 3, 1, true},
      {"CHARSET_REGISTRY \"iSo10646\"\nCHARSET_ENCODING \"anything\"\n", OB_ENCODING_UNICODE, 3, 1,
       true},
      {"CHARSET_REGISTRY \"iso8859\"\nCHARSET_ENCODING \"1\"\n", OB_ENCODING_UNICODE, 3, 1, true},
      {"CHARSET_REGISTRY \"ISO8859\"\nCHARSET_ENCODING \"2\"\n", kNone, 0, 0, false},
      {"CHARSET_REGISTRY \"ISO10646x\"\nCHARSET_ENCODING \"1\"\n", kNone, 0, 0, false},
      {"CHARSET_REGISTRY \"ISO8859\"\n", OB_ENCODING_ADOBE_STANDARD, 7, 0, true},
      {"", OB_ENCODING_ADOBE_STANDARD, 7, 0, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(Font(Glyph(66) + Glyph(65), 2, c.props)), 0) << c.props;
    ASSERT_EQ(face_->num_charmaps, 1) << c.props;
    const OB_CharMap map = face_->charmaps[0];
    EXPECT_EQ(map->encoding, c.encoding) << c.props;
    EXPECT_EQ(map->platform_id, c.platform) << c.props;
    EXPECT_EQ(map->encoding_id, c.encoding_id) << c.props;
    // A map of unknown encoding is still listed in charmaps, but it must not be selected on
    // opening.
    EXPECT_EQ(face_->charmap == map, c.current) << c.props;
  }
  // The last case, with no charset properties.
  const char* encoding = "x";
  // Both pointers start as non-null, so the checks below show that the call itself writes null and
  // does not just leave them alone.
  const char* registry = "x";
  EXPECT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), 0);
  EXPECT_EQ(encoding, nullptr);
  EXPECT_EQ(registry, nullptr);
  // Sorted codes: 65 is glyph 1, 66 glyph 2; the walk goes up.
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 65), 1u);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 66), 2u);
  // Glyph index 0 means the code is not in the font.
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 67), 0u);
  OB_UInt32 gindex = 0;
  EXPECT_EQ(KZ_OB_Get_First_Char(face_, &gindex), 65u);
  EXPECT_EQ(gindex, 1u);
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 65, &gindex), 66u);
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 66, &gindex), 0u);
  EXPECT_EQ(gindex, 0u);
  // One more than the largest 32-bit code wraps to 0. A walk that missed this would start again
  // and return 65 instead of ending.
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 0xFFFFFFFFu, &gindex), 0u);
}

// PIXEL_SIZE sets y_ppem when it is above 0, and otherwise the scaled point size does. In the
// second row y_ppem is 12 x 64 = 768, and x_ppem is 768 x 150 / 75 = 1536. That row has no
// POINT_SIZE, so size comes from the width, 8 x 64 = 512. A PIXEL_SIZE of 0 counts as absent,
// which leaves 765 in all three fields of the third row.
TEST_F(BdfDriverTest, Strike) {
  struct Case {
    const char* props;
    OB_Int16 width;
    OB_Pos size, x_ppem, y_ppem;
  } cases[] = {
      // (120 x 460800 + 36135) / 72270 = 765; y_ppem = size x 75 / 72.
      {"POINT_SIZE 120\nRESOLUTION_Y 75\nAVERAGE_WIDTH 80\n", 8, 765, 796, 796},
      {"PIXEL_SIZE 12\nRESOLUTION_X 150\nRESOLUTION_Y 75\n", 8, 512, 1536, 768},
      {"PIXEL_SIZE 0\nPOINT_SIZE 120\n", 8, 765, 765, 765},
      // Far beyond 32 bits when scaled: clamped, not wrapped.
      {"POINT_SIZE 2000000000\n", 8, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(Font(Glyph(65), 1, c.props)), 0) << c.props;
    const OB_Bitmap_Size& s = face_->available_sizes[0];
    // AVERAGE_WIDTH is in tenths of a pixel, so 80 gives 8.
    EXPECT_EQ(s.width, c.width) << c.props;
    EXPECT_EQ(s.size, c.size) << c.props;
    EXPECT_EQ(s.x_ppem, c.x_ppem) << c.props;
    EXPECT_EQ(s.y_ppem, c.y_ppem) << c.props;
  }
}

// A bitmap font has a single strike and cannot be scaled, so a request succeeds only if its height
// comes to exactly 12 pixels; 11 and 13 are both refused.
TEST_F(BdfDriverTest, SizeRequests) {
  ASSERT_EQ(Open(Font(Glyph(65), 1, "PIXEL_SIZE 12\nFONT_ASCENT 10\nFONT_DESCENT 2\n")), 0);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  EXPECT_EQ(face_->size->metrics.y_ppem, 12);
  EXPECT_EQ(face_->size->metrics.ascender, 10 * 64);
  // FONT_DESCENT is positive below the baseline in the file, while the metric is negative there,
  // hence the change of sign.
  EXPECT_EQ(face_->size->metrics.descender, -2 * 64);
  EXPECT_EQ(face_->size->metrics.max_advance, 8 * 64);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 13), OB_Err_Invalid_Pixel_Size);
  // 9 points at 96 dpi: 12 pixels.
  EXPECT_EQ(KZ_OB_Set_Char_Size(face_, 0, 9 * 64, 96, 96), 0);
  OB_Size_RequestRec real = {OB_SIZE_REQUEST_TYPE_REAL_DIM, 0, 12 * 64, 0, 0};
  EXPECT_EQ(KZ_OB_Request_Size(face_, &real), 0);
  real.height = 11 * 64;
  EXPECT_EQ(KZ_OB_Request_Size(face_, &real), OB_Err_Invalid_Pixel_Size);
  OB_Size_RequestRec cell = {OB_SIZE_REQUEST_TYPE_CELL, 0, 12 * 64, 0, 0};
  // The height would fit, so it is the kind of request that is refused here, with an error of its
  // own.
  EXPECT_EQ(KZ_OB_Request_Size(face_, &cell), OB_Err_Unimplemented_Feature);
  EXPECT_EQ(KZ_OB_Select_Size(face_, 0), 0);
}

TEST_F(BdfDriverTest, GlyphLoading) {
  // DEFAULT_CHAR 0 matches no glyph read: glyph 0 is encoded glyph 0 (code 32),
  // never one of the spare rows that CHARS 5 leaves zeroed.
  ASSERT_EQ(Open(Font(Glyph(65, "9 2 -1 -1", "FF80\n0100\n") + Glyph(32, "3 1 1 0", "E0\n"), 5,
                      "DEFAULT_CHAR 0\n")),
            0);
  // Glyph 0 is the default, 1 is code 32, 2 is code 65, and 3 to 5 are spare rows: CHARS 5 plus
  // one.
  ASSERT_EQ(face_->num_glyphs, 6);
  ASSERT_EQ(KZ_OB_Select_Size(face_, 0), 0);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 0, OB_LOAD_DEFAULT), 0);
  // The two glyphs differ in width, 3 and 9, so the width alone tells which one was loaded.
  EXPECT_EQ(face_->glyph->bitmap.width, 3);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 2, OB_LOAD_DEFAULT), 0);
  // The slot belongs to the face and is filled again by the next load, so these values must be
  // checked before glyph 5 is loaded.
  OB_GlyphSlot slot = face_->glyph;
  EXPECT_EQ(slot->format, OB_GLYPH_FORMAT_BITMAP);
  EXPECT_EQ(slot->bitmap.pixel_mode, OB_PIXEL_MODE_MONO);
  EXPECT_EQ(slot->bitmap.rows, 2);
  EXPECT_EQ(slot->bitmap.width, 9);
  EXPECT_EQ(slot->bitmap.pitch, 2);
  EXPECT_EQ(Rows(), (std::vector<OB_Byte>{0xFF, 0x80, 0x01, 0x00}));
  EXPECT_EQ(slot->bitmap_left, -1);
  // The top is the box's y offset plus its height: -1 + 2 = 1.
  EXPECT_EQ(slot->bitmap_top, 1);
  EXPECT_EQ(slot->metrics.horiAdvance, 8 * 64);
  EXPECT_EQ(slot->metrics.horiBearingX, -64);
  EXPECT_EQ(slot->metrics.horiBearingY, 64);
  EXPECT_EQ(slot->metrics.width, 9 * 64);
  EXPECT_EQ(slot->metrics.height, 2 * 64);
  // Spare rows load as empty glyphs; past the count is an error.
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 5, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->bitmap.rows, 0);
  EXPECT_NE(KZ_OB_Load_Glyph(face_, 6, OB_LOAD_DEFAULT), 0);
  // The bitmap renders as it is.
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 2, OB_LOAD_RENDER | OB_LOAD_TARGET_MONO), 0);
  EXPECT_EQ(Rows(), (std::vector<OB_Byte>{0xFF, 0x80, 0x01, 0x00}));

  // DEFAULT_CHAR naming a glyph makes it glyph 0.
  ASSERT_EQ(Open(Font(Glyph(65, "9 2 0 0", "FF80\n0100\n") + Glyph(32, "3 1 1 0", "E0\n"), 2,
                      "DEFAULT_CHAR 65\n")),
            0);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 0, OB_LOAD_DEFAULT), 0);
  // Width 9 is the glyph of code 65. Without the property, glyph 0 would be code 32 with width 3,
  // as in the first font.
  EXPECT_EQ(face_->glyph->bitmap.width, 9);
}

// The parser leaves such a glyph without a buffer but with its size set. The driver must supply
// zeroed rows in its place: 12 pixels take 2 bytes, times 3 rows makes 6.
TEST_F(BdfDriverTest, GlyphWithoutBitmapIsBlank) {
  ASSERT_EQ(Open(Font("STARTCHAR a\nENCODING 65\nBBX 12 3 0 0\nENDCHAR\n", 1)), 0);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 1, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->bitmap.rows, 3);
  EXPECT_EQ(face_->glyph->bitmap.pitch, 2);
  EXPECT_EQ(Rows(), std::vector<OB_Byte>(6, 0));
}

// The fourth number of SIZE is the depth in bits a pixel. The parser itself accepts 16, so the
// refusal at the end comes from the driver.
TEST_F(BdfDriverTest, Depths) {
  struct Case {
    const char* size;
    int mode;
    // -1 means that the gray count is not checked for this depth.
    int grays;
  } cases[] = {{"10 75 75 2", OB_PIXEL_MODE_GRAY2, -1},
               {"10 75 75 4", OB_PIXEL_MODE_GRAY4, -1},
               {"10 75 75 8", OB_PIXEL_MODE_GRAY, 256}};
  for (const Case& c : cases) {
    ASSERT_EQ(Open(Font(Glyph(65, "2 1 0 0", "FFFF\n"), 1, "", c.size)), 0) << c.size;
    ASSERT_EQ(KZ_OB_Load_Glyph(face_, 1, OB_LOAD_DEFAULT), 0);
    EXPECT_EQ(face_->glyph->bitmap.pixel_mode, c.mode) << c.size;
    if (c.grays > 0) {
      EXPECT_EQ(face_->glyph->bitmap.num_grays, c.grays);
    }
  }
  // Depth 16 has no pixel mode: such a font is refused.
  EXPECT_EQ(Open(Font(Glyph(65, "2 1 0 0", "FFFFFFFF\n"), 1, "", "10 75 75 16")),
            OB_Err_Invalid_File_Format);
}

TEST_F(BdfDriverTest, Properties) {
  ASSERT_EQ(Open(Font(Glyph(65), 1,
                      "CHARSET_REGISTRY \"ISO8859\"\nCHARSET_ENCODING \"1\"\nPOINT_SIZE -5\n"
                      "DEFAULT_CHAR 65\n_OWN \"x y\"\n")),
            0);
  BDF_PropertyRec prop = {};
  ASSERT_EQ(KZ_OB_Get_BDF_Property(face_, "POINT_SIZE", &prop), 0);
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_INTEGER);
  EXPECT_EQ(prop.u.integer, -5);
  ASSERT_EQ(KZ_OB_Get_BDF_Property(face_, "DEFAULT_CHAR", &prop), 0);
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_CARDINAL);
  EXPECT_EQ(prop.u.cardinal, 65u);
  ASSERT_EQ(KZ_OB_Get_BDF_Property(face_, "_OWN", &prop), 0);
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_ATOM);
  EXPECT_STREQ(prop.u.atom, "x y");
  EXPECT_EQ(KZ_OB_Get_BDF_Property(face_, "NOT_THERE", &prop), OB_Err_Invalid_Argument);
  // prop still held the atom from the lookup before. A failed lookup has to reset the type, or a
  // caller could read an old value as the answer.
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_NONE);
  const char* encoding = nullptr;
  const char* registry = nullptr;
  ASSERT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), 0);
  EXPECT_STREQ(encoding, "1");
  EXPECT_STREQ(registry, "ISO8859");
}

TEST_F(BdfDriverTest, WhatIsNotBdf) {
  // Text that is not BDF is left to others (no other default driver takes it).
  const std::string text = "hello\nworld\n";
  // Only a missing STARTFONT turns into this error, which tells the library that the format is not
  // this driver's.
  EXPECT_EQ(Open(text), OB_Err_Unknown_File_Format);
  // No line end in the first 65536 bytes.
  EXPECT_EQ(Open(std::string(70000, 'A')), OB_Err_Invalid_Argument);
  // Comments are passed over, so the parser runs out of text before it meets a keyword; that is
  // not the same as finding a wrong first one.
  EXPECT_EQ(Open("COMMENT only\n"), OB_Err_Invalid_File_Format);
  // Parser errors other than a missing STARTFONT come through unchanged.
  EXPECT_EQ(Open(bdftest::Header() + "CHARS 1\n"), BDF_Err_End_In_Glyphs);
  EXPECT_EQ(face_, nullptr);
}

// Refuses the first allocation, then the second, and so on until a face opens with none refused,
// so each failure point on the way is tried once. The text sets family, weight and charset so that
// the work done for them is covered as well.
TEST_F(BdfDriverTest, RefusedAllocationsUnwind) {
  const std::string text = Font(Glyph(66) + Glyph(65), 2,
                                "FAMILY_NAME \"Fixed\"\nWEIGHT_NAME \"Bold\"\n"
                                "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n");
  for (long n = 1;; n++) {
    // The library holds memory of its own, so a failed open must return to this count and not to
    // zero. The failure counter also carries over between rounds and is compared with its earlier
    // value.
    const long live = lib_.mem.live;
    const long failures = lib_.mem.failures;
    lib_.mem.FailNth(n);
    OB_Face face = nullptr;
    OB_Error error =
        KZ_OB_New_Memory_Face(lib_.library, reinterpret_cast<const OB_Byte*>(text.data()),
                              static_cast<OB_Int32>(text.size()), 0, &face);
    const bool failed = lib_.mem.failures != failures;
    // Reset before the face is closed or the next round begins, so that the refusal applies to the
    // open call alone.
    lib_.mem.FailNth(0);
    if (!failed) {
      ASSERT_EQ(error, 0);
      KZ_OB_Done_Face(face);
      break;
    }
    // The error must reach the caller as it is, not as an unknown format or as a success with
    // parts left out.
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
    EXPECT_EQ(lib_.mem.live, live) << n;
  }
}

}  // namespace
