// Classic kerning: the 'kern' table is kept as bytes; its usable subtables are
// found once, and pair queries search them in place.
#include "sfnt/kerning.h"
#include "engine/stream_internal.h"

#include "engine/byte_view.h"

using ob::PeekS16;
using ob::PeekU16;
using ob::PeekU32;

namespace {

constexpr OB_UInt32 kTagKern = OB_MAKE_TAG('k', 'e', 'r', 'n');
constexpr OB_UInt32 kPairsStart = 14;  // subtable header (6) and format-0 header (8)
constexpr OB_UInt32 kCoverageHorizontal = 0x1;
constexpr OB_UInt32 kCoverageOverride = 0x8;

// One step of the subtable walk over [table, limit).
struct KernSubtable {
  const OB_Byte* start;
  const OB_Byte* end;  // the smaller of start + length and the table end
  OB_UInt32 coverage;
};

// Reads the subtable at p; false when the walk stops there (fewer than 6 bytes, or a
// length of 6 or less). A format-0 subtable with more pairs than its 16-bit length
// can describe stores the length modulo 65536: its pairs then bound it instead.
bool NextSubtable(const OB_Byte* p, const OB_Byte* limit, KernSubtable* sub) {
  OB_UInt64 left = ob::BytesLeft(p, limit);
  if (left < 6) return false;
  OB_UInt64 length = PeekU16(p + 2);
  OB_UInt32 coverage = PeekU16(p + 4);
  if ((coverage >> 8) == 0 && left >= kPairsStart) {
    OB_UInt64 needed = kPairsStart + 6ull * PeekU16(p + 6);
    if (needed > length && (needed & 0xFFFF) == length) length = needed;
  }
  if (length <= 6) return false;
  sub->start = p;
  sub->end = p + (length < left ? length : left);
  sub->coverage = coverage;
  return true;
}

// Usable: format 0, horizontal and nothing else but the override bit, with its
// format-0 header inside the table.
bool IsUsable(const KernSubtable& sub, const OB_Byte* limit) {
  return (sub.coverage & ~kCoverageOverride) == kCoverageHorizontal &&
         ob::Fits(sub.start, 0, kPairsStart, limit);
}

// Pairs of a usable subtable: nPairs, cut to the whole records before its end.
OB_UInt32 PairCount(const KernSubtable& sub) {
  OB_UInt64 room = ob::BytesLeft(sub.start + kPairsStart, sub.end) / 6;
  OB_UInt32 count = PeekU16(sub.start + 6);
  return count < room ? count : static_cast<OB_UInt32>(room);
}

OB_UInt32 PairKey(const OB_Byte* pair) { return PeekU32(pair); }

// Binary search of count sorted 6-byte pairs for key (left << 16 | right); null
// when absent.
const OB_Byte* FindSortedPair(const OB_Byte* pairs, OB_UInt32 count, OB_UInt32 key) {
  OB_UInt32 lo = 0, hi = count;
  while (lo < hi) {
    OB_UInt32 mid = lo + (hi - lo) / 2;
    OB_UInt32 value = PairKey(pairs + 6 * mid);
    if (key < value)
      hi = mid;
    else if (key > value)
      lo = mid + 1;
    else
      return pairs + 6 * mid;
  }
  return nullptr;
}

}  // namespace

OB_Error SFNT_Read_Kern(SFNT_Face face, OB_Stream stream) {
  OB_UInt32 size = 0;
  OB_Error error = face->goto_table(face, kTagKern, stream, &size);
  if (error) return error;
  if (size < 4) return OB_Err_Table_Missing;
  error = OB_Stream_TakeFrame(stream, size, &face->kern_table);
  if (error) return error;
  face->kern_table_size = size;

  const OB_Byte* table = face->kern_table;
  const OB_Byte* limit = table + size;
  OB_UInt32 n = PeekU16(table + 2);
  if (n > SFNT_KERN_MAX_SUBTABLES) n = SFNT_KERN_MAX_SUBTABLES;

  OB_UInt32 avail = 0, ordered = 0, walked = 0;
  const OB_Byte* p = table + 4;
  KernSubtable sub;
  for (; walked < n && NextSubtable(p, limit, &sub); walked++, p = sub.end) {
    if (!IsUsable(sub, limit)) continue;
    OB_UInt32 bit = 1u << walked;
    avail |= bit;
    OB_UInt32 count = PairCount(sub);
    const OB_Byte* pair = sub.start + kPairsStart;
    bool sorted = true;
    for (OB_UInt32 i = 1; i < count && sorted; i++, pair += 6)
      sorted = PairKey(pair + 6) > PairKey(pair);
    if (sorted) ordered |= bit;
  }
  face->num_kern_tables = walked;
  face->kern_avail_bits = avail;
  face->kern_order_bits = ordered;
  return OB_Err_Ok;
}

void SFNT_Release_Kern(SFNT_Face face) {
  OB_Stream stream = face->root.stream;
  if (face->kern_table && stream) OB_Stream_FreeExtracted(stream, &face->kern_table);
  face->kern_table = nullptr;
  face->kern_table_size = 0;
  face->num_kern_tables = 0;
  face->kern_avail_bits = 0;
  face->kern_order_bits = 0;
}

OB_Int32 SFNT_Kern_Pair_Value(SFNT_Face face, OB_UInt32 left_glyph, OB_UInt32 right_glyph) {
  const OB_Byte* table = face->kern_table;
  // Pairs hold 16-bit glyph indices: larger ones match none.
  if (!table || left_glyph > 0xFFFF || right_glyph > 0xFFFF) return 0;
  const OB_Byte* limit = table + face->kern_table_size;
  OB_UInt32 key = (left_glyph << 16) | right_glyph;
  OB_Int32 result = 0;

  const OB_Byte* p = table + 4;
  KernSubtable sub;
  for (OB_UInt32 i = 0; i < face->num_kern_tables && NextSubtable(p, limit, &sub);
       i++, p = sub.end) {
    OB_UInt32 bit = 1u << i;
    if (!(face->kern_avail_bits & bit)) continue;
    OB_UInt32 count = PairCount(sub);
    const OB_Byte* pairs = sub.start + kPairsStart;
    const OB_Byte* found = nullptr;
    if (face->kern_order_bits & bit) {
      found = FindSortedPair(pairs, count, key);
    } else {
      for (OB_UInt32 k = 0; k < count && !found; k++)
        if (PairKey(pairs + 6 * k) == key) found = pairs + 6 * k;
    }
    if (!found) continue;
    OB_Int32 value = PeekS16(found + 4);
    if (sub.coverage & kCoverageOverride)
      result = value;
    else
      result += value;
  }
  return result;
}
