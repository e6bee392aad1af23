// The "type42" driver on the fonts of tests/fixtures/make_type42_fixtures.py
// (made at configure time): every glyph equals the same glyph of the source
// TrueType font loaded by the "truetype" driver (unscaled, scaled, hinted), the
// string forms assemble the same data, names, services and character maps, sizes
// and slots of their own, malformed fonts, and every refused allocation.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

#if OMBREL_LEVEL_CURRENT
#include "type42/t42_objects.h"

namespace {

std::string Made(const char* name) { return std::string(OMBREL_BINARY_DIR) + "/type42/" + name; }

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class Type42Test : public ::testing::Test {
 protected:
  void SetUp() override {
    KZ_OB_Add_Default_Modules(lib_.library);
    ASSERT_EQ(KZ_OB_Add_Module(lib_.library, &T42_Driver_Class.root), OB_Err_Ok);
  }
  OB_Error Open(const std::string& path, OB_Face* face, OB_Int32 index = 0) {
    *face = nullptr;
    return KZ_OB_New_Face(lib_.library, path.c_str(), index, face);
  }
  // Opens with the "type42" driver alone, so that its own error comes back.
  OB_Error OpenType42(const std::string& path, OB_Face* face) {
    OB_Open_Args args = {};
    args.flags = OB_OPEN_PATHNAME | OB_OPEN_DRIVER;
    args.pathname = const_cast<char*>(path.c_str());
    args.driver = KZ_OB_Get_Module(lib_.library, "type42");
    *face = nullptr;
    return KZ_OB_Open_Face(lib_.library, &args, 0, face);
  }
  // The loaded glyph: metrics, linear advances, outline.
  static std::string Glyph(OB_Face face) {
    const OB_GlyphSlot slot = face->glyph;
    const OB_Glyph_Metrics& m = slot->metrics;
    char buf[160];
    snprintf(buf, sizeof buf, "f%d m%d,%d,%d,%d,%d l%d|", static_cast<int>(slot->format), m.width,
             m.height, m.horiBearingX, m.horiBearingY, m.horiAdvance, slot->linearHoriAdvance);
    std::string out = buf;
    snprintf(buf, sizeof buf, "v%d,%d,%d,%d|", m.vertBearingX, m.vertBearingY, m.vertAdvance,
             slot->linearVertAdvance);
    out += buf;
    const OB_Outline& o = slot->outline;
    for (int p = 0; p < o.n_points; p++) {
      snprintf(buf, sizeof buf, "%d,%d,%d;", o.points[p].x, o.points[p].y, o.tags[p]);
      out += buf;
    }
    for (int c = 0; c < o.n_contours; c++) out += std::to_string(o.contours[c]) + "|";
    return out;
  }
  static std::string AssembledData(OB_Face face) {
    const T42_FontFace* t42 = reinterpret_cast<const T42_FontFace*>(face);
    return std::string(reinterpret_cast<const char*>(t42->ttf_data), t42->ttf_size);
  }

  obtest::TestLibrary lib_;
};

TEST_F(Type42Test, EveryGlyphEqualsTheSourceFont) {
  // The converter leaves tables out (OS/2 and post among them, which made-up
  // vertical metrics and fixed-pitch advances come from): its fonts compare with
  // the TrueType font their strings hold, extracted by the fixture script (whose
  // tables check_type42.py compares with the source's). Our own forms carry the
  // source font whole.
  // The glyph names come from the source font itself.
  struct Case {
    const char* made;
    std::string source;
    std::string names;
  } cases[] = {
      {"DejaVuSans.t42", Made("DejaVuSans.t42.ttf"), kDejaVu + "DejaVuSans.ttf"},
      {"DejaVuSansMono-Bold.t42", Made("DejaVuSansMono-Bold.t42.ttf"),
       kDejaVu + "DejaVuSansMono-Bold.ttf"},
      {"LiberationSerif-Italic.t42", Made("LiberationSerif-Italic.t42.ttf"),
       "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf"},
      // CharStrings in reverse glyph order: the face's glyph indices follow them.
      {"shuffled.t42", kLiberationSans, kLiberationSans},
      {"binary.t42", kLiberationSans, kLiberationSans},
  };
  for (const Case& c : cases) {
    OB_Face t42, ttf;
    ASSERT_EQ(Open(Made(c.made), &t42), OB_Err_Ok) << c.made;
    ASSERT_EQ(Open(c.source, &ttf), OB_Err_Ok) << c.source;
    ASSERT_STREQ(KZ_OB_Get_X11_Font_Format(t42), "Type 42");
    ASSERT_STREQ(KZ_OB_Get_X11_Font_Format(ttf), "TrueType");
    EXPECT_EQ(t42->num_glyphs, ttf->num_glyphs) << c.made;
    EXPECT_EQ(t42->units_per_EM, ttf->units_per_EM);
    EXPECT_EQ(t42->ascender, ttf->ascender);
    EXPECT_EQ(t42->max_advance_width, ttf->max_advance_width);
    struct Mode {
      OB_UInt32 ppem;
      OB_Int32 flags;
    } modes[] = {{0, OB_LOAD_NO_SCALE},
                 {17, OB_LOAD_NO_HINTING},
                 {17, OB_LOAD_DEFAULT},
                 {33, OB_LOAD_DEFAULT}};
    // The source's glyph of each name, from its own glyph names.
    std::map<std::string, OB_UInt32> by_name;
    OB_Face named;
    ASSERT_EQ(Open(c.names, &named), OB_Err_Ok);
    ASSERT_EQ(named->num_glyphs, ttf->num_glyphs);
    for (OB_Int32 g = named->num_glyphs - 1; g >= 0; g--) {
      char name[128];
      ASSERT_EQ(KZ_OB_Get_Glyph_Name(named, static_cast<OB_UInt32>(g), name, sizeof name), 0);
      by_name[name] = static_cast<OB_UInt32>(g);
    }
    KZ_OB_Done_Face(named);
    int differences = 0;
    for (const Mode& mode : modes) {
      if (mode.ppem) {
        ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(t42, 0, mode.ppem), 0);
        ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(ttf, 0, mode.ppem), 0);
        EXPECT_EQ(t42->size->metrics.x_scale, ttf->size->metrics.x_scale);
        EXPECT_EQ(t42->size->metrics.height, ttf->size->metrics.height);
      }
      for (OB_Int32 g = 0; g < t42->num_glyphs; g++) {
        char name[128];
        ASSERT_EQ(KZ_OB_Get_Glyph_Name(t42, static_cast<OB_UInt32>(g), name, sizeof name), 0);
        auto found = by_name.find(name);
        ASSERT_NE(found, by_name.end()) << c.made << " " << name;
        OB_UInt32 source = found->second;
        OB_Error e1 = KZ_OB_Load_Glyph(t42, static_cast<OB_UInt32>(g), mode.flags);
        std::string a = e1 ? "" : Glyph(t42);
        OB_Error e2 = KZ_OB_Load_Glyph(ttf, source, mode.flags);
        std::string b = e2 ? "" : Glyph(ttf);
        if ((e1 != e2 || a != b) && differences++ < 5)
          ADD_FAILURE() << c.made << " glyph " << g << " (" << name << ") ppem " << mode.ppem
                        << " flags " << mode.flags << ": " << e1 << " " << a << "\n vs " << e2
                        << " " << b;
      }
    }
    EXPECT_EQ(differences, 0) << c.made;
    KZ_OB_Done_Face(t42);
    KZ_OB_Done_Face(ttf);
  }
}

