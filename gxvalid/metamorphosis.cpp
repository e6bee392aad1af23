// Checks of the glyph metamorphosis tables: 'mort' (16-bit state tables) and 'morx'
// (extended state tables), their chains, feature entries and subtables.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/byte_view.h"
#include "gxvalid/table_checks.h"

namespace {

// Walks a whole glyph metamorphosis table within its byte limit: table header, chains, feature
// entries, subtables. Both formats share that walk and part where field widths or subtable layouts
// differ. For a state machine subtable, a check puts callbacks, and where needed a working record
// on its own stack, into the validator and then runs the shared state machine check. The record
// carries extra offsets from the header loader to the length callback and on to later steps, so it
// must outlive that call. Failures leave through the validator's error exit, so code after a check
// can rely on it.
constexpr OB_UInt32 kVersion1 = 0x00010000;
constexpr OB_UInt16 kMorxVersion = 2;
constexpr OB_UInt32 kTableHeaderSize = 8;
constexpr OB_UInt32 kMortChainHeaderSize = 12, kMorxChainHeaderSize = 16;
constexpr OB_UInt32 kMortSubtableHeaderSize = 8, kMorxSubtableHeaderSize = 12;
constexpr OB_UInt32 kFeatureEntrySize = 12;
constexpr OB_UInt32 kChainAlignment = 4;
// Exclusive bound: 0xFFFF subtables pass and 0x10000 fail. Only the 32-bit count of a 'morx' chain
// needs it, as a 'mort' count is read from 16 bits.
constexpr OB_UInt32 kMaxMorxSubtables = 0x10000;
constexpr OB_UInt16 kTypeMask = 7;
// Marks an absent substitution index in a 'morx' contextual entry, so index 0 stays usable as a
// real table number.
constexpr OB_UInt16 kNoIndex = 0xFFFF;

enum GXV_Morph_Type : OB_UInt16 {
  kRearrangement = 0,
  kContextual = 1,
  kLigature = 2,
  kReserved = 3,
  kNoncontextual = 4,
  kInsertion = 5,
};

// Minimum body sizes by subtable type.
constexpr OB_UInt32 kMinRearrangement = 8, kMinContextual = 10, kMinMortLigature = 14,
                    kMinMorxLigature = 28, kMinMortInsertion = 8, kMinMorxInsertion = 12;

// Covers bits 4 to 12, which must be clear in a rearrangement entry: flags of 0x0010 fail, while
// 0xE00F passes.
constexpr OB_UInt16 kRearrReserved = 0x1FF0;
constexpr OB_UInt16 kMortLigActionMask = 0x3FFF;
constexpr OB_UInt32 kLigActionSize = 4;
constexpr OB_UInt16 kInsertCountShift = 5, kInsertCountMask = 31;

// Checks the range of the whole entry array, then looks at the values of its last entry only. The
// count is 64 bits wide so that count * 12 cannot wrap: a 'morx' count of 0x20000000 gives
// 0x180000000 bytes, which 32 bits would cut to 0x80000000.
void CheckFeatures(const OB_Byte* p, OB_UInt64 count, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(p, count * kFeatureEntrySize, limit, gxvalid);
  if (count == 0) return;  // no entries: nothing to turn off
  // The range check above has covered all entries, so the last one can be read without another
  // check. The early return keeps count - 1 from wrapping at zero.
  const OB_Byte* last = p + (count - 1) * kFeatureEntrySize;
  OB_UInt16 type = ob::PeekU16(last), setting = ob::PeekU16(last + 2);
  OB_UInt32 enable = ob::PeekU32(last + 4), disable = ob::PeekU32(last + 8);
  if (!(type == 0 || setting == 1 || enable == 0 || disable == 0))
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

// Makes sure the fixed leading part of a subtable body fits before a state machine check starts to
// read it.
void MinSize(const OB_Byte* body, const OB_Byte* limit, OB_UInt32 size, GXV_Validator gxvalid) {
  GXV_Limit_Check(body, size, limit, gxvalid);
}

// ---- rearrangement --------------------------------------------------------------------------

void RearrCheckEntry(OB_UInt16, OB_UInt16 flags, GXV_StateTable_GlyphOffsetDesc, const OB_Byte*,
                     const OB_Byte*, GXV_Validator gxvalid) {
  if (flags & kRearrReserved) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

// ---- 'mort' contextual ---------------------------------------------------------------------

void MortCheckContextual(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  // The steps depend on each other: the state machine check fills work through the two GXV_Context
  // callbacks, and the walk below then uses the offset and length found there.
  MinSize(body, limit, kMinContextual, gxvalid);
  GXV_Context_Data work = {0, 0};
  // No entry callback is given, so this function adds no test of its own for single state entries.
  gxvalid->statetable = GXV_StateTable_Callbacks{
      GXV_GLYPHOFFSET_ULONG, &work, GXV_Kern_Read_State_Header, GXV_Context_Set_Lengths, nullptr};
  GXV_Check_State_Machine(body, limit, gxvalid);
  const OB_Byte* p = body + work.extra_offset;
  // Steps through the substitution table in 16-bit units and checks only that they lie inside the
  // subtable; the values are not read. An odd trailing byte is ignored: a length of 7 gives 3
  // steps.
  for (OB_UInt32 i = 0; i < work.extra_length / 2; i++)
    GXV_Limit_Check(p + 2 * i, 2, limit, gxvalid);
}

// ---- 'morx' contextual ---------------------------------------------------------------------

struct MorxOffsets {
  // Filled by MorxReadOffsets. Three slots are enough for the largest user, the ligature subtable;
  // contextual and insertion subtables use just the first.
  OB_UInt32 offsets[3];  // after the extended header
  OB_UInt32 lengths[3];
  // Must be set before the state machine check starts, since both shared callbacks loop on it. It
  // may not exceed 3, the size of the arrays here and the spare room in MorxSetLengths.
  OB_UInt32 count;      // how many of them the subtable has
  OB_UInt32 max_index;  // contextual: substitution tables referenced, + 1
  bool any_index;
};

// Header loader shared by the contextual, ligature and insertion subtables. It reads count 32-bit
// offsets, so 4 bytes for a count of 1 and 12 bytes for a count of 3, and leaves them in the
// record for MorxSetLengths.
void MorxReadOffsets(const OB_Byte* p, const OB_Byte* limit, GXV_Validator gxvalid) {
  MorxOffsets* work = static_cast<MorxOffsets*>(gxvalid->xstatetable.optdata);
  GXV_Limit_Check(p, 4 * work->count, limit, gxvalid);
  for (OB_UInt32 i = 0; i < work->count; i++) work->offsets[i] = ob::PeekU32(p + 4 * i);
}

// Works out the part lengths with the subtable's extra offsets included, so that class table,
// state array, entry table and extra parts are all measured together. MorxReadOffsets must have
// run first, because the extra offsets are taken from the record.
void MorxSetLengths(OB_UInt32 table_size, OB_UInt32 class_table, OB_UInt32 state_array,
                    OB_UInt32 entry_table, OB_UInt32* class_length, OB_UInt32* state_length,
                    OB_UInt32* entry_length, GXV_Validator gxvalid) {
  MorxOffsets* work = static_cast<MorxOffsets*>(gxvalid->xstatetable.optdata);
  OB_UInt32 offsets[6] = {class_table, state_array, entry_table};
  OB_UInt32 lengths[6];
  // The extra offsets go in after the three standard ones. Results are read back by the same
  // positions, so with a count of 1 the extra part is slot 3 in both arrays.
  for (OB_UInt32 i = 0; i < work->count; i++) offsets[3 + i] = work->offsets[i];
  GXV_Lengths_From_ULong_Offsets(static_cast<OB_UInt16>(3 + work->count), offsets, table_size,
                                 lengths, gxvalid);
  *class_length = lengths[0];
  *state_length = lengths[1];
  *entry_length = lengths[2];
  for (OB_UInt32 i = 0; i < work->count; i++) work->lengths[i] = lengths[3 + i];
}

// Rejects nothing itself; it gathers the highest substitution index that the entries use.
// MorxCheckContextual needs it afterwards, since it takes the number of lookup offsets from here.
// Entries with the indices 0 and 4 leave max_index at 5.
void MorxCtxCheckEntry(OB_UInt16, OB_UInt16, GXV_StateTable_GlyphOffsetDesc glyph_offset,
                       const OB_Byte*, const OB_Byte*, GXV_Validator gxvalid) {
  MorxOffsets* work = static_cast<MorxOffsets*>(gxvalid->xstatetable.optdata);
  const OB_UInt16 indices[2] = {glyph_offset.hi(), glyph_offset.lo()};
  for (OB_UInt16 index : indices) {
    // Without this skip, an entry that asks for no substitution would raise the count to 0x10000
    // tables.
    if (index == kNoIndex) continue;
    if (!work->any_index || index + 1u > work->max_index) work->max_index = index + 1u;
    work->any_index = true;
  }
}

// Lookup callback for substitute glyphs: a value must be below the face's glyph count, so with 100
// glyphs 99 passes and 100 fails. Without a face the count is taken as 0 and even glyph 0 is
// refused.
void MorxCtxCheckIndex(OB_UInt16, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  OB_Int32 n = gxvalid->face ? gxvalid->face->num_glyphs : 0;
  if (static_cast<OB_Int32>(value.u) >= n) GXV_Fail(gxvalid, OB_Err_Invalid_Glyph_Index);
}

// Runs in two passes. The state machine pass finds where the substitution part starts and how many
// tables the entries refer to; the second pass checks that many lookup tables. The order matters,
// because the subtable gives no table count that this code reads.
void MorxCheckContextual(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  MinSize(body, limit, kMinContextual, gxvalid);
  MorxOffsets work = {};
  work.count = 1;
  gxvalid->xstatetable = GXV_XStateTable_Callbacks{
      GXV_GLYPHOFFSET_ULONG, &work, MorxReadOffsets, MorxSetLengths, MorxCtxCheckEntry, 0, 0};
  GXV_Check_Extended_State_Machine(body, limit, gxvalid);
  const OB_Byte* subst = body + work.offsets[0];
  // Stays 0 when no entry names a table, and the loop below is then skipped.
  const OB_UInt32 n_tables = work.any_index ? work.max_index : 0;
  // Covers the whole offset array before the loop reads from it: 5 tables need 20 bytes. The
  // product is formed in 64 bits.
  GXV_Limit_Check(subst, static_cast<OB_UInt64>(n_tables) * 4, limit, gxvalid);
  for (OB_UInt32 i = 0; i < n_tables; i++) {
    OB_UInt32 offset = ob::PeekU32(subst + 4 * i);
    // Offsets count from the start of the substitution part, not from the subtable body. The test
    // comes before subst + offset is formed, so GXV_Check_Lookup starts from a pointer within the
    // limit.
    if (!ob::Fits(subst, offset, 0, limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
    gxvalid->lookupval_func = MorxCtxCheckIndex;
    gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
    GXV_Check_Lookup(subst + offset, limit, gxvalid);
  }
}

// ---- ligature --------------------------------------------------------------------------------

struct MortLigData {
  // Kept in 16 bits like the 'mort' state header, which is why the 'morx' ligature check uses
  // MorxOffsets with its 32-bit fields instead.
  OB_UInt16 offsets[3];  // actions, components, ligatures
  OB_UInt16 lengths[3];
};

// Reads the three extra 16-bit offsets, 6 bytes in all, into the record. MortLigSetLengths takes
// them from there, so this loader has to run before it.
void MortLigReadHeader(const OB_Byte* p, const OB_Byte* limit, GXV_Validator gxvalid) {
  MortLigData* work = static_cast<MortLigData*>(gxvalid->statetable.optdata);
  GXV_Limit_Check(p, 6, limit, gxvalid);
  for (int i = 0; i < 3; i++) work->offsets[i] = ob::PeekU16(p + 2 * i);
}

// Measures all six parts in one call. Lengths come back in the order of the offsets, so slots 3 to
// 5 belong to actions, components and ligatures; the last one later bounds the ligature walk.
void MortLigSetLengths(OB_UInt16 table_size, OB_UInt16 class_table, OB_UInt16 state_array,
                       OB_UInt16 entry_table, OB_UInt16* class_length, OB_UInt16* state_length,
                       OB_UInt16* entry_length, GXV_Validator gxvalid) {
  MortLigData* work = static_cast<MortLigData*>(gxvalid->statetable.optdata);
  OB_UInt16 offsets[6] = {class_table,      state_array,      entry_table,
                          work->offsets[0], work->offsets[1], work->offsets[2]};
  OB_UInt16 lengths[6];
  GXV_Lengths_From_UShort_Offsets(6, offsets, table_size, lengths, gxvalid);
  *class_length = lengths[0];
  *state_length = lengths[1];
  *entry_length = lengths[2];
  for (int i = 0; i < 3; i++) work->lengths[i] = lengths[3 + i];
}

// The low 14 bits of the flags hold a byte offset to ligature actions, which are 4 bytes each.
// Flags of 0x800C give offset 12 and pass; 0x8006 gives offset 6 and fails. Only the alignment is
// tested here, not the range.
void MortLigCheckEntry(OB_UInt16, OB_UInt16 flags, GXV_StateTable_GlyphOffsetDesc, const OB_Byte*,
                       const OB_Byte*, GXV_Validator gxvalid) {
  OB_UInt16 offset = flags & kMortLigActionMask;
  if (offset != 0 && offset % kLigActionSize != 0) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
}

// The ligature table, walked in 2-byte steps.
void CheckLigatures(const OB_Byte* p, OB_UInt64 length, const OB_Byte* limit,
                    GXV_Validator gxvalid) {
  // Each step needs two whole bytes, so an odd length is in effect rounded up: length 5 checks
  // bytes 0 to 5. A length of 0 checks nothing.
  for (OB_UInt64 i = 0; i < length; i += 2) GXV_Limit_Check(p + i, 2, limit, gxvalid);
}

void MortCheckLigature(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  MinSize(body, limit, kMinMortLigature, gxvalid);
  MortLigData work = {};
  gxvalid->statetable = GXV_StateTable_Callbacks{GXV_GLYPHOFFSET_NONE, &work, MortLigReadHeader,
                                                 MortLigSetLengths, MortLigCheckEntry};
  GXV_Check_State_Machine(body, limit, gxvalid);
  // The length left by the state machine check is saved here and put back after the ligature walk,
  // so that walk has no say in the length this subtable reports.
  OB_UInt32 consumed = gxvalid->subtable_length;
  CheckLigatures(body + work.offsets[2], work.lengths[2], limit, gxvalid);
  gxvalid->subtable_length = consumed;
}

// Here the entry holds an action index rather than a byte offset, so it is scaled by 4 and
// compared with the length of the first extra part. With 12 bytes of actions, index 2 (byte 8)
// passes and index 3 (byte 12) fails. Index 0 is accepted without a test, even when that part is
// empty.
void MorxLigCheckEntry(OB_UInt16, OB_UInt16, GXV_StateTable_GlyphOffsetDesc glyph_offset,
                       const OB_Byte*, const OB_Byte*, GXV_Validator gxvalid) {
  const MorxOffsets* work = static_cast<const MorxOffsets*>(gxvalid->xstatetable.optdata);
  OB_UInt16 index = glyph_offset.lo();
  if (index != 0 && static_cast<OB_UInt64>(index) * kLigActionSize >= work->lengths[0])
    GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
}

void MorxCheckLigature(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  MinSize(body, limit, kMinMorxLigature, gxvalid);
  MorxOffsets work = {};
  // Three extra offsets follow the extended header; the first part bounds the entries' action
  // indices and the third is the ligature table walked below.
  work.count = 3;
  gxvalid->xstatetable = GXV_XStateTable_Callbacks{
      GXV_GLYPHOFFSET_USHORT, &work, MorxReadOffsets, MorxSetLengths, MorxLigCheckEntry, 0, 0};
  GXV_Check_Extended_State_Machine(body, limit, gxvalid);
  OB_UInt32 consumed = gxvalid->subtable_length;
  CheckLigatures(body + work.offsets[2], work.lengths[2], limit, gxvalid);
  gxvalid->subtable_length = consumed;
}

// ---- noncontextual ---------------------------------------------------------------------------

void NoncontextCheckValue(OB_UInt16, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  GXV_Check_Glyph(value.u, gxvalid);
}

// Has no state machine: the body is a single lookup table from glyph to glyph, laid out alike for
// both formats. The three lookup fields tell GXV_Check_Lookup how to read and test the values, so
// they are set before the call.
void CheckNoncontextual(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
  gxvalid->lookupval_func = NoncontextCheckValue;
  gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
  GXV_Check_Lookup(body, limit, gxvalid);
}

// ---- insertion -------------------------------------------------------------------------------

struct MortInsData {
  OB_UInt16 offsets[3];
  OB_UInt16 lengths[3];
};

void MortInsSetLengths(OB_UInt16 table_size, OB_UInt16 class_table, OB_UInt16 state_array,
                       OB_UInt16 entry_table, OB_UInt16* class_length, OB_UInt16* state_length,
                       OB_UInt16* entry_length, GXV_Validator gxvalid) {
  MortInsData* work = static_cast<MortInsData*>(gxvalid->statetable.optdata);
  // Must come first, since the record below is filled from the lengths that this call writes
  // through the output pointers.
  GXV_State_Set_Lengths(table_size, class_table, state_array, entry_table, class_length,
                        state_length, entry_length, gxvalid);
  work->offsets[0] = class_table;
  work->offsets[1] = state_array;
  work->offsets[2] = entry_table;
  work->lengths[0] = *class_length;
  work->lengths[1] = *state_length;
  work->lengths[2] = *entry_length;
}

// Checks that a list of 16-bit glyph indices fits within the limit. The glyph values themselves
// are not examined.
void CheckInsertList(const OB_Byte* p, OB_UInt16 count, const OB_Byte* limit,
                     GXV_Validator gxvalid) {
  GXV_Limit_Check(p, static_cast<OB_UInt64>(count) * 2, limit, gxvalid);
}

// Two insertion lists share one entry: bits 5 to 9 of the flags count the glyphs at the current
// position, bits 0 to 4 those at the marked one. Flags of 0x0062 mean 3 current and 2 marked
// glyphs, so lists of 6 and 4 bytes. A list is checked only when both its offset and its count are
// non-zero.
void MortInsCheckEntry(OB_UInt16, OB_UInt16 flags, GXV_StateTable_GlyphOffsetDesc glyph_offset,
                       const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  OB_UInt16 current_count = (flags >> kInsertCountShift) & kInsertCountMask;
  OB_UInt16 marked_count = flags & kInsertCountMask;
  OB_UInt16 current = glyph_offset.hi(), marked = glyph_offset.lo();
  if (current != 0 && current_count != 0)
    CheckInsertList(table + current, current_count, limit, gxvalid);
  if (marked != 0 && marked_count != 0)
    CheckInsertList(table + marked, marked_count, limit, gxvalid);
}

void MortCheckInsertion(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  MinSize(body, limit, kMinMortInsertion, gxvalid);
  MortInsData work = {};
  gxvalid->statetable = GXV_StateTable_Callbacks{GXV_GLYPHOFFSET_ULONG, &work, nullptr,
                                                 MortInsSetLengths, MortInsCheckEntry};
  GXV_Check_State_Machine(body, limit, gxvalid);
}

void MorxInsCheckEntry(OB_UInt16, OB_UInt16 flags, GXV_StateTable_GlyphOffsetDesc glyph_offset,
                       const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  // The counts are packed as in the 'mort' form, at most 31 glyphs for each list.
  OB_UInt16 current_count = (flags >> kInsertCountShift) & kInsertCountMask;
  OB_UInt16 marked_count = flags & kInsertCountMask;
  OB_UInt16 current = glyph_offset.hi(), marked = glyph_offset.lo();
  if (current != 0 && current_count != 0)
    CheckInsertList(table + 2 * static_cast<OB_UInt64>(current), current_count, limit, gxvalid);
  if (marked != 0 && marked_count != 0)
    CheckInsertList(table + 2 * static_cast<OB_UInt64>(marked), marked_count, limit, gxvalid);
}

void MorxCheckInsertion(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  MinSize(body, limit, kMinMorxInsertion, gxvalid);
  MorxOffsets work = {};
  work.count = 1;
  gxvalid->xstatetable = GXV_XStateTable_Callbacks{
      GXV_GLYPHOFFSET_ULONG, &work, MorxReadOffsets, MorxSetLengths, MorxInsCheckEntry, 0, 0};
  GXV_Check_Extended_State_Machine(body, limit, gxvalid);
}

// ---- subtables and chains ----------------------------------------------------------------------

void MortCheckSubtable(OB_UInt16 type, const OB_Byte* body, const OB_Byte* limit,
                       GXV_Validator gxvalid) {
  switch (type) {
    case kRearrangement:
      MinSize(body, limit, kMinRearrangement, gxvalid);
      // Rearrangement entries carry no glyph offsets and need no working record, so the entry
      // check looks at the flags alone and optdata stays null.
      gxvalid->statetable = GXV_StateTable_Callbacks{GXV_GLYPHOFFSET_NONE, nullptr, nullptr,
                                                     nullptr, RearrCheckEntry};
      GXV_Check_State_Machine(body, limit, gxvalid);
      break;
    case kContextual:
      MortCheckContextual(body, limit, gxvalid);
      break;
    case kLigature:
      MortCheckLigature(body, limit, gxvalid);
      break;
    case kReserved:
      break;  // reserved type: passed over by its length
    case kNoncontextual:
      CheckNoncontextual(body, limit, gxvalid);
      break;
    case kInsertion:
      MortCheckInsertion(body, limit, gxvalid);
      break;
    // The type was masked to three bits by CheckSubtables, so only 6 and 7 arrive here.
    default:
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
}

// Same choice by type as for 'mort', but through xstatetable and the extended state machine. The
// two sets of callbacks are separate fields, so a check must fill the one that its state machine
// reads.
void MorxCheckSubtable(OB_UInt16 type, const OB_Byte* body, const OB_Byte* limit,
                       GXV_Validator gxvalid) {
  switch (type) {
    case kRearrangement:
      MinSize(body, limit, kMinRearrangement, gxvalid);
      gxvalid->xstatetable = GXV_XStateTable_Callbacks{
          GXV_GLYPHOFFSET_NONE, nullptr, nullptr, nullptr, RearrCheckEntry, 0, 0};
      GXV_Check_Extended_State_Machine(body, limit, gxvalid);
      break;
    case kContextual:
      MorxCheckContextual(body, limit, gxvalid);
      break;
    case kLigature:
      MorxCheckLigature(body, limit, gxvalid);
      break;
    case kReserved:
      break;  // reserved type: passed over by its length
    case kNoncontextual:
      CheckNoncontextual(body, limit, gxvalid);
      break;
    case kInsertion:
      MorxCheckInsertion(body, limit, gxvalid);
      break;
    default:
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
}

// Subtables of one chain; each header's length covers the header itself.
void CheckSubtables(const OB_Byte* p, OB_UInt32 count, const OB_Byte* limit, bool extended,
                    GXV_Validator gxvalid) {
  // The header size is also the distance to the body, and the smallest length a subtable may
  // state.
  const OB_UInt32 header = extended ? kMorxSubtableHeaderSize : kMortSubtableHeaderSize;
  for (OB_UInt32 i = 0; i < count; i++) {
    GXV_Limit_Check(p, header, limit, gxvalid);
    // Length and type sit in 16-bit fields for 'mort' and in 32-bit fields for 'morx', so the type
    // word moves from byte 2 to byte 4. Only its low three bits are used: 0x8001 gives type 1,
    // contextual.
    OB_UInt32 length = extended ? ob::PeekU32(p) : ob::PeekU16(p);
    OB_UInt16 type =
        static_cast<OB_UInt16>((extended ? ob::PeekU32(p + 4) : ob::PeekU16(p + 2)) & kTypeMask);
    // A length shorter than the header would end before the body (or never advance).
    if (length < header) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    // The body gets p + length as its limit, so a subtable cannot read into the next one. That end
    // must first be shown to lie inside the chain.
    GXV_Limit_Check(p, length, limit, gxvalid);
    if (extended)
      MorxCheckSubtable(type, p + header, p + length, gxvalid);
    else
      MortCheckSubtable(type, p + header, p + length, gxvalid);
    // Moves by the stated length, not by what the check consumed. Bytes left over after the last
    // subtable are accepted, since the caller goes on from the end of the chain.
    p += length;
  }
}

// Drives the whole check for both formats. The chain count has no bound of its own, but each pass
// uses up at least one chain header, so an inflated count soon fails the limit check.
void CheckChains(const OB_Byte* table, const OB_Byte* limit, bool extended, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kTableHeaderSize, limit, gxvalid);
  if (extended) {
    if (ob::PeekU16(table) != kMorxVersion || ob::PeekU16(table + 2) != 0)
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  } else if (ob::PeekU32(table) != kVersion1) {
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
  OB_UInt32 n_chains = ob::PeekU32(table + 4);
  const OB_UInt32 header = extended ? kMorxChainHeaderSize : kMortChainHeaderSize;
  const OB_Byte* p = table + kTableHeaderSize;
  for (OB_UInt32 i = 0; i < n_chains; i++) {
    // Alignment is measured from the table start and tested when a chain begins. A first chain of
    // 30 bytes puts the second at byte 38, which fails; the length of the last chain is not held
    // to this.
    if (static_cast<OB_UInt64>(p - table) % kChainAlignment != 0)
      GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
    GXV_Limit_Check(p, header, limit, gxvalid);
    OB_UInt32 chain_length = ob::PeekU32(p + 4);
    OB_UInt64 n_features;
    OB_UInt32 n_subtables;
    if (extended) {
      n_features = ob::PeekU32(p + 8);
      n_subtables = ob::PeekU32(p + 12);
      if (n_subtables >= kMaxMorxSubtables) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    } else {
      n_features = ob::PeekU16(p + 8);
      n_subtables = ob::PeekU16(p + 10);
    }
    // A chain holds at least its header, so the walk always moves on.
    if (chain_length < header) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    GXV_Limit_Check(p, chain_length, limit, gxvalid);
    const OB_Byte* chain_limit = p + chain_length;
    const OB_Byte* features = p + header;
    CheckFeatures(features, n_features, extended ? limit : chain_limit, gxvalid);
    const OB_Byte* subtables = features + n_features * kFeatureEntrySize;
    // 'morx' features were checked against the end of the table only, so this catches an array
    // that runs past its own chain. Ending exactly at the chain limit is fine: a 28-byte chain
    // with a 16-byte header and one feature leaves no room for subtables, which suits a count of
    // 0.
    if (subtables > chain_limit) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    CheckSubtables(subtables, n_subtables, chain_limit, extended, gxvalid);
    p = chain_limit;
  }
  // Reports the bytes covered by header and chains, 8 for a table without chains. It is set last,
  // replacing what the subtable checks left in the same field.
  gxvalid->subtable_length = static_cast<OB_UInt32>(p - table);
}

}  // namespace

// Expects the position just after the state header, and statetable.optdata must point to a
// GXV_Context_Data. The offset is only stored here; GXV_Context_Set_Lengths sets it against the
// other parts.
void GXV_Kern_Read_State_Header(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Context_Data* work = static_cast<GXV_Context_Data*>(gxvalid->statetable.optdata);
  GXV_Limit_Check(table, 2, limit, gxvalid);
  work->extra_offset = ob::PeekU16(table);
}

// Adds the extra part as a fourth offset, so it is measured along with the three standard ones. It
// needs the offset that GXV_Kern_Read_State_Header stored, and its extra_length is what
// MortCheckContextual walks afterwards.
void GXV_Context_Set_Lengths(OB_UInt16 table_size, OB_UInt16 class_table, OB_UInt16 state_array,
                             OB_UInt16 entry_table, OB_UInt16* class_length,
                             OB_UInt16* state_length, OB_UInt16* entry_length,
                             GXV_Validator gxvalid) {
  GXV_Context_Data* work = static_cast<GXV_Context_Data*>(gxvalid->statetable.optdata);
  OB_UInt16 offsets[4] = {class_table, state_array, entry_table, work->extra_offset};
  OB_UInt16 lengths[4];
  GXV_Lengths_From_UShort_Offsets(4, offsets, table_size, lengths, gxvalid);
  *class_length = lengths[0];
  *state_length = lengths[1];
  *entry_length = lengths[2];
  work->extra_length = lengths[3];
}

void GXV_Check_Mort_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  CheckChains(table, limit, false, gxvalid);
}

void GXV_Check_Morx_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  CheckChains(table, limit, true, gxvalid);
}

#endif
