// The "type1" driver on the fixtures of tests/fixtures/make_type1_fixtures.py and
// the fonts of fonts-urw-base35: the three file forms, .notdef rules, names and
// flags, Multiple Masters, PFM and AFM metrics, malformed fonts, hinted loads.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/build_config.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace {

namespace cfg = ombrel::build;

std::string Fixture(const char* name) {
  return std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/type1/" + name;
}

const char kUrw[] = "/usr/share/fonts/type1/urw-base35/";

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  int c;
  while ((c = fgetc(f)) != EOF) data.push_back(static_cast<unsigned char>(c));
  fclose(f);
  return data;
}

class Type1Test : public ::testing::Test {
 protected:
  void SetUp() override { KZ_OB_Add_Default_Modules(lib_.library); }
  OB_Face Open(const std::string& path, OB_Error* error = nullptr, OB_Int32 index = 0) {
    OB_Face face = nullptr;
    OB_Error e = KZ_OB_New_Face(lib_.library, path.c_str(), index, &face);
    if (error) *error = e;
    return e ? nullptr : face;
  }
  OB_Face OpenMemory(const std::vector<unsigned char>& data, OB_Error* error) {
    OB_Face face = nullptr;
    *error = KZ_OB_New_Memory_Face(lib_.library, data.data(), static_cast<OB_Int32>(data.size()), 0,
                                   &face);
    return *error ? nullptr : face;
  }
  // Every glyph's outline, unscaled, as one string.
  static std::string Outlines(OB_Face face) {
    std::string out;
    char buf[64];
    for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
      OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_SCALE);
      snprintf(buf, sizeof buf, "%d:%d:%d|", g, error, face->glyph->metrics.horiAdvance);
      out += buf;
      const OB_Outline& o = face->glyph->outline;
      for (int p = 0; p < o.n_points; p++) {
        snprintf(buf, sizeof buf, "%d,%d,%d;", o.points[p].x, o.points[p].y, o.tags[p]);
        out += buf;
      }
    }
    return out;
  }
  static OB_UInt32 GlyphByName(OB_Face face, const char* name) {
    return KZ_OB_Get_Name_Index(face, const_cast<char*>(name));
  }

  obtest::TestLibrary lib_;
};

