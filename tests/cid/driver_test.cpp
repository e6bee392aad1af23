// The "t1cid" driver on the fixtures of tests/fixtures/make_cid_fixtures.py: the
// three data forms, names, flags and services, empty CIDs, hinting with each font
// dictionary's own zones (against the URW fonts the glyphs come from), malformed
// fonts, hexadecimal data, and every refused allocation of the opening.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

#if OMBREL_LEVEL_CURRENT || OMBREL_LEVEL_LEGACY
#include "cid/cid_objects.h"

namespace {

std::string Fixture(const char* name) {
  return std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/cid/" + name;
}

const char kUrw[] = "/usr/share/fonts/type1/urw-base35/";

// CIDs of the fixtures (see the generator).
constexpr OB_UInt32 kCidA = 1, kCidEmpty = 27, kCidLowerA = 28, kCidZero = 54, kCidSpace = 64;
constexpr OB_Int32 kCidCount = 70;

class CidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KZ_OB_Add_Default_Modules(lib_.library);
    // The legacy default list has "t1cid" already.
    if constexpr (!ombrel::build::kLegacy) {
      ASSERT_EQ(KZ_OB_Add_Module(lib_.library, &CID_Driver_Class.root), OB_Err_Ok);
    }
  }
  OB_Error Open(const std::string& path, OB_Face* face, OB_Int32 index = 0) {
    *face = nullptr;
    return KZ_OB_New_Face(lib_.library, path.c_str(), index, face);
  }
  // Opens with the "t1cid" driver alone, from memory.
  OB_Error OpenMemory(const std::string& data, OB_Face* face) {
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
    args.memory_base = reinterpret_cast<const OB_Byte*>(data.data());
    args.memory_size = static_cast<OB_Int32>(data.size());
    args.driver = KZ_OB_Get_Module(lib_.library, "t1cid");
    *face = nullptr;
    return KZ_OB_Open_Face(lib_.library, &args, 0, face);
  }
  // Every glyph's outline and advances at the face's current state, as one string.
  static std::string Outlines(OB_Face face, OB_Int32 flags) {
    std::string out;
    char buf[64];
    for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
      OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), flags);
      snprintf(buf, sizeof buf, "%d:%d:%d:%d|", g, error, face->glyph->metrics.horiAdvance,
               face->glyph->metrics.vertAdvance);
      out += buf;
      const OB_Outline& o = face->glyph->outline;
      for (int p = 0; p < o.n_points; p++) {
        snprintf(buf, sizeof buf, "%d,%d,%d;", o.points[p].x, o.points[p].y, o.tags[p]);
        out += buf;
      }
    }
    return out;
  }
  static std::string Points(OB_Face face) {
    std::string out;
    char buf[48];
    const OB_Outline& o = face->glyph->outline;
    for (int p = 0; p < o.n_points; p++) {
      snprintf(buf, sizeof buf, "%d,%d,%d;", o.points[p].x, o.points[p].y, o.tags[p]);
      out += buf;
    }
    for (int c = 0; c < o.n_contours; c++) out += std::to_string(o.contours[c]) + "|";
    return out;
  }

  obtest::TestLibrary lib_;
};

TEST_F(CidTest, DataFormsReadTheSame) {
  OB_Face binary, hex, wide;
  ASSERT_EQ(Open(Fixture("binary.cid"), &binary), OB_Err_Ok);
  ASSERT_EQ(Open(Fixture("hex.cid"), &hex), OB_Err_Ok);
  ASSERT_EQ(Open(Fixture("wide.cid"), &wide), OB_Err_Ok);
  for (OB_Int32 flags : {OB_LOAD_NO_SCALE, OB_LOAD_NO_HINTING, OB_LOAD_DEFAULT}) {
    if (flags != OB_LOAD_NO_SCALE) {
      for (OB_Face f : {binary, hex, wide}) ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(f, 0, 23), 0);
    }
    std::string a = Outlines(binary, flags);
    EXPECT_EQ(a, Outlines(hex, flags)) << flags;
    EXPECT_EQ(a, Outlines(wide, flags)) << flags;
  }
  for (OB_Face f : {binary, hex, wide}) KZ_OB_Done_Face(f);
}

