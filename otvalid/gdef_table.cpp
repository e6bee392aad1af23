// GDEF checks: the glyph class and mark attachment class definitions, the
// attachment point list and the ligature caret list.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/byte_view.h"
#include "otvalid/validator.h"

namespace {

// Validates a GDEF table by starting at its header and following each non-null offset into the
// glyph classes, attachment points, ligature carets and mark attachment classes. One walker serves
// both coverage-indexed lists and takes the check for a single entry as a function argument. The
// raw GSUB and GPOS bytes are scanned beforehand, because their lookup flags decide whether the
// header counts as 10 or 12 bytes long. OTV_Need must confirm a range before OTV_U16 reads from
// it.
constexpr OB_UInt32 kVersion1 = 0x00010000;
constexpr OB_UInt64 kMinimumSize = 12;
constexpr OB_UInt64 kShortHeader = 10;  // without MarkAttachClassDef
constexpr OB_UInt64 kLongHeader = 12;
constexpr OB_UInt16 kMarkAttachmentTypeMask = 0xFF00;

// AttachPoint: a count and that many point indices.
void CheckAttachPoint(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(OTV_U16(valid, table)));
}

void OTV_GDEF_Check_Caret(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 4);
  // Formats 1 and 2 end within the 4 bytes required above; format 3 adds a device table offset at
  // byte 4, so 6 bytes must be confirmed before it is read.
  switch (OTV_U16(valid, table)) {
    case 1:
    case 2:
      break;
    case 3:
      OTV_Need(valid, table, 6);
      OTV_Check_Device(table + OTV_U16(valid, table + 4), valid);
      break;
    default:
      OTV_Fail(valid, OB_Err_Invalid_Table);
  }
}

// LigGlyph: a count and that many CaretValue offsets.
void CheckLigGlyph(OB_UInt64 table, OTV_Validator valid) {
  OTV_Need(valid, table, 2);
  OB_UInt32 count = OTV_U16(valid, table);
  OTV_Need(valid, table + 2, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    OTV_GDEF_Check_Caret(table + OTV_U16(valid, table + 2 + 2 * OB_UInt64(i)), valid);
}

// AttachList and LigCaretList: a Coverage with one entry per glyph it covers.
void OTV_GDEF_Check_Attach_List(OB_UInt64 table, OTV_Validator valid, OTV_Check_Func entry) {
  OTV_Need(valid, table, 4);
  OB_UInt32 count = OTV_U16(valid, table + 2);
  OB_UInt64 coverage = table + OTV_U16(valid, table);
  OTV_Check_Coverage(coverage, valid, count);
  // Entries pair with covered glyphs by position, so the counts must be equal: a Coverage of 3
  // glyphs with a count of 2 fails.
  if (OTV_Coverage_Glyph_Count(coverage, valid) != count) OTV_Fail(valid, OB_Err_Invalid_Table);
  OTV_Need(valid, table + 4, 2 * OB_UInt64(count));
  for (OB_UInt32 i = 0; i < count; i++)
    entry(table + OTV_U16(valid, table + 4 + 2 * OB_UInt64(i)), valid);
}

}  // namespace

// Looks for a lookup with a non-zero high byte in its flags: 0x0300 counts, 0x0008 does not. It
// reads through its own ByteView because these bytes are not the table that valid describes. A
// null table or a failed read gives false rather than a validation error.
bool OTV_GDEF_Has_Mark_Class(const OB_Byte* table, OB_UInt64 size) {
  ob::ByteView view(table, size);
  OB_UInt16 list = 0, count = 0;
  if (!table || !view.ReadU16(8, &list) || !view.ReadU16(list, &count)) return false;
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_UInt16 lookup = 0, flags = 0;
    if (!view.ReadU16(list + 2 + 2 * OB_UInt64(i), &lookup)) return false;
    if (!view.ReadU16(OB_UInt64(list) + lookup + 2, &flags)) return false;
    if (flags & kMarkAttachmentTypeMask) return true;
  }
  return false;
}

void OTV_Check_GDEF_Table(OTV_Validator valid, const OB_Byte* gsub, OB_UInt64 gsub_size,
                          const OB_Byte* gpos, OB_UInt64 gpos_size) {
  OTV_Need(valid, 0, kMinimumSize);
  if (OTV_U32(valid, 0) != kVersion1) OTV_Fail(valid, OB_Err_Invalid_Table);
  bool mark_classes =
      OTV_GDEF_Has_Mark_Class(gsub, gsub_size) || OTV_GDEF_Has_Mark_Class(gpos, gpos_size);
  // This length is the bound for the offsets below. Without mark classes it is 10, and the field
  // at byte 10 is not read as an offset.
  OB_UInt64 header = mark_classes ? kLongHeader : kShortHeader;

  OB_UInt16 glyph_classes = OTV_Offset_Or_Zero(valid, 4, header);
  if (glyph_classes) OTV_Check_Class_Def(glyph_classes, valid);
  OB_UInt16 attach_list = OTV_Offset_Or_Zero(valid, 6, header);
  if (attach_list) OTV_GDEF_Check_Attach_List(attach_list, valid, CheckAttachPoint);
  OB_UInt16 caret_list = OTV_Offset_Or_Zero(valid, 8, header);
  if (caret_list) OTV_GDEF_Check_Attach_List(caret_list, valid, CheckLigGlyph);
  if (mark_classes) {
    OB_UInt16 mark_attach_classes = OTV_Offset_Or_Zero(valid, 10, header);
    if (mark_attach_classes) OTV_Check_Class_Def(mark_attach_classes, valid);
  }
}

#endif
