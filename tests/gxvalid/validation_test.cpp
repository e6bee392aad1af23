// The "gxvalid" module against tests/fixtures/make_gxvalid_fixtures.py: every valid
// table (fontTools-compiled where fontTools has a compiler) passes, every mutation
// fails with the error its rule gives; the services load, hand out and free the
// tables by their flags and slot counts; the classic-kern service accepts the
// 'kern' tables of DejaVu and Liberation.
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
#if OMBREL_LEVEL_CURRENT
#include "gxvalid/table_checks.h"
#endif

namespace {

// Bits 14 to 23, one for each of the ten slots: the table in slot i is asked for with bit 14 + i.
// So 'bsln' in slot 3 is 1 << 17 = 0x20000, and 'trak' in slot 7 is 1 << 21 = 0x200000.
constexpr OB_UInt32 kAllGxFlags = 0xFFC000;
constexpr OB_UInt32 kSlots = 10;
constexpr OB_UInt32 kFlagFeat = 0x4000, kFlagBsln = 0x20000, kFlagKern = 0x80000,
                    kFlagTrak = 0x200000;
// Same number as kFlagFeat but a different set of bits: this one goes to the classic-kern calls as
// a dialect, never into the table flags.
constexpr OB_UInt32 kDialectMs = 0x4000;

std::string FixturePath(const std::string& name) {
  return std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/gxvalid/" + name;
}

// Returns a value, so it can use EXPECT but not ASSERT: a path that does not open is reported as a
// failure and the caller goes on with an empty vector.
std::vector<OB_Byte> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<OB_Byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Library {
  obtest::TestLibrary lib;
  // Keeps the font bytes beyond the call to Open, since the face is made on this memory. Adding
  // another file may move the inner vectors, but their heap buffers stay where they are, so
  // pointers taken earlier with data() remain valid.
  std::vector<std::vector<OB_Byte>> files;
  explicit Library(bool with_gxvalid) {
    KZ_OB_Add_Default_Modules(lib.library);
#if OMBREL_LEVEL_CURRENT
    if (with_gxvalid) {
      EXPECT_EQ(KZ_OB_Add_Module(lib.library, &gxv_module_class), OB_Err_Ok);
    }
#else
    (void)with_gxvalid;
#endif
  }
  // Opens a face at 20 pixels: the point checks load glyphs, which needs a size.
  OB_Face Open(const std::string& path) {
    files.push_back(ReadFile(path));
    OB_Face face = nullptr;
    EXPECT_EQ(KZ_OB_New_Memory_Face(lib.library, files.back().data(),
                                    static_cast<OB_Int32>(files.back().size()), 0, &face),
              OB_Err_Ok)
        << path;
    // A face that did not open has already been reported above; null is returned and the tests
    // stop on it with ASSERT_NE.
    if (face) {
      EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 20), OB_Err_Ok);
    }
    return face;
  }
  // Validates everything once, so that the name strings and the glyph slot that
  // the checks fill stay in the face before a test counts live blocks.
  void Warm(OB_Face face, OB_UInt32 flags) {
    OB_Byte* tables[kSlots];
    // Buffers are freed only after success, because a failed validation leaves null in the slots,
    // which AFailingTableFreesEveryBuffer checks.
    if (KZ_OB_TrueTypeGX_Validate(face, flags, tables, kSlots) == OB_Err_Ok)
      for (OB_Byte* t : tables) KZ_OB_TrueTypeGX_Free(face, t);
  }
};

// ---- every level: without the module the wrappers answer 7 ---------------------------

TEST(GxValidWrappers, DefaultModulesOfferNoValidator) {
  Library l(false);
  OB_Face face = l.Open(FixturePath("aat.ttf"));
  ASSERT_NE(face, nullptr);
  OB_Byte* tables[kSlots];
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, tables, kSlots),
            OB_Err_Unimplemented_Feature);
  OB_Byte* kern = nullptr;
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(face, kDialectMs, &kern), OB_Err_Unimplemented_Feature);
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(nullptr, kAllGxFlags, tables, kSlots),
            OB_Err_Invalid_Face_Handle);
  // The module is absent here too, yet the answer is the argument error: a null output pointer is
  // reported ahead of the missing feature.
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, nullptr, kSlots), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(nullptr, kDialectMs, &kern), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(face, kDialectMs, nullptr), OB_Err_Invalid_Argument);
}

