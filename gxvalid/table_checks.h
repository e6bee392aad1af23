// The table checks of the "gxvalid" module. Each runs inside a validator frame
// (gxvalid/common.h) over one whole table buffer and fails through the error exit.
#ifndef OMBREL_GXVALID_TABLE_CHECKS_H
#define OMBREL_GXVALID_TABLE_CHECKS_H

#include "gxvalid/common.h"

// Tables in output-slot order.
enum GXV_Table {
  GXV_TABLE_FEAT = 0,
  GXV_TABLE_MORT,
  GXV_TABLE_MORX,
  GXV_TABLE_BSLN,
  GXV_TABLE_JUST,
  GXV_TABLE_KERN,
  GXV_TABLE_OPBD,
  GXV_TABLE_TRAK,
  GXV_TABLE_PROP,
  GXV_TABLE_LCAR,
  GXV_TABLE_COUNT,
};

void GXV_Check_Feat_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Bsln_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Trak_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Just_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Opbd_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Prop_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Lcar_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Mort_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Morx_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
// 'kern' as a GX table: both dialects, the new format allowed.
void GXV_Check_Kern_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
// 'kern' as a classic table with the given dialects (GXV_KERN_DIALECT_*).
void GXV_Check_Kern_Dialect(const OB_Byte* table, const OB_Byte* limit, OB_UInt32 dialects,
                            GXV_Validator gxvalid);

// Contextual state tables with one extra 16-bit offset after the state header
// ('mort' contextual subtables, 'kern' format 1): the working record kept in
// statetable.optdata, its loader and the part lengths of the four offsets.
struct GXV_Context_Data {
  OB_UInt16 extra_offset;  // substitution table or value table
  OB_UInt16 extra_length;
};
void GXV_Kern_Read_State_Header(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Context_Set_Lengths(OB_UInt16 table_size, OB_UInt16 class_table, OB_UInt16 state_array,
                             OB_UInt16 entry_table, OB_UInt16* class_length,
                             OB_UInt16* state_length, OB_UInt16* entry_length,
                             GXV_Validator gxvalid);

// Validates one table buffer at the default level: 0 or the first check's error.
OB_Error GXV_Validate_Table(OB_Face face, GXV_Table table, const OB_Byte* data, OB_UInt32 length);
// Validates a 'kern' buffer as a classic table with the given dialects.
OB_Error GXV_Validate_Classic_Kern(OB_Face face, const OB_Byte* data, OB_UInt32 length,
                                   OB_UInt32 dialects);

#endif