TEST_F(Type1Test, PfaHexAndPfbFormsReadTheSame) {
  OB_Face pfa = Open(Fixture("simple.pfa"));
  OB_Face hex = Open(Fixture("hex.pfa"));
  OB_Face pfb = Open(Fixture("simple.pfb"));
  ASSERT_TRUE(pfa && hex && pfb);
  std::string a = Outlines(pfa);
  EXPECT_EQ(a, Outlines(hex));
  EXPECT_EQ(a, Outlines(pfb));
  // The same file read from memory (the clear text stays in the caller's block).
  std::vector<unsigned char> data = ReadFile(Fixture("hex.pfa"));
  OB_Error error;
  OB_Face memory_face = OpenMemory(data, &error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(a, Outlines(memory_face));
  for (OB_Face f : {pfa, hex, pfb, memory_face}) KZ_OB_Done_Face(f);
}

TEST_F(Type1Test, NotdefRulesAndNames) {
  // .notdef is the fifth glyph of simple.pfa: it changes places with the first.
  OB_Face face = Open(Fixture("simple.pfa"));
  ASSERT_TRUE(face);
  char name[32];
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face, 0, name, sizeof name), 0);
  EXPECT_STREQ(name, ".notdef");
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face, 4, name, sizeof name), 0);
  EXPECT_STREQ(name, "space");
  EXPECT_STREQ(face->family_name, "Fixture Sans");
  EXPECT_STREQ(face->style_name, "Bold Italic");
  EXPECT_EQ(face->style_flags, OB_STYLE_FLAG_ITALIC | OB_STYLE_FLAG_BOLD);
  EXPECT_EQ(face->face_flags & 0xFFF, 0xA11);
  EXPECT_EQ(face->height, 1200);  // 1000 x 12 / 10, taller than the bounding box
  // The legacy reader keeps FontName's leading run of name characters.
  EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face),
               cfg::kLegacy ? "FixtureSans" : "FixtureSans-BoldItalic");
  EXPECT_STREQ(KZ_OB_Get_X11_Font_Format(face), "Type 1");
  if (cfg::kCurrent) {
    EXPECT_EQ(KZ_OB_Get_FSType_Flags(face), 4);
  }
  PS_PrivateRec priv;
  ASSERT_EQ(KZ_OB_Get_PS_Font_Private(face, &priv), 0);
  EXPECT_EQ(priv.num_blue_values, 6);  // seven values count as six
  EXPECT_EQ(priv.password, 5839);
  EXPECT_EQ(priv.min_feature[0], 16);
  KZ_OB_Done_Face(face);

  // No .notdef: a blank one (advance 333) at index 0, the first glyph moved last.
  face = Open(Fixture("noleniv.pfa"));
  ASSERT_TRUE(face);
  EXPECT_EQ(face->num_glyphs, 9);
  ASSERT_EQ(KZ_OB_Load_Glyph(face, 0, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 333);
  EXPECT_EQ(face->glyph->outline.n_points, 0);
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face, 8, name, sizeof name), 0);
  EXPECT_STREQ(name, "space");
  // lenIV -1: plain charstrings give the same outlines as the encrypted font.
  OB_Face simple = Open(Fixture("simple.pfa"));
  ASSERT_TRUE(simple);
  OB_UInt32 o1 = GlyphByName(face, "O"), o2 = GlyphByName(simple, "O");
  ASSERT_EQ(KZ_OB_Load_Glyph(face, o1, OB_LOAD_NO_SCALE), 0);
  OB_Vector first = face->glyph->outline.points[3];
  ASSERT_EQ(KZ_OB_Load_Glyph(simple, o2, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(first.x, simple->glyph->outline.points[3].x);
  EXPECT_EQ(first.y, simple->glyph->outline.points[3].y);
  // The counted encoding: codes 0, 1, 3.
  OB_UInt32 a = GlyphByName(face, "A");
  bool custom = false;
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    if (face->charmaps[i]->platform_id != 7) continue;
    custom = true;
    KZ_OB_Set_Charmap(face, face->charmaps[i]);
    EXPECT_EQ(KZ_OB_Get_Char_Index(face, 0), a);
    EXPECT_EQ(KZ_OB_Get_Char_Index(face, 1), o1);
    EXPECT_EQ(KZ_OB_Get_Char_Index(face, 2), 0u);
  }
  EXPECT_TRUE(custom);
  KZ_OB_Done_Face(simple);
  KZ_OB_Done_Face(face);
}

TEST_F(Type1Test, FaceIndexProbeAndRange) {
  OB_Error error;
  OB_Face face = Open(Fixture("simple.pfa"), &error, -1);
  EXPECT_EQ(error, 0);
  if (face) KZ_OB_Done_Face(face);
  face = Open(Fixture("simple.pfa"), &error, 1);
  EXPECT_EQ(error, OB_Err_Invalid_Argument);
  EXPECT_EQ(face, nullptr);
}