TEST_F(Type42Test, StringFormsAssembleTheSameData) {
  OB_Face single, split, binary;
  ASSERT_EQ(Open(Made("single.t42"), &single), OB_Err_Ok);
  ASSERT_EQ(Open(Made("split.t42"), &split), OB_Err_Ok);
  ASSERT_EQ(Open(Made("binary.t42"), &binary), OB_Err_Ok);
  std::string data = AssembledData(single);
  std::string source = ReadFile(kLiberationSans);
  ASSERT_GE(source.size(), 12u);
  EXPECT_EQ(data.substr(0, 12), source.substr(0, 12));
  // Strings of odd length ending in 00 lose that byte.
  EXPECT_EQ(AssembledData(split), data);
  EXPECT_EQ(AssembledData(binary), data);
  for (OB_Face f : {single, split, binary}) KZ_OB_Done_Face(f);
}

TEST_F(Type42Test, NamesServicesAndCharacterMaps) {
  OB_Face face;
  ASSERT_EQ(Open(Made("shuffled.t42"), &face), OB_Err_Ok);
  EXPECT_STREQ(face->family_name, "LiberationShuffled");
  EXPECT_STREQ(face->style_name, "Italic");
  EXPECT_EQ(face->style_flags, OB_STYLE_FLAG_ITALIC);  // from ItalicAngle
  EXPECT_EQ(face->face_flags & 0xFFF, 0x211);
  EXPECT_EQ(face->underline_position, -106);
  EXPECT_EQ(face->underline_thickness, 73);
  EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face), "LiberationShuffled");
  EXPECT_EQ(KZ_OB_Get_FSType_Flags(face), 8);
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face), 1);
  PS_FontInfoRec info;
  ASSERT_EQ(KZ_OB_Get_PS_Font_Info(face, &info), 0);
  EXPECT_STREQ(info.weight, "Book");
  EXPECT_EQ(info.italic_angle, -12);
  PS_PrivateRec priv;
  ASSERT_EQ(KZ_OB_Get_PS_Font_Private(face, &priv), 0);
  EXPECT_EQ(priv.num_blue_values, 0);

  // .notdef changed places with the first name of the reversed dictionary.
  char name[64];
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face, 0, name, sizeof name), 0);
  EXPECT_STREQ(name, ".notdef");
  OB_UInt32 a = KZ_OB_Get_Name_Index(face, const_cast<char*>("a"));
  ASSERT_NE(a, 0u);
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face, a, name, sizeof name), 0);
  EXPECT_STREQ(name, "a");

  // A Unicode map and the standard encoding, both in the face's glyph indices.
  bool standard = false;
  for (OB_Int32 i = 0; i < face->num_charmaps; i++)
    standard |= face->charmaps[i]->platform_id == 7 && face->charmaps[i]->encoding_id == 0;
  EXPECT_TRUE(standard);
  ASSERT_EQ(KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE), 0);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 'a'), a);
  ASSERT_EQ(KZ_OB_Select_Charmap(face, OB_ENCODING_ADOBE_STANDARD), 0);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 'a'), a);
  KZ_OB_Done_Face(face);

  // Face index -1 counts without an inner face; index 1 does not exist.
  ASSERT_EQ(Open(Made("small.t42"), &face, -1), OB_Err_Ok);
  EXPECT_EQ(face->num_faces, 1);
  EXPECT_FALSE(reinterpret_cast<T42_FontFace*>(face)->ttf_face);
  KZ_OB_Done_Face(face);
  EXPECT_EQ(Open(Made("small.t42"), &face, 1), OB_Err_Invalid_Argument);
}

