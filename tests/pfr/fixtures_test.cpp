// The "pfr" driver against tests/fixtures/make_pfr_fixtures.py: every glyph's
// outline in font units and advance, the kerning pairs, the strike's bitmaps and
// the face fields match the values the writer was given; malformed variants
// fail with the driver's errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace {

#if OMBREL_LEVEL_CURRENT

// OMBREL_SOURCE_DIR is fixed when the test is built, so fixtures are looked up in that source
// tree.
std::string FixturePath(const std::string& name) {
  return std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/pfr/" + name;
}

// One library per test, with the PFR driver added to it. Open lends the library the bytes held in
// files and hands back a face. The test must close that face with KZ_OB_Done_Face before this
// struct goes out of scope, because the bytes and the library go with it.
struct PfrLibrary {
  obtest::TestLibrary lib;
  OB_Module driver = nullptr;
  // Holds the file bytes for the life of the struct. When the outer vector grows it moves the
  // inner ones, and a moved vector keeps its heap buffer, so pointers given out by earlier Open
  // calls stay valid.
  std::vector<std::vector<OB_Byte>> files;

  PfrLibrary() {
    // EXPECT and not ASSERT: the fatal macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(KZ_OB_Add_Module(lib.library, &PFR_Driver_Class.root), OB_Err_Ok);
    driver = KZ_OB_Get_Module(lib.library, "pfr");
  }
  OB_Error Open(const std::string& name, OB_Int32 index, OB_Face* aface) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    // A missing fixture is reported here but does not stop the call; an empty buffer is then
    // opened, so a second failure may follow.
    EXPECT_TRUE(in.good()) << name;
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
    // The pointer comes from the vector stored in files, not from a local, so it is still good
    // after this function returns.
    args.memory_base = files.back().data();
    args.memory_size = static_cast<OB_Int32>(files.back().size());
    args.driver = driver;
    return KZ_OB_Open_Face(lib.library, &args, index, aface);
  }
};