#if OMBREL_LEVEL_CURRENT

// Asks twice: with a null buffer and length 0 the call only stores the table's length, then the
// second call fills a vector of that size. A table that cannot be loaded gives an empty vector, so
// callers must check for that before comparing.
std::vector<OB_Byte> SfntTable(OB_Face face, OB_UInt32 tag) {
  OB_UInt32 length = 0;
  if (KZ_OB_Load_Sfnt_Table(face, tag, 0, nullptr, &length)) return {};
  std::vector<OB_Byte> bytes(length);
  EXPECT_EQ(KZ_OB_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length), OB_Err_Ok);
  return bytes;
}

// ---- the fixture table of cases -----------------------------------------------------------

struct Case {
  // The classic flag picks the entry point in ValidateCase. Dialects matter only when it is set,
  // and tag only when it is not.
  std::string file, tag;
  OB_Error error = 0;
  bool classic = false;
  OB_UInt32 dialects = 0;
};

// A line holds file, tag and a decimal error, optionally followed by a mode and hexadecimal
// dialects: one ending in "classic 4000" sets classic and dialects 0x4000. The last two count only
// when both are present. If the list cannot be opened the result is empty, which the calling test
// refuses.
std::vector<Case> ReadCases() {
  std::ifstream in(FixturePath("cases.txt"));
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Case c;
    s >> c.file >> c.tag >> c.error;
    std::string mode, dialects;
    if (s >> mode >> dialects) {
      c.classic = mode == "classic";
      c.dialects = static_cast<OB_UInt32>(std::stoul(dialects, nullptr, 16));
    }
    cases.push_back(c);
  }
  return cases;
}

GXV_Table TableOfTag(const std::string& tag) {
  // A tag's position here is returned as its GXV_Table value, so this list has to stay in the
  // order of that enum.
  static const char* const kTags[GXV_TABLE_COUNT] = {"feat", "mort", "morx", "bsln", "just",
                                                     "kern", "opbd", "trak", "prop", "lcar"};
  for (int i = 0; i < GXV_TABLE_COUNT; i++)
    if (tag == kTags[i]) return static_cast<GXV_Table>(i);
  ADD_FAILURE() << "unknown tag " << tag;
  return GXV_TABLE_COUNT;
}

// Hands the fixture's bytes straight to the checks, past the services and the face's own tables.
// An empty file arrives as a null pointer with length 0.
OB_Error ValidateCase(OB_Face face, const Case& c) {
  std::vector<OB_Byte> bytes = ReadFile(FixturePath(c.file));
  // An exact-size copy, so that a read past the table shows in the sanitized build.
  std::vector<OB_Byte> copy(bytes);
  // ReadFile grows its vector from input iterators, so the capacity can exceed the size; a read
  // past the end would then land in spare room that still belongs to the vector and go unnoticed.
  copy.shrink_to_fit();
  const OB_Byte* data = copy.empty() ? nullptr : copy.data();
  const OB_UInt32 length = static_cast<OB_UInt32>(copy.size());
  if (c.classic) return GXV_Validate_Classic_Kern(face, data, length, c.dialects);
  return GXV_Validate_Table(face, TableOfTag(c.tag), data, length);
}

TEST(GxValidFixtures, EveryCaseGivesItsError) {
  Library l(true);
  OB_Face face = l.Open(FixturePath("base.ttf"));
  ASSERT_NE(face, nullptr);
  std::vector<Case> cases = ReadCases();
  // Without this an unreadable or empty list would let the loop below pass with nothing checked.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ValidateCase(face, c), c.error);
  }
}

TEST(GxValidFixtures, EmptyAndNullTablesAreShort) {
  Library l(true);
  OB_Face face = l.Open(FixturePath("base.ttf"));
  ASSERT_NE(face, nullptr);
  // Length 0 with a null pointer and a single zero byte are both too short for any of the table
  // kinds, so the answer must be the table error, not a read beyond the data.
  for (int t = 0; t < GXV_TABLE_COUNT; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(GXV_Validate_Table(face, static_cast<GXV_Table>(t), nullptr, 0),
              OB_Err_Invalid_Table);
    const OB_Byte one[1] = {0};
    EXPECT_EQ(GXV_Validate_Table(face, static_cast<GXV_Table>(t), one, 1), OB_Err_Invalid_Table);
  }
  EXPECT_EQ(GXV_Validate_Classic_Kern(face, nullptr, 0, kDialectMs), OB_Err_Invalid_Table);
}

