// BASE checks: the two axes, their tag and script lists, base values, min/max
// records and base coordinates.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include <initializer_list>

#include "otvalid/validator.h"

namespace {

// Walks a BASE table from its header through the axes, script lists and min/max records down to
// single coordinates. Functions take a position counted from the start of the table and add the
// 16-bit offsets they read to the position of the enclosing record. Sizes are proved with OTV_Need
// before fields are read, and a violation goes to OTV_Fail. Several optional offsets pass through
// OTV_Offset_Or_Zero, which can change the table while it is being checked.
constexpr OB_UInt32 kVersion1 = 0x00010000;

void OTV_BASE_Check_Coord(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  switch (OTV_U16(valid, table)) {
    case 1:
      break;
    case 2:
      OTV_Need(valid, table, 8);
      break;
    case 3:
      OTV_Need(valid, table, 6);
      OTV_Check_Device(table + OTV_U16(valid, table + 4), valid);
      break;
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

void OTV_BASE_Check_Values(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  OB_UInt32 count = OTV_U16(valid, table + 2);
  OTV_Need(valid, table + 4, 2 * OB_UInt64(count));
  // These offsets are followed without a zero test, so a coordinate is expected for each entry.
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_BASE_Check_Coord(table + OTV_U16(valid, table + 4 + 2 * OB_UInt64(i)), valid);
}

// A coordinate offset of a MinMax record or of one of its feature records.
void CheckCoordOffset(OTV_Validator valid, OB_UInt64 table, OB_UInt64 field, OB_UInt64 bound) {
  // An offset pointing back into the record array is cleared in the table and then treated as
  // absent.
  OB_UInt16 offset = OTV_Offset_Or_Zero(valid, field, bound);
  if (offset) OTV_BASE_Check_Coord(table + offset, valid);
}

void OTV_BASE_Check_MinMax(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 6);
  OB_UInt64 count = OTV_U16(valid, table + 4);
  // End of the header and its 8-byte records, the lowest place a coordinate may start. With two
  // records it is 22, so an offset of 20 is cleared and 22 is kept.
  OB_UInt64 bound = 6 + 8 * count;
  CheckCoordOffset(valid, table, table, bound);
  CheckCoordOffset(valid, table, table + 2, bound);
  OTV_Need(valid, table + 6, 8 * count);
  for (OB_UInt64 i = 0; i < count; i++) {
    OB_UInt64 record = table + 6 + 8 * i;
    CheckCoordOffset(valid, table, record + 4, bound);
    CheckCoordOffset(valid, table, record + 6, bound);
  }
}

void OTV_BASE_Check_Script(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 6);
  OB_UInt64 count = OTV_U16(valid, table + 4);
  // Language records take 6 bytes with their offset at byte 4; one record puts the bound at 12.
  OB_UInt64 bound = 6 + 6 * count;
  OB_UInt16 values = OTV_Offset_Or_Zero(valid, table, bound);
  if (values) OTV_BASE_Check_Values(table + values, valid);
  OB_UInt16 default_min_max = OTV_Offset_Or_Zero(valid, table + 2, bound);
  if (default_min_max) OTV_BASE_Check_MinMax(table + default_min_max, valid);
  OTV_Need(valid, table + 6, 6 * count);
  for (OB_UInt64 i = 0; i < count; i++)
    OTV_BASE_Check_MinMax(table + OTV_U16(valid, table + 6 + 6 * i + 4), valid);
}

void OTV_BASE_Check_Axis(OB_UInt64 table, OTV_Validator valid) {
  constexpr OB_UInt64 kAxisSize = 4;
  OTV_Need(valid, table, kAxisSize);
  OB_UInt16 tags = OTV_Offset_Or_Zero(valid, table, kAxisSize);
  // The tag list may be absent; the script list below is followed unconditionally.
  if (tags) {
    OTV_Need(valid, table + tags, 2);
    OTV_Need(valid, table + tags + 2, 4 * OB_UInt64(OTV_U16(valid, table + tags)));
  }
  OB_UInt64 scripts = table + OTV_U16(valid, table + 2);
  OTV_Need(valid, scripts, 2);
  OB_UInt64 count = OTV_U16(valid, scripts);
  OTV_Need(valid, scripts + 2, 6 * count);
  // Script offsets count from the script list, not from the axis.
  for (OB_UInt64 i = 0; i < count; i++)
    OTV_BASE_Check_Script(scripts + OTV_U16(valid, scripts + 2 + 6 * i + 4), valid);
}

}  // namespace

void OTV_Check_BASE_Table(OTV_Validator valid) {
  constexpr OB_UInt64 kHeaderSize = 8;
  constexpr OB_UInt64 kAxisBound = 6;
  OTV_Need(valid, 0, kHeaderSize);
  if (OTV_U32(valid, 0) != kVersion1) OTV_Fail(valid, OB_Err_Invalid_Table);
  for (OB_UInt64 field : {OB_UInt64(4), OB_UInt64(6)}) {
    OB_UInt16 axis = OTV_Offset_Or_Zero(valid, field, kAxisBound);
    // The table starts at position 0, so the offset already is the axis position.
    if (axis) OTV_BASE_Check_Axis(axis, valid);
  }
}

#endif
