// MATH checks: constants, glyph info (italics corrections, top accent
// attachments, extended shapes, kerning) and variants (constructions and
// assemblies).
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include <initializer_list>

#include "otvalid/validator.h"

namespace {

// Walks a MATH table from its header down through constants, glyph info and variants, and leaves
// through the validator's failure path at the first broken rule. The checkers pass byte positions:
// each record's fixed part, and then its counted array, is proven to fit with OTV_Need before it
// is read. Offsets count from the start of the table that holds them. Many are read with a bound,
// so that a small one pointing back into its own table is replaced by 0 in the buffer.
constexpr OB_UInt32 kVersion1 = 0x00010000;
constexpr OB_UInt64 kHeaderSize = 10;
constexpr OB_UInt64 kConstantsSize = 214;
// The 51 records of 4 bytes run from byte 8 to byte 212, inside the 214 that the constants check
// has proven to fit.
constexpr OB_UInt64 kFirstConstantRecord = 8;
constexpr OB_UInt64 kConstantRecords = 51;

// The device offset of a MathValueRecord at `record` inside `table`.
void CheckValueDevice(OTV_Validator valid, OB_UInt64 table, OB_UInt64 record, OB_UInt64 bound) {
  // The offset sits after the record's 2-byte value and counts from `table`, not from the record.
  // A result of 0, stored or just written for lying below `bound`, means there is no device table
  // to check.
  OB_UInt16 device = OTV_Offset_Or_Zero(valid, record + 2, bound);
  if (device) OTV_Check_Device(table + device, valid);
}

void OTV_MATH_Check_Constants(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, kConstantsSize);
  for (OB_UInt64 i = 0; i < kConstantRecords; i++)
    CheckValueDevice(valid, table, table + kFirstConstantRecord + 4 * i, kConstantsSize);
}

// Italics correction info and top accent attachment: a Coverage and n value records.
void OTV_MATH_Check_Glyph_Values(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt64 count = OTV_U16(valid, table + 2);
  OTV_Need(valid, table + 4, 4 * count);
  // The records end here, so a smaller offset would point into them: with 3 records the bound is
  // 16.
  OB_UInt64 bound = 4 * count + 4;
  OTV_Check_Coverage(table + OTV_Offset_Or_Zero(valid, table, bound), valid, OB_UInt32(count));
  for (OB_UInt64 i = 0; i < count; i++) CheckValueDevice(valid, table, table + 4 + 4 * i, bound);
}

void OTV_MATH_Check_Kern(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OB_UInt64 heights = OTV_U16(valid, table);
  // A count of n heights is followed by n height records and n + 1 kern records, one for each
  // range between and beyond the heights. For 2 heights that is 5 records, 20 bytes after the
  // count.
  OTV_Need(valid, table + 2, 4 * heights + 4 * (heights + 1));
  OB_UInt64 bound = 4 * heights + 4;
  for (OB_UInt64 i = 0; i < 2 * heights + 1; i++)
    CheckValueDevice(valid, table, table + 2 + 4 * i, bound);
}

void OTV_MATH_Check_Kern_Info(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt64 count = OTV_U16(valid, table + 2);
  OTV_Need(valid, table + 4, 8 * count);
  OB_UInt64 bound = 8 * count + 4;
  OTV_Check_Coverage(table + OTV_Offset_Or_Zero(valid, table, bound), valid, OB_UInt32(count));
  for (OB_UInt64 i = 0; i < count; i++) {
    // Each covered glyph has four 2-byte offsets, one per corner, which gives the 8-byte stride. A
    // corner with offset 0 has no kerning.
    for (OB_UInt64 corner = 0; corner < 4; corner++) {
      OB_UInt16 kern = OTV_Offset_Or_Zero(valid, table + 4 + 8 * i + 2 * corner, bound);
      if (kern) OTV_MATH_Check_Kern(table + kern, valid);
    }
  }
}