// A missing file gives an empty list, and the loop over it would check nothing; the counts at the
// end of the test catch that.
std::vector<std::string> ExpectedLines() {
  std::ifstream in(FixturePath("sans.expected"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first word of a line picks the branch, and the branch reads the remaining fields in the
// order the writer put them. A line of an unknown kind is passed over without a failure.
TEST(PfrFixtures, FaceFieldsAndOutlinesMatchTheWriter) {
  PfrLibrary p;
  OB_Face face = nullptr;
  ASSERT_EQ(p.Open("sans.pfr", 0, &face), OB_Err_Ok);
  int glyphs = 0, kerns = 0, bitmaps = 0;
  for (const std::string& line : ExpectedLines()) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    SCOPED_TRACE(line.substr(0, 40));
    if (kind == "face") {
      int num_glyphs, units, metrics;
      std::string family, style;
      s >> num_glyphs >> units >> metrics >> family >> style;
      // Extraction stops at white space, so the file writes spaces in the family name as
      // underscores. The style is compared as written.
      for (char& c : family)
        if (c == '_') c = ' ';
      EXPECT_EQ(face->num_glyphs, num_glyphs);
      EXPECT_EQ(face->units_per_EM, units);
      EXPECT_STREQ(face->family_name, family.c_str());
      EXPECT_STREQ(face->style_name, style.c_str());
      EXPECT_TRUE(face->face_flags & OB_FACE_FLAG_SCALABLE);
      EXPECT_TRUE(face->face_flags & OB_FACE_FLAG_KERNING);
      EXPECT_TRUE(face->face_flags & OB_FACE_FLAG_FIXED_SIZES);
      EXPECT_FALSE(face->face_flags & OB_FACE_FLAG_FIXED_WIDTH);
      // 2048 * 12 / 10 = 2457 is above the box's 1900 - (-500).
      EXPECT_EQ(face->height, 2457);
      OB_UInt32 outline_res = 0, metrics_res = 0;
      OB_Fixed xs = 0, ys = 0;
      EXPECT_EQ(KZ_OB_Get_PFR_Metrics(face, &outline_res, &metrics_res, &xs, &ys), OB_Err_Ok);
      EXPECT_EQ(outline_res, static_cast<OB_UInt32>(units));
      EXPECT_EQ(metrics_res, static_cast<OB_UInt32>(metrics));
    } else if (kind == "glyph") {
      glyphs++;
      OB_UInt32 code;
      int advance, n_contours;
      s >> code >> advance >> n_contours;
      std::vector<int> ends(static_cast<size_t>(n_contours));
      for (int& e : ends) s >> e;
      std::string bar;
      // The contour ends and the points are both plain integers; this token between them is read
      // and dropped.
      s >> bar;
      std::vector<int> pts;
      // Ends when extraction fails at the end of the line, leaving x, y and tag for one point
      // after another.
      for (int v; s >> v;) pts.push_back(v);
      const OB_UInt32 gindex = KZ_OB_Get_Char_Index(face, code);
      // Index 0 means the code is not mapped, and going on would compare glyph 0 with another
      // glyph's outline.
      ASSERT_NE(gindex, 0u) << code;
      ASSERT_EQ(KZ_OB_Load_Glyph(face, gindex, OB_LOAD_NO_SCALE), OB_Err_Ok) << code;
      const OB_Outline& o = face->glyph->outline;
      EXPECT_EQ(face->glyph->metrics.horiAdvance, advance) << code;
      ASSERT_EQ(o.n_contours, n_contours) << code;
      for (int c = 0; c < n_contours; c++) EXPECT_EQ(o.contours[c], ends[static_cast<size_t>(c)]);
      // Fatal because the loop below indexes pts up to 3 * i + 2. With 4 points there must be 12
      // numbers, and the last point reads entries 9, 10 and 11.
      ASSERT_EQ(static_cast<size_t>(o.n_points) * 3, pts.size()) << code;
      for (int i = 0; i < o.n_points; i++) {
        EXPECT_EQ(o.points[i].x, pts[static_cast<size_t>(3 * i)]) << code << " point " << i;
        EXPECT_EQ(o.points[i].y, pts[static_cast<size_t>(3 * i + 1)]) << code << " point " << i;
        // Only the two low bits of the tag are in the expected data; higher bits may be set
        // without failing the test.
        EXPECT_EQ(o.tags[i] & 3, pts[static_cast<size_t>(3 * i + 2)]) << code << " point " << i;
      }
      EXPECT_TRUE(o.flags & OB_OUTLINE_REVERSE_FILL);
    } else if (kind == "kern") {
      kerns++;
      OB_UInt32 left, right;
      int value;
      s >> left >> right >> value;
      OB_Vector k = {};
      EXPECT_EQ(KZ_OB_Get_PFR_Kerning(face, KZ_OB_Get_Char_Index(face, left),
                                      KZ_OB_Get_Char_Index(face, right), &k),
                OB_Err_Ok);
      EXPECT_EQ(k.x, value) << left << " " << right;
      // Reversed, the pair is not in the font.
      EXPECT_EQ(KZ_OB_Get_PFR_Kerning(face, KZ_OB_Get_Char_Index(face, right),
                                      KZ_OB_Get_Char_Index(face, left), &k),
                OB_Err_Ok);
      // k still holds the first query's result, so where that was not 0, the zero must have been
      // written by the second call.
      EXPECT_EQ(k.x, 0);
    } else if (kind == "bitmap") {
      bitmaps++;
      int ppem, left, top, width, rows, pitch;
      OB_UInt32 code;
      s >> ppem >> code >> left >> top >> width >> rows >> pitch;
      // The strike is chosen by the current size, so the size has to be set before the glyph is
      // loaded.
      ASSERT_EQ(
          KZ_OB_Set_Pixel_Sizes(face, static_cast<OB_UInt32>(ppem), static_cast<OB_UInt32>(ppem)),
          OB_Err_Ok);
      ASSERT_EQ(KZ_OB_Load_Glyph(face, KZ_OB_Get_Char_Index(face, code), OB_LOAD_DEFAULT),
                OB_Err_Ok);
      const OB_GlyphSlot slot = face->glyph;
      ASSERT_EQ(slot->format, static_cast<OB_UInt32>(OB_GLYPH_FORMAT_BITMAP)) << code;
      EXPECT_EQ(slot->bitmap_left, left);
      EXPECT_EQ(slot->bitmap_top, top);
      ASSERT_EQ(slot->bitmap.width, width);
      ASSERT_EQ(slot->bitmap.rows, rows);
      // Width, rows and pitch are fatal checks because the loops below read rows * pitch bytes of
      // the buffer; a wrong size would take them past its end.
      ASSERT_EQ(slot->bitmap.pitch, pitch);
      for (int r = 0; r < rows; r++) {
        std::string hex;
        s >> hex;
        for (int b = 0; b < pitch; b++) {
          // Two hex digits make one byte: in a row "3c80", b = 1 takes the digits at 2 and 3 and
          // gives 128.
          const int expected = std::stoi(hex.substr(static_cast<size_t>(2 * b), 2), nullptr, 16);
          EXPECT_EQ(slot->bitmap.buffer[r * pitch + b], expected) << code << " row " << r;
        }
      }
      // Asks for another size after the bitmap, so the next bitmap line has to select its strike
      // again. The result is not checked.
      KZ_OB_Set_Pixel_Sizes(face, 0, 100);
    }
  }
  // Without these counts an empty or cut expectation file would pass.
  EXPECT_GT(glyphs, 40);
  EXPECT_GT(kerns, 5);
  EXPECT_EQ(bitmaps, 5);
  KZ_OB_Done_Face(face);
}

TEST(PfrFixtures, GlyphZeroAndOneAndAdvanceService) {
  PfrLibrary p;
  OB_Face face = nullptr;
  ASSERT_EQ(p.Open("sans.pfr", 0, &face), OB_Err_Ok);
  ASSERT_EQ(KZ_OB_Load_Glyph(face, 0, OB_LOAD_NO_SCALE), OB_Err_Ok);
  // Copied out before the second load, which puts its own outline in the slot.
  const OB_Int32 points0 = face->glyph->outline.n_points;
  ASSERT_EQ(KZ_OB_Load_Glyph(face, 1, OB_LOAD_NO_SCALE), OB_Err_Ok);
  EXPECT_EQ(face->glyph->outline.n_points, points0);
  // Starts at 1 so that the 0 checked below shows the failing call writes the output too.
  OB_Pos advance = 1;
  EXPECT_EQ(KZ_OB_Get_PFR_Advance(face, 0, &advance), OB_Err_Invalid_Argument);
  EXPECT_EQ(advance, 0);
  EXPECT_EQ(KZ_OB_Get_PFR_Advance(face, 1, &advance), OB_Err_Ok);
  EXPECT_GT(advance, 0);
  // The character map yields every code in order, the first included.
  OB_UInt32 gindex = 0;
  OB_UInt32 code = KZ_OB_Get_First_Char(face, &gindex);
  OB_UInt32 count = 0, previous = 0;
  // Index 0 ends the walk. The codes map to glyphs 1, 2, 3 and so on, so the index must equal the
  // running count.
  while (gindex) {
    count++;
    EXPECT_EQ(gindex, count);
    // The first code has no predecessor to compare with.
    if (count > 1) {
      EXPECT_GT(code, previous);
    }
    previous = code;
    code = KZ_OB_Get_Next_Char(face, code, &gindex);
  }
  // Glyph 0 has no code: a font of 50 glyphs yields 49 steps.
  EXPECT_EQ(count + 1, static_cast<OB_UInt32>(face->num_glyphs));
  KZ_OB_Done_Face(face);
}

// A variant fails either at the open or, when the open succeeds, at the load of one glyph; the
// table gives the error for each stage.
TEST(PfrFixtures, MalformedFilesFail) {
  PfrLibrary p;
  struct Case {
    const char* file;
    OB_Error open;  // error of the open
    OB_Error load;  // error of loading glyph 'A' (or 0xC0) when the open succeeds
    OB_UInt32 code;
  } cases[] = {
      {"bad_version.pfr", OB_Err_Unknown_File_Format, 0, 0},
      {"bad_signature2.pfr", OB_Err_Unknown_File_Format, 0, 0},
      {"zero_resolution.pfr", OB_Err_Invalid_Table, 0, 0},
      {"truncated.pfr", OB_Err_Invalid_Stream_Operation, 0, 0},
      {"no_end.pfr", OB_Err_Ok, OB_Err_Invalid_Table, 'A'},
      {"control_index.pfr", OB_Err_Ok, OB_Err_Invalid_Table, 'A'},
      {"compound_loop.pfr", OB_Err_Ok, OB_Err_Invalid_Table, 0xC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OB_Face face = nullptr;
    const OB_Error error = p.Open(c.file, 0, &face);
    if (c.open == OB_Err_Ok) {
      ASSERT_EQ(error, OB_Err_Ok);
      EXPECT_EQ(KZ_OB_Load_Glyph(face, KZ_OB_Get_Char_Index(face, c.code), OB_LOAD_NO_SCALE),
                c.load);
      KZ_OB_Done_Face(face);
    } else {
      EXPECT_NE(error, OB_Err_Ok);
      // For the entry that lists OB_Err_Invalid_Stream_Operation any failure is accepted; the
      // other failing opens must give exactly the listed error.
      if (c.open != OB_Err_Invalid_Stream_Operation) {
        EXPECT_EQ(error, c.open);
      }
    }
  }
}

#else

// Keeps one test in the suite, so a build without the driver reports a skip instead of showing
// nothing.
TEST(PfrFixtures, AbsentFromThisLevel) { GTEST_SKIP() << "no \"pfr\" module at this level"; }

#endif

}  // namespace
