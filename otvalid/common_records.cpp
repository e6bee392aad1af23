// Checks of the records the layout tables share: Coverage, ClassDef and Device
// tables, the lookup, feature and script lists, the generic offset-array walkers,
// and context and chained-context subtables.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/byte_view.h"
#include "otvalid/validator.h"

namespace {

// Validates the structures that the layout tables have in common, working on positions within one
// table held by the validator record. A typical check proves the size with OTV_Need, reads big
// fields through the unchecked readers and follows offsets into the next check. Context subtables
// descend through generic walkers, which find the next checker in nesting_funcs by nesting_level.
// The fields lookup_count and extra1 carry limits from an outer check to inner ones, so they must
// be set before descending. Violations end in OTV_Fail.
constexpr OB_UInt16 kNoRequiredFeature = 0xFFFF;

// Walker levels of context format 1, in the order the walkers descend.
void SetLevels(OTV_Validator valid, OTV_Check_Func a, OTV_Check_Func b, OTV_Check_Func c) {
  // Level 0 stands for the walker that the caller invokes itself. Walkers raise the level before
  // dispatching, so the first function reached through the table is b.
  valid->nesting_level = 0;
  valid->nesting_funcs[0] = a;
  valid->nesting_funcs[1] = b;
  valid->nesting_funcs[2] = c;
}

// Calls the checker of the next nesting level on `target`.
void CheckNextLevel(OB_UInt64 target, OTV_Validator valid) {
  OB_UInt32 level = valid->nesting_level;
  // The range test must come first, since it guards the array read beside it. A null slot marks a
  // descent deeper than the format has.
  if (level >= OTV_MAX_NESTING || !valid->nesting_funcs[level])
    OTV_Fail(valid, OB_Err_Invalid_Table);
  valid->nesting_funcs[level](target, valid);
}

// Lookup records {sequence index, lookup index} of a context rule or format-3 subtable.
void CheckLookupRecords(OTV_Validator valid, OB_UInt64 records, OB_UInt32 count,
                        OB_UInt32 sequence_length, OB_UInt32 lookup_count) {
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_UInt64 record = records + 4 * OB_UInt64(i);
    // The sequence index counts from 0, so a sequence of 3 glyphs accepts 0 to 2. An empty
    // sequence rejects whatever record is present.
    if (OTV_U16(valid, record) >= sequence_length) OTV_Fail(valid, OB_Err_Invalid_Table);
    if (OTV_U16(valid, record + 2) >= lookup_count) OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

}  // namespace

// ---- validator and reading ------------------------------------------------------------

void OTV_Validator_Init(OTV_Validator valid, OB_Byte* table, OB_UInt64 size,
                        OB_UInt32 glyph_count) {
  *valid = OTV_ValidatorRec{};
  // The reset above also wipes type_funcs and type_count, so they have to be set after this call
  // and before a lookup is checked. The table is referenced, not copied, and must outlive the
  // validator's use.
  OB_Validator_Setup(&valid->root, table, table + size, OB_VALIDATE_DEFAULT);
  valid->table = table;
  valid->size = size;
  // Glyph indices are later compared with this capped count, not with the caller's number.
  valid->glyph_count = glyph_count > OTV_MAX_GLYPH_COUNT ? OTV_MAX_GLYPH_COUNT : glyph_count;
}

// The checks are written on the assumption that this does not return: CheckNextLevel, for one,
// calls through a function pointer right after the test that may have rejected it.
void OTV_Fail(OTV_Validator valid, OB_Error error) { OB_Validator_Fail(&valid->root, error); }

// Positions and lengths are 64-bit, so table positions plus 16-bit offsets and counts do not wrap
// before the comparison. Offsets themselves are not tested where they are read; the check that
// receives the resulting position does it here.
void OTV_Need(OTV_Validator valid, OB_UInt64 record, OB_UInt64 count) {
  if (!ob::FitsIn(valid->size, record, count)) OTV_Fail(valid, OB_Err_Invalid_Table);
}

// Reads without a bounds check, as do the two readers below, so the caller must have covered the
// bytes with OTV_Need or an equivalent test.
OB_UInt16 OTV_U16(OTV_Validator valid, OB_UInt64 position) {
  return ob::PeekU16(valid->table + position);
}
OB_Int16 OTV_S16(OTV_Validator valid, OB_UInt64 position) {
  return ob::PeekS16(valid->table + position);
}
OB_UInt32 OTV_U32(OTV_Validator valid, OB_UInt64 position) {
  return ob::PeekU32(valid->table + position);
}

// Offsets from 1 to bound - 1 would point into the record's own header or arrays. They are
// overwritten with zero in the table, so later readers see no subtable either, which requires
// writable memory. With a bound of 12, an 8 becomes 0 while 12 is returned unchanged. An offset
// past the table end is returned too and left to the next check.
OB_UInt16 OTV_Offset_Or_Zero(OTV_Validator valid, OB_UInt64 field, OB_UInt64 bound) {
  OB_UInt16 offset = OTV_U16(valid, field);
  if (offset != 0 && offset < bound) {
    valid->table[field] = 0;
    valid->table[field + 1] = 0;
    return 0;
  }
  return offset;
}

// ---- Coverage, ClassDef, Device --------------------------------------------------------

void OTV_Check_Coverage(OB_UInt64 table, OTV_Validator valid, OB_UInt32 expected_count) {
  OTV_Need(valid, table, 4);
  OB_UInt16 format = OTV_U16(valid, table);
  OB_UInt32 count = OTV_U16(valid, table + 2);
  // Number of glyphs covered. In format 2 it also serves as the coverage index that the next range
  // must start with.
  OB_UInt64 total = 0;
  if (format == 1) {
    OTV_Need(valid, table + 4, 2 * OB_UInt64(count));
    for (OB_UInt32 i = 0; i < count; i++)
      if (OTV_U16(valid, table + 4 + 2 * OB_UInt64(i)) >= valid->glyph_count)
        OTV_Fail(valid, OB_Err_Invalid_Glyph_Index);
    total = count;
  } else if (format == 2) {
    OTV_Need(valid, table + 4, 6 * OB_UInt64(count));
    OB_UInt32 previous_end = 0;
    for (OB_UInt32 i = 0; i < count; i++) {
      OB_UInt64 range = table + 4 + 6 * OB_UInt64(i);
      OB_UInt32 start = OTV_U16(valid, range);
      OB_UInt32 end = OTV_U16(valid, range + 2);
      OB_UInt32 start_index = OTV_U16(valid, range + 4);
      // Ranges must number their glyphs without gaps: 10-12 followed by 20-21 needs start indices
      // 0 and 3 and gives a total of 5.
      if (end < start || start_index != total) OTV_Fail(valid, OB_Err_Invalid_Table);
      // Testing the end is enough, since start is known not to exceed it.
      if (end >= valid->glyph_count) OTV_Fail(valid, OB_Err_Invalid_Glyph_Index);
      // The first range is exempt because previous_end is still 0 and would reject a range that
      // starts at glyph 0.
      if (i > 0 && start <= previous_end) OTV_Fail(valid, OB_Err_Invalid_Table);
      total += end - start + 1;
      previous_end = end;
    }
  } else {
    OTV_Fail(valid, OB_Err_Invalid_Table);
  }
  // Callers whose arrays run parallel to the Coverage pass their entry count; the others pass
  // OTV_ANY_COUNT.
  if (expected_count != OTV_ANY_COUNT && expected_count != total)
    OTV_Fail(valid, OB_Err_Invalid_Table);
}

// The three queries below read a Coverage that has passed OTV_Check_Coverage; they
// answer 0 when the Coverage covers nothing (no glyph to read) or has another format.
OB_UInt32 OTV_Coverage_Lowest_Glyph(OB_UInt64 table, OTV_Validator valid) {
  if (OTV_Coverage_Glyph_Count(table, valid) == 0) return 0;
  // Both formats keep their first glyph at byte 4, as the first array entry or the start of the
  // first range.
  return OTV_U16(valid, table + 4);
}

OB_UInt32 OTV_Coverage_Highest_Glyph(OB_UInt64 table, OTV_Validator valid) {
  // A nonzero glyph count implies at least one entry, which keeps count - 1 below from wrapping.
  if (OTV_Coverage_Glyph_Count(table, valid) == 0) return 0;
  OB_UInt16 format = OTV_U16(valid, table);
  OB_UInt64 count = OTV_U16(valid, table + 2);
  if (format == 1) return OTV_U16(valid, table + 4 + 2 * (count - 1));
  // End field of the last range: with two ranges it is read at table + 12.
  return OTV_U16(valid, table + 4 + 6 * (count - 1) + 2);
}

OB_UInt32 OTV_Coverage_Glyph_Count(OB_UInt64 table, OTV_Validator valid) {
  // Uses FitsIn directly instead of OTV_Need, so a Coverage that does not fit answers 0 rather
  // than raising a validation error.
  if (!ob::FitsIn(valid->size, table, 4)) return 0;
  OB_UInt16 format = OTV_U16(valid, table);
  OB_UInt32 count = OTV_U16(valid, table + 2);
  if (format == 1) return ob::FitsIn(valid->size, table + 4, 2 * OB_UInt64(count)) ? count : 0;
  if (format != 2 || !ob::FitsIn(valid->size, table + 4, 6 * OB_UInt64(count))) return 0;
  OB_UInt32 total = 0;
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_UInt64 range = table + 4 + 6 * OB_UInt64(i);
    OB_UInt32 start = OTV_U16(valid, range);
    OB_UInt32 end = OTV_U16(valid, range + 2);
    // A reversed range is skipped, as its unsigned difference would wrap to a huge count.
    if (end >= start) total += end - start + 1;
  }
  return total;
}