void OTV_MATH_Check_Glyph_Info(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 8);
  // The first two offsets lead to tables of the same layout, so one checker serves both. All four
  // parts of the glyph info are optional, with 0 for an absent one.
  for (OB_UInt64 field : {table, table + 2}) {
    OB_UInt16 offset = OTV_U16(valid, field);
    if (offset) OTV_MATH_Check_Glyph_Values(table + offset, valid);
  }
  OB_UInt16 extended_shapes = OTV_U16(valid, table + 4);
  // No array runs parallel to this coverage, so there is no count to hold it to.
  if (extended_shapes) OTV_Check_Coverage(table + extended_shapes, valid, OTV_ANY_COUNT);
  OB_UInt16 kern_info = OTV_U16(valid, table + 6);
  if (kern_info) OTV_MATH_Check_Kern_Info(table + kern_info, valid);
}

void OTV_MATH_Check_Assembly(OB_UInt64 table, OTV_Validator valid) {
  constexpr OB_UInt64 kPartSize = 10;
  OTV_Need(valid, table, 6);
  OB_UInt64 parts = OTV_U16(valid, table + 4);
  // The 6 bytes before the parts are a 4-byte value record and the part count.
  OTV_Need(valid, table + 6, kPartSize * parts);
  CheckValueDevice(valid, table, table, 8 * parts + 6);
  for (OB_UInt64 i = 0; i < parts; i++)
    if (OTV_U16(valid, table + 6 + kPartSize * i) >= valid->glyph_count)
      OTV_Fail(valid, OB_Err_Invalid_Glyph_Index);
}

void OTV_MATH_Check_Construction(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt64 count = OTV_U16(valid, table + 2);
  OTV_Need(valid, table + 4, 4 * count);
  // Each 4-byte variant record starts with its glyph id, which must be below the glyph count: with
  // 100 glyphs, 99 passes and 100 fails.
  for (OB_UInt64 i = 0; i < count; i++)
    if (OTV_U16(valid, table + 4 + 4 * i) >= valid->glyph_count)
      OTV_Fail(valid, OB_Err_Invalid_Glyph_Index);
  OB_UInt16 assembly = OTV_Offset_Or_Zero(valid, table, 4 * count + 4);
  if (assembly) OTV_MATH_Check_Assembly(table + assembly, valid);
}

void OTV_MATH_Check_Variants(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, kHeaderSize);
  OB_UInt64 vertical = OTV_U16(valid, table + 6);
  OB_UInt64 horizontal = OTV_U16(valid, table + 8);
  OTV_Need(valid, table + kHeaderSize, 2 * (vertical + horizontal));
  // Both directions share one offset array, vertical entries first. With 3 vertical and 2
  // horizontal entries it ends at 10 + 2 * 5 = 20.
  OB_UInt64 bound = kHeaderSize + 2 * (vertical + horizontal);
  OB_UInt16 vertical_coverage = OTV_Offset_Or_Zero(valid, table + 2, bound);
  if (vertical_coverage) OTV_Check_Coverage(table + vertical_coverage, valid, OB_UInt32(vertical));
  OB_UInt16 horizontal_coverage = OTV_Offset_Or_Zero(valid, table + 4, bound);
  if (horizontal_coverage)
    OTV_Check_Coverage(table + horizontal_coverage, valid, OB_UInt32(horizontal));
  for (OB_UInt64 i = 0; i < vertical + horizontal; i++)
    OTV_MATH_Check_Construction(
        table + OTV_Offset_Or_Zero(valid, table + kHeaderSize + 2 * i, bound), valid);
}

}  // namespace

void OTV_Check_MATH_Table(OTV_Validator valid) {
  // Proves the version and the three offsets below in one step; the reads themselves do not check
  // the size.
  OTV_Need(valid, 0, kHeaderSize);
  if (OTV_U32(valid, 0) != kVersion1) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_MATH_Check_Constants(OTV_U16(valid, 4), valid);
  OTV_MATH_Check_Glyph_Info(OTV_U16(valid, 6), valid);
  OTV_MATH_Check_Variants(OTV_U16(valid, 8), valid);
}

#endif