TEST_F(CidTest, NamesFlagsAndServices) {
  OB_Face face;
  ASSERT_EQ(Open(Fixture("binary.cid"), &face), OB_Err_Ok);
  EXPECT_EQ(face->num_glyphs, kCidCount);
  EXPECT_EQ(face->face_flags & 0xFFF, 0x811);
  EXPECT_STREQ(face->family_name, "Ombrel CID Fixture");
  EXPECT_STREQ(face->style_name, "Bold");
  EXPECT_EQ(face->style_flags, OB_STYLE_FLAG_BOLD);
  EXPECT_EQ(face->num_charmaps, 0);
  // The FontMatrix before the first font dictionary changes nothing.
  EXPECT_EQ(face->units_per_EM, 1000);
  EXPECT_EQ(face->bbox.xMin, -210);
  EXPECT_EQ(face->bbox.yMax, 1010);
  EXPECT_EQ(face->underline_position, -120);
  EXPECT_EQ(face->max_advance_width, 0);
  EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face), "Ombrel-CIDFixture");
  EXPECT_STREQ(KZ_OB_Get_X11_Font_Format(face), "CID Type 1");
  EXPECT_EQ(KZ_OB_Get_FSType_Flags(face), 8);
  const char* registry = nullptr;
  const char* ordering = nullptr;
  OB_Int32 supplement = -1;
  ASSERT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement), 0);
  EXPECT_STREQ(registry, "Ombrel");
  EXPECT_STREQ(ordering, "Fixture");
  EXPECT_EQ(supplement, 2);
  OB_Bool is_cid = 0;
  ASSERT_EQ(KZ_OB_Get_CID_Is_Internally_CID_Keyed(face, &is_cid), 0);
  EXPECT_EQ(is_cid, 1);
  OB_UInt32 cid = 0;
  ASSERT_EQ(KZ_OB_Get_CID_From_Glyph_Index(face, 41, &cid), 0);
  EXPECT_EQ(cid, 41u);
  PS_FontInfoRec info;
  ASSERT_EQ(KZ_OB_Get_PS_Font_Info(face, &info), 0);
  EXPECT_STREQ(info.notice, "Glyphs of the URW base fonts");
  EXPECT_EQ(info.underline_thickness, 60);
  // No private dictionary and no glyph names are offered.
  PS_PrivateRec priv;
  EXPECT_NE(KZ_OB_Get_PS_Font_Private(face, &priv), 0);
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face), 0);

  // The vertical advance is the height of the font's box, the empty CIDs load
  // without error, and glyph indices stop at CIDCount.
  ASSERT_EQ(KZ_OB_Load_Glyph(face, kCidA, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->metrics.vertAdvance, 1320);
  EXPECT_GT(face->glyph->outline.n_points, 0);
  for (OB_UInt32 empty : {kCidEmpty, kCidSpace, 69u}) {
    ASSERT_EQ(KZ_OB_Load_Glyph(face, empty, OB_LOAD_NO_SCALE), 0) << empty;
    EXPECT_EQ(face->glyph->outline.n_points, 0) << empty;
  }
  EXPECT_EQ(KZ_OB_Load_Glyph(face, kCidCount, OB_LOAD_NO_SCALE), OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);

  // Face index -1 only counts, index 1 does not exist.
  ASSERT_EQ(Open(Fixture("hex.cid"), &face, -1), OB_Err_Ok);
  EXPECT_EQ(face->num_faces, 1);
  KZ_OB_Done_Face(face);
  EXPECT_EQ(Open(Fixture("hex.cid"), &face, 1), OB_Err_Invalid_Argument);
}

