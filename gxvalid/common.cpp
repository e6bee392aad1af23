// Shared GX/AAT checks: part lengths, ranges, binary-search headers, lookup tables,
// glyph, point and name checks, and the 16-bit and extended state-table walkers.
#include "gxvalid/common.h"

#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/byte_view.h"
#include "ombrel/format_queries.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/truetype_tables.h"

namespace {

// Loop bounds compare against this with a 32 or 64-bit counter, so a range that ends at 0xFFFF
// still terminates; a 16-bit counter would wrap to 0 and run on.
constexpr OB_UInt32 kLastGlyph = 0xFFFF;
constexpr OB_UInt16 kStateHeaderSize = 8;
constexpr OB_UInt32 kXStateHeaderSize = 16;
constexpr OB_UInt16 kMaxStateClasses = 256;
constexpr OB_UInt32 kMaxXStateClasses = 0x10000;
// The one class id below the first user class that a class table may assign to a glyph; 0, 2 and 3
// are refused there.
constexpr OB_Byte kClassOutOfBounds = 1;
constexpr OB_Byte kFirstUserClass = 4;
// Classes 0 to 3 exist in a state table even when no glyph is mapped to a class, so the highest
// class found starts from 3 and a row has at least four columns.
constexpr OB_UInt16 kPredefinedMaxClass = 3;
// Three 16-bit words: last glyph, first glyph, then the value or the offset of the segment's
// values.
constexpr OB_UInt32 kSegmentUnitSize = 6;
constexpr OB_UInt32 kSingleUnitSize = 4;
// Unit size, unit count, search range, entry selector and range shift, 16 bits each: 10 bytes when
// the caller supplies none of them.
constexpr OB_UInt32 kSearchHeaderWords = 5;
constexpr OB_UInt16 kEndUnitGlyph = 0xFFFF;
// Point checks read the outline's point count, so embedded bitmaps are kept out of the load; the
// transform is irrelevant to a count.
constexpr OB_Int32 kPointLoadFlags = OB_LOAD_NO_BITMAP | OB_LOAD_IGNORE_TRANSFORM;
constexpr int kMaxOffsets = 8;

// Ascending insertion sort of a few values (the offset lists hold at most 8).
template <class T>
void SortSmall(T* values, int n) {
  for (int i = 1; i < n; i++) {
    T v = values[i];
    int j = i - 1;
    while (j >= 0 && values[j] > v) {
      values[j + 1] = values[j];
      j--;
    }
    values[j + 1] = v;
  }
}

// Each part is taken to run up to the next higher offset, and the last one up to the total size.
// Offsets {40, 8, 20} with size 50 sort to 8, 20, 40, 50 and give lengths {10, 12, 20} in the
// caller's order. An offset of 0 means an absent part to the callers here; its computed length is
// not meaningful.
template <class T>
void LengthsFromOffsets(OB_UInt16 n, const T* offsets, T size, T* lengths, GXV_Validator gxvalid) {
  // This has to come before the copy below, since sorted has room for eight offsets plus the size.
  if (n > kMaxOffsets) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  T sorted[kMaxOffsets + 1];
  for (int i = 0; i < n; i++) {
    lengths[i] = 0;
    sorted[i] = offsets[i];
  }
  // The size joins the sort as a sentinel, so each offset has a successor to measure against.
  sorted[n] = size;
  SortSmall(sorted, n + 1);
  // If the size is not the largest value after sorting, some offset lies past the end of the
  // structure.
  if (sorted[n] != size) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  for (int i = 0; i < n; i++) {
    // The search needs no bound because every offset was copied into sorted. With equal offsets it
    // stops at the first of them, whose successor is the same value, so the length comes out as 0.
    int j = 0;
    while (sorted[j] != offsets[i]) j++;
    lengths[i] = static_cast<T>(sorted[j + 1] - offsets[i]);
    // A present part of length 0 shares its offset with another part or starts exactly at the end.
    // Offsets of 0 are exempt, so several parts may be absent at once.
    if (offsets[i] != 0 && lengths[i] == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  }
}

// Both views come from the same two bytes, so the callback picks the signedness: 0xFFFE reads as u
// = 65534 and s = -2.
GXV_LookupValueDesc ReadLookupValue(const OB_Byte* p, GXV_Validator gxvalid) {
  GXV_LookupValueDesc v;
  v.u = ob::PeekU16(p);
  v.s = static_cast<OB_Int16>(v.u);
  (void)gxvalid;
  return v;
}

// With no callback installed, a lookup is still walked and its bounds checked, but the values
// themselves are not judged.
void PassValue(OB_UInt16 glyph, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  if (gxvalid->lookupval_func) gxvalid->lookupval_func(glyph, value, gxvalid);
}

// Terminator segments of formats 2 and 4: 0xFFFF 0xFFFF, stepping by the unit size.
const OB_Byte* SkipEndSegments(const OB_Byte* p, const OB_Byte* limit, OB_UInt16 unit_size) {
  while (ob::BytesLeft(p, limit) >= 4 && ob::PeekU32(p) == 0xFFFFFFFFu) p += unit_size;
  return p;
}

// Terminator units of format 6: 0xFFFF, stepping by the unit size.
const OB_Byte* SkipEndUnits(const OB_Byte* p, const OB_Byte* limit, OB_UInt16 unit_size) {
  while (ob::BytesLeft(p, limit) >= 2 && ob::PeekU16(p) == kEndUnitGlyph) p += unit_size;
  return p;
}

// Formats 2 and 4: segments {last, first, value or offset}.
const OB_Byte* CheckSegments(const OB_Byte* table, const OB_Byte* limit, bool offsets,
                             GXV_Validator gxvalid) {
  OB_UInt16 unit_size = 0, count = 0;
  GXV_Check_Search_Header(table, limit, &unit_size, &count, false, false, gxvalid);
  // The header check leaves the number of bytes it read in subtable_length. It must be picked up
  // here, before any callback runs, because nested checks overwrite that field.
  const OB_Byte* p = table + gxvalid->subtable_length;
  // An empty table may declare another nonzero unit size. A populated one must use 6, as the loop
  // below steps by the fixed size.
  if (count != 0 && unit_size != kSegmentUnitSize) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // One check covers all segments, which lets the loop read its words without further tests; the
  // 64-bit product cannot overflow.
  GXV_Limit_Check(p, static_cast<OB_UInt64>(count) * kSegmentUnitSize, limit, gxvalid);
  for (OB_UInt32 i = 0; i < count; i++, p += kSegmentUnitSize) {
    OB_UInt16 last = ob::PeekU16(p), first = ob::PeekU16(p + 2);
    GXV_Check_Glyph(last, gxvalid);
    GXV_Check_Glyph(first, gxvalid);
    // Reversed bounds are accepted and put in order, so a segment stored as last 5, first 9 covers
    // glyphs 5 to 9.
    if (last < first) {
      OB_UInt16 t = last;
      last = first;
      first = t;
    }
    OB_UInt16 word = ob::PeekU16(p + 4);
    // Every glyph of the segment is passed on, both ends included. In format 2 they all share the
    // one word in the segment; in format 4 that word is an offset and each glyph has its own
    // value.
    for (OB_UInt32 g = first; g <= last && g <= kLastGlyph; g++) {
      GXV_LookupValueDesc value;
      // Format 4 offsets count from the start of the whole lookup, format word included, hence
      // lookuptbl_head and not the local table pointer, which is two bytes further on.
      if (offsets)
        value = gxvalid->lookupfmt4_trans(static_cast<OB_UInt16>(g - first), word,
                                          gxvalid->lookuptbl_head, gxvalid);
      else
        value = ReadLookupValue(p + 4, gxvalid);
      PassValue(static_cast<OB_UInt16>(g), value, gxvalid);
    }
  }
  // Terminators are not part of the count, so they are stepped over here to make the returned end,
  // and the length derived from it, include them.
  return SkipEndSegments(p, limit, unit_size);
}

const OB_Byte* CheckFormat0(const OB_Byte* p, const OB_Byte* limit, GXV_Validator gxvalid) {
  // Format 0 stores no count of its own: it holds one 16-bit value per glyph of the face. Without
  // a face, or with no glyphs, the array is empty.
  OB_UInt64 n = gxvalid->face && gxvalid->face->num_glyphs > 0
                    ? static_cast<OB_UInt64>(gxvalid->face->num_glyphs)
                    : 0;
  GXV_Limit_Check(p, n * 2, limit, gxvalid);
  for (OB_UInt64 g = 0; g < n && g <= kLastGlyph; g++) {
    // A value whose end reaches the limit ends the walk before it is passed.
    if (p + 2 * g + 2 >= limit) break;
    PassValue(static_cast<OB_UInt16>(g), ReadLookupValue(p + 2 * g, gxvalid), gxvalid);
  }
  return p + n * 2;
}

// Each unit is a glyph id followed by its value. As with the segment formats, the header check
// supplies the start of the units, and trailing 0xFFFF units are counted into the returned end.
const OB_Byte* CheckFormat6(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  OB_UInt16 unit_size = 0, count = 0;
  GXV_Check_Search_Header(table, limit, &unit_size, &count, false, false, gxvalid);
  const OB_Byte* p = table + gxvalid->subtable_length;
  if (count != 0 && unit_size != kSingleUnitSize) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  GXV_Limit_Check(p, static_cast<OB_UInt64>(count) * kSingleUnitSize, limit, gxvalid);
  for (OB_UInt32 i = 0; i < count; i++, p += kSingleUnitSize) {
    OB_UInt16 glyph = ob::PeekU16(p);
    GXV_Check_Glyph(glyph, gxvalid);
    PassValue(glyph, ReadLookupValue(p + 2, gxvalid), gxvalid);
  }
  return SkipEndUnits(p, limit, unit_size);
}

// A trimmed array: first glyph, count, then one value for each consecutive glyph. First 10 and
// count 3 hold values for glyphs 10, 11 and 12, ending 10 bytes after p.
const OB_Byte* CheckFormat8(const OB_Byte* p, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(p, 4, limit, gxvalid);
  OB_UInt16 first = ob::PeekU16(p), count = ob::PeekU16(p + 2);
  p += 4;
  GXV_Check_Glyph(first, gxvalid);
  GXV_Check_Glyph(static_cast<OB_UInt16>(first + count), gxvalid);
  GXV_Limit_Check(p, static_cast<OB_UInt64>(count) * 2, limit, gxvalid);
  for (OB_UInt32 i = 0; i < count && first + i <= kLastGlyph; i++)
    PassValue(static_cast<OB_UInt16>(first + i), ReadLookupValue(p + 2 * i, gxvalid), gxvalid);
  return p + static_cast<OB_UInt64>(count) * 2;
}

// ---- state tables -----------------------------------------------------------------------

// Class table of a 16-bit state table; answers the highest class id.
OB_UInt16 CheckStateClasses(const OB_Byte* table, OB_UInt16 length, OB_UInt16 n_classes,
                            GXV_Validator gxvalid) {
  // The class table is bounded by its own computed length, so it cannot run into the part that
  // follows it.
  const OB_Byte* limit = table + length;
  GXV_Limit_Check(table, 4, limit, gxvalid);
  OB_UInt16 first = ob::PeekU16(table), count = ob::PeekU16(table + 2);
  OB_UInt16 max_class = kPredefinedMaxClass;
  // No glyph is mapped, so only the predefined classes remain and rows are four entries wide.
  if (count == 0) return max_class;
  GXV_Check_Glyph(static_cast<OB_UInt16>(first + count), gxvalid);
  const OB_Byte* p = table + 4;
  GXV_Limit_Check(p, count, limit, gxvalid);
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_Byte c = p[i];
    // A byte must be 1 or at least 4. For n_classes = 6, the accepted values are therefore 1, 4
    // and 5.
    if (c != kClassOutOfBounds && c < kFirstUserClass) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    if (c >= n_classes) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    // The highest class actually used, not the declared count, becomes the row width of the state
    // array: classes up to 5 give rows of six.
    if (c >= kFirstUserClass && c > max_class) max_class = c;
  }
  return max_class;
}

// State array of a 16-bit state table; answers the highest entry index.
OB_Byte CheckStateArray(const OB_Byte* table, OB_UInt16 length, OB_UInt32 row,
                        GXV_Validator gxvalid) {
  // At least two complete rows are required, which also keeps the scan below from being empty.
  if (static_cast<OB_UInt32>(length) < 2 * row) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // Bytes after the last whole row are ignored: length 50 with rows of 6 gives 8 states and scans
  // 48 bytes.
  OB_UInt32 states = length / row;
  OB_Byte max_entry = 0;
  for (OB_UInt32 i = 0; i < states * row; i++)
    if (table[i] > max_entry) max_entry = table[i];
  return max_entry;
}

// The field is read big-endian and never sign-extended, so a one-byte 0xFF arrives as 255 even for
// the signed formats; the entry callback has to apply the sign. A size of 0 gives 0.
GXV_StateTable_GlyphOffsetDesc ReadGlyphOffset(const OB_Byte* p, int size) {
  GXV_StateTable_GlyphOffsetDesc v;
  v.u32 = size > 0 ? ob::PeekBE(p, size) : 0;
  return v;
}

void CheckStateEntries(const OB_Byte* states, OB_UInt16 state_offset, OB_UInt16 state_length,
                       OB_UInt32 row, const OB_Byte* entries, OB_UInt16 entry_length,
                       OB_UInt32 max_entry, const OB_Byte* table, const OB_Byte* limit,
                       GXV_Validator gxvalid) {
  // An entry is a 16-bit new state, 16-bit flags and this optional field. A two-byte field makes
  // it 6 bytes long.
  const int field = GXV_Glyph_Offset_Size(gxvalid->statetable.entry_glyphoffset_fmt);
  const OB_UInt32 entry_size = 4 + static_cast<OB_UInt32>(field < 0 ? 0 : field);
  OB_UInt32 fit = entry_length / entry_size;
  if (fit == 0) return;
  // Only entries that fit in the entry table are walked. With 30 bytes, entries of 6 and a highest
  // index of 9, five fit and indexes 0 to 4 are visited.
  if (max_entry + 1 > fit) max_entry = fit - 1;
  const OB_Byte* entries_limit = entries + entry_length;
  (void)states;
  for (OB_UInt32 i = 0; i <= max_entry; i++) {
    const OB_Byte* p = entries + static_cast<OB_UInt64>(i) * entry_size;
    GXV_Limit_Check(p, 4, entries_limit, gxvalid);
    OB_UInt16 new_state = ob::PeekU16(p), flags = ob::PeekU16(p + 2);
    // A new state outside the state array, or between rows, is not followed.
    if (new_state < state_offset || new_state >= state_offset + state_length ||
        (new_state - state_offset) % row != 0)
      continue;
    if (field < 0) return;
    GXV_Limit_Check(p + 4, static_cast<OB_UInt64>(field), entries_limit, gxvalid);
    GXV_StateTable_GlyphOffsetDesc glyph_offset = ReadGlyphOffset(p + 4, field);
    // In this format a new state is a byte offset from the start of the state table, so it is
    // turned into a row number: state array at 40, rows of 6 and new state 52 give state 2.
    OB_UInt16 state = static_cast<OB_UInt16>((new_state - state_offset) / row);
    if (gxvalid->statetable.entry_validate_func)
      gxvalid->statetable.entry_validate_func(state, flags, glyph_offset, table, limit, gxvalid);
  }
}

// Class lookup values of an extended state table.
void XStateClassValue(OB_UInt16 /*glyph*/, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  // The comparison relies on nClasses having been stored before the lookup runs. Since nClasses is
  // held below 0x10000, an accepted value always fits maxClassID.
  if (value.u >= gxvalid->xstatetable.nClasses) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  if (value.u > gxvalid->xstatetable.maxClassID) gxvalid->xstatetable.maxClassID = value.u;
}

}  // namespace

