// Character maps: creation, the default-map choice, selection, lookups, the
// variation-selector queries, the "tt-cmaps" queries and glyph names.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "mock_modules.h"
#include "support/test_memory.h"

namespace {

const OB_UInt32 kUnic = OB_ENCODING_UNICODE;
const OB_UInt32 kArmn = OB_ENCODING_APPLE_ROMAN;
const OB_UInt32 kSymb = OB_ENCODING_MS_SYMBOL;

struct MapSpec {
  OB_UInt16 platform, encoding;
  OB_UInt32 tag;
  OB_Int32 format;
};

// Maps of the face opened next, in creation order.
std::vector<MapSpec> g_maps;
std::vector<mock::CMapData> g_data;

OB_Error MakeMaps(OB_Face face) {
  for (size_t i = 0; i < g_maps.size(); i++) {
    OB_Error error =
        mock::AddCMap(face, g_maps[i].platform, g_maps[i].encoding, g_maps[i].tag, &g_data[i]);
    if (error) return error;
  }
  return OB_Err_Ok;
}

class CMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.behavior.setup = MakeMaps;
    driver_.behavior.services[OB_SERVICE_ID_TT_CMAP] = &mock::kTTCMapsService;
    ASSERT_EQ(driver_.Register(lib_.library), 0);
  }
  void TearDown() override { Close(); }

  void Open(const std::vector<MapSpec>& maps) {
    Close();
    g_maps = maps;
    g_data.assign(maps.size(), mock::CMapData());
    for (size_t i = 0; i < maps.size(); i++) {
      g_data[i].format = maps[i].format;
      // Each map sends 'A' to a glyph of its own, so the active map is visible.
      g_data[i].mapping = {{0x41, static_cast<OB_UInt32>(i + 1)}};
    }
    ASSERT_EQ(mock::OpenMemoryFace(lib_.library, &face_), 0);
    ASSERT_EQ(face_->num_charmaps, static_cast<OB_Int32>(maps.size()));
  }
  void Close() {
    if (face_) {
      EXPECT_EQ(KZ_OB_Done_Face(face_), 0);
    }
    face_ = nullptr;
  }
  // Index of the active map, -1 for none.
  int Active() const {
    if (!face_->charmap) return -1;
    return KZ_OB_Get_Charmap_Index(face_->charmap);
  }

  mock::Driver driver_{"d"};
  obtest::TestLibrary lib_;
  OB_Face face_ = nullptr;
};

// ---- the default map ---------------------------------------------------------------------

TEST_F(CMapTest, DefaultMapChoice) {
  struct Case {
    std::vector<MapSpec> maps;
    int active;
  } cases[] = {
      {{}, -1},
      {{{3, 1, kUnic, 4}, {3, 10, kUnic, 12}}, 1},
      {{{3, 10, kUnic, 12}, {3, 1, kUnic, 4}}, 0},  // full Unicode first, wherever it is
      {{{0, 4, kUnic, 12}, {3, 1, kUnic, 4}}, 0},
      {{{3, 10, kUnic, 12}, {0, 4, kUnic, 12}}, 1},  // the last full-range map
      {{{0, 3, kUnic, 4}, {3, 1, kUnic, 4}}, 1},     // otherwise the last Unicode map
      {{{3, 0, kSymb, 4}, {3, 1, kUnic, 4}, {1, 0, kArmn, 0}}, 1},
      {{{1, 0, kArmn, 0}}, -1},  // no Unicode map: none is active
      {{{3, 10, 0, 12}}, -1},    // the encoding decides, not the ids
      // A variation-selector map is tagged Unicode but maps nothing by itself.
      {{{0, 3, kUnic, 4}, {0, 5, kUnic, 14}, {1, 0, kArmn, 0}}, 0},
      {{{0, 5, kUnic, 14}}, -1},
      {{{0, 5, kUnic, 14}, {3, 1, kUnic, 4}}, 1},
      {{{3, 1, kUnic, 4}, {0, 4, kUnic, 14}}, 0},  // whatever ids it comes with
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maps.size() << " maps, expect " << c.active);
    Open(c.maps);
    EXPECT_EQ(Active(), c.active);
    EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x41), c.active < 0 ? 0u : OB_UInt32(c.active + 1));
    // Selecting Unicode again gives the same answer.
    EXPECT_EQ(KZ_OB_Select_Charmap(face_, kUnic),
              c.active < 0 ? OB_Err_Invalid_CharMap_Handle : OB_Err_Ok);
    EXPECT_EQ(Active(), c.active);
  }
}

