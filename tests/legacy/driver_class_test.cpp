// The older driver class of the legacy level: every default driver carries the
// character-size, pixel-size and character-index entries, and a real face is
// sized and mapped through them.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/errors.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace {

#if OMBREL_LEVEL_LEGACY

const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(LegacyDriverClass, DefaultDriversCarryTheOlderEntries) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  for (const char* name : {"truetype", "type1", "winfonts"}) {
    SCOPED_TRACE(name);
    OB_Module module = KZ_OB_Get_Module(lib.library, name);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->clazz->module_flags & OB_MODULE_FONT_DRIVER);
    const OB_Driver_Class* clazz = reinterpret_cast<const OB_Driver_Class*>(module->clazz);
    EXPECT_NE(clazz->set_char_sizes, nullptr);
    EXPECT_NE(clazz->set_pixel_sizes, nullptr);
    EXPECT_NE(clazz->get_char_index, nullptr);
    EXPECT_NE(clazz->load_glyph, nullptr);
  }
}

// DejaVu Sans: 2048 units per EM, ascender 1901, descender -483 ('hhea').
TEST(LegacyDriverClass, TrueTypeFaceSizedAndMappedThroughTheDriver) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, kDejaVuSans, 0, &face), 0);
  ASSERT_EQ(face->units_per_EM, 2048);

  // 12 points at 96 dpi: 16 pixels, scale 16 * 64 / 2048.
  ASSERT_EQ(KZ_OB_Set_Char_Size(face, 12 * 64, 0, 96, 96), 0);
  EXPECT_EQ(face->size->metrics.x_ppem, 16);
  EXPECT_EQ(face->size->metrics.y_ppem, 16);
  EXPECT_EQ(face->size->metrics.y_scale, 0x8000);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 20), 0);
  EXPECT_EQ(face->size->metrics.x_ppem, 20);
  EXPECT_EQ(face->size->metrics.y_ppem, 20);

  // A character size below half a pixel at 1 dpi: zero pixels per EM, which the
  // driver refuses with this level's number for it.
  EXPECT_EQ(KZ_OB_Set_Char_Size(face, 64, 64, 1, 1), 0x442);
  EXPECT_EQ(face->size->metrics.x_ppem, 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 20), 0);

  // 'A' is glyph 36 of DejaVu Sans; U+FFFF has none.
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 'A'), 36u);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 0xFFFF), 0u);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

// The first- and next-character queries walk the active map: every code the
// driver maps, in ascending order.
TEST(LegacyDriverClass, FirstAndNextCharacterWalkTheActiveMap) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, kDejaVuSans, 0, &face), 0);
  std::vector<std::pair<OB_UInt32, OB_UInt32>> mapped, walked;
  for (OB_UInt32 code = 0; code <= 0xFFFF; code++)
    if (OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, code)) mapped.emplace_back(code, glyph);
  ASSERT_GT(mapped.size(), 5000u);
  OB_UInt32 glyph = 0;
  for (OB_UInt32 code = KZ_OB_Get_First_Char(face, &glyph); glyph;
       code = KZ_OB_Get_Next_Char(face, code, &glyph))
    walked.emplace_back(code, glyph);
  EXPECT_EQ(walked, mapped);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

#endif

}  // namespace
