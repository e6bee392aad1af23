// Opening Windows fonts with the "winfonts" driver: face counts and indices in
// executables, the face's fields, strike, character map, size requests, the
// header service, and every refusal of a malformed file.
#include <string.h>

#include "ombrel/format_queries.h"
#include "winfonts/winfonts_support.h"

namespace {

using wftest::WinfontsLibrary;

// Valid indices run from 0 to the count minus one: three.fon counts 3 fonts, so index 2 opens and
// index 3 is refused. A bare .fnt file behaves as a container with one font.
TEST(WinfontsFaces, ExecutablesCountTheirFontsAndRefuseIndicesBeyond) {
  WinfontsLibrary w;
  EXPECT_EQ(w.CountFaces("three.fon"), 3);
  EXPECT_EQ(w.CountFaces("two.dll"), 2);
  EXPECT_EQ(w.CountFaces("v3.fnt"), 1);

  struct Case {
    const char* file;
    OB_Int32 index;
    const char* family;  // null: the open fails with 6
  } cases[] = {
      {"three.fon", 0, "Fixture Three"},
      {"three.fon", 1, "Fixture Two"},
      {"three.fon", 2, "Fixture Bold"},
      {"three.fon", 3, nullptr},
      {"two.dll", 0, "Fixture Two"},
      {"two.dll", 1, "Fixture Three"},
      {"two.dll", 2, nullptr},
      {"v2.fnt", 0, "Fixture Two"},
      {"v2.fnt", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " face " + std::to_string(c.index));
    OB_Face face = nullptr;
    OB_Error error = w.Open(c.file, c.index, &face);
    // A refused index must leave the face null. The loop moves on here because the checks further
    // down dereference the face.
    if (!c.family) {
      EXPECT_EQ(error, OB_Err_Invalid_Argument);
      EXPECT_EQ(face, nullptr);
      continue;
    }
    ASSERT_EQ(error, OB_Err_Ok);
    EXPECT_STREQ(face->family_name, c.family);
    EXPECT_EQ(face->face_index, c.index);
    KZ_OB_Done_Face(face);
  }
}

TEST(WinfontsFaces, FieldsStrikeAndStyleComeFromTheHeader) {
  WinfontsLibrary w;
  struct Case {
    const char* file;
    OB_Int32 face_flags;
    OB_Int32 style_flags;
    const char* style;
    OB_Int32 num_glyphs;
    // The first two values are whole pixels, the last three 26.6 fixed point. For v3.fnt the
    // height 6 is pixel height 5 plus external leading 1. Five pixels at 96 dpi are 5 * 72 / 96 =
    // 3.75 points, so size is 3.75 * 64 = 240 and y_ppem is 5 * 64 = 320. At 120 dpi the same size
    // gives 6.25 pixels across, rounded to 6, so x_ppem is 6 * 64 = 384.
    OB_Bitmap_Size strike;  // height, width, size, x_ppem, y_ppem
  } cases[] = {
      // 9 points at 96 dpi would be 12 pixels, more than the 5 pixels of the font:
      // the strike takes the pixel height and the size follows it.
      {"v3.fnt",
       OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_HORIZONTAL,
       OB_STYLE_FLAG_ITALIC,
       "Italic",
       5,
       {6, 10, 240, 384, 320}},
      {"v2.fnt",
       OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_HORIZONTAL,
       0,
       "Regular",
       4,
       {2, 9, 128, 128, 128}},
      {"bold_italic.fnt",
       OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_HORIZONTAL | OB_FACE_FLAG_FIXED_WIDTH,
       OB_STYLE_FLAG_ITALIC | OB_STYLE_FLAG_BOLD,
       "Bold Italic",
       3,
       {5, 8, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OB_Face face = nullptr;
    ASSERT_EQ(w.Open(c.file, 0, &face), OB_Err_Ok);
    EXPECT_EQ(face->num_faces, 1);
    EXPECT_EQ(face->face_flags, c.face_flags);
    EXPECT_EQ(face->style_flags, c.style_flags);
    EXPECT_STREQ(face->style_name, c.style);
    EXPECT_EQ(face->num_glyphs, c.num_glyphs);
    // This has to stop the test on a mismatch, since the next line indexes the array.
    ASSERT_EQ(face->num_fixed_sizes, 1);
    // The reference points into the face's own data, so it may be used only until the face is
    // released.
    const OB_Bitmap_Size& s = face->available_sizes[0];
    EXPECT_EQ(s.height, c.strike.height);
    EXPECT_EQ(s.width, c.strike.width);
    EXPECT_EQ(s.size, c.strike.size);
    EXPECT_EQ(s.x_ppem, c.strike.x_ppem);
    EXPECT_EQ(s.y_ppem, c.strike.y_ppem);
    KZ_OB_Done_Face(face);
  }
}

// Glyph 0 stands for every code outside the range, and the others follow the codes from 1: glyph =
// code - first + 1. For v3.fnt 65 gives 1 and 68 gives 4, which together with glyph 0 makes the
// face's 5 glyphs.
TEST(WinfontsFaces, CharacterMapCoversFirstToLastCharacter) {
  WinfontsLibrary w;
  OB_Face mac = nullptr, plain = nullptr;
  ASSERT_EQ(w.Open("v3.fnt", 0, &mac), OB_Err_Ok);    // charset 77, characters 65..68
  ASSERT_EQ(w.Open("v2.fnt", 0, &plain), OB_Err_Ok);  // charset 0, characters 32..34

  ASSERT_EQ(mac->num_charmaps, 1);
  // The map is already active after opening, which is why the lookups below need no call to select
  // one.
  EXPECT_EQ(mac->charmap, mac->charmaps[0]);
  EXPECT_EQ(mac->charmap->encoding, OB_ENCODING_APPLE_ROMAN);
  EXPECT_EQ(mac->charmap->platform_id, 1);
  EXPECT_EQ(mac->charmap->encoding_id, 0);
  ASSERT_EQ(plain->num_charmaps, 1);
  EXPECT_EQ(plain->charmap->encoding, OB_ENCODING_NONE);
  EXPECT_EQ(plain->charmap->platform_id, 0);

  const struct {
    OB_UInt32 code, glyph;
  } lookups[] = {{0, 0}, {64, 0}, {65, 1}, {67, 3}, {68, 4}, {69, 0}, {0xFFFFFFFFu, 0}};
  // The codes probe both edges of the range and the extremes. Codes below 65 must not wrap around
  // in unsigned subtraction and come out as a glyph.
  for (const auto& l : lookups) EXPECT_EQ(KZ_OB_Get_Char_Index(mac, l.code), l.glyph) << l.code;

  OB_UInt32 glyph = 0;
  OB_UInt32 code = KZ_OB_Get_First_Char(mac, &glyph);
  EXPECT_EQ(code, 65u);
  EXPECT_EQ(glyph, 1u);
  code = KZ_OB_Get_Next_Char(mac, 67, &glyph);
  EXPECT_EQ(code, 68u);
  EXPECT_EQ(glyph, 4u);
  // Stepping past the last character ends the walk, and glyph 0 marks that end.
  code = KZ_OB_Get_Next_Char(mac, 68, &glyph);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(glyph, 0u);
  // Adding one to the largest code would wrap to 0. The walk must end here too, not start again at
  // character 65.
  code = KZ_OB_Get_Next_Char(mac, 0xFFFFFFFFu, &glyph);
  EXPECT_EQ(glyph, 0u);
  KZ_OB_Done_Face(mac);
  KZ_OB_Done_Face(plain);
}

TEST(WinfontsFaces, SizeRequestsMatchOnlyTheStrike) {
  WinfontsLibrary w;
  OB_Face face = nullptr;
  ASSERT_EQ(w.Open("v3.fnt", 0, &face), OB_Err_Ok);  // y_ppem 5 pixels, pixel height 5

  // Only the vertical size decides the match: 6 is the strike's horizontal ppem, yet it is refused
  // as a height.
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 6), OB_Err_Invalid_Pixel_Size);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 5), OB_Err_Ok);
  // The later checks read through this reference, so they see what each following request leaves
  // in the active size.
  const OB_Size_Metrics& m = face->size->metrics;
  EXPECT_EQ(m.y_ppem, 5);
  EXPECT_EQ(m.x_ppem, 6);
  EXPECT_EQ(m.ascender, 4 * 64);
  // The descender is the ascent minus the pixel height, hence negative: 4 - 5 is one pixel below
  // the baseline, or -64.
  EXPECT_EQ(m.descender, (4 - 5) * 64);
  EXPECT_EQ(m.max_advance, 17 * 64);

