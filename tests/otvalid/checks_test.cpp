// The "otvalid" record checks run directly over small tables held in blocks of
// exactly their size (a read past a table shows under the address sanitizer):
// Coverage, ClassDef, Device, LangSys, lookup entries, context rules, GSUB and
// GPOS subtables, GDEF headers, JSTF priorities and MATH constants.
#include <gtest/gtest.h>

#include <string.h>
#include <memory>
#include <vector>

#include "engine/build_config.h"
#include "otvalid/otvalid_support.h"

#if OMBREL_LEVEL_CURRENT
#include "otvalid/validator.h"

namespace {

using otvtest::Bytes;

constexpr OB_UInt32 kGlyphs = 10;

// A check of the table at position 0, with one argument.
struct Call {
  void (*check)(OTV_Validator valid, OB_UInt32 argument);
  OB_UInt32 argument;
};

OB_Error Trampoline(OB_Validator root, void* data) {
  auto call = static_cast<const Call*>(data);
  call->check(reinterpret_cast<OTV_Validator>(root), call->argument);
  return OB_Err_Ok;
}

// Runs `call` over a copy of `table` in a block of exactly its size; the checked
// (possibly repaired) bytes are copied back into *out when given.
OB_Error RunCheck(const Bytes& table, Call call, OB_UInt32 glyphs = kGlyphs, Bytes* out = nullptr,
                  void (*prepare)(OTV_Validator) = nullptr) {
  size_t size = table.data.size();
  std::unique_ptr<OB_Byte[]> block(new OB_Byte[size ? size : 1]);
  if (size) memcpy(block.get(), table.data.data(), size);
  OTV_ValidatorRec valid;
  OTV_Validator_Init(&valid, block.get(), size, glyphs);
  if (prepare) prepare(&valid);
  OB_Error error = OB_Validator_Run(&valid.root, Trampoline, &call);
  if (out) out->data.assign(block.get(), block.get() + size);
  return error;
}

void Coverage(OTV_Validator v, OB_UInt32 expected) { OTV_Check_Coverage(0, v, expected); }
void ClassDef(OTV_Validator v, OB_UInt32) { OTV_Check_Class_Def(0, v); }
void Device(OTV_Validator v, OB_UInt32) { OTV_Check_Device(0, v); }
void LangSys(OTV_Validator v, OB_UInt32 features) {
  v->extra1 = features;
  OTV_Check_LangSys_Entry(0, v);
}
void GsubType(OTV_Validator v, OB_UInt32 type) { OTV_GSUB_Lookup_Types[type](0, v); }
void GposType(OTV_Validator v, OB_UInt32 type) { OTV_GPOS_Lookup_Types[type](0, v); }
void GposLookup(OTV_Validator v, OB_UInt32) { OTV_GPOS_Check_Lookup(0, v); }
void ContextRule(OTV_Validator v, OB_UInt32 lookups) {
  v->extra1 = lookups;
  OTV_Context_Check_Rule(0, v);
}
void Math(OTV_Validator v, OB_UInt32) { OTV_Check_MATH_Table(v); }

struct Case {
  const char* name;
  Bytes table;
  Call call;
  OB_Error expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(RunCheck(c.table, c.call), c.expected) << c.name;
}

TEST(OtvalidCoverage, FormatsRangesAndCounts) {
  const OB_UInt32 any = OTV_ANY_COUNT;
  RunCases({
      {"format 1, unsorted glyphs pass", {1, 4, 5, 1, 9, 2}, {Coverage, any}, OB_Err_Ok},
      {"format 1, expected count matches", {1, 2, 5, 1}, {Coverage, 2}, OB_Err_Ok},
      {"format 1, expected count differs", {1, 2, 5, 1}, {Coverage, 3}, OB_Err_Invalid_Table},
      {"format 1, glyph at the glyph count",
       {1, 2, 5, kGlyphs},
       {Coverage, any},
       OB_Err_Invalid_Glyph_Index},
      {"format 1, count past the table", {1, 3, 5, 1}, {Coverage, any}, OB_Err_Invalid_Table},
      {"format 1, empty", {1, 0}, {Coverage, 0}, OB_Err_Ok},
      {"shorter than 4 bytes", {1}, {Coverage, any}, OB_Err_Invalid_Table},
      {"format 2, two ranges", {2, 2, 1, 3, 0, 4, 5, 3}, {Coverage, 5}, OB_Err_Ok},
      {"format 2, second range starts at the first's end",
       {2, 2, 1, 3, 0, 3, 5, 3},
       {Coverage, any},
       OB_Err_Invalid_Table},
      {"format 2, start index differs from the glyphs so far",
       {2, 2, 1, 3, 0, 4, 5, 2},
       {Coverage, any},
       OB_Err_Invalid_Table},
      {"format 2, end below start", {2, 1, 4, 3, 0}, {Coverage, any}, OB_Err_Invalid_Table},
      {"format 2, end at the glyph count",
       {2, 1, 4, kGlyphs, 0},
       {Coverage, any},
       OB_Err_Invalid_Glyph_Index},
      {"format 2, expected count differs", {2, 1, 1, 3, 0}, {Coverage, 2}, OB_Err_Invalid_Table},
      {"format 3", {3, 0}, {Coverage, any}, OB_Err_Invalid_Table},
  });
}

TEST(OtvalidClassDef, FormatsAndGlyphRange) {
  RunCases({
      // start + count - 1 in unsigned 32-bit: no glyphs from glyph 0 wraps.
      {"format 1, no glyphs from glyph 0", {1, 0, 0}, {ClassDef, 0}, OB_Err_Invalid_Glyph_Index},
      {"format 1, no glyphs from glyph 5", {1, 5, 0}, {ClassDef, 0}, OB_Err_Ok},
      {"format 1, last glyph below the count", {1, 8, 2, 1, 1}, {ClassDef, 0}, OB_Err_Ok},
      {"format 1, last glyph at the count",
       {1, 8, 3, 1, 1, 1},
       {ClassDef, 0},
       OB_Err_Invalid_Glyph_Index},
      {"format 1, 4 bytes", {1, 8}, {ClassDef, 0}, OB_Err_Invalid_Table},
      {"format 1, values past the table", {1, 2, 3, 1}, {ClassDef, 0}, OB_Err_Invalid_Table},
      {"format 2, empty", {2, 0}, {ClassDef, 0}, OB_Err_Ok},
      {"format 2, ranges", {2, 2, 1, 2, 1, 3, 9, 2}, {ClassDef, 0}, OB_Err_Ok},
      {"format 2, overlapping ranges",
       {2, 2, 1, 3, 1, 3, 9, 2},
       {ClassDef, 0},
       OB_Err_Invalid_Table},
      {"format 2, end below start", {2, 1, 3, 2, 1}, {ClassDef, 0}, OB_Err_Invalid_Table},
      {"format 2, end at the glyph count",
       {2, 1, 3, kGlyphs, 1},
       {ClassDef, 0},
       OB_Err_Invalid_Glyph_Index},
      {"format 0", {0, 0}, {ClassDef, 0}, OB_Err_Invalid_Table},
  });
}

TEST(OtvalidDevice, FormatsAndSizes) {
  RunCases({
      // 6 + (4 sizes x 4 bits) / 8 = 8 bytes.
      {"format 2, sizes 9 to 12 in 8 bytes", {9, 12, 2, 0x1234}, {Device, 0}, OB_Err_Ok},
      // 6 + (4 x 8) / 8 = 10 bytes.
      {"format 3, sizes 9 to 12 in 8 bytes", {9, 12, 3, 0x1234}, {Device, 0}, OB_Err_Invalid_Table},
      {"format 3, sizes 9 to 12 in 10 bytes", {9, 12, 3, 0x1234, 0x5678}, {Device, 0}, OB_Err_Ok},
      // 9 sizes x 2 bits = 18 bits: 6 + 18 / 8 = 8 bytes, not rounded up to words.
      {"format 1, sizes 9 to 17 in 8 bytes", {9, 17, 1, 0}, {Device, 0}, OB_Err_Ok},
      {"format 0", {9, 12, 0, 0}, {Device, 0}, OB_Err_Invalid_Table},
      {"format 4", {9, 12, 4, 0, 0, 0}, {Device, 0}, OB_Err_Invalid_Table},
      {"end below start", {12, 9, 1, 0}, {Device, 0}, OB_Err_Invalid_Table},
      {"shorter than 8 bytes", {9, 9, 1}, {Device, 0}, OB_Err_Invalid_Table},
  });
}

TEST(OtvalidLists, LangSysAndContextRules) {
  RunCases({
      {"no required feature (0xFFFF)", {0, 0xFFFF, 1, 2}, {LangSys, 3}, OB_Err_Ok},
      {"required feature at the count", {0, 3, 0}, {LangSys, 3}, OB_Err_Invalid_Table},
      {"feature index at the count", {0, 0xFFFF, 2, 0, 3}, {LangSys, 3}, OB_Err_Invalid_Table},
      {"feature indices past the table", {0, 0xFFFF, 3, 0, 1}, {LangSys, 3}, OB_Err_Invalid_Table},
      {"rule: 2 glyphs, record {1, 4}", {2, 1, 7, 1, 4}, {ContextRule, 5}, OB_Err_Ok},
      {"rule: no glyphs", {0, 0}, {ContextRule, 5}, OB_Err_Invalid_Table},
      {"rule: sequence index at the glyph count",
       {2, 1, 7, 2, 0},
       {ContextRule, 5},
       OB_Err_Invalid_Table},
      {"rule: lookup index at the lookup count",
       {2, 1, 7, 0, 5},
       {ContextRule, 5},
       OB_Err_Invalid_Table},
      {"rule: records past the table", {2, 2, 7, 0, 1}, {ContextRule, 5}, OB_Err_Invalid_Table},
  });
}

TEST(OtvalidGsub, SingleSubstitutionDelta) {
  // Format 1: format, Coverage offset 6, delta; Coverage at 6.
  auto single = [](OB_UInt16 delta, Bytes coverage) { return Bytes{1, 6, delta}.Append(coverage); };
  RunCases({
      {"delta -5 from glyph 3",
       single(OB_UInt16(-5), {1, 1, 3}),
       {GsubType, 1},
       OB_Err_Invalid_Table},
      {"delta -5 from glyph 5", single(OB_UInt16(-5), {1, 1, 5}), {GsubType, 1}, OB_Err_Ok},
      {"delta +5 up to glyph 4", single(5, {2, 1, 2, 4, 0}), {GsubType, 1}, OB_Err_Ok},
      {"delta +5 up to glyph 5", single(5, {2, 1, 2, 5, 0}), {GsubType, 1}, OB_Err_Invalid_Table},
      // An empty Coverage ending the table: nothing to read beyond its 4 bytes and
      // nothing substituted, whatever the delta.
      {"empty Coverage, delta -5", single(OB_UInt16(-5), {1, 0}), {GsubType, 1}, OB_Err_Ok},
      {"empty range Coverage, delta -5", single(OB_UInt16(-5), {2, 0}), {GsubType, 1}, OB_Err_Ok},
      {"format 2, substitute at the glyph count",
       {2, 8, 1, kGlyphs, 1, 1, 3},
       {GsubType, 1},
       OB_Err_Invalid_Glyph_Index},
      {"format 2, count differs from the Coverage",
       {2, 8, 2, 4, 1, 1, 3},
       {GsubType, 1},
       OB_Err_Invalid_Table},
      {"format 3", {3, 6, 0, 1, 0}, {GsubType, 1}, OB_Err_Invalid_Table},
  });
}

TEST(OtvalidGsub, ExtensionsAndLookupTypes) {
  // Extension: format 1, type, 32-bit offset 8 to a single substitution.
  auto extension = [](OB_UInt16 type) {
    return Bytes{1, type}.U32(8).Append(Bytes{1, 6, 1, 1, 1, 2});
  };
  RunCases({
      {"extension to a single substitution", extension(1), {GsubType, 7}, OB_Err_Ok},
      {"extension to an extension", extension(7), {GsubType, 7}, OB_Err_Invalid_Table},
      {"extension type 9", extension(9), {GsubType, 7}, OB_Err_Invalid_Table},
      {"extension type 0", extension(0), {GsubType, 7}, OB_Err_Invalid_Table},
      {"extension offset past the table",
       Bytes{1, 1}.U32(0xFFFFFFF0),
       {GsubType, 7},
       OB_Err_Invalid_Table},
      {"ligature: no components",
       {1, 8, 1, 14, 1, 1, 2, 1, 4, 5, 0},
       {GsubType, 4},
       OB_Err_Invalid_Table},
      {"ligature: two components", {1, 8, 1, 14, 1, 1, 2, 1, 4, 5, 2, 7}, {GsubType, 4}, OB_Err_Ok},
  });
}

TEST(OtvalidGpos, LookupTypesAndCounts) {
  // A Lookup of type t with one subtable at offset 8 (a single adjustment).
  auto lookup = [](OB_UInt16 type) {
    return Bytes{type, 0, 1, 8}.Append(Bytes{1, 8, 4, 5, 1, 1, 2});
  };
  RunCases({
      {"lookup type 1", lookup(1), {GposLookup, 0}, OB_Err_Ok},
      {"lookup type 10", lookup(10), {GposLookup, 0}, OB_Err_Invalid_Table},
      {"lookup type 0", lookup(0), {GposLookup, 0}, OB_Err_Invalid_Table},
      {"single: value format 0x100", {1, 6, 0x100, 1, 1, 2}, {GposType, 1}, OB_Err_Invalid_Table},
      // 65535 x 65535 class records of 32 bytes: refused, not wrapped.
      {"pair format 2: class counts too large",
       {2, 16, 0xFF, 0xFF, 16, 16, 0xFFFF, 0xFFFF, 2, 0},
       {GposType, 2},
       OB_Err_Invalid_Table},
      {"mark-to-base: mark class count too large",
       {1, 12, 12, 0x7FFF, 16, 18, 1, 0, 0, 1, 0},
       {GposType, 4},
       OB_Err_Invalid_Table},
      {"cursive format 2", {2, 6, 0}, {GposType, 3}, OB_Err_Invalid_Table},
      {"extension to an extension",
       Bytes{1, 9}.U32(8).Append(Bytes{1, 1}.U32(0)),
       {GposType, 9},
       OB_Err_Invalid_Table},
  });
}

TEST(OtvalidGpos, SmallAnchorDeviceOffsetIsZeroed) {
  // Cursive: format 1, Coverage at 20, one entry anchor at 10, no exit anchor.
  // The anchor (format 3) has its x device offset 4, inside its own 10 bytes.
  Bytes table = Bytes{1, 20, 1, 10, 0}.Append({3, 5, 5, 4, 0}).Append({1, 1, 2});
  Bytes out;
  EXPECT_EQ(RunCheck(table, {GposType, 3}, kGlyphs, &out), OB_Err_Ok);
  EXPECT_EQ(out.At(16), 0);
  Bytes expected = table;
  expected.data[16] = expected.data[17] = 0;
  EXPECT_EQ(out.data, expected.data);
}

TEST(OtvalidGpos, ValueRecordDeviceOffsets) {
  // Single adjustment, format 1, value format 0x10 (x placement device only): the
  // device offset field sits at 6..7, so an offset below 8 points into it.
  auto single = [](OB_UInt16 device) {
    return Bytes{1, 16, 0x10, device}.Words({9, 12, 2, 0x1234}).Words({1, 1, 2});
  };
  Bytes out;
  EXPECT_EQ(RunCheck(single(8), {GposType, 1}, kGlyphs, &out), OB_Err_Ok);
  EXPECT_EQ(out.data, single(8).data) << "a device right behind the record stays";
  EXPECT_EQ(RunCheck(single(6), {GposType, 1}, kGlyphs, &out), OB_Err_Ok);
  EXPECT_EQ(out.At(6), 0) << "an offset into the record is zeroed";
  EXPECT_EQ(RunCheck(single(12), {GposType, 1}), OB_Err_Invalid_Table)
      << "a device at 12 has only the 6 bytes of the Coverage";
}

TEST(OtvalidGpos, PairSetDeviceOffsetsCountFromThePairSet) {
  // Pair adjustment format 1 (x advance and its device), Coverage at 12, the one
  // PairSet at 40 and its device table 8 bytes behind the PairSet's start. Counted
  // from the subtable, that offset would point into the subtable's own header.
  Bytes table = Bytes{1, 12, 0x44, 0, 1, 40}.Words({1, 1, 2});
  table.data.resize(40, 0);
  table.Words({1, 3, OB_UInt16(-20), 8}).Words({9, 12, 2, 0x1234});
  Bytes out;
  EXPECT_EQ(RunCheck(table, {GposType, 2}, kGlyphs, &out), OB_Err_Ok);
  EXPECT_EQ(out.data, table.data);
  Bytes bad_device = table;
  bad_device.data[48 + 5] = 4;  // delta format 4
  EXPECT_EQ(RunCheck(bad_device, {GposType, 2}), OB_Err_Invalid_Table);
}

TEST(OtvalidGpos, NullMarkToMarkAnchorsPass) {
  // Mark-to-mark: mark Coverage at 12, mark-2 Coverage at 18, one class, MarkArray
  // at 24, mark-2 array at 36 with one record whose anchor is null.
  Bytes table = Bytes{1, 12, 18, 1, 24, 36}
                    .Append({1, 1, 3})
                    .Append({1, 1, 4})
                    .Append({1, 0, 6, 1, 0, 0})  // MarkArray: class 0, anchor at +6
                    .Append({1, 0});             // mark-2 array: one record, null anchor
  EXPECT_EQ(RunCheck(table, {GposType, 6}), OB_Err_Ok);
}

// GDEF, 12 bytes: MarkAttachClassDef offset 8 points into the header. The GSUB
// tables beside it are plain arrays: a failing check jumps over the checker's frame.
// Each has its LookupList at 10 with one Lookup whose flags are 0x0100 (a mark
// attachment type) or 0x0008.
const OB_Byte kGsubWithMarkClass[] = {0, 1, 0, 0, 0, 0, 0,    0,    0, 10,
                                      0, 1, 0, 4, 0, 1, 0x01, 0x00, 0, 0};
const OB_Byte kGsubWithoutMarkClass[] = {0, 1, 0, 0, 0, 0, 0,    0,    0, 10,
                                         0, 1, 0, 4, 0, 1, 0x00, 0x08, 0, 0};

void WithMarkClassLookup(OTV_Validator v, OB_UInt32 mark_class) {
  const OB_Byte* gsub = mark_class ? kGsubWithMarkClass : kGsubWithoutMarkClass;
  OTV_Check_GDEF_Table(v, gsub, sizeof(kGsubWithMarkClass), nullptr, 0);
}

TEST(OtvalidGdef, HeaderSizeFollowsMarkAttachmentTypes) {
  Bytes gdef = Bytes{1, 0, 0, 0, 0, 8};
  Bytes out;
  EXPECT_EQ(RunCheck(gdef, {WithMarkClassLookup, 1}, kGlyphs, &out), OB_Err_Ok);
  EXPECT_EQ(out.At(10), 0) << "zeroed with a mark attachment type";
  EXPECT_EQ(RunCheck(gdef, {WithMarkClassLookup, 0}, kGlyphs, &out), OB_Err_Ok);
  EXPECT_EQ(out.At(10), 8) << "not looked at without one";
  EXPECT_EQ(RunCheck(Bytes{1, 0, 0, 0, 0}, {WithMarkClassLookup, 0}), OB_Err_Invalid_Table)
      << "10-byte GDEF";
}

// JSTF with one script (extender glyph 3) and one priority whose GSUB shrinkage
// enable list holds `index`, checked against a GSUB of 7 lookups.
const OB_Byte kGsubOfSevenLookups[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 0, 7};

void Jstf(OTV_Validator v, OB_UInt32) {
  OTV_Check_JSTF_Table(v, kGsubOfSevenLookups, sizeof(kGsubOfSevenLookups), nullptr, 0);
}

Bytes JstfTable(OB_UInt16 index) {
  Bytes table = Bytes{1, 0, 1}.U32(otvtest::Tag("latn")).U16(12);
  table.Words({6, 10, 0});  // JstfScript: extender at +6, default LangSys at +10
  table.Words({1, 3});      // extender glyphs
  table.Words({1, 4});      // JstfLangSys: one priority at +4
  table.Words({20, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // priority: shrinkage GSUB enable list
  table.Words({1, index});
  return table;
}

TEST(OtvalidJstf, ListsAreBoundByTheirTablesLookupCounts) {
  EXPECT_EQ(RunCheck(JstfTable(6), {Jstf, 0}), OB_Err_Ok);
  EXPECT_EQ(RunCheck(JstfTable(7), {Jstf, 0}), OB_Err_Invalid_Table);
  Bytes far_glyph = JstfTable(6);
  far_glyph.data[12 + 6 + 3] = kGlyphs;  // extender glyph at the glyph count
  EXPECT_EQ(RunCheck(far_glyph, {Jstf, 0}), OB_Err_Invalid_Table);
}

TEST(OtvalidMath, ConstantsNeed214Bytes) {
  // Header, then constants at 10 (glyph info and variants point at them too).
  for (OB_UInt32 size : {200u, 213u, 214u}) {
    Bytes table = Bytes{1, 0, 10, 10, 10};
    table.data.resize(10 + size, 0);
    OB_Error error = RunCheck(table, {Math, 0});
    // The variants at the constants' bytes read as an empty MathVariants.
    EXPECT_EQ(error, size < 214 ? OB_Err_Invalid_Table : OB_Err_Ok) << size;
  }
}

}  // namespace

#endif
