// The PostScript character-map classes over a made-up Type 1 family face: the
// standard, expert and custom encodings and the Unicode map of the glyph names.
#include <gtest/gtest.h>

#include "engine/build_config.h"

#include "engine/face_internal.h"
#include "engine/module_classes.h"
#include "psaux/psaux_internal.h"
#include "psnames/interface.h"
#include "support/test_memory.h"

namespace {

// A test sets up source_, calls Create and queries the map through its class. The maps are
// attached to face_, so tests do not free them; TearDown releases them together and then expects
// no live block.
class CharacterMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    face_.memory = mem_.memory();
    source_.psnames =
        static_cast<const PS_Names_Interface*>(PS_Names_Module_Class.module_interface);
    source_.glyph_names = names_;
    // Counts the null entry as well, since a position in names_ is a glyph index.
    source_.num_glyphs = sizeof names_ / sizeof names_[0];
  }
  void TearDown() override {
    OB_Face_FreeCharmaps(&face_, mem_.memory());
    EXPECT_EQ(mem_.live, 0);
  }
  // Checks the error against the expected one. After a failure the returned map is null, because
  // cmap starts that way.
  OB_CMap Create(OB_CMap_Class clazz, OB_UInt32 encoding, OB_Error expected = 0) {
    OB_CharMapRec charmap = {&face_, encoding, 7, 0};
    OB_CMap cmap = nullptr;
    EXPECT_EQ(OB_CMap_Create(clazz, &source_, &charmap, &cmap), expected);
    return cmap;
  }

  obtest::TestMemory mem_;
  OB_FaceRec face_ = {};
  // The positions matter to the tests: "A" is there twice, at 2 and 4, index 3 has no name, and B
  // exists only as the variant "B.sc" at 7.
  const char* names_[8] = {".notdef", "space", "A", nullptr, "A", "exclamsmall", "Asmall", "B.sc"};
  PS_CMap_Source source_ = {};
};

TEST_F(CharacterMapsTest, StandardAndExpertEncodings) {
  const PS_Encoding_CMap_List& list = PS_Encoding_CMaps;
  OB_CMap standard = Create(list.standard, OB_MAKE_TAG('A', 'D', 'O', 'B'));
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->clazz->char_index(standard, 65), 2u);  // the first glyph named "A"
  EXPECT_EQ(standard->clazz->char_index(standard, 32), 1u);
  EXPECT_EQ(standard->clazz->char_index(standard, 66), 0u);  // "B" has no glyph
  EXPECT_EQ(standard->clazz->char_index(standard, 256), 0u);
  EXPECT_EQ(standard->clazz->char_index(standard, 0), 0u);  // .notdef is glyph 0
  OB_UInt32 code = 0;
  // The search begins after the given code, so from 0 it finds the space at 32.
  EXPECT_EQ(standard->clazz->char_next(standard, &code), 1u);
  EXPECT_EQ(code, 32u);
  code = 65;
  // Nothing is mapped after 65; the end is reported by index 0 and the code is set to 0 as well.
  EXPECT_EQ(standard->clazz->char_next(standard, &code), 0u);
  EXPECT_EQ(code, 0u);
  // Adding one to this code wraps to 0. A search that went on from there would find the space
  // again and a caller's loop would not end.
  code = 0xFFFFFFFF;
  EXPECT_EQ(standard->clazz->char_next(standard, &code), 0u);

  // Same glyph names, other encoding: the small capitals are found, and 65 is not mapped.
  OB_CMap expert = Create(list.expert, OB_MAKE_TAG('A', 'D', 'B', 'E'));
  ASSERT_NE(expert, nullptr);
  EXPECT_EQ(expert->clazz->char_index(expert, 0x21), 5u);  // exclamsmall
  EXPECT_EQ(expert->clazz->char_index(expert, 0x61), 6u);  // Asmall
  EXPECT_EQ(expert->clazz->char_index(expert, 65), 0u);
  // Each successful Create has added its map to the face.
  EXPECT_EQ(face_.num_charmaps, 2);
}