TEST_F(Type42Test, SizesOfTheirOwn) {
  // The second round starts where the first left the library (the "truetype"
  // driver keeps its bytecode context between faces).
  for (int round = 0; round < 2; round++) {
    long live = lib_.mem.live;
    OB_Face face;
    ASSERT_EQ(Open(Made("small.t42"), &face), OB_Err_Ok);
    OB_UInt32 a = KZ_OB_Get_Name_Index(face, const_cast<char*>("A"));
    OB_Size first = face->size, second = nullptr;
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 12), 0);
    ASSERT_EQ(KZ_OB_New_Size(face, &second), 0);
    ASSERT_EQ(KZ_OB_Activate_Size(second), 0);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 48), 0);
    ASSERT_EQ(KZ_OB_Load_Glyph(face, a, OB_LOAD_DEFAULT), 0);
    OB_Pos big = face->glyph->metrics.horiAdvance;
    ASSERT_EQ(KZ_OB_Activate_Size(first), 0);
    EXPECT_EQ(face->size->metrics.y_ppem, 12);
    ASSERT_EQ(KZ_OB_Load_Glyph(face, a, OB_LOAD_DEFAULT), 0);
    EXPECT_EQ(big / 4 / 64, face->glyph->metrics.horiAdvance / 64);
    EXPECT_LT(face->glyph->metrics.horiAdvance, big);
    EXPECT_EQ(KZ_OB_Done_Size(first), 0);
    KZ_OB_Done_Face(face);
    if (round == 1) {
      EXPECT_EQ(lib_.mem.live, live);
    }
  }
}

TEST_F(Type42Test, MalformedFontsEndWithAnError) {
  struct Case {
    const char* file;
    OB_Error error;
  } cases[] = {
      {"extra_data.t42", OB_Err_Invalid_File_Format},    // bytes beyond the tables
      {"huge_lengths.t42", OB_Err_Invalid_File_Format},  // lengths no text can hold
      {"refeed.t42", OB_Err_Invalid_File_Format},        // "the previous string again"
      {"empty_string.t42", OB_Err_Invalid_File_Format},
      {"unterminated.t42", OB_Err_Invalid_File_Format},
      {"fonttype1.t42", OB_Err_Unknown_File_Format},
      {"bad_encoding.t42", OB_Err_Unknown_File_Format},  // a number in an array Encoding
      // OpenType data with CFF outlines: only the "truetype" driver may read the
      // inner face, and it refuses it.
      {"cff.t42", OB_Err_Unknown_File_Format},
  };
  for (const Case& c : cases) {
    OB_Face face;
    EXPECT_EQ(OpenType42(Made(c.file), &face), c.error) << c.file;
    EXPECT_FALSE(face) << c.file;
  }
  // Glyph indices stop at the CharStrings count, whatever the inner font holds.
  OB_Face face;
  ASSERT_EQ(OpenType42(Made("small.t42"), &face), OB_Err_Ok);
  EXPECT_EQ(KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(face->num_glyphs), OB_LOAD_NO_SCALE),
            OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);
}

