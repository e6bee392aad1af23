// GPOS checks: value records, anchors, mark arrays, the nine lookup types and the
// table header.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include <initializer_list>

#include "otvalid/validator.h"

namespace {

// Validates a GPOS table: the header hands its lookup list to the shared list checks, which reach
// the subtable checks through a function table indexed by lookup type. Subtable checks then
// descend into value records, anchors and arrays. Some context travels in the validator instead of
// in arguments: subtable_start is the base for device offsets in value records, while extra1 and
// extra2 carry the class count and the offset mode for anchor arrays. Code that calls these inner
// checks must set those fields first.
constexpr OB_UInt32 kValueFormatMask = 0xFF;
constexpr OB_UInt32 kFirstDeviceBit = 4;  // bits 4 to 7: the four device offsets
constexpr OB_UInt32 kValueFields = 8;
constexpr OB_UInt32 kVersion1 = 0x00010000;

// Each set bit among the low eight adds one 16-bit field, so format 0x0005 gives 4 bytes and
// format 0 gives none. Higher bits add nothing here, so a reserved bit has to be rejected
// separately.
OB_UInt32 OTV_ValueFormat_Size(OB_UInt32 format) {
  OB_UInt32 size = 0;
  for (OB_UInt32 bit = 0; bit < kValueFields; bit++)
    if (format & (1u << bit)) size += 2;
  return size;
}

// One value record at `record`; device offsets count from the current subtable.
void OTV_Check_ValueRecord(OB_UInt64 record, OTV_Validator valid, OB_UInt32 format) {
  if (format > kValueFormatMask) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Need(valid, record, OTV_ValueFormat_Size(format));
  OB_UInt64 field = record;
  // Fields are stored in bit order with no gap for a clear bit, so the position moves on only for
  // set bits. With format 0x0011 the record is 4 bytes and its device offset sits at record + 2.
  // If the record starts 6 bytes into the subtable, that field ends at 10, which becomes the bound
  // for the offset.
  for (OB_UInt32 bit = 0; bit < kValueFields; bit++) {
    if (!(format & (1u << bit))) continue;
    if (bit >= kFirstDeviceBit) {
      // A device table must start behind the end of its own offset field.
      OB_UInt64 field_end = field + 2 - valid->subtable_start;
      OB_UInt16 offset = OTV_Offset_Or_Zero(valid, field, field_end);
      if (offset) OTV_Check_Device(valid->subtable_start + offset, valid);
    }
    field += 2;
  }
}

void OTV_Check_Anchor(OB_UInt64 table, OTV_Validator valid) {
  constexpr OB_UInt64 kFormat3Size = 10;
  OTV_Need(valid, table, 6);
  switch (OTV_U16(valid, table)) {
    case 1:
      break;
    case 2:
      OTV_Need(valid, table, 8);
      break;
    case 3:
      OTV_Need(valid, table, kFormat3Size);
      // The x and y device offsets are each optional and count from the anchor table, unlike those
      // in value records, which count from subtable_start.
      for (OB_UInt64 field : {table + 6, table + 8}) {
        OB_UInt16 offset = OTV_Offset_Or_Zero(valid, field, kFormat3Size);
        if (offset) OTV_Check_Device(table + offset, valid);
      }
      break;
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

void OTV_Check_MarkArray(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 4 * OB_UInt64(count));
  // A mark record is 4 bytes, a class followed by an anchor offset, hence the extra + 2 to reach
  // the offset.
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_Check_Anchor(table + OTV_U16(valid, table + 2 + 4 * OB_UInt64(i) + 2), valid);
}

// A base array, mark-2 array or LigatureAttach: count n, then n x class-count
// anchor offsets (class count in extra 1, mode in extra 2).
void OTV_Check_MarkRecord_Anchors(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  // Widened before multiplying, since two 16-bit counts can exceed 32 bits once doubled into a
  // byte size. For 3 records and 2 classes there are 6 anchors and the bound is 2 + 12 = 14, the
  // first byte after the offsets.
  OB_UInt64 anchors = OB_UInt64(OTV_U16(valid, table)) * valid->extra1;
  OB_UInt64 bound = 2 + 2 * anchors;
  OTV_Need(valid, table, bound);
  for (OB_UInt64 i = 0; i < anchors; i++) {
    OB_UInt64 field = table + 2 + 2 * i;
    if (valid->extra2 == OTV_ANCHORS_UNBOUNDED) {
      // Mark-2 arrays take every offset as given, but a null one means the mark
      // has no anchor for that class (real fonts have them), not an anchor at 0.
      OB_UInt16 offset = OTV_U16(valid, field);
      if (offset) OTV_Check_Anchor(table + offset, valid);
      continue;
    }
    OB_UInt16 offset = OTV_Offset_Or_Zero(valid, field, bound);
    if (offset) OTV_Check_Anchor(table + offset, valid);
  }
}

void OTV_Check_LigatureArray(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(count));
  // Every LigatureAttach is read with the same class count, because extra1 stays as
  // CheckMarkAttachment set it for the whole loop; the count at the start of each one is its
  // number of components.
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_Check_MarkRecord_Anchors(table + OTV_U16(valid, table + 2 + 2 * OB_UInt64(i)), valid);
}

void OTV_GPOS_Check_Single(OB_UInt64 table, OTV_Validator valid) {
  // Must be set before any value record is checked, because OTV_Check_ValueRecord measures device
  // offsets from it.
  valid->subtable_start = table;
  OTV_Need(valid, table, 2);
  switch (OTV_U16(valid, table)) {
    case 1: {
      OTV_Need(valid, table, 6);
      OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, OTV_ANY_COUNT);
      OB_UInt32 format = OTV_U16(valid, table + 4);
      // Format 1 holds a single value record that applies to all covered glyphs, so the Coverage
      // above is accepted with any count. Format 2 below has one record per glyph and passes its
      // count on.
      if (format > kValueFormatMask) OTV_Fail(valid, OB_Err_Invalid_Table);
      OTV_Check_ValueRecord(table + 6, valid, format);
      break;
    }
    case 2: {
      OTV_Need(valid, table, 8);
      OB_UInt32 format = OTV_U16(valid, table + 4);
      OB_UInt32 count = OTV_U16(valid, table + 6);
      OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, count);
      if (format > kValueFormatMask) OTV_Fail(valid, OB_Err_Invalid_Table);
      OB_UInt64 size = OTV_ValueFormat_Size(format);
      // The whole array is confirmed at once from the fixed record size: format 0x0003 with 10
      // records needs 40 bytes after the 8-byte header.
      OTV_Need(valid, table + 8, size * count);
      for (OB_UInt32 i = 0; i < count; i++)
        OTV_Check_ValueRecord(table + 8 + size * i, valid, format);
      break;
    }
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

// A PairSet of a format-1 pair subtable. Its value records' device offsets count
// from the PairSet itself, so it becomes the current subtable while it is checked.
void OTV_GPOS_Check_PairSet(OB_UInt64 table, OTV_Validator valid, OB_UInt32 format1,
                            OB_UInt32 format2) {
  OTV_Need(valid, table, 2);
  OB_UInt64 size1 = OTV_ValueFormat_Size(format1);
  OB_UInt64 size2 = OTV_ValueFormat_Size(format2);
  // A pair is the second glyph's 2-byte id followed by both value records. With formats 0x0004 and
  // 0x0001 that is 2 + 2 + 2 = 6 bytes, so 3 pairs need 18.
  OB_UInt64 pair = 2 + size1 + size2;
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, pair * count);
  // The enclosing subtable's base is kept here and put back after the loop, so the caller finds
  // subtable_start as it left it.
  OB_UInt64 subtable = valid->subtable_start;
  valid->subtable_start = table;
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_UInt64 record = table + 2 + pair * i;
    if (format1) OTV_Check_ValueRecord(record + 2, valid, format1);
    if (format2) OTV_Check_ValueRecord(record + 2 + size1, valid, format2);
  }
  valid->subtable_start = subtable;
}