// ---- parts and ranges -------------------------------------------------------------------

void GXV_Lengths_From_UShort_Offsets(OB_UInt16 n, const OB_UInt16* offsets, OB_UInt16 size,
                                     OB_UInt16* lengths, GXV_Validator gxvalid) {
  LengthsFromOffsets<OB_UInt16>(n, offsets, size, lengths, gxvalid);
}

void GXV_Lengths_From_ULong_Offsets(OB_UInt16 n, const OB_UInt32* offsets, OB_UInt32 size,
                                    OB_UInt32* lengths, GXV_Validator gxvalid) {
  LengthsFromOffsets<OB_UInt32>(n, offsets, size, lengths, gxvalid);
}

void GXV_Range_Register(GXV_Range_Set* set, const OB_Byte* start, OB_UInt32 length,
                        const char* name) {
  // A full set ignores further ranges, so the disjoint check covers only the first eight
  // registered.
  if (set->count >= GXV_RANGE_SET_MAX) return;
  set->ranges[set->count++] = GXV_Range{start, length, name};
}

// Compares every pair once, ordered by start. Ranges that merely touch pass: one at 0 with length
// 10 and one at 10 differ by 10, which is not below 10.
void GXV_Ranges_Check_Disjoint(const GXV_Range_Set* set, GXV_Validator gxvalid) {
  for (OB_UInt32 i = 0; i < set->count; i++) {
    for (OB_UInt32 j = i + 1; j < set->count; j++) {
      const GXV_Range* a = &set->ranges[i];
      const GXV_Range* b = &set->ranges[j];
      if (a->start == b->start) {
        // Two ranges may share a start if one of them is empty. An empty range strictly inside
        // another one still fails below.
        if (a->length != 0 && b->length != 0) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
        continue;
      }
      if (b->start < a->start) {
        const GXV_Range* t = a;
        a = b;
        b = t;
      }
      // b starts after a: they overlap when b starts before a's end.
      if (static_cast<OB_UInt64>(b->start - a->start) < a->length)
        GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
    }
  }
}