TEST_F(Type1Test, FlexSeacDivAndHintReplacement) {
  OB_Face face = Open(Fixture("simple.pfa"));
  ASSERT_TRUE(face);
  // Flex: six points, two curves (control, control, on).
  ASSERT_EQ(KZ_OB_Load_Glyph(face, GlyphByName(face, "F"), OB_LOAD_NO_SCALE), 0);
  const OB_Outline& f = face->glyph->outline;
  ASSERT_EQ(f.n_points, 9);
  const char tags[] = {1, 1, 2, 2, 1, 2, 2, 1, 1};
  for (int i = 0; i < 9; i++) EXPECT_EQ(f.tags[i], tags[i]) << i;
  // seac: the accent at (adx - asb + the glyph's side bearing, ady).
  ASSERT_EQ(KZ_OB_Load_Glyph(face, GlyphByName(face, "Aacute"), OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->outline.n_contours, 2);
  EXPECT_EQ(face->glyph->outline.points[3].x, 170);
  EXPECT_EQ(face->glyph->outline.points[3].y, 650);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 600);
  // With no recursion: two sub-glyphs.
  ASSERT_EQ(KZ_OB_Load_Glyph(face, GlyphByName(face, "Aacute"), OB_LOAD_NO_RECURSE), 0);
  EXPECT_EQ(face->glyph->format, static_cast<OB_UInt32>(OB_GLYPH_FORMAT_COMPOSITE));
  ASSERT_EQ(face->glyph->num_subglyphs, 2u);
  EXPECT_EQ(face->glyph->subglyphs[0].index, static_cast<OB_Int32>(GlyphByName(face, "A")));
  EXPECT_EQ(face->glyph->subglyphs[1].index, static_cast<OB_Int32>(GlyphByName(face, "acute")));
  EXPECT_EQ(face->glyph->subglyphs[1].arg1, 70);
  EXPECT_EQ(face->glyph->subglyphs[1].arg2, 50);
  // div: 301 / 2 = 150.5, rounded to 151 (the older engine divides whole numbers).
  ASSERT_EQ(KZ_OB_Load_Glyph(face, GlyphByName(face, "D"), OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->outline.points[1].x, cfg::kCurrent ? 151 : 150);
  // Hint replacement inside a hinted load.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 20), 0);
  EXPECT_EQ(KZ_OB_Load_Glyph(face, GlyphByName(face, "H"), OB_LOAD_DEFAULT), 0);
  KZ_OB_Done_Face(face);
}

TEST_F(Type1Test, MalformedCharstringsFail) {
  struct Case {
    const char* font;
    const char* glyph;
    OB_Error error;
  } cases[] = {
      {"recursion.pfa", "A", OB_Err_Syntax_Error},
      {"flexless.pfa", "A", OB_Err_Syntax_Error},
      {"badseac.pfa", "Aacute", OB_Err_Syntax_Error},
      {"badseac.pfa", "Agrave", OB_Err_Syntax_Error},
      {"badseac.pfa", "Atilde", OB_Err_Syntax_Error},
      {"stack.pfa", "A", OB_Err_Syntax_Error},
      {"stack.pfa", "B", OB_Err_Stack_Underflow},
      {"stack.pfa", "C", OB_Err_Syntax_Error},
  };
  for (const Case& c : cases) {
    OB_Face face = Open(Fixture(c.font));
    ASSERT_TRUE(face) << c.font;
    OB_UInt32 g = GlyphByName(face, c.glyph);
    ASSERT_NE(g, 0u) << c.glyph;
    // The legacy decoder reports every syntax and stack fault as an invalid file.
    const OB_Error expected = cfg::kLegacy ? OB_Err_Invalid_File_Format : c.error;
    for (OB_Int32 flags : {OB_LOAD_NO_SCALE, OB_LOAD_DEFAULT}) {
      if (flags == OB_LOAD_DEFAULT) {
        ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 16), 0);
      }
      EXPECT_EQ(KZ_OB_Load_Glyph(face, g, flags), expected) << c.font << " " << c.glyph;
    }
    KZ_OB_Done_Face(face);
  }
}