void OTV_GPOS_Check_Pair(OB_UInt64 table, OTV_Validator valid) {
  valid->subtable_start = table;
  OTV_Need(valid, table, 2);
  switch (OTV_U16(valid, table)) {
    case 1: {
      OTV_Need(valid, table, 10);
      OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, OTV_ANY_COUNT);
      OB_UInt32 format1 = OTV_U16(valid, table + 4);
      OB_UInt32 format2 = OTV_U16(valid, table + 6);
      OB_UInt32 count = OTV_U16(valid, table + 8);
      OTV_Need(valid, table + 10, 2 * OB_UInt64(count));
      // Both formats are stored once in the subtable and passed down, since a PairSet does not
      // carry the layout of its own records.
      for (OB_UInt32 i = 0; i < count; i++)
        OTV_GPOS_Check_PairSet(table + OTV_U16(valid, table + 10 + 2 * OB_UInt64(i)), valid,
                               format1, format2);
      break;
    }
    case 2: {
      OTV_Need(valid, table, 16);
      OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, OTV_ANY_COUNT);
      OB_UInt32 format1 = OTV_U16(valid, table + 4);
      OB_UInt32 format2 = OTV_U16(valid, table + 6);
      OTV_Check_Class_Def(table + OTV_U16(valid, table + 8), valid);
      OTV_Check_Class_Def(table + OTV_U16(valid, table + 10), valid);
      // Format 2 is a matrix with one cell for each combination of first and second class. The
      // product is taken in 64 bits: 65535 x 65535 cells of up to 32 bytes would not fit in 32.
      OB_UInt64 records = OB_UInt64(OTV_U16(valid, table + 12)) * OTV_U16(valid, table + 14);
      OB_UInt64 size1 = OTV_ValueFormat_Size(format1);
      OB_UInt64 size2 = OTV_ValueFormat_Size(format2);
      OTV_Need(valid, table + 16, records * (size1 + size2));
      for (OB_UInt64 i = 0; i < records; i++) {
        OB_UInt64 record = table + 16 + i * (size1 + size2);
        // Device offsets in these records count from the pair subtable itself, so subtable_start
        // stays as set at the top, unlike in a PairSet.
        OTV_Check_ValueRecord(record, valid, format1);
        OTV_Check_ValueRecord(record + size1, valid, format2);
      }
      break;
    }
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