// A glyph is hinted with the zones of its own font dictionary: each equals the
// same glyph of the URW font it comes from, hinted by the "type1" driver.
TEST_F(CidTest, EachFontDictionaryHintsWithItsOwnZones) {
  OB_Face cid;
  ASSERT_EQ(Open(Fixture("binary.cid"), &cid), OB_Err_Ok);
  struct Case {
    OB_UInt32 cid;
    const char* font;
    const char* glyph;
  } cases[] = {
      {kCidA, "NimbusSans-Regular.t1", "A"},
      {kCidA + 6, "NimbusSans-Regular.t1", "G"},
      {kCidLowerA, "NimbusRoman-Regular.t1", "a"},
      {kCidLowerA + 4, "NimbusRoman-Regular.t1", "e"},
      {kCidLowerA + 14, "NimbusRoman-Regular.t1", "o"},
  };
  for (const Case& c : cases) {
    OB_Face t1;
    ASSERT_EQ(Open(std::string(kUrw) + c.font, &t1), OB_Err_Ok) << c.font;
    OB_UInt32 index = KZ_OB_Get_Name_Index(t1, const_cast<char*>(c.glyph));
    for (OB_UInt32 ppem : {11u, 17u, 26u}) {
      ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(cid, 0, ppem), 0);
      ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(t1, 0, ppem), 0);
      for (OB_Int32 flags : {OB_LOAD_DEFAULT, OB_LOAD_NO_HINTING}) {
        ASSERT_EQ(KZ_OB_Load_Glyph(cid, c.cid, flags), 0);
        std::string got = Points(cid);
        OB_Pos advance = cid->glyph->metrics.horiAdvance;
        ASSERT_EQ(KZ_OB_Load_Glyph(t1, index, flags), 0);
        EXPECT_EQ(got, Points(t1)) << c.glyph << " " << ppem << " " << flags;
        EXPECT_EQ(advance, t1->glyph->metrics.horiAdvance) << c.glyph << " " << ppem;
      }
    }
    KZ_OB_Done_Face(t1);
  }
  KZ_OB_Done_Face(cid);
}

TEST_F(CidTest, MalformedFontsEndWithAnError) {
  struct Case {
    const char* file;
    OB_Error open;  // error of the opening
    OB_UInt32 cid;  // a CID that must then fail
    OB_Error load;
  } cases[] = {
      {"too_many_fds.cid", OB_Err_Invalid_File_Format, 0, 0},
      {"subrmap_past_end.cid", OB_Err_Invalid_File_Format, 0, 0},
      {"subr_past_end.cid", OB_Err_Invalid_File_Format, 0, 0},
      {"bad_hex.cid", OB_Err_Syntax_Error, 0, 0},
      {"hex_short.cid", OB_Err_Syntax_Error, 0, 0},
      {"sfnts.cid", OB_Err_Unknown_File_Format, 0, 0},
      {"no_startdata.cid", OB_Err_Unknown_File_Format, 0, 0},
      {"cidmap_past_end.cid", OB_Err_Ok, 5, OB_Err_Invalid_Offset},
      {"fd_out_of_range.cid", OB_Err_Ok, 3, OB_Err_Invalid_Offset},
  };
  for (const Case& c : cases) {
    OB_Face face;
    EXPECT_EQ(Open(Fixture(c.file), &face), c.open) << c.file;
    if (c.open) continue;
    ASSERT_TRUE(face);
    EXPECT_EQ(KZ_OB_Load_Glyph(face, c.cid, OB_LOAD_NO_SCALE), c.load) << c.file;
    // The neighbours still load.
    EXPECT_EQ(KZ_OB_Load_Glyph(face, c.cid + 10, OB_LOAD_NO_SCALE), 0) << c.file;
    KZ_OB_Done_Face(face);
  }
}

// A small font written here: the header keywords around a few bytes of data.
std::string SmallFont(const std::string& dicts, const std::string& data) {
  return "%!PS-Adobe-3.0 Resource-CIDFont\n"
         "/CIDFontName /Small def /CIDFontType 0 def\n"
         "/FontBBox [0 0 1000 1000] def /CIDMapOffset 0 def /FDBytes 1 def /GDBytes 1 def\n"
         "/CIDCount 1 def\n" +
         dicts + data;
}