// Fonts written here around the subset's data, one rule each.
TEST_F(Type42Test, TextRules) {
  std::string ttf = ReadFile(Made("small.ttf"));
  ASSERT_FALSE(ttf.empty());
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex = "<";
  for (unsigned char c : ttf) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  hex += ">";
  const std::string head = "%!PS-TrueTypeFont-1.0-1.0\n/FontName /Rules def /FontType 42 def\n";
  const std::string names = "/CharStrings 3 dict dup begin /A 1 def /.notdef 0 def /a 2 def end\n";
  auto font = [&](const std::string& middle, const std::string& sfnts) {
    return head + middle + "/sfnts [" + sfnts + "] def\n";
  };
  std::string half = std::to_string(ttf.size() / 2);
  std::string binary = half + " RD " + ttf.substr(0, ttf.size() / 2);
  struct Case {
    const char* what;
    std::string text;
    OB_Error error;
    const char* first_glyph;  // name of glyph 0 when it opens
  } cases[] = {
      {"plain", font(names, hex), OB_Err_Ok, ".notdef"},
      {"no .notdef: none is added",
       font("/CharStrings 2 dict dup begin /A 1 def /a 2 def end\n", hex), OB_Err_Ok, "A"},
      {"no CharStrings", font("", hex), OB_Err_Invalid_File_Format, nullptr},
      {"unknown named encoding", font("/Encoding MacRomanEncoding def\n" + names, hex),
       OB_Err_Invalid_File_Format, nullptr},
      {"binary string after a hexadecimal one",
       font(names, hex.substr(0, hex.size() / 2 & ~size_t(1)) + "> " + binary),
       OB_Err_Invalid_File_Format, nullptr},
      {"not an array", head + names + "/sfnts " + hex + " def\n", OB_Err_Invalid_File_Format,
       nullptr},
  };
  for (const Case& c : cases) {
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
    args.memory_base = reinterpret_cast<const OB_Byte*>(c.text.data());
    args.memory_size = static_cast<OB_Int32>(c.text.size());
    args.driver = KZ_OB_Get_Module(lib_.library, "type42");
    OB_Face face = nullptr;
    EXPECT_EQ(KZ_OB_Open_Face(lib_.library, &args, 0, &face), c.error) << c.what;
    if (!face) continue;
    char name[32];
    ASSERT_EQ(KZ_OB_Get_Glyph_Name(face, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, c.first_glyph) << c.what;
    // The glyph of that name: the TrueType glyph its value names.
    OB_UInt32 a = KZ_OB_Get_Name_Index(face, const_cast<char*>("a"));
    ASSERT_EQ(KZ_OB_Load_Glyph(face, a, OB_LOAD_NO_SCALE), 0) << c.what;
    EXPECT_GT(face->glyph->outline.n_points, 0) << c.what;
    KZ_OB_Done_Face(face);
  }
}

TEST_F(Type42Test, WithoutTheTrueTypeDriver) {
  obtest::TestLibrary lib;
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &PS_Names_Module_Class), OB_Err_Ok);
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &PS_Aux_Module_Class), OB_Err_Ok);
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &T42_Driver_Class.root), OB_Err_Ok);
  OB_Face face = nullptr;
  EXPECT_EQ(KZ_OB_New_Face(lib.library, Made("small.t42").c_str(), 0, &face),
            OB_Err_Unimplemented_Feature);
  EXPECT_FALSE(face);
}

TEST_F(Type42Test, EveryRefusedAllocationIsReportedAndUnwound) {
  std::string data = ReadFile(Made("small.t42"));
  ASSERT_FALSE(data.empty());
  OB_Module driver = KZ_OB_Get_Module(lib_.library, "type42");
  // A first face leaves the "truetype" driver's bytecode context in place.
  OB_Face warm;
  ASSERT_EQ(OpenType42(Made("small.t42"), &warm), OB_Err_Ok);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(warm, 0, 20), 0);
  ASSERT_EQ(KZ_OB_Load_Glyph(warm, 1, OB_LOAD_DEFAULT), 0);
  KZ_OB_Done_Face(warm);
  long live = lib_.mem.live;
  bool opened = false;
  for (long n = 1; n < 600 && !opened; n++) {
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
    args.memory_base = reinterpret_cast<const OB_Byte*>(data.data());
    args.memory_size = static_cast<OB_Int32>(data.size());
    args.driver = driver;
    OB_Face face = nullptr;
    lib_.mem.FailNth(n);
    OB_Error error = KZ_OB_Open_Face(lib_.library, &args, 0, &face);
    lib_.mem.FailNth(0);
    if (!error) {
      opened = true;
      EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 20), 0);
      EXPECT_EQ(KZ_OB_Load_Glyph(face, 1, OB_LOAD_DEFAULT), 0);
      KZ_OB_Done_Face(face);
    } else {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
      EXPECT_FALSE(face);
    }
    EXPECT_EQ(lib_.mem.live, live) << n;
  }
  EXPECT_TRUE(opened);
}

}  // namespace

#endif
