// Glyph names of 'post' formats 1.0, 2.0, 2.5 and 3.0 through the "glyph-dict"
// service and the exported queries, on variants of the base fixture (5 glyphs).
#include <string>

#include "engine/module_classes.h"
#include "ombrel/format_queries.h"
#include "sfnt/sfnt_test_common.h"

namespace sfnttest {
namespace {

class PostNamesTest : public SfntTest {
 protected:
  void SetUp() override {
    SfntTest::SetUp();
    ASSERT_EQ(KZ_OB_Add_Module(library(), &PS_Names_Module_Class), 0);
  }

  // The base fixture with a 'post' table of the given format and name data, as
  // the file's last table (so that a table cut short runs into the file's end).
  static Bytes WithPost(uint32_t format, const Bytes& names) {
    Sfnt font = Sfnt::Parse(Fixture("base.ttf"));
    Bytes post = *font.Find(Tag("post"));
    font.Remove(Tag("post"));
    post.resize(32);
    Set32(post, 0, format);
    post.insert(post.end(), names.begin(), names.end());
    font[Tag("post")] = post;
    return font.Build();
  }

  std::string Name(Face& face, OB_UInt32 glyph) {
    char buffer[64];
    OB_Error error = KZ_OB_Get_Glyph_Name(face.root(), glyph, buffer, sizeof buffer);
    return error ? "E" + std::to_string(error) : std::string(buffer);
  }
};

Bytes Format2(const std::vector<uint32_t>& indices, const std::vector<std::string>& names,
              uint32_t declared) {
  Bytes b;
  Put16(b, declared);
  for (uint32_t i : indices) Put16(b, i);
  for (const std::string& n : names) {
    b.push_back(uint8_t(n.size()));
    b.insert(b.end(), n.begin(), n.end());
  }
  return b;
}

TEST_F(PostNamesTest, Format2PrivateAndStandardNames) {
  Bytes data = WithPost(0x20000, Format2({0, 258, 260, 36, 259}, {"first", "second", "third"}, 5));
  Face face(library());
  ASSERT_EQ(Open(face, data), 0);
  EXPECT_TRUE(face->root.face_flags & OB_FACE_FLAG_GLYPH_NAMES);
  EXPECT_EQ(Name(face, 0), ".notdef");
  EXPECT_EQ(Name(face, 1), "first");
  EXPECT_EQ(Name(face, 2), "third");
  EXPECT_EQ(Name(face, 3), "A");  // standard name 36
  EXPECT_EQ(Name(face, 4), "second");
  EXPECT_EQ(Name(face, 5), "E" + std::to_string(OB_Err_Invalid_Argument));
  EXPECT_EQ(KZ_OB_Get_Name_Index(face.root(), "third"), 2u);
  EXPECT_EQ(KZ_OB_Get_Name_Index(face.root(), "A"), 3u);
  EXPECT_EQ(KZ_OB_Get_Name_Index(face.root(), "missing"), 0u);

  // A short buffer gets a truncated, terminated name.
  char small[4];
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(face.root(), 2, small, sizeof small), 0);
  EXPECT_STREQ(small, "thi");
  EXPECT_EQ(face->postscript_names.num_names, 3);
}

TEST_F(PostNamesTest, DamagedFormat2FallsBackToNotdef) {
  struct Case {
    const char* what;
    Bytes names;
  } cases[] = {
      {"more glyphs than maxp", Format2({0, 1, 2, 3, 4, 5}, {}, 6)},
      {"indices cut short", Format2({0, 1}, {}, 5)},
      {"a private name missing", Format2({0, 258, 259, 1, 1}, {"one"}, 5)},  // 48 bytes: no padding
      {"a name cut short",
       [] {
         Bytes b = Format2({0, 258, 1, 1, 1}, {}, 5);
         b.push_back(10);
         b.push_back('x');
         return b;
       }()},
  };
  for (const Case& c : cases) {
    Bytes data = WithPost(0x20000, c.names);
    Face face(library());
    ASSERT_EQ(Open(face, data), 0) << c.what;
    for (OB_UInt32 g = 0; g < 5; g++) EXPECT_EQ(Name(face, g), ".notdef") << c.what << g;
    EXPECT_TRUE(face->postscript_names.loaded) << c.what;  // not retried
    EXPECT_EQ(face->postscript_names.names_index.glyph_indices, nullptr) << c.what;
  }
}

TEST_F(PostNamesTest, Formats1And25And3) {
  {
    Bytes data = WithPost(0x10000, {});
    Face face(library());
    ASSERT_EQ(Open(face, data), 0);
    EXPECT_EQ(Name(face, 3), "space");
    EXPECT_EQ(KZ_OB_Get_Name_Index(face.root(), "nonmarkingreturn"), 2u);
  }
  {
    Bytes names;
    Put16(names, 5);
    for (int8_t offset : {0, 2, 1, -1, 1}) names.push_back(uint8_t(offset));
    Bytes data = WithPost(0x28000, names);
    Face face(library());
    ASSERT_EQ(Open(face, data), 0);
    EXPECT_EQ(Name(face, 1), "space");  // standard name 1 + 2
    EXPECT_EQ(Name(face, 2), "space");
    EXPECT_EQ(Name(face, 3), "nonmarkingreturn");
    EXPECT_EQ(Name(face, 4), "quotedbl");  // 4 + 1 = 5, the table's glyph count: allowed
  }
  {
    Bytes names;
    Put16(names, 5);
    for (int8_t offset : {0, -2, 0, 0, 0}) names.push_back(uint8_t(offset));
    Bytes data = WithPost(0x28000, names);
    Face face(library());
    ASSERT_EQ(Open(face, data), 0);
    EXPECT_EQ(Name(face, 2), ".notdef");  // glyph 1 - 2 < 0: nothing is kept
    EXPECT_EQ(Name(face, 3), ".notdef");
  }
  {
    Bytes data = WithPost(0x30000, {});
    Face face(library());
    ASSERT_EQ(Open(face, data), 0);
    // The legacy level claims glyph names for every face.
    EXPECT_EQ(face->root.face_flags & OB_FACE_FLAG_GLYPH_NAMES,
              ombrel::build::kLegacy ? OB_FACE_FLAG_GLYPH_NAMES : 0);
    const char* name = nullptr;
    ASSERT_EQ(SFNT_Post_Glyph_Name(face.get(), 4, &name), 0);
    EXPECT_STREQ(name, ".notdef");
    EXPECT_EQ(KZ_OB_Get_Name_Index(face.root(), "A"), 0u);
  }
}

TEST_F(PostNamesTest, LoaderSlotErrors) {
  Bytes data = WithPost(0x10000, {});
  Face face(library());
  ASSERT_EQ(Open(face, data), 0);
  const char* name = nullptr;
  EXPECT_EQ(face->sfnt->glyph_name_from_post(nullptr, 0, &name), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(face->sfnt->glyph_name_from_post(face.get(), 5, &name), OB_Err_Invalid_Glyph_Index);
  const void* psnames = face->psnames;
  face->psnames = nullptr;
  EXPECT_EQ(face->sfnt->glyph_name_from_post(face.get(), 0, &name), OB_Err_Unimplemented_Feature);
  face->psnames = psnames;
  // Glyph 258 of a format 1.0 table has no standard name: .notdef. The test face
  // has 5 glyphs, so ask the name table directly.
  face->max_profile.numGlyphs = 300;
  ASSERT_EQ(face->sfnt->glyph_name_from_post(face.get(), 258, &name), 0);
  EXPECT_STREQ(name, ".notdef");
  face->max_profile.numGlyphs = 5;
}

TEST_F(PostNamesTest, LoadingUnderRefusedMemory) {
  Bytes data = WithPost(0x20000, Format2({0, 258, 260, 36, 259}, {"first", "second", "third"}, 5));
  SweepAllocations("post names", [&]() -> OB_Error {
    Face face(library());
    OB_Error error = Open(face, data);
    if (error) return error;
    // A refused allocation leaves the names at .notdef for good.
    const char* name = nullptr;
    face->sfnt->glyph_name_from_post(face.get(), 1, &name);
    return strcmp(name, "first") == 0 ? OB_Err_Ok : OB_Err_Out_Of_Memory;
  });
}

}  // namespace
}  // namespace sfnttest

namespace sfnttest {
namespace {

// The exported queries on a real TrueType font through the default modules.
TEST(PostNamesRealFont, DejaVuSansThroughTheDefaultModules) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  OB_Face face = nullptr;
  ASSERT_EQ(
      KZ_OB_New_Face(lib.library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
  EXPECT_TRUE(face->face_flags & OB_FACE_FLAG_GLYPH_NAMES);
  char name[64];
  const OB_UInt32 a = KZ_OB_Get_Char_Index(face, 'A');
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face, a, name, sizeof name), 0);
  EXPECT_STREQ(name, "A");
  EXPECT_EQ(KZ_OB_Get_Name_Index(face, "A"), a);
  EXPECT_EQ(KZ_OB_Get_Name_Index(face, "no such glyph"), 0u);
  // No module offers "postscript-info" for TrueType faces.
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face), 0);
  KZ_OB_Done_Face(face);
}

}  // namespace
}  // namespace sfnttest