TEST_F(Type1Test, TruncatedFilesFailCleanly) {
  for (const char* name : {"simple.pfa", "hex.pfa", "simple.pfb"}) {
    std::vector<unsigned char> data = ReadFile(Fixture(name));
    ASSERT_FALSE(data.empty());
    // Every cut through the header, the clear text and the encrypted part.
    for (size_t cut = 0; cut < data.size(); cut += (cut < 1400 ? 37 : 5)) {
      std::vector<unsigned char> part(data.begin(), data.begin() + static_cast<long>(cut));
      OB_Error error;
      OB_Face face = OpenMemory(part, &error);
      if (face) {
        for (OB_Int32 g = 0; g < face->num_glyphs; g++)
          KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_SCALE);
        KZ_OB_Done_Face(face);
      } else {
        EXPECT_NE(error, 0);
      }
    }
  }
  // eexec followed by 0 to 3 bytes.
  std::string head = "%!PS-AdobeFont-1.0: X\n/FontName /X def\ncurrentfile eexec\n";
  for (int extra = 0; extra < 4; extra++) {
    std::string text = head + std::string(static_cast<size_t>(extra), 'x');
    std::vector<unsigned char> data(text.begin(), text.end());
    OB_Error error;
    OB_Face face = OpenMemory(data, &error);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(error, OB_Err_Invalid_File_Format) << extra;
  }
}

TEST_F(Type1Test, MultipleMasters) {
  OB_Face face = Open(Fixture("mm.pfa"));
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->face_flags & OB_FACE_FLAG_MULTIPLE_MASTERS);
  OB_Multi_Master master;
  ASSERT_EQ(KZ_OB_Get_Multi_Master(face, &master), 0);
  EXPECT_EQ(master.num_axis, 2u);
  EXPECT_EQ(master.num_designs, 4u);
  EXPECT_STREQ(master.axis[0].name, "Weight");
  EXPECT_EQ(master.axis[0].minimum, 200);
  EXPECT_EQ(master.axis[0].maximum, 900);
  EXPECT_EQ(master.axis[1].maximum, 700);

  OB_UInt32 a = GlyphByName(face, "A");
  auto width = [&]() {
    EXPECT_EQ(KZ_OB_Load_Glyph(face, a, OB_LOAD_NO_SCALE), 0);
    return face->glyph->outline.points[1].x;
  };
  // The older engine blends whole-unit operands: each product rounds on its own.
  const int slack = cfg::kCurrent ? 0 : 1;
  // The font's weight vector: 400 + (100 + 200 + 300) / 4.
  EXPECT_NEAR(width(), 550, slack);
  // Blend (0.25, 0.5): weights 0.375, 0.125, 0.375, 0.125.
  OB_Fixed blend[2] = {0x4000, 0x8000};
  ASSERT_EQ(KZ_OB_Set_MM_Blend_Coordinates(face, 2, blend), 0);
  EXPECT_NEAR(width(), 525, slack);
  EXPECT_EQ(KZ_OB_Set_MM_Blend_Coordinates(face, 1, blend), OB_Err_Invalid_Argument);
  // Design (200, 600): axis 1 through its three-point map gives 0.6.
  OB_Int32 design[2] = {200, 600};
  ASSERT_EQ(KZ_OB_Set_MM_Design_Coordinates(face, 2, design), 0);
  // weights (1, 0, 0, 0) x 0.4 + (0, 0, 1, 0) x 0.6: 400 + 200 x 0.6
  OB_Int32 w = width();
  EXPECT_GE(w, 519 - slack);
  EXPECT_LE(w, 520 + slack);

  if (cfg::kCurrent) {
    OB_MM_Var* var = nullptr;
    ASSERT_EQ(KZ_OB_Get_MM_Var(face, &var), 0);
    ASSERT_EQ(var->num_axis, 2u);
    EXPECT_EQ(var->axis[0].tag, static_cast<OB_UInt32>(OB_MAKE_TAG('w', 'g', 'h', 't')));
    EXPECT_EQ(var->axis[1].tag, static_cast<OB_UInt32>(OB_MAKE_TAG('w', 'd', 't', 'h')));
    // Defaults from the font's weight vector, unmapped: 550 and 575.
    EXPECT_EQ(var->axis[0].def, 550 << 16);
    EXPECT_EQ(var->axis[1].def, 575 << 16);
    lib_.mem.rec.free(&lib_.mem.rec, var);
    OB_Fixed var_design[2] = {900 << 16, 300 << 16};
    ASSERT_EQ(KZ_OB_Set_Var_Design_Coordinates(face, 2, var_design), 0);
    EXPECT_EQ(width(), 500);  // design 1 alone: 400 + 100
  }
  KZ_OB_Done_Face(face);

  // An ordinary font has no record.
  face = Open(Fixture("simple.pfa"));
  ASSERT_TRUE(face);
  EXPECT_NE(KZ_OB_Get_Multi_Master(face, &master), 0);
  KZ_OB_Done_Face(face);
}