// ---- the services -----------------------------------------------------------------------

TEST(GxValidService, ValidTablesAreHandedOutUnchanged) {
  Library l(true);
  OB_Face face = l.Open(FixturePath("aat.ttf"));
  ASSERT_NE(face, nullptr);
  OB_Byte* tables[kSlots];
  ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, tables, kSlots), OB_Err_Ok);
  // Slot order: feat mort morx bsln just kern opbd trak prop lcar.
  const char* const files[kSlots] = {
      "feat_valid.bin",    "mort_valid.bin",      "morx_valid.bin",   "bsln_format1_lookup2.bin",
      "just_valid.bin",    "kern_ms_format0.bin", "opbd_format1.bin", "trak_valid.bin",
      "prop_version2.bin", "lcar_format1.bin"};
  for (OB_UInt32 i = 0; i < kSlots; i++) {
    SCOPED_TRACE(files[i]);
    std::vector<OB_Byte> expected = ReadFile(FixturePath(files[i]));
    ASSERT_NE(tables[i], nullptr);
    // The service returns no length, so the fixture's size decides how many bytes are compared.
    EXPECT_EQ(std::vector<OB_Byte>(tables[i], tables[i] + expected.size()), expected);
    KZ_OB_TrueTypeGX_Free(face, tables[i]);
  }
  KZ_OB_TrueTypeGX_Free(face, nullptr);
}

TEST(GxValidService, FlagsAndSlotCountChooseTheTables) {
  Library l(true);
  OB_Face face = l.Open(FixturePath("aat.ttf"));
  ASSERT_NE(face, nullptr);
  OB_Byte* tables[kSlots];
  // A slot filled with its own address is neither null nor a buffer, so an untouched slot can be
  // told from one that was cleared or filled.
  for (OB_Byte*& t : tables) t = reinterpret_cast<OB_Byte*>(&t);  // not cleared: garbage
  // Only 'feat' with one slot; the other slots are left alone.
  ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, tables, 1), OB_Err_Ok);
  ASSERT_NE(tables[0], nullptr);
  EXPECT_EQ(tables[1], reinterpret_cast<OB_Byte*>(&tables[1]));
  KZ_OB_TrueTypeGX_Free(face, tables[0]);
  // No slots: nothing is loaded.
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, tables, 0), OB_Err_Ok);
  // Only the flagged tables.
  ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face, kFlagTrak | kFlagKern, tables, kSlots), OB_Err_Ok);
  for (OB_UInt32 i = 0; i < kSlots; i++) {
    SCOPED_TRACE(i);
    // Slots 5 and 7 belong to kFlagKern (bit 19) and kFlagTrak (bit 21). The others held garbage
    // or a freed pointer before this call, so null in them shows that slots within the count are
    // cleared even when their flag is off.
    if (i == 5 || i == 7)
      EXPECT_NE(tables[i], nullptr);
    else
      EXPECT_EQ(tables[i], nullptr);
    KZ_OB_TrueTypeGX_Free(face, tables[i]);
  }
  // A table the slot count does not reach is not loaded: 'trak' sits in slot 7.
  ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face, kFlagTrak, tables, 7), OB_Err_Ok);
  // Slot 5 still held the freed 'kern' pointer, so null there comes from this call. Slot 7 is
  // outside the count and is not looked at.
  for (OB_UInt32 i = 0; i < 7; i++) EXPECT_EQ(tables[i], nullptr);
}

TEST(GxValidService, MissingTablesGiveNullSlots) {
  Library l(true);
  OB_Face face = l.Open(FixturePath("base.ttf"));
  ASSERT_NE(face, nullptr);
  OB_Byte* tables[kSlots];
  ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, tables, kSlots), OB_Err_Ok);
  for (OB_Byte* t : tables) EXPECT_EQ(t, nullptr);
  // Starts as a non-null value, so the null below must have been written by the call: a font
  // without the table is a success, not an error.
  OB_Byte* kern = reinterpret_cast<OB_Byte*>(&kern);
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(face, kDialectMs, &kern), OB_Err_Ok);
  EXPECT_EQ(kern, nullptr);
}

