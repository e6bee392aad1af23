// Glyph names to Unicode ("uni" and "u" forms, the glyph list, variants), the
// Unicode map of a font with its extra names, and the standard tables, through
// the "postscript-cmaps" service of a library.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/build_config.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "psnames/interface.h"
#include "support/test_memory.h"

namespace {

// Each test gets a fresh library with only the module under test added by hand. The service table
// belongs to that module, so names_ is usable only while lib_ lives. Allocations for the maps go
// through the library's counting memory, which lets the tests refuse a chosen request or look for
// leaks.
class GlyphNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here also keeps the test body from running, so the tests use names_ without
    // checking it.
    ASSERT_EQ(KZ_OB_Add_Module(lib_.library, &PS_Names_Module_Class), 0);
    OB_Module module = KZ_OB_Get_Module(lib_.library, "psnames");
    ASSERT_NE(module, nullptr);
    names_ = static_cast<const PS_Names_Interface*>(
        OB_Module_QueryService(module, PS_SERVICE_ID_POSTSCRIPT_CMAPS));
    ASSERT_NE(names_, nullptr);
    // The service query and the module interface lookup must lead to the same table.
    EXPECT_EQ(names_, OB_Library_FindModuleInterface(lib_.library, "psnames"));
  }

  // A glyph's index is its position in the vector, and a null entry is a glyph without a name.
  struct Font {
    std::vector<const char*> names;
  };
  // The callback given to build_unicode_map; data is the Font that Build passes as the last
  // argument. The index isn't checked, so it has to stay below the glyph count handed over with
  // it.
  static const char* NameOf(void* data, OB_UInt32 index) {
    return static_cast<Font*>(data)->names[index];
  }
  // On success the map holds an array from the library's memory, which the test must give back
  // with Release before it builds into the same map again.
  OB_Error Build(Font& font, PS_UnicodesRec* map) {
    return names_->build_unicode_map(
        lib_.mem.memory(), map, static_cast<OB_UInt32>(font.names.size()), NameOf, nullptr, &font);
  }
  // Frees the pair array alone, since the record itself is a local of the test. num_maps keeps its
  // value.
  void Release(PS_UnicodesRec* map) {
    OB_Memory_Free(lib_.mem.memory(), map->maps);
    map->maps = nullptr;
  }

  obtest::TestLibrary lib_;
  const PS_Names_Interface* names_ = nullptr;
};

TEST_F(GlyphNamesTest, NameToUnicode) {
  if constexpr (ombrel::build::kLegacy) GTEST_SKIP() << "the legacy forms: LegacyGlyphNames";
  const OB_UInt32 variant = PS_UNIMAP_VARIANT;
  // A suffix after a dot sets the variant bit on the base name's value, and the first dot counts:
  // "a.b.c" is a variant of "a". A leading dot starts no suffix, so ".notdef" is plainly unmapped.
  struct Case {
    const char* name;
    OB_UInt32 value;
  } cases[] = {
      {"uni0041", 0x41},
      {"uni0041.sc", 0x41 | variant},
      {"uni004a", 0},  // lower-case digit: neither form, and not in the list
      {"uni00410042", 0},
      {"u1F600", 0x1F600},
      {"u1F600.alt", 0x1F600 | variant},
      {"u12", 0},
      {"uFFFFFF", 0xFFFFFF},
      {"A", 0x41},
      {"A.swash", 0x41 | variant},
      {"a.b.c", 0x61 | variant},
      {".notdef", 0},
      {"Delta", 0x2206},
      {"Deltagreek", 0x394},
      {"space", 0x20},
      {"zcaron", 0x17E},
      {"afii10017", 0x410},
      {"Aacutesmall", 0xF7E1},
      {"zukatakana", 0x30BA},
      {"zzzz", 0},
      {"", 0},
      {"a.", 0x61 | variant},
  };
  for (const Case& c : cases) EXPECT_EQ(names_->name_to_unicode(c.name), c.value) << c.name;
  // The second dot starts the suffix here. The base ".null" has no value, yet the variant bit is
  // still set, so a non-zero result alone doesn't prove that a name maps.
  EXPECT_EQ(names_->name_to_unicode(".null.x"), variant);
}