TEST_F(CMapTest, SelectAndSet) {
  Open({{3, 0, kSymb, 4}, {1, 0, kArmn, 0}, {3, 1, kUnic, 4}, {1, 0, kArmn, 6}, {0, 5, kUnic, 14}});
  EXPECT_EQ(Active(), 2);
  EXPECT_EQ(KZ_OB_Select_Charmap(nullptr, kArmn), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Select_Charmap(face_, OB_ENCODING_NONE), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Select_Charmap(face_, OB_ENCODING_BIG5), OB_Err_Invalid_Argument);
  EXPECT_EQ(Active(), 2);
  ASSERT_EQ(KZ_OB_Select_Charmap(face_, kArmn), 0);
  EXPECT_EQ(Active(), 1);  // the first map of the encoding
  ASSERT_EQ(KZ_OB_Select_Charmap(face_, kSymb), 0);
  EXPECT_EQ(Active(), 0);

  EXPECT_EQ(KZ_OB_Set_Charmap(nullptr, face_->charmaps[0]), OB_Err_Invalid_Face_Handle);
  ASSERT_EQ(KZ_OB_Set_Charmap(face_, face_->charmaps[3]), 0);
  EXPECT_EQ(Active(), 3);
  // The variation-selector map cannot become active.
  EXPECT_EQ(KZ_OB_Set_Charmap(face_, face_->charmaps[4]), OB_Err_Invalid_Argument);
  EXPECT_EQ(Active(), 3);
  // Nor a map of another face, nor a copy of one of ours.
  OB_CharMapRec copy = *face_->charmaps[1];
  EXPECT_EQ(KZ_OB_Set_Charmap(face_, &copy), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Charmap_Index(&copy), 5);  // not found: the count
  EXPECT_EQ(KZ_OB_Set_Charmap(face_, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(Active(), 3);

  Open({});
  EXPECT_EQ(KZ_OB_Select_Charmap(face_, kArmn), OB_Err_Invalid_CharMap_Handle);
  EXPECT_EQ(KZ_OB_Set_Charmap(face_, &copy), OB_Err_Invalid_CharMap_Handle);
  EXPECT_EQ(KZ_OB_Get_Charmap_Index(nullptr), -1);
}

// ---- lookups --------------------------------------------------------------------------------

TEST_F(CMapTest, CharIndexFirstAndNext) {
  Open({{3, 1, kUnic, 4}});
  g_data[0].mapping = {{0, 3}, {0x20, 5}, {0x41, 0}, {0x42, 7}, {0x10FFFF, 9}};
  OB_UInt32 gindex = 99;
  // Code 0 mapped: it is the first code.
  EXPECT_EQ(KZ_OB_Get_First_Char(face_, &gindex), 0u);
  EXPECT_EQ(gindex, 3u);
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 0, &gindex), 0x20u);
  EXPECT_EQ(gindex, 5u);
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 0x20, &gindex), 0x42u);  // 0x41 maps to 0
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 0x42, nullptr), 0x10FFFFu);
  gindex = 99;
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 0x10FFFF, &gindex), 0u);
  EXPECT_EQ(gindex, 0u);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x42), 7u);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x43), 0u);

  // Code 0 unmapped: the first mapped code after it.
  g_data[0].mapping.erase(0);
  EXPECT_EQ(KZ_OB_Get_First_Char(face_, &gindex), 0x20u);
  EXPECT_EQ(gindex, 5u);
  EXPECT_EQ(KZ_OB_Get_First_Char(face_, nullptr), 0x20u);

  // Without a face or an active map everything is 0.
  gindex = 99;
  EXPECT_EQ(KZ_OB_Get_First_Char(nullptr, &gindex), 0u);
  EXPECT_EQ(gindex, 0u);
  face_->charmap = nullptr;
  gindex = 99;
  EXPECT_EQ(KZ_OB_Get_Next_Char(face_, 0, &gindex), 0u);
  EXPECT_EQ(gindex, 0u);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x42), 0u);
  EXPECT_EQ(KZ_OB_Get_Char_Index(nullptr, 0x42), 0u);
}

