// Machinery shared by the GX/AAT table checks: the per-table validation record,
// part lengths from offsets, range overlap, binary-search headers, lookup tables,
// glyph, point and name checks, and the 16-bit and extended state-table walkers.
// Every check leaves through OB_Validator_Fail on the first failure, so the frames
// between the starting point and a check hold plain data only.
#ifndef OMBREL_GXVALID_COMMON_H
#define OMBREL_GXVALID_COMMON_H

#include "engine/validator.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/types.h"

struct GXV_ValidatorRec_;
typedef struct GXV_ValidatorRec_* GXV_Validator;

// Extra field of a state entry after the new state and the flags.
enum GXV_Glyph_Offset_Format {
  GXV_GLYPHOFFSET_NONE = -1,
  GXV_GLYPHOFFSET_UCHAR = 2,
  GXV_GLYPHOFFSET_CHAR = 3,
  GXV_GLYPHOFFSET_USHORT = 4,
  GXV_GLYPHOFFSET_SHORT = 5,
  GXV_GLYPHOFFSET_ULONG = 8,
  GXV_GLYPHOFFSET_LONG = 9,
};

// Signedness of lookup values.
enum GXV_Lookup_Value_Signedness { GXV_LOOKUPVALUE_UNSIGNED = 0, GXV_LOOKUPVALUE_SIGNED = 1 };

// A lookup value as read: u holds the raw 16 bits, s the same bits signed.
struct GXV_LookupValueDesc {
  OB_UInt16 u;
  OB_Int16 s;
};

// The extra field of a state entry, raw (u32 holds 1, 2 or 4 bytes, zero-extended).
struct GXV_StateTable_GlyphOffsetDesc {
  OB_UInt32 u32;
  OB_UInt16 hi() const { return static_cast<OB_UInt16>(u32 >> 16); }
  OB_UInt16 lo() const { return static_cast<OB_UInt16>(u32 & 0xFFFF); }
};

typedef void (*GXV_Lookup_Value_Validate_Func)(OB_UInt16 glyph, GXV_LookupValueDesc value,
                                               GXV_Validator gxvalid);
// Value of glyph `relative` (from the segment's first) of a format-4 segment whose
// offset word is `offset`; may fail.
typedef GXV_LookupValueDesc (*GXV_Lookup_Fmt4_Value_Func)(OB_UInt16 relative, OB_UInt16 offset,
                                                          const OB_Byte* lookup_start,
                                                          GXV_Validator gxvalid);

// 16-bit state tables.
typedef void (*GXV_StateTable_OptData_Load_Func)(const OB_Byte* table, const OB_Byte* limit,
                                                 GXV_Validator gxvalid);
typedef void (*GXV_StateTable_Subtable_Setup_Func)(OB_UInt16 table_size, OB_UInt16 class_table,
                                                   OB_UInt16 state_array, OB_UInt16 entry_table,
                                                   OB_UInt16* class_length, OB_UInt16* state_length,
                                                   OB_UInt16* entry_length, GXV_Validator gxvalid);
typedef void (*GXV_StateTable_Entry_Validate_Func)(OB_UInt16 state, OB_UInt16 flags,
                                                   GXV_StateTable_GlyphOffsetDesc glyph_offset,
                                                   const OB_Byte* table, const OB_Byte* limit,
                                                   GXV_Validator gxvalid);

struct GXV_StateTable_Callbacks {
  GXV_Glyph_Offset_Format entry_glyphoffset_fmt;
  void* optdata;
  GXV_StateTable_OptData_Load_Func optdata_load_func;
  GXV_StateTable_Subtable_Setup_Func subtable_setup_func;
  GXV_StateTable_Entry_Validate_Func entry_validate_func;
};

// Extended state tables.
typedef void (*GXV_XStateTable_Subtable_Setup_Func)(OB_UInt32 table_size, OB_UInt32 class_table,
                                                    OB_UInt32 state_array, OB_UInt32 entry_table,
                                                    OB_UInt32* class_length,
                                                    OB_UInt32* state_length,
                                                    OB_UInt32* entry_length, GXV_Validator gxvalid);
typedef void (*GXV_XStateTable_Entry_Validate_Func)(OB_UInt16 state, OB_UInt16 flags,
                                                    GXV_StateTable_GlyphOffsetDesc glyph_offset,
                                                    const OB_Byte* table, const OB_Byte* limit,
                                                    GXV_Validator gxvalid);

struct GXV_XStateTable_Callbacks {
  GXV_Glyph_Offset_Format entry_glyphoffset_fmt;
  void* optdata;
  GXV_StateTable_OptData_Load_Func optdata_load_func;
  GXV_XStateTable_Subtable_Setup_Func subtable_setup_func;
  GXV_XStateTable_Entry_Validate_Func entry_validate_func;
  OB_UInt32 nClasses;
  OB_UInt16 maxClassID;
};

struct GXV_ValidatorRec_ {
  OB_ValidatorRec root;
  OB_Face face;
  void* table_data;           // the table check's own working record
  OB_UInt32 subtable_length;  // bytes the last check consumed