#if OMBREL_LEVEL_LEGACY
  // 3.75 points at 96 dpi are 5 pixels.
  EXPECT_EQ(KZ_OB_Set_Char_Size(face, 0, 240, 0, 96), OB_Err_Ok);
  EXPECT_EQ(m.y_ppem, 5);
  // At 72 dpi the same 3.75 points are only 3.75 pixels, which does not round to the strike's 5.
  EXPECT_EQ(KZ_OB_Set_Char_Size(face, 0, 240, 0, 72), OB_Err_Invalid_Pixel_Size);
#else
  // A real-dimension request is compared with the font's pixel height, a nominal one with the
  // strike's y_ppem. Both are 5 in this font. With zero resolutions the height is taken as pixels
  // in 26.6 units.
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_REAL_DIM, 0, 5 * 64, 0, 0};
  EXPECT_EQ(KZ_OB_Request_Size(face, &req), OB_Err_Ok);
  req.height = 4 * 64;
  EXPECT_EQ(KZ_OB_Request_Size(face, &req), OB_Err_Invalid_Pixel_Size);
  // 3.75 points at 96 dpi are 5 pixels.
  req = {OB_SIZE_REQUEST_TYPE_NOMINAL, 0, 240, 0, 96};
  EXPECT_EQ(KZ_OB_Request_Size(face, &req), OB_Err_Ok);
  req.type = OB_SIZE_REQUEST_TYPE_BBOX;
  EXPECT_EQ(KZ_OB_Request_Size(face, &req), OB_Err_Unimplemented_Feature);
  EXPECT_EQ(KZ_OB_Select_Size(face, 0), OB_Err_Ok);