// ---- binary-search header and lookups -----------------------------------------------------

void GXV_Check_Search_Header(const OB_Byte* table, const OB_Byte* limit, OB_UInt16* unit_size,
                             OB_UInt16* unit_count, bool unit_size_given, bool unit_count_given,
                             GXV_Validator gxvalid) {
  // A word the caller already supplies is absent from the data, so it is neither counted nor
  // skipped.
  OB_UInt32 words = kSearchHeaderWords - (unit_size_given ? 1 : 0) - (unit_count_given ? 1 : 0);
  GXV_Limit_Check(table, 2 * words, limit, gxvalid);
  const OB_Byte* p = table;
  if (!unit_size_given) {
    *unit_size = ob::PeekU16(p);
    p += 2;
  }
  if (!unit_count_given) {
    *unit_count = ob::PeekU16(p);
    p += 2;
  }
  OB_UInt16 search_range = ob::PeekU16(p), entry_selector = ob::PeekU16(p + 2),
            range_shift = ob::PeekU16(p + 4);
  p += 6;
  // Besides being meaningless, a unit size of 0 would keep the terminator loops from ever
  // advancing.
  if (*unit_size == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // With no units, the three derived search fields must be 0 as well. For a nonzero count their
  // values are not compared with the count.
  if (*unit_count == 0 && (search_range || entry_selector || range_shift))
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // Callers add this to the header's start to find the first unit: 10 when both size and count
  // were read.
  gxvalid->subtable_length = static_cast<OB_UInt32>(p - table);
}

GXV_LookupValueDesc GXV_Lookup_Fmt4_Value(OB_UInt16 relative, OB_UInt16 offset,
                                          const OB_Byte* lookup_start, GXV_Validator gxvalid) {
  // Values are two bytes each, so offset 20 and the fourth glyph (relative 3) give byte 26 of the
  // lookup. The sum is 64-bit and cannot wrap.
  OB_UInt64 at = static_cast<OB_UInt64>(offset) + 2 * static_cast<OB_UInt64>(relative);
  // The bound is the validator's overall limit, not the limit passed to the lookup check, as this
  // signature carries no narrower one.
  if (!ob::Fits(lookup_start, at, 2, gxvalid->root.limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  return ReadLookupValue(lookup_start + at, gxvalid);
}

// Dispatches on the leading format word. Callers install lookupval_func beforehand to judge the
// values, and read subtable_length afterwards for the size of the lookup.
void GXV_Check_Lookup(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  enum : OB_UInt16 { kFormat0 = 0, kFormat2 = 2, kFormat4 = 4, kFormat6 = 6, kFormat8 = 8 };
  GXV_Limit_Check(table, 2, limit, gxvalid);
  // Format 4 translation needs this base; a lookup checked from inside a callback replaces it.
  gxvalid->lookuptbl_head = table;
  // A translation function chosen by the caller stays in place; the default only fills a null
  // slot.
  if (!gxvalid->lookupfmt4_trans) gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
  OB_UInt16 format = ob::PeekU16(table);
  const OB_Byte* p = table + 2;
  const OB_Byte* end = nullptr;
  switch (format) {
    case kFormat0:
      end = CheckFormat0(p, limit, gxvalid);
      break;
    case kFormat2:
      end = CheckSegments(p, limit, false, gxvalid);
      break;
    case kFormat4:
      end = CheckSegments(p, limit, true, gxvalid);
      break;
    case kFormat6:
      end = CheckFormat6(p, limit, gxvalid);
      break;
    case kFormat8:
      end = CheckFormat8(p, limit, gxvalid);
      break;
    default:
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
  // Measured from the format word, and written last because the header check used the same field
  // for its own length.
  gxvalid->subtable_length = static_cast<OB_UInt32>(end - table);
}

// ---- glyphs, points, names, arrays ---------------------------------------------------------

void GXV_Check_Glyph(OB_UInt16 /*glyph*/, GXV_Validator /*gxvalid*/) {
  // At the default level every glyph id passes, the deleted glyph 0xFFFF included.
}

// Loads the glyph into the face's slot, replacing what was there. Points count from 0, so an
// outline of 12 points accepts 0 to 11, and a glyph without points accepts none.
void GXV_Check_Contour_Point(OB_UInt16 glyph, OB_UInt16 point, GXV_Validator gxvalid) {
  OB_Face face = gxvalid->face;
  if (!face || KZ_OB_Load_Glyph(face, glyph, kPointLoadFlags) != OB_Err_Ok || !face->glyph)
    GXV_Fail(gxvalid, OB_Err_Invalid_Glyph_Index);
  OB_Int32 n_points = face->glyph->outline.n_points;
  if (static_cast<OB_Int32>(point) >= n_points) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

void GXV_Check_Name_Record(OB_UInt16 name_id, OB_UInt16 min_id, OB_UInt16 max_id,
                           GXV_Validator gxvalid) {
  // The permitted id range is tested first, which spares the search through the name table for an
  // id that is refused anyway.
  if (name_id < min_id || name_id > max_id) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  OB_UInt32 count = KZ_OB_Get_Sfnt_Name_Count(gxvalid->face);
  // One readable record with this id is enough, whatever its platform or language. Running off the
  // end means the id names nothing, and the check fails.
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_SfntName name;
    if (KZ_OB_Get_Sfnt_Name(gxvalid->face, i, &name) == OB_Err_Ok && name.name_id == name_id)
      return;
  }
  GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

// An empty range leaves min at 0xFF and max at 0, so min > max tells the caller that no byte was
// seen.
void GXV_Byte_Array_Range(const OB_Byte* table, const OB_Byte* limit, OB_Byte* min, OB_Byte* max,
                          GXV_Validator gxvalid) {
  *min = 0xFF;
  *max = 0;
  const OB_Byte* p = table;
  for (; p < limit; p++) {
    if (*p < *min) *min = *p;
    if (*p > *max) *max = *p;
  }
  gxvalid->subtable_length = static_cast<OB_UInt32>(p - table);
}

// Like the byte version, an empty range gives min 0xFFFF and max 0.
void GXV_UShort_Array_Range(const OB_Byte* table, const OB_Byte* limit, OB_UInt16* min,
                            OB_UInt16* max, GXV_Validator gxvalid) {
  *min = 0xFFFF;
  *max = 0;
  const OB_Byte* p = table;
  for (; p < limit; p += 2) {
    // Fails on an odd length, where one byte is left over for the last value.
    GXV_Limit_Check(p, 2, limit, gxvalid);
    OB_UInt16 v = ob::PeekU16(p);
    if (v < *min) *min = v;
    if (v > *max) *max = v;
  }
  gxvalid->subtable_length = static_cast<OB_UInt32>(p - table);
}

// ---- state tables ------------------------------------------------------------------------

int GXV_Glyph_Offset_Size(GXV_Glyph_Offset_Format format) {
  // There is no default case, so a value outside the enumeration falls through to -1. NONE,
  // although its own value is -1, has size 0.
  switch (format) {
    case GXV_GLYPHOFFSET_NONE:
      return 0;
    case GXV_GLYPHOFFSET_UCHAR:
    case GXV_GLYPHOFFSET_CHAR:
      return 1;
    case GXV_GLYPHOFFSET_USHORT:
    case GXV_GLYPHOFFSET_SHORT:
      return 2;
    case GXV_GLYPHOFFSET_ULONG:
    case GXV_GLYPHOFFSET_LONG:
      return 4;
  }
  return -1;
}

void GXV_State_Set_Lengths(OB_UInt16 table_size, OB_UInt16 class_table, OB_UInt16 state_array,
                           OB_UInt16 entry_table, OB_UInt16* class_length, OB_UInt16* state_length,
                           OB_UInt16* entry_length, GXV_Validator gxvalid) {
  // The order here fixes the meaning of the results: lengths come back in the order of the offsets
  // passed, wherever the parts lie in the table.
  OB_UInt16 offsets[3] = {class_table, state_array, entry_table};
  OB_UInt16 lengths[3];
  GXV_Lengths_From_UShort_Offsets(3, offsets, table_size, lengths, gxvalid);
  *class_length = lengths[0];
  *state_length = lengths[1];
  *entry_length = lengths[2];
}

void GXV_XState_Set_Lengths(OB_UInt32 table_size, OB_UInt32 class_table, OB_UInt32 state_array,
                            OB_UInt32 entry_table, OB_UInt32* class_length, OB_UInt32* state_length,
                            OB_UInt32* entry_length, GXV_Validator gxvalid) {
  OB_UInt32 offsets[3] = {class_table, state_array, entry_table};
  OB_UInt32 lengths[3];
  GXV_Lengths_From_ULong_Offsets(3, offsets, table_size, lengths, gxvalid);
  *class_length = lengths[0];
  *state_length = lengths[1];
  *entry_length = lengths[2];
}

// Runs in dependent steps: the part lengths bound each scan, the classes give the row width, the
// state array gives the highest entry index, and that index says how many entries to check. The
// statetable callbacks must be set before the call.
void GXV_Check_State_Machine(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kStateHeaderSize, limit, gxvalid);
  OB_UInt16 n_classes = ob::PeekU16(table), class_offset = ob::PeekU16(table + 2),
            state_offset = ob::PeekU16(table + 4), entry_offset = ob::PeekU16(table + 6);
  if (n_classes >= kMaxStateClasses) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  GXV_StateTable_Callbacks& cb = gxvalid->statetable;
  // The optional data right after the header is loaded before the lengths are set, so a custom
  // setup function can use what it found.
  if (cb.optdata_load_func) cb.optdata_load_func(table + kStateHeaderSize, limit, gxvalid);
  // A subtable with further parts can supply its own function, which then has to fill in all three
  // lengths.
  GXV_StateTable_Subtable_Setup_Func setup =
      cb.subtable_setup_func ? cb.subtable_setup_func : GXV_State_Set_Lengths;
  OB_UInt16 class_length = 0, state_length = 0, entry_length = 0;
  setup(static_cast<OB_UInt16>(limit - table), class_offset, state_offset, entry_offset,
        &class_length, &state_length, &entry_length, gxvalid);

  OB_UInt32 max_class;
  if (class_offset != 0)
    max_class = CheckStateClasses(table + class_offset, class_length, n_classes, gxvalid);
  else
    max_class = static_cast<OB_UInt32>(n_classes) - 1;
  // No class at all (count 0, no class table) leaves rows of no bytes: refused.
  if (class_offset == 0 && n_classes == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // The refusal above must come first: with n_classes 0 and no class table, max_class has wrapped
  // to 0xFFFFFFFF and this sum would be 0, a divisor in the scans that follow.
  const OB_UInt32 row = max_class + 1;

  OB_UInt32 max_entry = 0;
  if (state_offset != 0)
    max_entry = CheckStateArray(table + state_offset, state_length, row, gxvalid);
  // State cells that refer to entries need an entry table. When all cells are 0 its absence is
  // tolerated.
  if (max_entry != 0 && entry_offset == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  if (entry_offset != 0)
    CheckStateEntries(table + state_offset, state_offset, state_length, row, table + entry_offset,
                      entry_length, max_entry, table, limit, gxvalid);
  // The machine is taken to fill the whole span it was given, overwriting any length left by
  // nested checks.
  gxvalid->subtable_length = static_cast<OB_UInt32>(limit - table);
}

// The counterpart with 32-bit header fields. Classes come from a lookup table instead of a byte
// array, and state cells are 16-bit entry indexes instead of bytes.
void GXV_Check_Extended_State_Machine(const OB_Byte* table, const OB_Byte* limit,
                                      GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kXStateHeaderSize, limit, gxvalid);
  GXV_XStateTable_Callbacks& cb = gxvalid->xstatetable;
  // Stored in the shared record because the class callback compares each lookup value with it.
  cb.nClasses = ob::PeekU32(table);
  OB_UInt32 class_offset = ob::PeekU32(table + 4), state_offset = ob::PeekU32(table + 8),
            entry_offset = ob::PeekU32(table + 12);
  // Keeps class ids within 16 bits, as needed for maxClassID.
  if (cb.nClasses >= kMaxXStateClasses) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  if (cb.optdata_load_func) cb.optdata_load_func(table + kXStateHeaderSize, limit, gxvalid);
  GXV_XStateTable_Subtable_Setup_Func setup =
      cb.subtable_setup_func ? cb.subtable_setup_func : GXV_XState_Set_Lengths;
  OB_UInt32 class_length = 0, state_length = 0, entry_length = 0;
  OB_UInt64 size = static_cast<OB_UInt64>(limit - table);
  // A span over 4 GB is clamped, not truncated, to fit the 32-bit size.
  setup(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<OB_UInt32>(size), class_offset, state_offset,
        entry_offset, &class_length, &state_length, &entry_length, gxvalid);

  OB_UInt32 max_class;
  if (class_offset != 0) {
    // The lookup callbacks are taken over for the class table and not restored, so a caller or
    // entry callback that checks another lookup has to install its own again.
    gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
    gxvalid->lookupval_func = XStateClassValue;
    gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
    // Reset for each machine, because the callback only ever raises it and a value from an earlier
    // subtable would widen the rows. It starts from 0 here, not from the predefined classes.
    cb.maxClassID = 0;
    GXV_Check_Lookup(table + class_offset, table + class_offset + class_length, gxvalid);
    if (gxvalid->subtable_length < class_length) class_length = gxvalid->subtable_length;
    max_class = cb.maxClassID;
  } else {
    // No class at all (count 0, no class table) leaves rows of no entries: refused.
    if (cb.nClasses == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    max_class = cb.nClasses - 1;
    cb.maxClassID = static_cast<OB_UInt16>(max_class);
  }
  // 64-bit, so that the row products below cannot overflow.
  const OB_UInt64 row = static_cast<OB_UInt64>(max_class) + 1;

  OB_UInt32 max_entry = 0;
  if (state_offset != 0) {
    const OB_Byte* states = table + state_offset;
    // Two full rows of two-byte cells are the minimum: six classes need 24 bytes.
    if (static_cast<OB_UInt64>(state_length) < 2 * row * 2) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    OB_UInt64 n_states = state_length / (row * 2);
    for (OB_UInt64 i = 0; i < n_states * row; i++) {
      OB_UInt16 v = ob::PeekU16(states + 2 * i);
      if (v > max_entry) max_entry = v;
    }
  }
  if (max_entry != 0 && entry_offset == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  if (entry_offset != 0) {
    const int field = GXV_Glyph_Offset_Size(cb.entry_glyphoffset_fmt);
    if (field < 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    const OB_UInt64 entry_size = 4 + static_cast<OB_UInt64>(field);
    const OB_Byte* entries = table + entry_offset;
    // The entry table must hold every index the states use, or the check fails. A highest index of
    // 9 with a four-byte field needs 10 x 8 = 80 bytes. This single test covers all reads in the
    // loop below.
    if ((static_cast<OB_UInt64>(max_entry) + 1) * entry_size > entry_length)
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    for (OB_UInt32 i = 0; i <= max_entry; i++) {
      const OB_Byte* p = entries + i * entry_size;
      OB_UInt16 new_state = ob::PeekU16(p), flags = ob::PeekU16(p + 2);
      GXV_StateTable_GlyphOffsetDesc glyph_offset = ReadGlyphOffset(p + 4, field);
      OB_UInt16 state = static_cast<OB_UInt16>(new_state / row);
      if (cb.entry_validate_func)
        cb.entry_validate_func(state, flags, glyph_offset, table, limit, gxvalid);
    }
  }
  gxvalid->subtable_length = static_cast<OB_UInt32>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
}

// Must run before any callback is set: it clears the whole record, which leaves the callbacks null
// apart from the format 4 default.
void GXV_Validator_Init(GXV_Validator gxvalid, const OB_Byte* base, const OB_Byte* limit,
                        OB_Face face) {
  GXV_ValidatorRec_ blank = {};
  *gxvalid = blank;
  // Comes after the clearing, since root is part of the record just overwritten.
  OB_Validator_Setup(&gxvalid->root, base, limit, OB_VALIDATE_DEFAULT);
  gxvalid->face = face;
  gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
}

#endif
