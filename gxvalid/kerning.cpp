// Checks of the 'kern' table: classic (version 0) and new (version 1.0) headers,
// the Microsoft and Apple subtable dialects, formats 0 to 3.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/byte_view.h"
#include "gxvalid/table_checks.h"

namespace {

// The first 16 bits of the table choose the header: 0 means a 4-byte header with a 16-bit subtable
// count, 1 an 8-byte header with a 32-bit count. CheckKern fails on other values.
constexpr OB_UInt16 kClassicVersion = 0, kNewVersion = 1;
constexpr OB_UInt32 kClassicHeaderSize = 4, kNewHeaderSize = 8;
constexpr OB_UInt32 kClassicSubtableHeaderSize = 6, kNewSubtableHeaderSize = 8;
constexpr OB_UInt16 kAppleNewReserved = 0x1FFC;
constexpr OB_UInt16 kAppleClassicNotMs = 0xFD00, kAppleClassicReserved = 0x02FC;
// Leaves bits 0 to 3 and bit 9 free, so of the Microsoft formats in the high byte just 0 and 2 get
// through: 0x0201 is read as format 2, while 0x0101 is refused.
constexpr OB_UInt16 kMsReserved = 0xFDF0;
constexpr OB_UInt16 kAppleFormatMask = 3, kMsFormatShift = 8, kMsFormatMask = 3;
constexpr OB_UInt32 kPairSize = 6;
constexpr OB_UInt16 kValueOffsetMask = 0x3FFF;
constexpr OB_UInt32 kKernValueSize = 4;

// kNone is not an error: CheckSubtable steps over a subtable whose coverage fits no accepted
// dialect and leaves its body unread.
enum Dialect { kNone, kMs, kApple };

struct KernWork {
  GXV_Context_Data context;  // format 1: value table offset and length
};

// ---- format 0 --------------------------------------------------------------------------------

void CheckFormat0(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  OB_UInt16 unit_size = kPairSize, count = 0;
  GXV_Check_Search_Header(body, limit, &unit_size, &count, true, false, gxvalid);
  // The search header check leaves its own size in subtable_length, and the pairs start right
  // after it. The field is shared by many checks, so it has to be read before another one
  // overwrites it.
  const OB_Byte* p = body + gxvalid->subtable_length;
  GXV_Limit_Check(p, static_cast<OB_UInt64>(count) * kPairSize, limit, gxvalid);
  OB_UInt32 previous = 0;  // (left << 16) | right of the previous pair
  for (OB_UInt32 i = 0; i < count; i++, p += kPairSize) {
    OB_UInt16 left = ob::PeekU16(p), right = ob::PeekU16(p + 2);
    GXV_Check_Glyph(left, gxvalid);
    GXV_Check_Glyph(right, gxvalid);
    // Joining both glyphs into one number lets a single comparison check the order. Pairs must
    // rise strictly, as a binary search needs: after (3, 10), which is 0x0003000A, both (3, 9) and
    // a second (3, 10) fail, while (4, 0), which is 0x00040000, passes.
    OB_UInt32 pair = (static_cast<OB_UInt32>(left) << 16) | right;
    if (pair <= previous) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    previous = pair;
  }
}

// ---- format 1 --------------------------------------------------------------------------------

void CheckStateEntry(OB_UInt16, OB_UInt16 flags, GXV_StateTable_GlyphOffsetDesc, const OB_Byte*,
                     const OB_Byte*, GXV_Validator gxvalid) {
  const GXV_Context_Data* work = static_cast<const GXV_Context_Data*>(gxvalid->statetable.optdata);
  // The low 14 bits are an offset into the value table. With a value table at 16 and 8 bytes long,
  // flags 0x8012 give 18, and 18 + 4 stays within 24; flags 0x8016 give 22, and 22 + 4 runs past
  // it.
  OB_UInt32 offset = flags & kValueOffsetMask;
  if (offset < work->extra_offset) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  if (static_cast<OB_UInt32>(offset) + kKernValueSize >
      static_cast<OB_UInt32>(work->extra_offset) + work->extra_length)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

void CheckFormat1(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  KernWork work = {};
  // The callbacks must be in place before the state machine check starts. The context travels as
  // optdata, which is how CheckStateEntry gets the bounds of the value table.
  gxvalid->statetable =
      GXV_StateTable_Callbacks{GXV_GLYPHOFFSET_NONE, &work.context, GXV_Kern_Read_State_Header,
                               GXV_Context_Set_Lengths, CheckStateEntry};
  GXV_Check_State_Machine(body, limit, gxvalid);
}

// ---- format 2 --------------------------------------------------------------------------------

void CheckClassTable(const OB_Byte* subtable, OB_UInt16 offset, const OB_Byte* limit,
                     OB_UInt16* min, OB_UInt16* max, GXV_Range_Set* ranges, const char* name,
                     GXV_Validator gxvalid) {
  // The offset counts from the start of the subtable, header included. The first glyph and the
  // count take 4 bytes, which must fit before either is read.
  if (!ob::Fits(subtable, offset, 4, limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  const OB_Byte* p = subtable + offset;
  OB_UInt16 first = ob::PeekU16(p), count = ob::PeekU16(p + 2);
  GXV_Check_Glyph(first, gxvalid);
  GXV_Check_Glyph(static_cast<OB_UInt16>(first + count - 1), gxvalid);
  const OB_UInt64 size = static_cast<OB_UInt64>(count) * 2;
  GXV_Limit_Check(p + 4, size, limit, gxvalid);
  GXV_UShort_Array_Range(p + 4, p + 4 + size, min, max, gxvalid);
  GXV_Range_Register(ranges, p, static_cast<OB_UInt32>(size), name);
}

// Needs both pointers: the three offsets are read from the body, but they count from the subtable
// start.
void CheckFormat2(const OB_Byte* subtable, const OB_Byte* body, const OB_Byte* limit,
                  GXV_Validator gxvalid) {
  GXV_Limit_Check(body, 8, limit, gxvalid);
  OB_UInt16 left_offset = ob::PeekU16(body + 2), right_offset = ob::PeekU16(body + 4),
            array_offset = ob::PeekU16(body + 6);
  GXV_Range_Set ranges = {};
  OB_UInt16 left_min, left_max, right_min, right_max;
  CheckClassTable(subtable, left_offset, limit, &left_min, &left_max, &ranges, "leftClass",
                  gxvalid);
  CheckClassTable(subtable, right_offset, limit, &right_min, &right_max, &ranges, "rightClass",
                  gxvalid);
  // A class value is a byte offset, and the sum of a left and a right one locates a kerning value.
  // The smallest sum may therefore not fall before the array: with minimums 16 and 0, an array
  // offset of 16 passes and 20 fails.
  if (array_offset > static_cast<OB_UInt32>(left_min) + right_min)
    GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  const OB_UInt32 array_end = static_cast<OB_UInt32>(left_max) + right_max;
  // If the largest sum does not pass the array offset, an empty range is registered, since the
  // unsigned subtraction would wrap to a huge size.
  GXV_Range_Register(&ranges, subtable + array_offset,
                     array_end > array_offset ? array_end - array_offset : 0, "array");
  GXV_Ranges_Check_Disjoint(&ranges, gxvalid);
}

// ---- format 3 --------------------------------------------------------------------------------

void CheckFormat3(const OB_Byte* body, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(body, 6, limit, gxvalid);
  OB_UInt16 glyph_count = ob::PeekU16(body);
  OB_Byte value_count = body[2], left_count = body[3], right_count = body[4];
  // The parts follow one another without offsets, so each size check must come before p moves on.
  // With 5 values, 100 glyphs, 3 left and 4 right classes, the values start at byte 6 of the body,
  // the left classes at 16, the right ones at 116 and the 12 index bytes at 216.
  const OB_Byte* p = body + 6;
  GXV_Limit_Check(p, 2 * static_cast<OB_UInt64>(value_count), limit, gxvalid);
  p += 2 * static_cast<OB_UInt64>(value_count);
  const OB_Byte* classes[2] = {p, p + glyph_count};
  const OB_Byte counts[2] = {left_count, right_count};
  // One check covers both class arrays, as they lie back to back with one byte per glyph.
  GXV_Limit_Check(p, 2 * static_cast<OB_UInt64>(glyph_count), limit, gxvalid);
  for (int side = 0; side < 2; side++) {
    OB_Byte min, max;
    GXV_Byte_Array_Range(classes[side], classes[side] + glyph_count, &min, &max, gxvalid);
    if (max > counts[side]) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  }
  p += 2 * static_cast<OB_UInt64>(glyph_count);
  const OB_UInt64 indices = static_cast<OB_UInt64>(left_count) * right_count;
  GXV_Limit_Check(p, indices, limit, gxvalid);
  for (OB_UInt64 i = 0; i < indices; i++)
    if (p[i] > value_count) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
}

// ---- subtables -------------------------------------------------------------------------------

Dialect SubtableDialect(OB_UInt16 coverage, bool new_table, OB_UInt32 dialects, OB_UInt16* format) {
  if (new_table) {
    if (coverage & kAppleNewReserved) return kNone;
    *format = coverage & kAppleFormatMask;
    return kApple;
  }
  if (dialects & GXV_KERN_DIALECT_APPLE) {
    // With both dialects allowed, a coverage that could be Microsoft's is left to the test below:
    // 0x0001 becomes kMs format 0, while 0x8000 becomes kApple format 0. Apple format 1 is not
    // accepted in a classic table.
    bool ms_style = !(coverage & kAppleClassicNotMs) && (dialects & GXV_KERN_DIALECT_MS);
    if (!ms_style && !(coverage & kAppleClassicReserved) && (coverage & kAppleFormatMask) != 1) {
      *format = coverage & kAppleFormatMask;
      return kApple;
    }
  }
  if (dialects & GXV_KERN_DIALECT_MS) {
    if (!(coverage & kMsReserved)) {
      *format = (coverage >> kMsFormatShift) & kMsFormatMask;
      return kMs;
    }
  }
  return kNone;
}

// Checks one subtable; answers its length (the step to the next).
OB_UInt32 CheckSubtable(const OB_Byte* p, const OB_Byte* limit, bool new_table, OB_UInt32 dialects,
                        GXV_Validator gxvalid) {
  enum : OB_UInt16 { kFormat0 = 0, kFormat1 = 1, kFormat2 = 2, kFormat3 = 3 };
  // Six bytes reach the end of the coverage in both header layouts, which is enough to settle the
  // dialect. The 8-byte header is checked further down, once it is known to apply.
  GXV_Limit_Check(p, kClassicSubtableHeaderSize, limit, gxvalid);
  OB_UInt16 coverage = ob::PeekU16(p + 4);
  OB_UInt16 format = 0;
  Dialect dialect = SubtableDialect(coverage, new_table, dialects, &format);
  OB_UInt32 header = new_table ? kNewSubtableHeaderSize : kClassicSubtableHeaderSize;
  if (dialect == kNone) {
    // Passed over by its 16-bit length, which must at least step over the header.
    OB_UInt16 length = ob::PeekU16(p + 2);
    if (length < kClassicSubtableHeaderSize) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    return length;
  }
  OB_UInt32 length;
  const OB_Byte* sub_limit;
  if (dialect == kMs) {
    length = ob::PeekU16(p + 2);
    if (length < header) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    // The 16-bit length of a large subtable may have wrapped: the end is clamped
    // to the table.
    sub_limit = ob::BytesLeft(p, limit) < length ? limit : p + length;
  } else {
    GXV_Limit_Check(p, header, limit, gxvalid);
    length = ob::PeekU32(p);
    // A length shorter than the header would put sub_limit before the body.
    if (length < header) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    GXV_Limit_Check(p, length, limit, gxvalid);
    sub_limit = p + length;
  }
  const OB_Byte* body = p + header;
  // Both format masks keep the value in 0 to 3, so the default branch matters only if a mask or a
  // format is added.
  switch (format) {
    case kFormat0:
      CheckFormat0(body, sub_limit, gxvalid);
      break;
    case kFormat1:
      CheckFormat1(body, sub_limit, gxvalid);
      break;
    case kFormat2:
      CheckFormat2(p, body, sub_limit, gxvalid);
      break;
    case kFormat3:
      CheckFormat3(body, sub_limit, gxvalid);
      break;
    default:
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
  // The stored length is returned even when sub_limit was clamped; CheckKern relies on this to
  // notice that the walk leaves the table.
  return length;
}

void CheckKern(const OB_Byte* table, const OB_Byte* limit, OB_UInt32 dialects, bool classic_only,
               GXV_Validator gxvalid) {
  GXV_Limit_Check(table, 2, limit, gxvalid);
  OB_UInt16 version = ob::PeekU16(table);
  OB_UInt32 n_tables;
  const OB_Byte* p;
  bool new_table;
  if (version == kClassicVersion) {
    GXV_Limit_Check(table, kClassicHeaderSize, limit, gxvalid);
    n_tables = ob::PeekU16(table + 2);
    p = table + kClassicHeaderSize;
    new_table = false;
  } else if (version == kNewVersion && !classic_only) {
    GXV_Limit_Check(table, kNewHeaderSize, limit, gxvalid);
    if (ob::PeekU16(table + 2) != 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    n_tables = ob::PeekU32(table + 4);
    p = table + kNewHeaderSize;
    new_table = true;
  } else {
    // GXV_Fail must not return here, because n_tables, p and new_table are still unset on this
    // path.
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
  // A forged count can't make this loop run long: each subtable is at least 6 bytes, and once p
  // reaches the limit the next header check fails.
  for (OB_UInt32 i = 0; i < n_tables; i++) {
    OB_UInt32 length = CheckSubtable(p, limit, new_table, dialects, gxvalid);
    if (ob::BytesLeft(p, limit) < length) {
      // The walk leaves the table: only a last, clamped subtable may do that.
      if (i + 1 < n_tables) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
      p = limit;
    } else {
      p += length;
    }
  }
  // Set last, as the format checks use the same field for their own sizes. It reports how many
  // bytes the walk covered, at most the whole table.
  gxvalid->subtable_length = static_cast<OB_UInt32>(p - table);
}

}  // namespace

void GXV_Check_Kern_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  CheckKern(table, limit, GXV_KERN_DIALECT_ALL, false, gxvalid);
}

// Takes classic tables alone: a version 1 table fails here whatever dialects are given, while
// GXV_Check_Kern_Table accepts both headers.
void GXV_Check_Kern_Dialect(const OB_Byte* table, const OB_Byte* limit, OB_UInt32 dialects,
                            GXV_Validator gxvalid) {
  CheckKern(table, limit, dialects, true, gxvalid);
}

#endif