#endif
  EXPECT_EQ(m.ascender, 4 * 64);
  KZ_OB_Done_Face(face);
}

TEST(WinfontsFaces, HeaderServiceCopiesTheWholeHeader) {
  WinfontsLibrary w;
  OB_Face v3 = nullptr, v2 = nullptr;
  ASSERT_EQ(w.Open("v3.fnt", 0, &v3), OB_Err_Ok);
  ASSERT_EQ(w.Open("v2.fnt", 0, &v2), OB_Err_Ok);

  FNT_Header h = {};
  ASSERT_EQ(KZ_OB_Get_WinFNT_Header(v3, &h), OB_Err_Ok);
  EXPECT_EQ(h.version, 0x300);
  // Twelve bytes take in the terminating zero after the 11 characters of text.
  EXPECT_EQ(memcmp(h.copyright, "(c) fixture", 12), 0);
  EXPECT_EQ(h.nominal_point_size, 9);
  EXPECT_EQ(h.vertical_resolution, 96);
  EXPECT_EQ(h.horizontal_resolution, 120);
  EXPECT_EQ(h.ascent, 4);
  EXPECT_EQ(h.external_leading, 1);
  EXPECT_EQ(h.italic, 1);
  EXPECT_EQ(h.weight, 700);
  EXPECT_EQ(h.charset, 77);
  EXPECT_EQ(h.pixel_height, 5);
  EXPECT_EQ(h.avg_width, 10);
  EXPECT_EQ(h.max_width, 17);
  EXPECT_EQ(h.first_char, 65);
  EXPECT_EQ(h.last_char, 68);
  EXPECT_EQ(h.default_char, 2);
  EXPECT_EQ(h.flags, 0x10u);
  EXPECT_EQ(h.A_space, 1);
  EXPECT_EQ(h.B_space, 2);
  EXPECT_EQ(h.C_space, 3);
  EXPECT_EQ(h.color_table_offset, 0x2345);  // the low half of 0x12345

  // Version 2.0 has none of the 3.0 fields.
  memset(&h, 0xFF, sizeof h);
  // The structure was filled with 0xFF beforehand, so the zeros expected below must be written by
  // the service and cannot be left over from an earlier value.
  ASSERT_EQ(KZ_OB_Get_WinFNT_Header(v2, &h), OB_Err_Ok);
  EXPECT_EQ(h.version, 0x200);
  EXPECT_EQ(h.flags, 0u);
  EXPECT_EQ(h.A_space, 0);
  EXPECT_EQ(h.B_space, 0);
  EXPECT_EQ(h.C_space, 0);
  EXPECT_EQ(h.color_table_offset, 0);

  EXPECT_STREQ(KZ_OB_Get_X11_Font_Format(v2), "Windows FNT");
  EXPECT_EQ(KZ_OB_Get_WinFNT_Header(v2, nullptr), OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(v3);
  KZ_OB_Done_Face(v2);
}

TEST(WinfontsFaces, MalformedFilesAreRefused) {
  WinfontsLibrary w;
  const struct {
    const char* file;
    OB_Error error;
  } cases[] = {
      // Not a font this driver reads: the next driver may try.
      {"vector.fnt", OB_Err_Unknown_File_Format},
      {"bad_version.fnt", OB_Err_Unknown_File_Format},
      {"small_file_size.fnt", OB_Err_Unknown_File_Format},
      {"ne_vector.fon", OB_Err_Unknown_File_Format},
      // Fonts and executables whose data runs past the file.
      {"truncated.fnt", OB_Err_Invalid_Stream_Operation},
      {"ne_font_past_end.fon", OB_Err_Invalid_Stream_Operation},
      // Malformed fonts.
      {"name_past_end.fnt", OB_Err_Invalid_File_Format},
      {"reversed_range.fnt", OB_Err_Invalid_File_Format},
      // Malformed NE executables.
      {"ne_no_fonts.fon", OB_Err_Invalid_File_Format},
      {"ne_table_cut.fon", OB_Err_Invalid_File_Format},
      {"ne_reversed_table.fon", OB_Err_Invalid_File_Format},
      // PE executables: other machines, broken resource trees.
      {"pe_amd64.dll", OB_Err_Invalid_File_Format},
      {"pe_optional_64.dll", OB_Err_Invalid_File_Format},
      {"pe_no_section.dll", OB_Err_Invalid_File_Format},
      {"pe_root_not_dir.dll", OB_Err_Invalid_File_Format},
      {"pe_name_not_dir.dll", OB_Err_Invalid_File_Format},
      {"pe_language_is_dir.dll", OB_Err_Invalid_File_Format},
      {"pe_directory_outside.dll", OB_Err_Invalid_File_Format},
      {"pe_data_outside.dll", OB_Err_Invalid_File_Format},
      // Directories shared by every entry: billions of paths through a few
      // kilobytes, refused instead of walked.
      {"pe_shared_directories.dll", OB_Err_Invalid_File_Format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    OB_Face face = nullptr;
    // The exact error matters: an unknown format lets another driver try the file, while the other
    // codes say that the data itself is broken.
    EXPECT_EQ(w.Open(c.file, 0, &face), c.error);
    EXPECT_EQ(face, nullptr);
  }
  OB_Face face = nullptr;
  // Counting with index -1 must also refuse the shared directories, not only opening a particular
  // face.
  EXPECT_EQ(w.Open("pe_shared_directories.dll", -1, &face), OB_Err_Invalid_File_Format);

  // Without a named driver, none of them opens: probing reports an unknown or an
  // invalid format.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<OB_Byte> data = wftest::ReadFixture(c.file);
    OB_Error error = KZ_OB_New_Memory_Face(w.lib.library, data.data(),
                                           static_cast<OB_Int32>(data.size()), 0, &face);
    // Probing narrows the outcome: truncated.fnt gave a stream error above, but here that code
    // would fail the check.
    EXPECT_TRUE(error == OB_Err_Unknown_File_Format || error == OB_Err_Invalid_File_Format)
        << error;
  }
}

TEST(WinfontsFaces, RefusedAllocationsUnwindCompletely) {
  for (const char* file : {"three.fon", "two.dll", "v3.fnt"}) {
    SCOPED_TRACE(file);
    bool opened = false;
    // Each round refuses a later allocation until the open succeeds. If opening took 10
    // allocations, rounds 1 to 10 would fail and round 11 would open the face. The bound of 64
    // keeps the loop finite, and the check after it fails if no round got that far.
    for (long n = 1; n < 64 && !opened; n++) {
      // A new library for each round keeps one failed open from influencing the next.
      WinfontsLibrary w;
      std::vector<OB_Byte> data = wftest::ReadFixture(file);
      w.lib.mem.FailNth(n);
      OB_Face face = nullptr;
      // The executables are opened at their second font, so that the search goes past the first
      // one; v3.fnt has only face 0.
      const OB_Int32 index = strcmp(file, "v3.fnt") == 0 ? 0 : 1;
      OB_Error error = KZ_OB_New_Memory_Face(w.lib.library, data.data(),
                                             static_cast<OB_Int32>(data.size()), index, &face);
      if (!error) {
        opened = true;
        // The refusal may still be pending when the open needed fewer than n allocations, and
        // would otherwise hit the glyph load.
        w.lib.mem.FailNth(0);
        EXPECT_EQ(KZ_OB_Load_Glyph(face, 1, OB_LOAD_DEFAULT), OB_Err_Ok);
        KZ_OB_Done_Face(face);
      } else {
        // Running out of memory must come back as such and not be turned into a format error by
        // the probing.
        EXPECT_EQ(error, OB_Err_Out_Of_Memory) << "allocation " << n;
      }
    }
    EXPECT_TRUE(opened);
  }
}

}  // namespace