#if OMBREL_LEVEL_LEGACY
// The legacy core asks the driver to map codes, through the face's active map.
TEST_F(CMapTest, CharIndexThroughTheDriver) {
  Open({{3, 1, kUnic, 4}, {1, 0, kArmn, 0}});
  static OB_CharMap seen_map;
  static OB_UInt32 seen_code;
  driver_.clazz.clazz.get_char_index = [](OB_CharMap charmap, OB_UInt32 code) -> OB_UInt32 {
    seen_map = charmap;
    seen_code = code;
    return 77;
  };
  ASSERT_EQ(KZ_OB_Set_Charmap(face_, face_->charmaps[1]), 0);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x1234), 77u);
  EXPECT_EQ(seen_map, face_->charmaps[1]);
  EXPECT_EQ(seen_code, 0x1234u);
  // A driver without the entry maps nothing.
  driver_.clazz.clazz.get_char_index = nullptr;
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 0x41), 0u);
}
#endif

#if OMBREL_LEVEL_CURRENT
TEST_F(CMapTest, VariationSelectors) {
  Open({{0, 3, kUnic, 4}, {0, 5, kUnic, 14}, {1, 0, kArmn, 0}});
  g_data[0].mapping = {{0x8FBA, 100}, {0x845B, 200}};
  // selector -> code -> glyph; 0 stands for the default glyph of the code.
  g_data[1].variants = {{0xE0100, {{0x845B, 0}, {0x8FBA, 0}}}, {0xE0101, {{0x845B, 201}}}};

  EXPECT_EQ(KZ_OB_Face_GetCharVariantIndex(face_, 0x845B, 0xE0101), 201u);
  EXPECT_EQ(KZ_OB_Face_GetCharVariantIndex(face_, 0x845B, 0xE0100), 200u);  // default
  EXPECT_EQ(KZ_OB_Face_GetCharVariantIndex(face_, 0x8FBA, 0xE0101), 0u);
  EXPECT_EQ(KZ_OB_Face_GetCharVariantIsDefault(face_, 0x845B, 0xE0100), 1);
  EXPECT_EQ(KZ_OB_Face_GetCharVariantIsDefault(face_, 0x845B, 0xE0101), 0);
  EXPECT_EQ(KZ_OB_Face_GetCharVariantIsDefault(face_, 0x845B, 0xFE00), -1);  // not listed

  auto list = [&](OB_UInt32* values) {
    std::vector<OB_UInt32> out;
    if (!values) return out;
    for (OB_UInt32* p = values; *p; p++) out.push_back(*p);
    OB_Memory_Free(face_->memory, values);
    return out;
  };
  using V = std::vector<OB_UInt32>;
  EXPECT_EQ(list(KZ_OB_Face_GetVariantSelectors(face_)), (V{0xE0100, 0xE0101}));
  EXPECT_EQ(list(KZ_OB_Face_GetVariantsOfChar(face_, 0x845B)), (V{0xE0100, 0xE0101}));
  EXPECT_EQ(list(KZ_OB_Face_GetVariantsOfChar(face_, 0x8FBA)), (V{0xE0100}));
  EXPECT_EQ(list(KZ_OB_Face_GetCharsOfVariant(face_, 0xE0100)), (V{0x845B, 0x8FBA}));

  // Variant glyphs need an active Unicode map.
  ASSERT_EQ(KZ_OB_Select_Charmap(face_, kArmn), 0);
  EXPECT_EQ(KZ_OB_Face_GetCharVariantIndex(face_, 0x845B, 0xE0101), 0u);
  EXPECT_EQ(KZ_OB_Face_GetCharVariantIsDefault(face_, 0x845B, 0xE0100), 1);

  // Without a face, or without a variation map, the queries answer 0, -1 and null.
  auto expect_none = [](OB_Face f) {
    EXPECT_EQ(KZ_OB_Face_GetCharVariantIndex(f, 0x845B, 0xE0100), 0u);
    EXPECT_EQ(KZ_OB_Face_GetCharVariantIsDefault(f, 0x845B, 0xE0100), -1);
    EXPECT_EQ(KZ_OB_Face_GetVariantSelectors(f), nullptr);
    EXPECT_EQ(KZ_OB_Face_GetVariantsOfChar(f, 0x845B), nullptr);
    EXPECT_EQ(KZ_OB_Face_GetCharsOfVariant(f, 0xE0100), nullptr);
  };
  expect_none(nullptr);
  Open({{0, 3, kUnic, 4}, {0, 5, kUnic, 4}});  // (0,5), but not of format 14
  g_data[1].variants = {{0xE0100, {{0x845B, 0}}}};
  expect_none(face_);
}
#endif