void OTV_Check_Class_Def(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt16 format = OTV_U16(valid, table);
  if (format == 1) {
    // Format 1 has a 6-byte header, two bytes more than the part both formats share.
    OTV_Need(valid, table, 6);
    OB_UInt32 start = OTV_U16(valid, table + 2);
    OB_UInt32 count = OTV_U16(valid, table + 4);
    OTV_Need(valid, table + 6, 2 * OB_UInt64(count));
    // Unsigned 32-bit on purpose: an empty table starting at glyph 0 wraps and fails.
    if (start + count - 1 >= valid->glyph_count) OTV_Fail(valid, OB_Err_Invalid_Glyph_Index);
  } else if (format == 2) {
    OB_UInt32 count = OTV_U16(valid, table + 2);
    OTV_Need(valid, table + 4, 6 * OB_UInt64(count));
    OB_UInt32 previous_end = 0;
    for (OB_UInt32 i = 0; i < count; i++) {
      OB_UInt64 range = table + 4 + 6 * OB_UInt64(i);
      OB_UInt32 start = OTV_U16(valid, range);
      OB_UInt32 end = OTV_U16(valid, range + 2);
      // Ranges must ascend without overlap; the first has no predecessor to compare with.
      if (end < start || (i > 0 && start <= previous_end)) OTV_Fail(valid, OB_Err_Invalid_Table);
      if (end >= valid->glyph_count) OTV_Fail(valid, OB_Err_Invalid_Glyph_Index);
      previous_end = end;
    }
  } else {
    OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

void OTV_Check_Device(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 8);
  OB_UInt32 start = OTV_U16(valid, table);
  OB_UInt32 end = OTV_U16(valid, table + 2);
  OB_UInt32 format = OTV_U16(valid, table + 4);
  // Formats 1, 2 and 3 use 2, 4 and 8 bits per size, which is 1 << format. Rejecting end < start
  // here keeps the size count below from wrapping. Sizes 12 to 16 in format 2 take 20 bits,
  // counted as 2 bytes after the 6-byte header.
  if (format < 1 || format > 3 || end < start) OTV_Fail(valid, OB_Err_Invalid_Table);
  // Delta bits of every size, in whole bytes (not rounded up to 16-bit words).
  OTV_Need(valid, table, 6 + ((OB_UInt64(end - start + 1) << format) / 8));
}

// ---- lookup, feature and script lists ---------------------------------------------------

void OTV_Check_Lookup_Table_List(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(count));
  // Must be stored before the entries are visited, because context subtables compare their lookup
  // indices with it.
  valid->lookup_count = count;
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_Check_Lookup_Entry(table + OTV_U16(valid, table + 2 + 2 * OB_UInt64(i)), valid);
}