TEST_F(CidTest, HexadecimalDataAndHeaderRules) {
  const std::string one_dict =
      "/FDArray 1 array dup 0\n%ADOBeginFontDict\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] def /Private 2 dict dup begin end def put def\n";
  // Mixed-case digits and the closing '>'; CID 0 names dictionary 0x0A.
  std::string font = SmallFont(one_dict, "(Hex) 4 StartData 0aFF10c3>");
  OB_Face face;
  ASSERT_EQ(OpenMemory(font, &face), OB_Err_Ok);
  const CID_FontFace* cid = reinterpret_cast<const CID_FontFace*>(face);
  ASSERT_TRUE(cid->binary_data);
  const OB_Byte expect[] = {0x0A, 0xFF, 0x10, 0xC3};
  EXPECT_EQ(memcmp(cid->binary_data, expect, sizeof expect), 0);
  EXPECT_EQ(cid->cid.data_offset, 0u);
  EXPECT_EQ(KZ_OB_Load_Glyph(face, 0, OB_LOAD_NO_SCALE), OB_Err_Invalid_Offset);
  KZ_OB_Done_Face(face);

  // An odd number of digits: the '>' completes the last byte with a 0 nibble.
  ASSERT_EQ(OpenMemory(SmallFont(one_dict, "(Hex) 2 StartData 0 0 0>"), &face), OB_Err_Ok);
  cid = reinterpret_cast<const CID_FontFace*>(face);
  EXPECT_EQ(cid->binary_data[0], 0x00);
  EXPECT_EQ(cid->binary_data[1], 0x00);
  KZ_OB_Done_Face(face);

  struct Case {
    const char* what;
    std::string font;
    OB_Error error;
  } cases[] = {
      // A private keyword before any font dictionary has nowhere to go.
      {"keyword before FD", SmallFont("/lenIV 4 def " + one_dict, "(Binary) 4 StartData 0000"),
       OB_Err_Syntax_Error},
      // Two markers for one FDArray entry.
      {"extra marker", SmallFont(one_dict + "%ADOBeginFontDict\n", "(Binary) 4 StartData 0000"),
       OB_Err_Invalid_File_Format},
      // A FontMatrix of five numbers.
      {"short matrix",
       SmallFont("/FDArray 1 array dup 0\n%ADOBeginFontDict\n/FontMatrix [1 0 0 1 0] def\n",
                 "(Binary) 4 StartData 0000"),
       OB_Err_Invalid_File_Format},
      // More data announced than the file can hold.
      {"hex too long", SmallFont(one_dict, "(Hex) 4000 StartData 00>"), OB_Err_Syntax_Error},
      {"wrong header", "%!PS-Adobe-3.0 Resource-CMap\n(Binary) 4 StartData 0000",
       OB_Err_Unknown_File_Format},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenMemory(c.font, &face), c.error) << c.what;
    if (face) KZ_OB_Done_Face(face);
  }
}

TEST_F(CidTest, EveryRefusedAllocationIsReportedAndUnwound) {
  std::ifstream in(Fixture("hex.cid"), std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  bool opened = false;
  for (long n = 1; n < 400 && !opened; n++) {
    lib_.mem.FailNth(n);
    OB_Face face = nullptr;
    OB_Error error = OpenMemory(data, &face);
    lib_.mem.FailNth(0);
    if (!error) {
      opened = true;
      EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 20), 0);
      KZ_OB_Done_Face(face);
    } else {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
      EXPECT_FALSE(face);
    }
  }
  EXPECT_TRUE(opened);
  // With a size: the hinter's globals of every dictionary.
  OB_Face face = nullptr;
  ASSERT_EQ(OpenMemory(data, &face), OB_Err_Ok);
  long live = lib_.mem.live;
  for (long n = 1; n < 40; n++) {
    OB_Size size = nullptr;
    lib_.mem.FailNth(n);
    OB_Error error = KZ_OB_New_Size(face, &size);
    lib_.mem.FailNth(0);
    if (!error) {
      KZ_OB_Done_Size(size);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory);
    EXPECT_EQ(lib_.mem.live, live) << n;
  }
  KZ_OB_Done_Face(face);
}

}  // namespace

#endif