TEST_F(Type1Test, MetricsFiles) {
  if constexpr (cfg::kLegacy)
    GTEST_SKIP() << "the legacy attach scans for KP lines: legacy_level_test.cpp";
  OB_Face face = Open(Fixture("simple.pfa"));
  ASSERT_TRUE(face);
  EXPECT_FALSE(face->face_flags & OB_FACE_FLAG_KERNING);
  // Neither AFM nor PFM: 2, the face unchanged.
  EXPECT_EQ(KZ_OB_Attach_File(face, Fixture("mm.pfa").c_str()), OB_Err_Unknown_File_Format);
  EXPECT_FALSE(face->face_flags & OB_FACE_FLAG_KERNING);
  // A PFM without an extension table: success without kerning.
  EXPECT_EQ(KZ_OB_Attach_File(face, Fixture("noext.pfm").c_str()), 0);
  EXPECT_FALSE(face->face_flags & OB_FACE_FLAG_KERNING);
  // Its pairs through the font's own encoding.
  ASSERT_EQ(KZ_OB_Attach_File(face, Fixture("kerning.pfm").c_str()), 0);
  EXPECT_TRUE(face->face_flags & OB_FACE_FLAG_KERNING);
  OB_UInt32 a = GlyphByName(face, "A"), o = GlyphByName(face, "O"), h = GlyphByName(face, "H");
  OB_Vector k;
  ASSERT_EQ(KZ_OB_Get_Kerning(face, a, o, OB_KERNING_UNSCALED, &k), 0);
  EXPECT_EQ(k.x, -40);
  ASSERT_EQ(KZ_OB_Get_Kerning(face, o, a, OB_KERNING_UNSCALED, &k), 0);
  EXPECT_EQ(k.x, -30);
  ASSERT_EQ(KZ_OB_Get_Kerning(face, h, h, OB_KERNING_UNSCALED, &k), 0);
  EXPECT_EQ(k.x, 15);
  ASSERT_EQ(KZ_OB_Get_Kerning(face, a, h, OB_KERNING_UNSCALED, &k), 0);
  EXPECT_EQ(k.x, 0);

  // Track kerning from an AFM, with a track of one point size.
  const char afm[] =
      "StartFontMetrics 2.0\nFontName X\nStartKernData\nStartTrackKern 2\n"
      "TrackKern 0 6 -0.5 6 -0.5\nTrackKern 1 8 -1 24 -3\nEndTrackKern\n"
      "StartKernPairs 1\nKPX A O -50\nEndKernPairs\nEndKernData\nEndFontMetrics\n";
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY;
  args.memory_base = reinterpret_cast<const OB_Byte*>(afm);
  args.memory_size = sizeof afm - 1;
  ASSERT_EQ(KZ_OB_Attach_Stream(face, &args), 0);
  ASSERT_EQ(KZ_OB_Get_Kerning(face, a, o, OB_KERNING_UNSCALED, &k), 0);
  EXPECT_EQ(k.x, -50);
  OB_Fixed track = 0;
  ASSERT_EQ(KZ_OB_Get_Track_Kerning(face, 6 << 16, 0, &track), 0);
  EXPECT_EQ(track, -0x8000);
  ASSERT_EQ(KZ_OB_Get_Track_Kerning(face, 16 << 16, 1, &track), 0);
  EXPECT_EQ(track, -2 << 16);
  ASSERT_EQ(KZ_OB_Get_Track_Kerning(face, 4 << 16, 1, &track), 0);
  EXPECT_EQ(track, -1 << 16);
  KZ_OB_Done_Face(face);
}