void OTV_Check_Lookup_Entry(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 6);
  OB_UInt32 type = OTV_U16(valid, table);
  OB_UInt32 count = OTV_U16(valid, table + 4);
  OTV_Need(valid, table + 6, 2 * OB_UInt64(count));
  // Types start at 1, so slot 0 of type_funcs is not used here. Slots 1 to type_count must be
  // filled by the caller, as the function is called without a null test.
  if (type == 0 || type > valid->type_count) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Check_Func check = valid->type_funcs[type];
  for (OB_UInt32 i = 0; i < count; i++)
    check(table + OTV_U16(valid, table + 6 + 2 * OB_UInt64(i)), valid);
}

void OTV_Check_Feature_Table_List(OB_UInt64 table, OB_UInt64 lookup_list, OTV_Validator valid) {
  OTV_Need(valid, lookup_list, 2);
  // Taken straight from the lookup list, so features can be checked whether or not the lookups
  // were walked before.
  valid->lookup_count = OTV_U16(valid, lookup_list);
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  // Records are 6 bytes, with the offset in the last two; the leading 4 bytes are not examined.
  OTV_Need(valid, table + 2, 6 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_Check_Feature_Entry(table + OTV_U16(valid, table + 2 + 6 * OB_UInt64(i) + 4), valid);
}

void OTV_Check_Feature_Entry(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt32 count = OTV_U16(valid, table + 2);
  OTV_Need(valid, table + 4, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    if (OTV_U16(valid, table + 4 + 2 * OB_UInt64(i)) >= valid->lookup_count)
      OTV_Fail(valid, OB_Err_Invalid_Table);
}

void OTV_Check_Script_Table_List(OB_UInt64 table, OB_UInt64 feature_list, OTV_Validator valid) {
  OTV_Need(valid, feature_list, 2);
  // For script checks extra1 holds the number of features. Context checks reuse the same field for
  // the lookup count, so the two walks must not be interleaved.
  valid->extra1 = OTV_U16(valid, feature_list);
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 6 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_Check_Script_Entry(table + OTV_U16(valid, table + 2 + 6 * OB_UInt64(i) + 4), valid);
}

void OTV_Check_Script_Entry(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt16 default_lang_sys = OTV_U16(valid, table);
  // Zero means there is no default entry; otherwise the offset counts from this script table, as
  // do those in the records below.
  if (default_lang_sys) OTV_Check_LangSys_Entry(table + default_lang_sys, valid);
  OB_UInt32 count = OTV_U16(valid, table + 2);
  OTV_Need(valid, table + 4, 6 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_Check_LangSys_Entry(table + OTV_U16(valid, table + 4 + 6 * OB_UInt64(i) + 4), valid);
}

void OTV_Check_LangSys_Entry(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 6);
  OB_UInt16 required = OTV_U16(valid, table + 2);
  // 0xFFFF stands for no required feature and has to be let through before the range test, which
  // it could not pass.
  if (required != kNoRequiredFeature && required >= valid->extra1)
    OTV_Fail(valid, OB_Err_Invalid_Table);
  OB_UInt32 count = OTV_U16(valid, table + 4);
  OTV_Need(valid, table + 6, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    if (OTV_U16(valid, table + 6 + 2 * OB_UInt64(i)) >= valid->extra1)
      OTV_Fail(valid, OB_Err_Invalid_Table);
}

// ---- generic walkers ---------------------------------------------------------------------

void OTV_Offsets_Then_Check(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(count));
  // Raised for the whole loop and lowered afterwards, so siblings run at the same level and the
  // caller gets its own level back. Calls made by the target can then nest the same way.
  valid->nesting_level++;
  for (OB_UInt32 i = 0; i < count; i++)
    CheckNextLevel(table + OTV_U16(valid, table + 2 + 2 * OB_UInt64(i)), valid);
  valid->nesting_level--;
}

void OTV_Coverage_Offsets_Then_Check(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 6);
  OB_UInt32 count = OTV_U16(valid, table + 4);
  // Passing count ties the two together: the Coverage must cover exactly as many glyphs as there
  // are offsets.
  OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, count);
  OTV_Need(valid, table + 6, 2 * OB_UInt64(count));
  // The target's checker is looked up one level below this walker; the matching decrement restores
  // the level for the caller.
  valid->nesting_level++;
  for (OB_UInt32 i = 0; i < count; i++)
    CheckNextLevel(table + OTV_U16(valid, table + 6 + 2 * OB_UInt64(i)), valid);
  valid->nesting_level--;
}