TEST_F(GlyphNamesTest, UnicodeMapWithExtraNames) {
  if constexpr (ombrel::build::kLegacy) GTEST_SKIP() << "the legacy forms: LegacyGlyphNames";
  // Glyphs 1 to 6 map, while the null name and "nomap" add nothing. With the two extra pairs for
  // space and Delta that makes eight.
  Font font{{".notdef", "space", "A", "A.sc", "Delta", "hyphen", "uni00AD", nullptr, "nomap"}};
  PS_UnicodesRec map = {};
  ASSERT_EQ(Build(font, &map), 0);
  // space also gets U+00A0; Delta (U+2206 in the list) also gets U+0394; hyphen gets
  // no U+00AD because uni00AD maps there.
  std::vector<std::pair<OB_UInt32, OB_UInt32>> pairs;
  for (OB_UInt32 i = 0; i < map.num_maps; i++)
    pairs.emplace_back(map.maps[i].unicode, map.maps[i].glyph_index);
  // The order ignores the variant bit: A.sc sits right after the plain A and before U+00A0. Lookup
  // and next rely on this order of base values.
  std::vector<std::pair<OB_UInt32, OB_UInt32>> expected = {
      {0x20, 1}, {0x2D, 5}, {0x41, 2},  {0x41 | PS_UNIMAP_VARIANT, 3},
      {0xA0, 1}, {0xAD, 6}, {0x394, 4}, {0x2206, 4},
  };
  EXPECT_EQ(pairs, expected);

  // The plain glyph 2 wins over its variant, glyph 3. A result of 0 means that no glyph was found.
  EXPECT_EQ(names_->unicode_map_lookup(&map, 0x41), 2u);
  EXPECT_EQ(names_->unicode_map_lookup(&map, 0xA0), 1u);
  EXPECT_EQ(names_->unicode_map_lookup(&map, 0x42), 0u);
  // The code is both input and output: next looks for the first base value strictly above it and
  // writes that value back. From 0x41 it therefore passes over the variant of A and stops at 0xA0;
  // after the last entry both the result and the code are 0.
  OB_UInt32 code = 0x40;
  EXPECT_EQ(names_->unicode_map_next(&map, &code), 2u);
  EXPECT_EQ(code, 0x41u);
  code = 0x41;
  EXPECT_EQ(names_->unicode_map_next(&map, &code), 1u);
  EXPECT_EQ(code, 0xA0u);
  code = 0x2206;
  EXPECT_EQ(names_->unicode_map_next(&map, &code), 0u);
  EXPECT_EQ(code, 0u);
  Release(&map);
}

TEST_F(GlyphNamesTest, VariantOnlyAnswersItsBaseValue) {
  if constexpr (ombrel::build::kLegacy) GTEST_SKIP() << "the legacy forms: LegacyGlyphNames";
  // With no plain B in the font, B.alt answers for U+0042. next reports the code without the
  // variant bit, so callers see an ordinary character value.
  Font font{{".notdef", "B.alt", "C"}};
  PS_UnicodesRec map = {};
  ASSERT_EQ(Build(font, &map), 0);
  EXPECT_EQ(names_->unicode_map_lookup(&map, 0x42), 1u);
  EXPECT_EQ(names_->unicode_map_lookup(&map, 0x42 | PS_UNIMAP_VARIANT), 1u);
  OB_UInt32 code = 0x41;
  EXPECT_EQ(names_->unicode_map_next(&map, &code), 1u);
  EXPECT_EQ(code, 0x42u);
  code = 0;
  EXPECT_EQ(names_->unicode_map_next(&map, &code), 1u);  // the first entry, by base value
  EXPECT_EQ(code, 0x42u);
  Release(&map);
}