TEST_F(Type1Test, AdvancesAndVerticalLayout) {
  OB_Face face = Open(Fixture("simple.pfa"));
  ASSERT_TRUE(face);
#if OMBREL_LEVEL_CURRENT
  OB_Fixed advances[9];
  ASSERT_EQ(KZ_OB_Get_Advances(face, 0, 9, OB_LOAD_NO_SCALE, advances), 0);
  EXPECT_EQ(advances[GlyphByName(face, "O")], 700);
  ASSERT_EQ(KZ_OB_Get_Advances(face, 0, 9, OB_LOAD_NO_SCALE | OB_LOAD_VERTICAL_LAYOUT, advances),
            0);
  for (OB_Fixed v : advances) EXPECT_EQ(v, 0);
#endif
  EXPECT_EQ(face->max_advance_width, 700);
  KZ_OB_Done_Face(face);
}

// Every glyph of every URW font, hinted at several sizes in each target mode,
// loads and renders; the letters have ink.
TEST_F(Type1Test, HintedLoadsOfRealFonts) {
  std::vector<std::string> fonts = {"NimbusSans-Regular.t1", "NimbusRoman-Italic.t1",
                                    "C059-Bold.t1", "StandardSymbolsPS.t1", "Z003-MediumItalic.t1"};
  for (const std::string& name : fonts) {
    OB_Error error;
    OB_Face face = Open(kUrw + name, &error);
    if (!face) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    for (OB_UInt32 ppem : {9u, 16u, 33u}) {
      ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, ppem), 0);
      for (OB_Int32 mode : {OB_LOAD_TARGET_NORMAL, OB_LOAD_TARGET_MONO, OB_LOAD_TARGET_LIGHT}) {
        for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
          ASSERT_EQ(KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), mode | OB_LOAD_RENDER), 0)
              << name << " " << g;
        }
      }
      OB_UInt32 letter = KZ_OB_Get_Char_Index(face, name[0] == 'S' ? 0x3B1 : 'B');
      ASSERT_NE(letter, 0u);
      ASSERT_EQ(KZ_OB_Load_Glyph(face, letter, OB_LOAD_RENDER), 0);
      const OB_Bitmap& bitmap = face->glyph->bitmap;
      long ink = 0;
      for (int r = 0; r < bitmap.rows; r++)
        for (int c = 0; c < bitmap.width; c++) ink += bitmap.buffer[r * bitmap.pitch + c];
      EXPECT_GT(ink, 0) << name << " " << ppem;
    }
    KZ_OB_Done_Face(face);
  }
}

// A refused allocation while a Type 1 file is being recognised is reported as
// such, never as a file of another format (which would send the open on to the
// next driver).
TEST(Type1Allocation, RefusedMemoryIsNotAnUnknownFormat) {
  for (const char* name : {"simple.pfa", "simple.pfb"}) {
    bool finished = false;
    for (long n = 1; n < 400 && !finished; n++) {
      SCOPED_TRACE(std::string(name) + " allocation " + std::to_string(n));
      obtest::TestLibrary lib;
      KZ_OB_Add_Default_Modules(lib.library);
      lib.mem.FailNth(n);
      OB_Face face = nullptr;
      const OB_Error error = KZ_OB_New_Face(lib.library, Fixture(name).c_str(), 0, &face);
      finished = lib.mem.failures == 0;
      lib.mem.FailNth(0);
      EXPECT_NE(error, OB_Err_Unknown_File_Format);
      if (!error) KZ_OB_Done_Face(face);
    }
    EXPECT_TRUE(finished);
  }
}

}  // namespace