void OTV_Offsets_Check_Glyphs(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(count));
  // Here extra1 is the exclusive upper limit for the values, and 0 switches the test off once the
  // array is known to fit.
  if (valid->extra1 == 0) return;
  for (OB_UInt32 i = 0; i < count; i++)
    if (OTV_U16(valid, table + 2 + 2 * OB_UInt64(i)) >= valid->extra1)
      OTV_Fail(valid, OB_Err_Invalid_Table);
}

// ---- context subtables -------------------------------------------------------------------

void OTV_Check_Context(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  switch (OTV_U16(valid, table)) {
    case 1:
      // Rules are reached through walkers that have no parameter for it, so the lookup count
      // travels in extra1.
      valid->extra1 = valid->lookup_count;
      // The subtable is walked at level 0, its rule sets at level 1 and the rules at level 2.
      SetLevels(valid, OTV_Coverage_Offsets_Then_Check, OTV_Offsets_Then_Check,
                OTV_Context_Check_Rule);
      OTV_Coverage_Offsets_Then_Check(table, valid);
      break;
    case 2:
      OTV_Context_Check_Class_Format(table, valid);
      break;
    case 3:
      OTV_Context_Check_Coverage_Format(table, valid);
      break;
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

void OTV_Context_Check_Rule(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt32 glyphs = OTV_U16(valid, table);
  OB_UInt32 records = OTV_U16(valid, table + 2);
  // Must precede the subtraction below: with 0 glyphs, glyphs - 1 would wrap to 0xFFFFFFFF.
  if (glyphs == 0) OTV_Fail(valid, OB_Err_Invalid_Table);
  // The first glyph is not stored in the rule, so the array has one entry less than the count.
  // With 3 glyphs the lookup records start at table + 8.
  OB_UInt64 lookup_records = table + 4 + 2 * OB_UInt64(glyphs - 1);
  OTV_Need(valid, lookup_records, 4 * OB_UInt64(records));
  CheckLookupRecords(valid, lookup_records, records, glyphs, valid->extra1);
}

void OTV_Context_Check_Class_Format(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 8);
  OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, OTV_ANY_COUNT);
  OTV_Check_Class_Def(table + OTV_U16(valid, table + 4), valid);
  OB_UInt32 count = OTV_U16(valid, table + 6);
  OTV_Need(valid, table + 8, 2 * OB_UInt64(count));
  valid->extra1 = valid->lookup_count;
  // One level fewer than format 1, because the loop below does the top walk itself and enters the
  // rule sets at level 0.
  SetLevels(valid, OTV_Offsets_Then_Check, OTV_Context_Check_Rule, nullptr);
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_UInt16 offset = OTV_U16(valid, table + 8 + 2 * OB_UInt64(i));
    // A zero offset is a class without rules and is skipped.
    if (offset) OTV_Offsets_Then_Check(table + offset, valid);
  }
}