TEST_F(GlyphNamesTest, NoNameMapsAndRefusedMemory) {
  if constexpr (ombrel::build::kLegacy) GTEST_SKIP() << "the legacy forms: LegacyGlyphNames";
  // "notaname.y" has a suffix but no known base, and a variant bit alone must not count as a
  // mapping.
  Font font{{".notdef", "glyph1", nullptr, "notaname.y"}};
  PS_UnicodesRec map = {};
  // A stale count shows that a failed build resets the record rather than leaving it as it was.
  map.num_maps = 7;
  EXPECT_EQ(Build(font, &map), OB_Err_Invalid_Argument);
  EXPECT_EQ(map.num_maps, 0u);
  EXPECT_EQ(map.maps, nullptr);

  Font many;
  for (int i = 0; i < 100; i++) many.names.push_back(i == 50 ? "A" : "none");
  ASSERT_EQ(Build(many, &map), 0);  // shrunk: 1 pair for 100 glyphs
  EXPECT_EQ(map.num_maps, 1u);
  Release(&map);

  // The balance is taken after Release, so an equal value after the refused build means nothing
  // was left allocated.
  const long live = lib_.mem.live;
  lib_.mem.FailNth(1);
  EXPECT_EQ(Build(many, &map), OB_Err_Out_Of_Memory);
  lib_.mem.FailNth(0);
  EXPECT_EQ(lib_.mem.live, live);
  // Request 1 is the array and request 2 its shrinking. Losing the second costs only space: the
  // single pair, glyph 50, must still be found.
  lib_.mem.FailNth(2);  // the shrink fails: the larger array is kept
  ASSERT_EQ(Build(many, &map), 0);
  lib_.mem.FailNth(0);
  EXPECT_EQ(map.num_maps, 1u);
  EXPECT_EQ(names_->unicode_map_lookup(&map, 'A'), 50u);
  Release(&map);
}