// ---- "tt-cmaps" queries ------------------------------------------------------------------------

TEST_F(CMapTest, LanguageAndFormat) {
  Open({{1, 0, kArmn, 6}, {3, 1, kUnic, 4}});
  g_data[0].language = 17;
  EXPECT_EQ(KZ_OB_Get_CMap_Language_ID(face_->charmaps[0]), 17u);
  EXPECT_EQ(KZ_OB_Get_CMap_Format(face_->charmaps[0]), 6);
  EXPECT_EQ(KZ_OB_Get_CMap_Format(face_->charmaps[1]), 4);
  EXPECT_EQ(KZ_OB_Get_CMap_Language_ID(nullptr), 0u);
  EXPECT_EQ(KZ_OB_Get_CMap_Format(nullptr), -1);
  OB_CharMapRec orphan = {};
  EXPECT_EQ(KZ_OB_Get_CMap_Format(&orphan), -1);

  // A failing get-info entry, then no service at all.
  static const OB_Service_TTCMapsRec failing = {[](OB_CharMap, SFNT_CMap_Info* info) -> OB_Error {
    info->format = 4;
    info->language = 3;
    return OB_Err_Invalid_Table;
  }};
  driver_.behavior.services[OB_SERVICE_ID_TT_CMAP] = &failing;
  EXPECT_EQ(KZ_OB_Get_CMap_Language_ID(face_->charmaps[0]), 0u);
  EXPECT_EQ(KZ_OB_Get_CMap_Format(face_->charmaps[0]), -1);
  driver_.behavior.services.erase(OB_SERVICE_ID_TT_CMAP);
  EXPECT_EQ(KZ_OB_Get_CMap_Language_ID(face_->charmaps[0]), 0u);
  EXPECT_EQ(KZ_OB_Get_CMap_Format(face_->charmaps[0]), -1);
}

// ---- creation ----------------------------------------------------------------------------------

TEST_F(CMapTest, CreateChecksAndFailures) {
  Open({{3, 1, kUnic, 4}});
  mock::CMapData data;
  OB_CharMapRec tmpl = {face_, kArmn, 1, 0};
  OB_CMap cmap = reinterpret_cast<OB_CMap>(1);
  EXPECT_EQ(OB_CMap_Create(nullptr, &data, &tmpl, &cmap), OB_Err_Invalid_Argument);
  EXPECT_EQ(OB_CMap_Create(&mock::kCMapClass, &data, nullptr, &cmap), OB_Err_Invalid_Argument);
  OB_CharMapRec faceless = {nullptr, kArmn, 1, 0};
  EXPECT_EQ(OB_CMap_Create(&mock::kCMapClass, &data, &faceless, &cmap), OB_Err_Invalid_Argument);

  // A class init that fails leaves no map behind.
  long live = lib_.mem.live;
  data.init_error = OB_Err_Invalid_Table;
  EXPECT_EQ(OB_CMap_Create(&mock::kCMapClass, &data, &tmpl, &cmap), OB_Err_Invalid_Table);
  EXPECT_EQ(cmap, nullptr);
  EXPECT_EQ(face_->num_charmaps, 1);
  EXPECT_EQ(lib_.mem.live, live);

  // Success appends the map, a copy of the template followed by the class.
  data.init_error = 0;
  ASSERT_EQ(OB_CMap_Create(&mock::kCMapClass, &data, &tmpl, &cmap), 0);
  ASSERT_EQ(face_->num_charmaps, 2);
  EXPECT_EQ(face_->charmaps[1], &cmap->charmap);
  EXPECT_EQ(cmap->clazz, &mock::kCMapClass);
  EXPECT_EQ(cmap->charmap.platform_id, 1);
  EXPECT_EQ(cmap->charmap.encoding, kArmn);

  // Out of memory while creating: no map, nothing leaked, the array intact.
  for (long n = 1; n <= 2; n++) {
    lib_.mem.FailNth(n);
    live = lib_.mem.live;
    cmap = reinterpret_cast<OB_CMap>(1);
    EXPECT_EQ(OB_CMap_Create(&mock::kCMapClass, &data, &tmpl, &cmap), OB_Err_Out_Of_Memory);
    lib_.mem.FailNth(0);
    EXPECT_EQ(cmap, nullptr);
    EXPECT_EQ(lib_.mem.live, live);
    EXPECT_EQ(face_->num_charmaps, 2);
  }
}