TEST_F(CharacterMapsTest, CustomEncoding) {
  OB_UInt16 indices[95];
  // Entry i belongs to code 32 + i. Multiples of 3 are set to 0, meaning unmapped, so code 32 has
  // no glyph, 33 gives 1 and 126 gives entry 94, as 94 % 3 is 1.
  for (int i = 0; i < 95; i++) indices[i] = static_cast<OB_UInt16>(i % 3 == 0 ? 0 : i);
  source_.first_code = 32;
  // One past the last code: the 95 entries cover 32 to 126, and 127 is already outside.
  source_.last_code = 127;
  source_.code_to_glyph = indices;
  OB_CMap custom = Create(PS_Encoding_CMaps.custom, OB_MAKE_TAG('A', 'D', 'B', 'C'));
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->clazz->char_index(custom, 31), 0u);
  EXPECT_EQ(custom->clazz->char_index(custom, 127), 0u);
  EXPECT_EQ(custom->clazz->char_index(custom, 33), 1u);
  EXPECT_EQ(custom->clazz->char_index(custom, 126), 94u);
  OB_UInt32 code = 0;
  EXPECT_EQ(custom->clazz->char_next(custom, &code), 1u);  // 32 is unmapped (index 0)
  EXPECT_EQ(code, 33u);
  code = 126;
  EXPECT_EQ(custom->clazz->char_next(custom, &code), 0u);
  EXPECT_EQ(code, 0u);
  code = 0xFFFFFFFF;
  EXPECT_EQ(custom->clazz->char_next(custom, &code), 0u);
}

TEST_F(CharacterMapsTest, UnicodeFromGlyphNames) {
  OB_CMap unicode = Create(PS_Encoding_CMaps.unicode, OB_MAKE_TAG('u', 'n', 'i', 'c'));
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(unicode->clazz->char_index(unicode, 0x41), 2u);
  // The extra name of space; the legacy map adds no extra names.
  EXPECT_EQ(unicode->clazz->char_index(unicode, 0xA0), ombrel::build::kLegacy ? 0u : 1u);
  EXPECT_EQ(unicode->clazz->char_index(unicode, 0x42), 7u);  // only a variant
  OB_UInt32 code = 0x41;
  // A code served only by a variant takes part in the walk too.
  EXPECT_EQ(unicode->clazz->char_next(unicode, &code), 7u);
  EXPECT_EQ(code, 0x42u);

  // No name maps: init fails with 6 and the face gets no map.
  const char* none[2] = {".notdef", "nothing"};
  source_.glyph_names = none;
  source_.num_glyphs = 2;
  EXPECT_EQ(Create(PS_Encoding_CMaps.unicode, 0, OB_Err_Invalid_Argument), nullptr);
  // Still the one map made above; the failed one was not added.
  EXPECT_EQ(face_.num_charmaps, 1);
}

TEST_F(CharacterMapsTest, ClassesAndModuleRecord) {
  auto* aux = static_cast<const PS_Aux_Interface*>(PS_Aux_Module_Class.module_interface);
  EXPECT_STREQ(PS_Aux_Module_Class.module_name, "psaux");
  EXPECT_EQ(PS_Aux_Module_Class.module_version, 0x20000);
  EXPECT_EQ(aux->encoding_cmaps, &PS_Encoding_CMaps);
  EXPECT_NE(aux->builder_ops, nullptr);
  EXPECT_NE(aux->decoder_ops, nullptr);
  for (OB_CMap_Class c : {PS_Encoding_CMaps.standard, PS_Encoding_CMaps.expert,
                          PS_Encoding_CMaps.custom, PS_Encoding_CMaps.unicode}) {
    // These maps offer no variation selectors, so both entries must be null and a caller has to
    // test them before calling.
    EXPECT_EQ(c->char_var_index, nullptr);
    EXPECT_EQ(c->variant_list, nullptr);
  }
  // Without a source there is nothing to map.
  OB_CharMapRec charmap = {&face_, 0, 7, 0};
  // The result pointer is null here too, so the error code is all there is to check.
  EXPECT_EQ(OB_CMap_Create(PS_Encoding_CMaps.standard, nullptr, &charmap, nullptr),
            OB_Err_Invalid_Argument);
}

}  // namespace
