// OpenType layout validation: the validator record and the checkers that the
// table checks share. Records are addressed by their byte position inside the
// table buffer; every read is preceded by a fit check against the table's size,
// and a failed check leaves through OB_Validator_Fail.
#ifndef OMBREL_OTVALID_VALIDATOR_H
#define OMBREL_OTVALID_VALIDATOR_H

#include "engine/build_config.h"
#include "engine/validator.h"
#include "ombrel/errors.h"
#include "ombrel/types.h"

typedef struct OTV_ValidatorRec_* OTV_Validator;

// A checker of one record, given the record's position in the table.
typedef void (*OTV_Check_Func)(OB_UInt64 record, OTV_Validator valid);

// Nesting levels of the generic walkers.
enum { OTV_MAX_NESTING = 3 };

// Lookup-type counts of the two tables.
enum { OTV_GPOS_LOOKUP_TYPES = 9, OTV_GSUB_LOOKUP_TYPES = 8 };

// Value of the expected-count argument of OTV_Check_Coverage that means any count.
constexpr OB_UInt32 OTV_ANY_COUNT = 0xFFFFFFFFu;

// Largest glyph count the checks compare glyph ids with.
constexpr OB_UInt32 OTV_MAX_GLYPH_COUNT = 0xFFFF;

// Anchor-array modes (extra 2) of the mark attachment subtables.
enum { OTV_ANCHORS_BOUNDED = 0, OTV_ANCHORS_UNBOUNDED = 1 };

typedef struct OTV_ValidatorRec_ {
  OB_ValidatorRec root;
  OB_Byte* table;  // the buffer under check (writable: small offsets are zeroed)
  OB_UInt64 size;  // its length in bytes

  OB_UInt32 type_count;
  const OTV_Check_Func* type_funcs;  // index 0 unused, 1..type_count
  OB_UInt32 lookup_count;
  OB_UInt32 glyph_count;

  OB_UInt32 nesting_level;
  OTV_Check_Func nesting_funcs[OTV_MAX_NESTING];
  OB_UInt32 extra1;  // bound of indices the walkers check (0: none)
  OB_UInt32 extra2;  // anchor-array mode, or the GPOS lookup count (JSTF)

  OB_UInt64 subtable_start;  // current GPOS subtable (device offsets of value records)
} OTV_ValidatorRec;

// Prepares a validator over a table buffer at the default level.
void OTV_Validator_Init(OTV_Validator valid, OB_Byte* table, OB_UInt64 size, OB_UInt32 glyph_count);

// ---- reading -------------------------------------------------------------------------

// Fails with OB_Err_Invalid_Table unless `count` bytes at `record` lie in the table.
void OTV_Need(OTV_Validator valid, OB_UInt64 record, OB_UInt64 count);
// Fails with `error`.
[[noreturn]] void OTV_Fail(OTV_Validator valid, OB_Error error);

// Reads at positions already proven to lie inside the table.
OB_UInt16 OTV_U16(OTV_Validator valid, OB_UInt64 position);
OB_Int16 OTV_S16(OTV_Validator valid, OB_UInt64 position);
OB_UInt32 OTV_U32(OTV_Validator valid, OB_UInt64 position);

// Rule for offsets into their own record: the 16-bit offset stored at `field`
// (relative to `record`) is returned, except that a non-zero value below `bound`
// is written as 0 into the table and 0 is returned.
OB_UInt16 OTV_Offset_Or_Zero(OTV_Validator valid, OB_UInt64 field, OB_UInt64 bound);

// ---- shared records ------------------------------------------------------------------

void OTV_Check_Coverage(OB_UInt64 table, OTV_Validator valid, OB_UInt32 expected_count);
OB_UInt32 OTV_Coverage_Lowest_Glyph(OB_UInt64 table, OTV_Validator valid);
OB_UInt32 OTV_Coverage_Highest_Glyph(OB_UInt64 table, OTV_Validator valid);
OB_UInt32 OTV_Coverage_Glyph_Count(OB_UInt64 table, OTV_Validator valid);
void OTV_Check_Class_Def(OB_UInt64 table, OTV_Validator valid);
void OTV_Check_Device(OB_UInt64 table, OTV_Validator valid);