TEST(GxValidService, AFailingTableFreesEveryBuffer) {
  Library l(true);
  OB_Face face = l.Open(FixturePath("aat_bad_trak.ttf"));
  ASSERT_NE(face, nullptr);
  // 'trak' is left out because the broken table would make the warming run fail.
  l.Warm(face, kAllGxFlags & ~kFlagTrak);
  const long live = l.lib.mem.live;
  OB_Byte* tables[kSlots];
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, tables, kSlots), OB_Err_Invalid_Offset);
  // The caller gets nothing to free, so the live count checked next can match only if the call
  // itself released what it had loaded.
  for (OB_Byte* t : tables) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(l.lib.mem.live, live);
  // Without 'trak' the rest passes.
  ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags & ~kFlagTrak, tables, kSlots), OB_Err_Ok);
  for (OB_Byte* t : tables) KZ_OB_TrueTypeGX_Free(face, t);
  EXPECT_EQ(l.lib.mem.live, live);
}

TEST(GxValidService, RefusedMemoryIsReportedAndNothingLeaks) {
  Library l(true);
  OB_Face face = l.Open(FixturePath("aat.ttf"));
  ASSERT_NE(face, nullptr);
  l.Warm(face, kAllGxFlags);
  const long live = l.lib.mem.live;
  OB_Byte* tables[kSlots];
  // Moves the refused allocation one further each round, so that the call is interrupted at
  // different points. Once n exceeds the number of allocations made, the call succeeds, hence both
  // outcomes are accepted; the live count must return to its start in either.
  for (long n = 1; n <= 12; n++) {
    SCOPED_TRACE(n);
    l.lib.mem.FailNth(n);
    OB_Error error = KZ_OB_TrueTypeGX_Validate(face, kAllGxFlags, tables, kSlots);
    // Refusal is switched off before the results are examined, so it cannot reach into the frees
    // or the next round's set-up.
    l.lib.mem.FailNth(0);
    if (error == OB_Err_Ok) {
      for (OB_Byte* t : tables) KZ_OB_TrueTypeGX_Free(face, t);
    } else {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory);
      for (OB_Byte* t : tables) EXPECT_EQ(t, nullptr);
    }
    EXPECT_EQ(l.lib.mem.live, live);
  }
}

TEST(GxValidService, ClassicKernOfRealFonts) {
  const char* const fonts[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
  };
  constexpr OB_UInt32 kKernTag = OB_MAKE_TAG('k', 'e', 'r', 'n');
  for (const char* path : fonts) {
    SCOPED_TRACE(path);
    Library l(true);
    OB_Face face = l.Open(path);
    ASSERT_NE(face, nullptr);
    std::vector<OB_Byte> expected = SfntTable(face, kKernTag);
    ASSERT_FALSE(expected.empty());
    // The first value is kDialectMs alone, the second adds bit 0x8000; the same table must be
    // accepted and handed out unchanged under both.
    for (OB_UInt32 dialects : {0x4000u, 0xC000u}) {
      OB_Byte* kern = nullptr;
      ASSERT_EQ(KZ_OB_ClassicKern_Validate(face, dialects, &kern), OB_Err_Ok);
      ASSERT_NE(kern, nullptr);
      EXPECT_EQ(std::vector<OB_Byte>(kern, kern + expected.size()), expected);
      KZ_OB_ClassicKern_Free(face, kern);
    }
    OB_Byte* tables[kSlots];
    // The table must also pass as slot 5 of the general service. These fonts have no 'feat' or
    // 'bsln', so slots 0 and 3 come back null although their flags are set.
    ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face, kFlagKern | kFlagFeat | kFlagBsln, tables, kSlots),
              OB_Err_Ok);
    EXPECT_EQ(tables[0], nullptr);
    EXPECT_EQ(tables[3], nullptr);
    ASSERT_NE(tables[5], nullptr);
    KZ_OB_TrueTypeGX_Free(face, tables[5]);
  }
}

#endif

}  // namespace