void OTV_GPOS_Check_Cursive(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  if (OTV_U16(valid, table) != 1) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Need(valid, table, 6);
  OB_UInt64 count = OTV_U16(valid, table + 4);
  OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, OB_UInt32(count));
  OTV_Need(valid, table + 6, 4 * count);
  OB_UInt64 bound = 4 * count + 4;
  for (OB_UInt64 i = 0; i < count; i++) {
    // Each covered glyph has an entry anchor and an exit anchor, 2 bytes apart; either may be
    // null, as at the ends of a cursive run.
    for (OB_UInt64 field : {table + 6 + 4 * i, table + 8 + 4 * i}) {
      OB_UInt16 offset = OTV_Offset_Or_Zero(valid, field, bound);
      if (offset) OTV_Check_Anchor(table + offset, valid);
    }
  }
}

// Mark attachment subtables (types 4 to 6); `array` checks the array at offset 10.
void CheckMarkAttachment(OB_UInt64 table, OTV_Validator valid, OTV_Check_Func array,
                         OB_UInt32 mode) {
  OTV_Need(valid, table, 2);
  if (OTV_U16(valid, table) != 1) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Need(valid, table, 12);
  OTV_Check_Coverage(table + OTV_U16(valid, table + 2), valid, OTV_ANY_COUNT);
  OTV_Check_Coverage(table + OTV_U16(valid, table + 4), valid, OTV_ANY_COUNT);
  OTV_Check_MarkArray(table + OTV_U16(valid, table + 8), valid);
  // Both fields have to be in place before array runs: OTV_Check_MarkRecord_Anchors takes its row
  // width from extra1 and its treatment of offsets from extra2. Each subtable overwrites them, so
  // no value may be expected to survive from one subtable to the next.
  valid->extra1 = OTV_U16(valid, table + 6);
  valid->extra2 = mode;
  array(table + OTV_U16(valid, table + 10), valid);
}