  GXV_Lookup_Value_Signedness lookupval_sign;
  GXV_Lookup_Value_Validate_Func lookupval_func;
  GXV_Lookup_Fmt4_Value_Func lookupfmt4_trans;
  const OB_Byte* lookuptbl_head;

  GXV_StateTable_Callbacks statetable;
  GXV_XStateTable_Callbacks xstatetable;
};

// Kern dialect flags, for 'kern' inside the GX service and for the classic service.
enum : OB_UInt32 {
  GXV_KERN_DIALECT_MS = 0x4000,
  GXV_KERN_DIALECT_APPLE = 0x8000,
  GXV_KERN_DIALECT_ALL = GXV_KERN_DIALECT_MS | GXV_KERN_DIALECT_APPLE,
};

// ---- failure and bounds ---------------------------------------------------------------

[[noreturn]] inline void GXV_Fail(GXV_Validator gxvalid, OB_Error error) {
  OB_Validator_Fail(&gxvalid->root, error);
}
// Error 8 unless `count` bytes at p end by limit.
inline void GXV_Limit_Check(const OB_Byte* p, OB_UInt64 count, const OB_Byte* limit,
                            GXV_Validator gxvalid) {
  if (!p || p > limit || count > static_cast<OB_UInt64>(limit - p))
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

// ---- parts and ranges -----------------------------------------------------------------

// Lengths of n parts from their offsets and the structure's total size (n <= 8).
void GXV_Lengths_From_UShort_Offsets(OB_UInt16 n, const OB_UInt16* offsets, OB_UInt16 size,
                                     OB_UInt16* lengths, GXV_Validator gxvalid);
void GXV_Lengths_From_ULong_Offsets(OB_UInt16 n, const OB_UInt32* offsets, OB_UInt32 size,
                                    OB_UInt32* lengths, GXV_Validator gxvalid);

enum { GXV_RANGE_SET_MAX = 8 };
struct GXV_Range {
  const OB_Byte* start;
  OB_UInt32 length;
  const char* name;  // labels the range only
};
struct GXV_Range_Set {
  GXV_Range ranges[GXV_RANGE_SET_MAX];
  OB_UInt32 count;
};
void GXV_Range_Register(GXV_Range_Set* set, const OB_Byte* start, OB_UInt32 length,
                        const char* name);
// Error 9 when two registered ranges overlap.
void GXV_Ranges_Check_Disjoint(const GXV_Range_Set* set, GXV_Validator gxvalid);

// ---- binary-search header and lookups -------------------------------------------------

// Reads what is not supplied (null pointer: read it) and checks consistency.
void GXV_Check_Search_Header(const OB_Byte* table, const OB_Byte* limit, OB_UInt16* unit_size,
                             OB_UInt16* unit_count, bool unit_size_given, bool unit_count_given,
                             GXV_Validator gxvalid);

// The default format-4 value: the u16 at lookup start + offset + 2 x relative.
GXV_LookupValueDesc GXV_Lookup_Fmt4_Value(OB_UInt16 relative, OB_UInt16 offset,
                                          const OB_Byte* lookup_start, GXV_Validator gxvalid);
void GXV_Check_Lookup(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);

// ---- glyphs, points, names, arrays ----------------------------------------------------

void GXV_Check_Glyph(OB_UInt16 glyph, GXV_Validator gxvalid);
void GXV_Check_Contour_Point(OB_UInt16 glyph, OB_UInt16 point, GXV_Validator gxvalid);
void GXV_Check_Name_Record(OB_UInt16 name_id, OB_UInt16 min_id, OB_UInt16 max_id,
                           GXV_Validator gxvalid);
void GXV_Byte_Array_Range(const OB_Byte* table, const OB_Byte* limit, OB_Byte* min, OB_Byte* max,
                          GXV_Validator gxvalid);
void GXV_UShort_Array_Range(const OB_Byte* table, const OB_Byte* limit, OB_UInt16* min,
                            OB_UInt16* max, GXV_Validator gxvalid);

// ---- state tables ---------------------------------------------------------------------

void GXV_State_Set_Lengths(OB_UInt16 table_size, OB_UInt16 class_table, OB_UInt16 state_array,
                           OB_UInt16 entry_table, OB_UInt16* class_length, OB_UInt16* state_length,
                           OB_UInt16* entry_length, GXV_Validator gxvalid);
void GXV_XState_Set_Lengths(OB_UInt32 table_size, OB_UInt32 class_table, OB_UInt32 state_array,
                            OB_UInt32 entry_table, OB_UInt32* class_length, OB_UInt32* state_length,
                            OB_UInt32* entry_length, GXV_Validator gxvalid);
void GXV_Check_State_Machine(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid);
void GXV_Check_Extended_State_Machine(const OB_Byte* table, const OB_Byte* limit,
                                      GXV_Validator gxvalid);

// Size in bytes of an entry's extra field, or -1 for an unknown format.
int GXV_Glyph_Offset_Size(GXV_Glyph_Offset_Format format);

// Sets a validator up over one table buffer (level 0) with a face.
void GXV_Validator_Init(GXV_Validator gxvalid, const OB_Byte* base, const OB_Byte* limit,
                        OB_Face face);

#endif