// ---- glyph names
// ---------------------------------------------------------------------------------

struct GlyphDict {
  static inline int names = 0;
  static OB_Error GetName(OB_Face, OB_UInt32 index, void* buffer, OB_UInt32 size) {
    names++;
    snprintf(static_cast<char*>(buffer), size, "glyph%u", index);
    return OB_Err_Ok;
  }
  static OB_UInt32 NameIndex(OB_Face, const char* name) {
    return strncmp(name, "glyph", 5) == 0 ? static_cast<OB_UInt32>(atoi(name + 5)) : 0;
  }
};

TEST_F(CMapTest, GlyphNames) {
  static const OB_Service_GlyphDictRec dict = {GlyphDict::GetName, GlyphDict::NameIndex};
  static const OB_Service_GlyphDictRec no_entries = {nullptr, nullptr};
  driver_.behavior.services[OB_SERVICE_ID_GLYPH_DICT] = &dict;
  Open({});
  char buffer[16];

  // Without flag 0x200 the face has no glyph names.
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(face_, 1, buffer, sizeof buffer), OB_Err_Invalid_Argument);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(KZ_OB_Get_Name_Index(face_, "glyph3"), 0u);

  face_->face_flags |= OB_FACE_FLAG_GLYPH_NAMES;
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face_, 9, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "glyph9");
  EXPECT_EQ(KZ_OB_Get_Name_Index(face_, "glyph3"), 3u);
  // The glyph count is the limit; the buffer is emptied first.
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(face_, 10, buffer, sizeof buffer), OB_Err_Invalid_Argument);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(nullptr, 0, buffer, sizeof buffer), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(face_, 0, nullptr, 0), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Name_Index(nullptr, "glyph3"), 0u);
  EXPECT_EQ(KZ_OB_Get_Name_Index(face_, nullptr), 0u);
  // The service was asked once for this face, through its cache.
  EXPECT_EQ(driver_.behavior.service_queries[OB_SERVICE_ID_GLYPH_DICT], 1);

  // A service without entries, then none at all (remembered as absent).
  driver_.behavior.services[OB_SERVICE_ID_GLYPH_DICT] = &no_entries;
  Open({});
  face_->face_flags |= OB_FACE_FLAG_GLYPH_NAMES;
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(face_, 1, buffer, sizeof buffer), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Name_Index(face_, "glyph3"), 0u);
  driver_.behavior.services.erase(OB_SERVICE_ID_GLYPH_DICT);
  driver_.behavior.service_queries.clear();
  Open({});
  face_->face_flags |= OB_FACE_FLAG_GLYPH_NAMES;
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(face_, 1, buffer, sizeof buffer), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Glyph_Name(face_, 2, buffer, sizeof buffer), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Name_Index(face_, "glyph3"), 0u);
  EXPECT_EQ(driver_.behavior.service_queries[OB_SERVICE_ID_GLYPH_DICT], 1);
}

}  // namespace