void OTV_GPOS_Check_MarkToBase(OB_UInt64 table, OTV_Validator valid) {
  CheckMarkAttachment(table, valid, OTV_Check_MarkRecord_Anchors, OTV_ANCHORS_BOUNDED);
}
void OTV_GPOS_Check_MarkToLigature(OB_UInt64 table, OTV_Validator valid) {
  CheckMarkAttachment(table, valid, OTV_Check_LigatureArray, OTV_ANCHORS_BOUNDED);
}
void OTV_GPOS_Check_MarkToMark(OB_UInt64 table, OTV_Validator valid) {
  CheckMarkAttachment(table, valid, OTV_Check_MarkRecord_Anchors, OTV_ANCHORS_UNBOUNDED);
}

void OTV_GPOS_Check_Extension(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  if (OTV_U16(valid, table) != 1) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Need(valid, table, 8);
  OB_UInt32 type = OTV_U16(valid, table + 2);
  // Extension is the last type, so >= shuts it out along with unknown numbers. That keeps an
  // extension from leading to another extension, and keeps the index below off the null entry at
  // 0.
  if (type < 1 || type >= OTV_GPOS_LOOKUP_TYPES) OTV_Fail(valid, OB_Err_Invalid_Table);
  // The 32-bit offset counts from the extension subtable and is added in 64 bits, so the sum
  // cannot wrap. The function called sets subtable_start itself where it needs it.
  OTV_GPOS_Lookup_Types[type](table + OTV_U32(valid, table + 4), valid);
}

}  // namespace

// Indexed directly by lookup type, which starts at 1, so slot 0 is only a filler. The order of the
// entries is the type numbering and must not change.
const OTV_Check_Func OTV_GPOS_Lookup_Types[OTV_GPOS_LOOKUP_TYPES + 1] = {
    nullptr,
    OTV_GPOS_Check_Single,
    OTV_GPOS_Check_Pair,
    OTV_GPOS_Check_Cursive,
    OTV_GPOS_Check_MarkToBase,
    OTV_GPOS_Check_MarkToLigature,
    OTV_GPOS_Check_MarkToMark,
    OTV_Check_Context,
    OTV_Check_Chain_Context,
    OTV_GPOS_Check_Extension,
};

// Entry point for a lookup reached without the GPOS header, as from a JstfMax table. It installs
// the GPOS type table itself, since valid may be set up for something else at that point.
void OTV_GPOS_Check_Lookup(OB_UInt64 table, OTV_Validator valid) {
  valid->type_count = OTV_GPOS_LOOKUP_TYPES;
  valid->type_funcs = OTV_GPOS_Lookup_Types;
  OTV_Check_Lookup_Entry(table, valid);
}

void OTV_Check_GPOS_Table(OTV_Validator valid) {
  OTV_Need(valid, 0, 10);
  if (OTV_U32(valid, 0) != kVersion1) OTV_Fail(valid, OB_Err_Invalid_Table);
  // The type table has to be installed before the lookup list is walked, as the shared code has no
  // other link to the GPOS checks.
  valid->type_count = OTV_GPOS_LOOKUP_TYPES;
  valid->type_funcs = OTV_GPOS_Lookup_Types;
  OB_UInt64 lookup_list = OTV_U16(valid, 8);
  OB_UInt64 feature_list = OTV_U16(valid, 6);
  // Lookups go first, then features, which are checked against the lookup list, then scripts,
  // which are checked against the feature list. This is the reverse of the order of their offsets
  // in the header.
  OTV_Check_Lookup_Table_List(lookup_list, valid);
  OTV_Check_Feature_Table_List(feature_list, lookup_list, valid);
  OTV_Check_Script_Table_List(OTV_U16(valid, 4), feature_list, valid);
}

#endif
