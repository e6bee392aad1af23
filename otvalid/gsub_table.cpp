// GSUB checks: the eight lookup types and the table header.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "otvalid/validator.h"

namespace {

// Validates a GSUB table: the header check installs a function table indexed by lookup type, and
// the shared list code uses it to reach the subtable checks. Those confirm that arrays lie inside
// the table, that counts agree with their Coverage and that substitute glyph ids stay below
// glyph_count. Ligature substitution is the exception in style: it fills a small stack of
// functions in the validator and lets shared helpers descend through its levels.
constexpr OB_UInt32 kVersion1 = 0x00010000;
constexpr OB_UInt32 kExtensionType = 7;

// For lookup types with a single format. Only the 2 format bytes are confirmed here, so callers
// still need their own OTV_Need for the rest of the header.
void RequireFormat1(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  if (OTV_U16(valid, table) != 1) OTV_Fail(valid, OB_Err_Invalid_Table);
}

void OTV_GSUB_Check_Single(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  switch (OTV_U16(valid, table)) {
    case 1: {
      OTV_Need(valid, table, 6);
      OB_UInt64 coverage = table + OTV_U16(valid, table + 2);
      OTV_Check_Coverage(coverage, valid, OTV_ANY_COUNT);
      // An empty Coverage substitutes nothing: there is no lowest or highest glyph.
      if (OTV_Coverage_Glyph_Count(coverage, valid) == 0) break;
      OB_Int64 delta = OTV_S16(valid, table + 4);
      // One delta applies to all covered glyphs, so testing the two extremes covers those between.
      // The sums are signed 64-bit so that a negative result shows: lowest glyph 40 with delta -41
      // gives -1 and fails. With glyph_count 305, highest glyph 300 and delta 5 give 305, one past
      // the last id, and fail too.
      if (OB_Int64(OTV_Coverage_Lowest_Glyph(coverage, valid)) + delta < 0)
        OTV_Fail(valid, OB_Err_Invalid_Table);
      if (OB_Int64(OTV_Coverage_Highest_Glyph(coverage, valid)) + delta >= valid->glyph_count)
        OTV_Fail(valid, OB_Err_Invalid_Table);
      break;
    }
    case 2: {
      OTV_Need(valid, table, 6);
      OB_UInt32 count = OTV_U16(valid, table + 4);
      // Format 2 lists one substitute per covered glyph, so the Coverage is checked with that
      // count instead of OTV_ANY_COUNT.
      OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, count);
      OTV_Need(valid, table + 6, 2 * OB_UInt64(count));
      for (OB_UInt32 i = 0; i < count; i++)
        if (OTV_U16(valid, table + 6 + 2 * OB_UInt64(i)) >= valid->glyph_count)
          OTV_Fail(valid, OB_Err_Invalid_Glyph_Index);
      break;
    }
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

// Multiple and alternate substitutions: sequences and alternate sets share a layout.
void OTV_GSUB_Check_Multiple(OB_UInt64 table, OTV_Validator valid) {
  RequireFormat1(table, valid);
  OTV_Need(valid, table, 6);
  OB_UInt32 count = OTV_U16(valid, table + 4);
  OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, count);
  OTV_Need(valid, table + 6, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_UInt64 set = table + OTV_U16(valid, table + 6 + 2 * OB_UInt64(i));
    OTV_Need(valid, set, 2);
    // An empty set passes: with a count of 0 only its 2 count bytes are needed.
    OB_UInt32 glyphs = OTV_U16(valid, set);
    OTV_Need(valid, set + 2, 2 * OB_UInt64(glyphs));
    for (OB_UInt32 g = 0; g < glyphs; g++)
      if (OTV_U16(valid, set + 2 + 2 * OB_UInt64(g)) >= valid->glyph_count)
        OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

void OTV_GSUB_Check_Ligature(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  if (OTV_U16(valid, table) >= valid->glyph_count) OTV_Fail(valid, OB_Err_Invalid_Table);
  OB_UInt32 components = OTV_U16(valid, table + 2);
  // The count includes the first component, which the Coverage supplies and the array leaves out:
  // 3 components mean 2 stored ids, or 4 bytes. Zero must be refused before the unsigned
  // subtraction below, which would wrap.
  if (components == 0) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Need(valid, table + 4, 2 * OB_UInt64(components - 1));
}

void OTV_GSUB_Check_Ligature_Subst(OB_UInt64 table, OTV_Validator valid) {
  RequireFormat1(table, valid);
  // The three slots follow the layout from the outside in: subtable, ligature set, ligature. The
  // level must be 0 when the walk begins, and slot 0 must name the same function that is called
  // directly below.
  valid->nesting_level = 0;
  valid->nesting_funcs[0] = OTV_Coverage_Offsets_Then_Check;
  valid->nesting_funcs[1] = OTV_Offsets_Then_Check;
  valid->nesting_funcs[2] = OTV_GSUB_Check_Ligature;
  OTV_Coverage_Offsets_Then_Check(table, valid);
}

void OTV_GSUB_Check_Extension(OB_UInt64 table, OTV_Validator valid) {
  RequireFormat1(table, valid);
  OTV_Need(valid, table, 8);
  OB_UInt32 type = OTV_U16(valid, table + 2);
  // Type 7 sits in the middle of the range, as type 8 may be wrapped in an extension, so it needs
  // its own test. Without it an extension could point to an extension and recurse.
  if (type < 1 || type > OTV_GSUB_LOOKUP_TYPES || type == kExtensionType)
    OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_GSUB_Lookup_Types[type](table + OTV_U32(valid, table + 4), valid);
}

// Coverage count, then that many Coverage offsets, each checked; returns the
// position after the array.
OB_UInt64 CheckCoverageArray(OB_UInt64 p, OTV_Validator valid) {
  OTV_Need(valid, p, 2);
  OB_UInt32 count = OTV_U16(valid, p);
  OTV_Need(valid, p + 2, 2 * OB_UInt64(count));
  return p + 2 + 2 * OB_UInt64(count);
}

void OTV_GSUB_Check_Reverse_Chain(OB_UInt64 table, OTV_Validator valid) {
  RequireFormat1(table, valid);
  OTV_Need(valid, table, 6);
  OB_UInt64 coverage = table + OTV_U16(valid, table + 2);
  OTV_Check_Coverage(coverage, valid, OTV_ANY_COUNT);
  OB_UInt64 p = table + 4;
  // Both arrays have variable length, so each one's end is the next one's start, and the
  // substitute count is found only after both. With p at 4, a backtrack count of 2 puts the
  // lookahead count at 4 + 2 + 4 = 10.
  for (int array = 0; array < 2; array++) {  // backtrack, then lookahead
    OB_UInt64 end = CheckCoverageArray(p, valid);
    for (OB_UInt64 field = p + 2; field < end; field += 2)
      OTV_Check_Coverage(table + OTV_U16(valid, field), valid, OTV_ANY_COUNT);
    p = end;
  }
  OTV_Need(valid, p, 2);
  OB_UInt32 count = OTV_U16(valid, p);
  // Substitutes match covered glyphs by position, so the counts must be equal. The Coverage was
  // checked earlier with any count because this number was not yet known.
  if (count != OTV_Coverage_Glyph_Count(coverage, valid)) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Need(valid, p + 2, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    if (OTV_U16(valid, p + 2 + 2 * OB_UInt64(i)) >= valid->glyph_count)
      OTV_Fail(valid, OB_Err_Invalid_Table);
}

}  // namespace

// The index is the lookup type, with slot 0 unused. Types 2 and 3 share one function because their
// layouts are the same.
const OTV_Check_Func OTV_GSUB_Lookup_Types[OTV_GSUB_LOOKUP_TYPES + 1] = {
    nullptr,
    OTV_GSUB_Check_Single,
    OTV_GSUB_Check_Multiple,
    OTV_GSUB_Check_Multiple,
    OTV_GSUB_Check_Ligature_Subst,
    OTV_Check_Context,
    OTV_Check_Chain_Context,
    OTV_GSUB_Check_Extension,
    OTV_GSUB_Check_Reverse_Chain,
};

void OTV_Check_GSUB_Table(OTV_Validator valid) {
  OTV_Need(valid, 0, 10);
  if (OTV_U32(valid, 0) != kVersion1) OTV_Fail(valid, OB_Err_Invalid_Table);
  valid->type_count = OTV_GSUB_LOOKUP_TYPES;
  valid->type_funcs = OTV_GSUB_Lookup_Types;
  OB_UInt64 lookup_list = OTV_U16(valid, 8);
  OB_UInt64 feature_list = OTV_U16(valid, 6);
  // Features are checked against the lookup list and scripts against the feature list, so each
  // list is checked before the one that refers to it.
  OTV_Check_Lookup_Table_List(lookup_list, valid);
  OTV_Check_Feature_Table_List(feature_list, lookup_list, valid);
  OTV_Check_Script_Table_List(OTV_U16(valid, 4), feature_list, valid);
}

#endif