void OTV_Check_Lookup_Table_List(OB_UInt64 table, OTV_Validator valid);
void OTV_Check_Lookup_Entry(OB_UInt64 table, OTV_Validator valid);
void OTV_Check_Feature_Table_List(OB_UInt64 table, OB_UInt64 lookup_list, OTV_Validator valid);
void OTV_Check_Feature_Entry(OB_UInt64 table, OTV_Validator valid);
void OTV_Check_Script_Table_List(OB_UInt64 table, OB_UInt64 feature_list, OTV_Validator valid);
void OTV_Check_Script_Entry(OB_UInt64 table, OTV_Validator valid);
void OTV_Check_LangSys_Entry(OB_UInt64 table, OTV_Validator valid);

void OTV_Offsets_Then_Check(OB_UInt64 table, OTV_Validator valid);
void OTV_Coverage_Offsets_Then_Check(OB_UInt64 table, OTV_Validator valid);
void OTV_Offsets_Check_Glyphs(OB_UInt64 table, OTV_Validator valid);

void OTV_Check_Context(OB_UInt64 table, OTV_Validator valid);
void OTV_Check_Chain_Context(OB_UInt64 table, OTV_Validator valid);
void OTV_Context_Check_Rule(OB_UInt64 table, OTV_Validator valid);
void OTV_ChainContext_Check_Rule(OB_UInt64 table, OTV_Validator valid);
void OTV_Context_Check_Class_Format(OB_UInt64 table, OTV_Validator valid);
void OTV_Context_Check_Coverage_Format(OB_UInt64 table, OTV_Validator valid);
void OTV_ChainContext_Check_Class_Format(OB_UInt64 table, OTV_Validator valid);
void OTV_ChainContext_Check_Coverage_Format(OB_UInt64 table, OTV_Validator valid);

// ---- tables --------------------------------------------------------------------------

extern const OTV_Check_Func OTV_GPOS_Lookup_Types[OTV_GPOS_LOOKUP_TYPES + 1];
extern const OTV_Check_Func OTV_GSUB_Lookup_Types[OTV_GSUB_LOOKUP_TYPES + 1];

void OTV_GPOS_Check_Lookup(OB_UInt64 table, OTV_Validator valid);

// Whole-table checks, each run on a validator set up over the table's buffer.
void OTV_Check_BASE_Table(OTV_Validator valid);
void OTV_Check_GPOS_Table(OTV_Validator valid);
void OTV_Check_GSUB_Table(OTV_Validator valid);
// gsub and gpos: the loaded GSUB and GPOS buffers (null with size 0 when absent).
void OTV_Check_GDEF_Table(OTV_Validator valid, const OB_Byte* gsub, OB_UInt64 gsub_size,
                          const OB_Byte* gpos, OB_UInt64 gpos_size);
void OTV_Check_JSTF_Table(OTV_Validator valid, const OB_Byte* gsub, OB_UInt64 gsub_size,
                          const OB_Byte* gpos, OB_UInt64 gpos_size);
void OTV_Check_MATH_Table(OTV_Validator valid);

// True when some lookup of a GSUB or GPOS table carries a mark attachment type.
bool OTV_GDEF_Has_Mark_Class(const OB_Byte* table, OB_UInt64 size);
// The lookup count of a GSUB or GPOS table's LookupList; 0 when absent.
OB_UInt32 OTV_JSTF_Lookup_List(const OB_Byte* table, OB_UInt64 size);

// Table selection flags of the service.
enum {
  OTV_VALIDATE_BASE = 0x100,
  OTV_VALIDATE_GDEF = 0x200,
  OTV_VALIDATE_GPOS = 0x400,
  OTV_VALIDATE_GSUB = 0x800,
  OTV_VALIDATE_JSTF = 0x1000,
  OTV_VALIDATE_MATH = 0x2000,
};

// The service entry: loads and checks the selected tables of a face.
OB_Error OTV_Check_Layout_Tables(OB_Face face, OB_UInt32 flags, OB_Byte** base, OB_Byte** gdef,
                                 OB_Byte** gpos, OB_Byte** gsub, OB_Byte** jstf);

#endif
