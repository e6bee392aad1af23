// The older driver class of the legacy level: every default driver carries the
// character-size, pixel-size and character-index entries, and a real face is
// sized and mapped through them.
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

  // 'A' is glyph 36 of DejaVu Sans; U+FFFF has none.
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 'A'), 36u);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 0xFFFF), 0u);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

#endif

}  // namespace