void OTV_Context_Check_Coverage_Format(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 6);
  OB_UInt32 glyphs = OTV_U16(valid, table + 2);
  OB_UInt32 records = OTV_U16(valid, table + 4);
  // Both arrays are proved at once. With 2 glyphs and 1 record this is 4 + 4 bytes, and the record
  // starts at table + 10.
  OTV_Need(valid, table + 6, 2 * OB_UInt64(glyphs) + 4 * OB_UInt64(records));
  for (OB_UInt32 i = 0; i < glyphs; i++)
    OTV_Check_Coverage(table + OTV_U16(valid, table + 6 + 2 * OB_UInt64(i)), valid, OTV_ANY_COUNT);
  // The count is passed directly, so this format depends on neither extra1 nor the nesting levels.
  CheckLookupRecords(valid, table + 6 + 2 * OB_UInt64(glyphs), records, glyphs,
                     valid->lookup_count);
}

// ---- chained context subtables -----------------------------------------------------------

void OTV_Check_Chain_Context(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  switch (OTV_U16(valid, table)) {
    case 1:
      valid->extra1 = valid->lookup_count;
      // Same descent as for plain context format 1, with the chained rule check at the bottom.
      SetLevels(valid, OTV_Coverage_Offsets_Then_Check, OTV_Offsets_Then_Check,
                OTV_ChainContext_Check_Rule);
      OTV_Coverage_Offsets_Then_Check(table, valid);
      break;
    case 2:
      OTV_ChainContext_Check_Class_Format(table, valid);
      break;
    case 3:
      OTV_ChainContext_Check_Coverage_Format(table, valid);
      break;
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

void OTV_ChainContext_Check_Rule(OB_UInt64 table, OTV_Validator valid) {
  OB_UInt64 p = table;
  OTV_Need(valid, p, 2);
  OB_UInt64 backtrack = OTV_U16(valid, p);
  // Skips the count and its array without testing the array by itself. The next OTV_Need looks at
  // a later position, so it fails if the array runs past the end.
  p += 2 + 2 * backtrack;
  OTV_Need(valid, p, 2);
  OB_UInt32 input = OTV_U16(valid, p);
  // Needed before input - 1 below, which would wrap for 0.
  if (input == 0) OTV_Fail(valid, OB_Err_Invalid_Table);
  // As in a plain rule, the first input glyph is left out of the array. For 1 backtrack, 2 input
  // and 0 lookahead glyphs, the counts lie at bytes 0, 4 and 8, the record count at 10 and the
  // records at 12.
  p += 2 + 2 * OB_UInt64(input - 1);
  OTV_Need(valid, p, 2);
  OB_UInt64 lookahead = OTV_U16(valid, p);
  p += 2 + 2 * lookahead;
  OTV_Need(valid, p, 2);
  OB_UInt32 records = OTV_U16(valid, p);
  p += 2;
  OTV_Need(valid, p, 4 * OB_UInt64(records));
  // Sequence indices are limited by the input length; backtrack and lookahead glyphs do not count.
  CheckLookupRecords(valid, p, records, input, valid->extra1);
}

void OTV_ChainContext_Check_Class_Format(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 12);
  OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, OTV_ANY_COUNT);
  OTV_Check_Class_Def(table + OTV_U16(valid, table + 4), valid);
  OTV_Check_Class_Def(table + OTV_U16(valid, table + 6), valid);
  OTV_Check_Class_Def(table + OTV_U16(valid, table + 8), valid);
  OB_UInt32 count = OTV_U16(valid, table + 10);
  OTV_Need(valid, table + 12, 2 * OB_UInt64(count));
  // Has to be set before the loop, since the rule check reads its lookup limit from extra1.
  valid->extra1 = valid->lookup_count;
  // The loop below enters the sets at level 0, so the chained rule check belongs in slot 1.
  SetLevels(valid, OTV_Offsets_Then_Check, OTV_ChainContext_Check_Rule, nullptr);
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_UInt16 offset = OTV_U16(valid, table + 12 + 2 * OB_UInt64(i));
    if (offset) OTV_Offsets_Then_Check(table + offset, valid);
  }
}

