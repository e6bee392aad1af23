// Glyph loading of the "winfonts" driver: column bytes turned into rows, the
// default glyph, metrics, and glyphs whose table entry or bitmap lies outside the
// font.
#include "winfonts/winfonts_support.h"

namespace {

using wftest::WinfontsLibrary;

TEST(WinfontsGlyphs, ColumnBytesBecomeRows) {
  WinfontsLibrary w;
  OB_Face face = nullptr;
  ASSERT_EQ(w.Open("v2.fnt", 0, &face), OB_Err_Ok);
  OB_GlyphSlot slot = face->glyph;

  // 12 pixels wide and 2 rows high, stored as A0 A1 B0 B1.
  ASSERT_EQ(KZ_OB_Load_Glyph(face, 1, OB_LOAD_DEFAULT), OB_Err_Ok);
  EXPECT_EQ(slot->format, OB_GLYPH_FORMAT_BITMAP);
  EXPECT_EQ(slot->bitmap.pixel_mode, OB_PIXEL_MODE_MONO);
  EXPECT_EQ(slot->bitmap.width, 12);
  EXPECT_EQ(slot->bitmap.rows, 2);
  ASSERT_EQ(slot->bitmap.pitch, 2);
  const OB_Byte expected[] = {0xA0, 0xB0, 0xA1, 0xB1};
  for (int i = 0; i < 4; i++) EXPECT_EQ(slot->bitmap.buffer[i], expected[i]) << i;
  EXPECT_EQ(slot->bitmap_left, 0);
  EXPECT_EQ(slot->bitmap_top, 2);
  EXPECT_EQ(slot->metrics.width, 12 * 64);
  EXPECT_EQ(slot->metrics.height, 2 * 64);
  EXPECT_EQ(slot->metrics.horiBearingX, 0);
  EXPECT_EQ(slot->metrics.horiBearingY, 2 * 64);
  EXPECT_EQ(slot->metrics.horiAdvance, 12 * 64);
  EXPECT_EQ(slot->metrics.vertAdvance, 2 * 64);

  // Glyph 0 is the default character, 1 counted from the first: glyph 2's bitmap.
  ASSERT_EQ(KZ_OB_Load_Glyph(face, 0, OB_LOAD_DEFAULT), OB_Err_Ok);
  ASSERT_EQ(slot->bitmap.width, 8);
  EXPECT_EQ(slot->bitmap.buffer[0], 0xFF);
  EXPECT_EQ(slot->bitmap.buffer[1], 0x81);

  EXPECT_EQ(KZ_OB_Load_Glyph(face, 3, OB_LOAD_DEFAULT), OB_Err_Ok);
  EXPECT_EQ(KZ_OB_Load_Glyph(face, 4, OB_LOAD_DEFAULT), OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);
}

TEST(WinfontsGlyphs, GlyphsOutsideTheFontAreRefused) {
  WinfontsLibrary w;
  const struct {
    const char* file;
    OB_UInt32 glyph;
    OB_Error error;
  } cases[] = {
      // A bitmap that ends exactly at the end of the font is whole.
      {"glyph_at_end.fnt", 4, OB_Err_Ok},
      {"glyph_past_end.fnt", 4, OB_Err_Invalid_File_Format},
      {"glyph_past_end.fnt", 3, OB_Err_Ok},
      {"glyph_offset_outside.fnt", 4, OB_Err_Invalid_File_Format},
      // A default character beyond the last character has no entry of its own.
      {"default_outside.fnt", 0, OB_Err_Invalid_File_Format},
      {"default_outside.fnt", 1, OB_Err_Ok},
      // Characters 32 to 250 announced, four glyphs stored: the last entries
      // lie past the end of the font.
      {"table_past_end.fnt", 219, OB_Err_Invalid_File_Format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " glyph " + std::to_string(c.glyph));
    OB_Face face = nullptr;
    ASSERT_EQ(w.Open(c.file, 0, &face), OB_Err_Ok);
    EXPECT_EQ(KZ_OB_Load_Glyph(face, c.glyph, OB_LOAD_DEFAULT), c.error);
    KZ_OB_Done_Face(face);
  }
}

TEST(WinfontsGlyphs, RealFontLoadsEveryGlyph) {
  const char* path = "/usr/share/wine/fonts/sserife.fon";
  WinfontsLibrary w;
  OB_Open_Args args = {};
  args.flags = OB_OPEN_PATHNAME | OB_OPEN_DRIVER;
  args.pathname = path;
  args.driver = w.driver;
  OB_Face face = nullptr;
  OB_Error error = KZ_OB_Open_Face(w.lib.library, &args, -1, &face);
  if (error == OB_Err_Cannot_Open_Resource) GTEST_SKIP() << "fonts-wine is not installed";
  ASSERT_EQ(error, OB_Err_Ok);
  const OB_Int32 faces = face->num_faces;
  KZ_OB_Done_Face(face);
  EXPECT_EQ(faces, 3);
  for (OB_Int32 f = 0; f < faces; f++) {
    ASSERT_EQ(KZ_OB_Open_Face(w.lib.library, &args, f, &face), OB_Err_Ok);
    EXPECT_STREQ(face->family_name, "MS Sans Serif");
#if OMBREL_LEVEL_LEGACY
    EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0,
                                    static_cast<OB_UInt32>(face->available_sizes[0].y_ppem >> 6)),
              OB_Err_Ok);
#else
    EXPECT_EQ(KZ_OB_Select_Size(face, 0), OB_Err_Ok);
#endif
    for (OB_Int32 g = 0; g < face->num_glyphs; g++)
      EXPECT_EQ(KZ_OB_Load_Char(face, static_cast<OB_UInt32>(g + 31), OB_LOAD_DEFAULT), 0) << g;
    KZ_OB_Done_Face(face);
  }
}

}  // namespace