// The legacy level: the "uni" form without variants, names cut at their first dot
// and searched in the smaller list (U+0001 to U+0456).
TEST_F(GlyphNamesTest, LegacyNameToUnicode) {
  if constexpr (!ombrel::build::kLegacy) GTEST_SKIP() << "legacy level only";
  // The two names are 63 and 64 characters long, one on each side of the length limit for cutting
  // at the dot. The longer one is searched whole and isn't found. Both strings must outlive the
  // table, which keeps their c_str() pointers.
  const std::string cut_at_63 = "A." + std::string(61, 'x');
  const std::string uncut_at_64 = "A." + std::string(62, 'x');
  // Only the first four digits after "uni" are read, so "uni00410042" gives 0x41, and what follows
  // them is ignored. The "u" form doesn't exist at this level.
  struct Case {
    const char* name;
    OB_UInt32 value;
  } cases[] = {
      {"uni0041", 0x41},
      {"uni0041.sc", 0x41},
      {"uni00410042", 0x41},
      {"uni004a", 0},
      {"uniFFFF", 0xFFFF},
      {"u1F600", 0},
      {"A", 0x41},
      {"A.swash", 0x41},
      {"a.b.c", 0x61},
      {".notdef", 0},
      {"space", 0x20},
      {"zcaron", 0x17E},
      {"Deltagreek", 0x394},
      {"Delta", 0},
      {"afii10017", 0x410},
      {"dzecyrillic", 0x455},
      {"afii10103", 0x456},
      {"Aacutesmall", 0},
      {"controlSTX", 0x01},
      {"zzzz", 0},
      {"", 0},
      {cut_at_63.c_str(), 0x41},
      {uncut_at_64.c_str(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(names_->name_to_unicode(c.name), c.value) << c.name;
}

TEST_F(GlyphNamesTest, LegacyUnicodeMap) {
  if constexpr (!ombrel::build::kLegacy) GTEST_SKIP() << "legacy level only";
  // Glyph 9, uniFFFF, gets no pair although name_to_unicode gives 0xFFFF for that name. Glyphs 2,
  // 3 and 10 all map to 0x41, as the suffix of A.sc is simply dropped.
  Font font{{".notdef", "space", "A", "A.sc", "Delta", "hyphen", "uni00AD", nullptr, "nomap",
             "uniFFFF", "uni0041"}};
  PS_UnicodesRec map = {};
  ASSERT_EQ(Build(font, &map), 0);
  // No extra names and no variant bit; equal values keep glyph order.
  std::vector<std::pair<OB_UInt32, OB_UInt32>> pairs;
  for (OB_UInt32 i = 0; i < map.num_maps; i++)
    pairs.emplace_back(map.maps[i].unicode, map.maps[i].glyph_index);
  std::vector<std::pair<OB_UInt32, OB_UInt32>> expected = {
      {0x20, 1}, {0x2D, 5}, {0x41, 2}, {0x41, 3}, {0x41, 10}, {0xAD, 6},
  };
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(names_->unicode_map_lookup(&map, 0xAD), 6u);
  // Space answers only for U+0020 here, because the extra U+00A0 pair isn't made.
  EXPECT_EQ(names_->unicode_map_lookup(&map, 0xA0), 0u);
  Release(&map);

  // The array always shrinks to the pairs found: two calls even when most names map.
  Font most{{"A", "B", "none"}};
  // The difference of 2 is the first allocation plus the shrink from three pairs to two.
  const long calls = lib_.mem.calls;
  ASSERT_EQ(Build(most, &map), 0);
  EXPECT_EQ(lib_.mem.calls - calls, 2);
  EXPECT_EQ(map.num_maps, 2u);
  Release(&map);

  // uniFFFF counts as unmapped here too, so the build finds no pair and fails. The unchanged
  // balance shows that it also gave back its working array.
  Font none{{".notdef", "glyph1", nullptr, "uniFFFF"}};
  const long live = lib_.mem.live;
  EXPECT_EQ(Build(none, &map), OB_Err_Invalid_Argument);
  EXPECT_EQ(map.maps, nullptr);
  EXPECT_EQ(lib_.mem.live, live);
  lib_.mem.FailNth(1);
  EXPECT_EQ(Build(most, &map), OB_Err_Out_Of_Memory);
  lib_.mem.FailNth(0);
  EXPECT_EQ(lib_.mem.live, live);
}

TEST_F(GlyphNamesTest, StandardTables) {
  EXPECT_STREQ(names_->mac_glyph_name(0), ".notdef");
  EXPECT_STREQ(names_->mac_glyph_name(2), "nonmarkingreturn");
  EXPECT_STREQ(names_->mac_glyph_name(3), "space");
  EXPECT_STREQ(names_->mac_glyph_name(257), "dcroat");
  // There are 258 Macintosh names, 0 to 257, and an index past them falls back to ".notdef". The
  // standard strings end at 390 and answer null beyond that, so callers must check for it.
  EXPECT_STREQ(names_->mac_glyph_name(258), ".notdef");
  EXPECT_STREQ(names_->standard_string(0), ".notdef");
  EXPECT_STREQ(names_->standard_string(34), "A");
  EXPECT_STREQ(names_->standard_string(390), "Semibold");
  EXPECT_EQ(names_->standard_string(391), nullptr);
  EXPECT_EQ(names_->standard_encoding[32], 1);
  EXPECT_EQ(names_->expert_encoding[32], 1);
  // An encoding maps a character code to a standard string index, not to a name: code 65 gives 34,
  // and string 34 is "A".
  EXPECT_EQ(names_->standard_encoding[65], 34);
  EXPECT_EQ(names_->standard_encoding[0], 0);
  EXPECT_STREQ(names_->standard_string(names_->expert_encoding[0x21]), "exclamsmall");
}

}  // namespace

namespace {

// The 64-bit default lists: "truetype", "psaux", "psnames", "pshinter", then the
// renderers and "sfnt" (modules not built yet are absent).
TEST(PostScriptModules, DefaultListOrder) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  std::vector<std::string> names;
  // Stopping at seven names keeps modules later in the list from affecting the test. Copying them
  // into std::string makes the comparison one of text, not of pointers.
  for (OB_UInt32 i = 0; i < lib.library->num_modules && names.size() < 7; i++)
    names.push_back(lib.library->modules[i]->clazz->module_name);
  // The legacy list starts with its auto-hinter, "cff", "t1cid" and the
  // PostScript modules, and has no "pshinter".
  if constexpr (ombrel::build::kLegacy)
    EXPECT_EQ(names, (std::vector<std::string>{"autohinter", "cff", "t1cid", "psaux", "psnames",
                                               "raster1", "sfnt"}));
  else
    EXPECT_EQ(names, (std::vector<std::string>{"truetype", "type1", "cff", "psaux", "psnames",
                                               "pshinter", "raster1"}));
  EXPECT_NE(OB_Library_FindModuleInterface(lib.library, "psaux"), nullptr);
}

}  // namespace