void OTV_ChainContext_Check_Coverage_Format(OB_UInt64 table, OTV_Validator valid) {
  // Three coverage arrays, each with its count in front; the record count follows.
  OB_UInt64 arrays[3] = {};
  OB_UInt32 counts[3] = {};
  OB_UInt64 p = table + 2;
  OTV_Need(valid, p, 2);
  for (int a = 0; a < 3; a++) {
    counts[a] = OTV_U16(valid, p);
    arrays[a] = p + 2;
    p = arrays[a] + 2 * OB_UInt64(counts[a]);
    // The extra 2 bytes cover the count that follows the array, which the next pass reads; after
    // the third array that is the record count.
    OTV_Need(valid, arrays[a], 2 * OB_UInt64(counts[a]) + 2);
  }
  OB_UInt32 records = OTV_U16(valid, p);
  OTV_Need(valid, p + 2, 4 * OB_UInt64(records));
  for (int a = 0; a < 3; a++)
    for (OB_UInt32 i = 0; i < counts[a]; i++)
      OTV_Check_Coverage(table + OTV_U16(valid, arrays[a] + 2 * OB_UInt64(i)), valid,
                         OTV_ANY_COUNT);
  // After the loop p is at the record count, so the records start 2 bytes on. The middle array is
  // the input sequence, and its length limits the sequence indices.
  CheckLookupRecords(valid, p + 2, records, counts[1], valid->lookup_count);
}

#endif
