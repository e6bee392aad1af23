// Legacy embedded bitmaps: the strike table parsed into records at face opening,
// strike choice, and glyph images drawn from 'EBDT'/'bdat' (compounds by bounded
// recursion), with vertical metrics made up for horizontal-only strikes and
// cropping on request. Every count and offset read from the strike table is
// checked against the table's size before anything is allocated or read.
#include "sfnt/legacy_bitmaps.h"

#include <string.h>

#include "engine/build_config.h"
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "ombrel/glyph_slot.h"
#include "sfnt/embedded_bitmaps.h"

#if OMBREL_LEVEL_LEGACY

using ob::PeekU16;
using ob::PeekU32;

namespace {

constexpr OB_UInt32 kTagEBLC = OB_MAKE_TAG('E', 'B', 'L', 'C');
constexpr OB_UInt32 kTagBloc = OB_MAKE_TAG('b', 'l', 'o', 'c');
constexpr OB_UInt32 kTagEBDT = OB_MAKE_TAG('E', 'B', 'D', 'T');
constexpr OB_UInt32 kTagBdat = OB_MAKE_TAG('b', 'd', 'a', 't');
constexpr OB_UInt32 kVersion2 = 0x00020000;
// The strike count is a 32-bit field. Capping it before use keeps count * kStrikeSize and the
// signed count passed to NewArray far from overflow.
constexpr OB_UInt32 kMaxStrikes = 0xFFFF;
constexpr OB_UInt32 kHeaderSize = 8;
constexpr OB_UInt32 kStrikeSize = 48;
constexpr OB_UInt32 kRangeEntrySize = 8;
constexpr OB_UInt32 kIndexHeaderSize = 8;
constexpr OB_UInt32 kSmallMetricsSize = 5;
constexpr OB_UInt32 kBigMetricsSize = 8;
// A component is a 16-bit glyph code followed by two signed bytes, dx and dy.
constexpr OB_UInt32 kComponentSize = 4;
// Strike records store each ppem in one byte, so a larger request could match no strike.
constexpr OB_Int32 kMaxPpem = 255;

// A frame of `count` bytes at `pos`, proven to end by `limit`.
OB_Error FrameAt(OB_Stream stream, OB_UInt64 pos, OB_UInt64 count, OB_UInt64 limit) {
  // The order of the two tests matters: once pos <= limit holds, limit - pos cannot wrap.
  // Comparing pos + count with limit instead could overflow for a huge count. On success the
  // caller owns an open frame and must close it; on failure there is none to close.
  if (pos > limit || count > limit - pos) return OB_Err_Invalid_File_Format;
  OB_Error error = OB_Stream_SetPos(stream, static_cast<OB_UInt32>(pos));
  if (!error) error = OB_Stream_OpenFrame(stream, static_cast<OB_UInt32>(count));
  return error;
}

// Twelve one-byte fields, signed except max_width: a descender byte of 0xFD becomes -3, while a
// width byte of 0xFD stays 253.
void ReadLineMetrics(const OB_Byte* p, SFNT_Legacy_LineMetrics* m) {
  m->ascender = static_cast<OB_Int8>(p[0]);
  m->descender = static_cast<OB_Int8>(p[1]);
  m->max_width = p[2];
  m->caret_slope_numerator = static_cast<OB_Int8>(p[3]);
  m->caret_slope_denominator = static_cast<OB_Int8>(p[4]);
  m->caret_offset = static_cast<OB_Int8>(p[5]);
  m->min_origin_sb = static_cast<OB_Int8>(p[6]);
  m->min_advance_sb = static_cast<OB_Int8>(p[7]);
  m->max_before_bl = static_cast<OB_Int8>(p[8]);
  m->min_after_bl = static_cast<OB_Int8>(p[9]);
  m->pads[0] = static_cast<OB_Int8>(p[10]);
  m->pads[1] = static_cast<OB_Int8>(p[11]);
}

// The strike table's place in the stream.
struct Table {
  // Both are absolute stream positions, end being one past the last byte. They are 64-bit so that
  // start + length cannot wrap.
  OB_UInt64 start;
  OB_UInt64 end;
};

// Offsets of index formats 1 (32-bit) and 3 (16-bit): last - first + 2 of them,
// each made relative to the start of 'EBDT'.
OB_Error SFNT_EBLC_ReadRangeOffsets(OB_Stream stream, OB_Memory memory, const Table& table,
                                    SFNT_Legacy_RangeRec* range, OB_UInt64 pos) {
  // Without this test the unsigned count below would wrap for a reversed range. A range of glyphs
  // 10 to 12 gives count 4: one offset per glyph, and a last one that marks where glyph 12 ends.
  if (range->last_glyph < range->first_glyph) return OB_Err_Invalid_File_Format;
  const OB_UInt32 count = range->last_glyph - range->first_glyph + 2u;
  const OB_UInt32 width = range->index_format == 1 ? 4 : 2;
  // The frame is opened before allocating, so a count larger than the table can hold fails here
  // and never reaches NewArray.
  OB_Error error = FrameAt(stream, pos, OB_UInt64{count} * width, table.end);
  if (error) return error;
  range->glyph_offsets = ob::NewArray<OB_UInt32>(memory, static_cast<OB_Int32>(count), &error);
  if (!error) {
    for (OB_UInt32 i = 0; i < count; i++) {
      const OB_Byte* p = stream->cursor + OB_UInt64{width} * i;
      const OB_UInt32 offset = width == 4 ? PeekU32(p) : PeekU16(p);
      range->glyph_offsets[i] = offset + range->image_offset;  // wraps like the stored field
    }
    // num_glyphs counts offsets here, so it is one more than the glyphs in the range.
    // SFNT_EBLC_LocateInRange relies on that to read entry k + 1.
    range->num_glyphs = count;
  }
  // Reached after a failed allocation too, so the frame is closed on both paths.
  OB_Stream_CloseFrame(stream);
  return error;
}

// Glyph codes of index formats 4 (with their offsets) and 5.
OB_Error SFNT_EBLC_ReadRangeCodes(OB_Stream stream, OB_Memory memory, const Table& table,
                                  SFNT_Legacy_RangeRec* range, OB_UInt64 pos, OB_UInt32 count) {
  // A format-4 entry is a glyph code and a 16-bit offset (4 bytes); a format-5 entry is the code
  // alone (2 bytes), as its images share one size.
  const bool pairs = range->index_format == 4;
  const OB_UInt64 entry = pairs ? 4 : 2;
  OB_Error error = FrameAt(stream, pos, OB_UInt64{count} * entry, table.end);
  if (error) return error;
  // An empty list is accepted: num_glyphs stays as it was, no array is made, and lookups in the
  // range find nothing.
  if (count) {
    range->glyph_codes = ob::NewArray<OB_UInt16>(memory, static_cast<OB_Int32>(count), &error);
    if (!error && pairs)
      range->glyph_offsets = ob::NewArray<OB_UInt32>(memory, static_cast<OB_Int32>(count), &error);
    if (!error) {
      for (OB_UInt32 i = 0; i < count; i++) {
        const OB_Byte* p = stream->cursor + entry * i;
        range->glyph_codes[i] = PeekU16(p);
        if (pairs) range->glyph_offsets[i] = PeekU16(p + 2) + range->image_offset;
      }
      // Set only once the arrays are filled. If the second allocation fails, the first array stays
      // attached to the range and SFNT_EBLC_Release frees it.
      range->num_glyphs = count;
    }
  }
  OB_Stream_CloseFrame(stream);
  return error;
}

// Reads the 8-byte header shared by the index formats, then hands the position just after it to
// the reader for that format. Arrays allocated on the way belong to the range, even when an error
// is returned.
OB_Error SFNT_EBLC_ReadIndexRange(OB_Stream stream, OB_Memory memory, const Table& table,
                                  SFNT_Legacy_RangeRec* range) {
  OB_Error error = FrameAt(stream, range->table_offset, kIndexHeaderSize, table.end);
  if (error) return error;
  range->index_format = PeekU16(stream->cursor);
  range->image_format = PeekU16(stream->cursor + 2);
  range->image_offset = PeekU32(stream->cursor + 4);
  OB_Stream_CloseFrame(stream);
  const OB_UInt64 body = OB_UInt64{range->table_offset} + kIndexHeaderSize;

  // Formats 1 and 3 list offsets for consecutive glyphs, 4 lists codes with offsets, 2 and 5 give
  // one image size and one set of metrics for the whole range. Format 2 needs no arrays, because
  // its offsets are computed at lookup.
  switch (range->index_format) {
    case 1:
    case 3:
      return SFNT_EBLC_ReadRangeOffsets(stream, memory, table, range, body);
    case 2:
    case 5: {
      // Image size (4) and big metrics (8) make 12 bytes; format 5 adds a 4-byte glyph count,
      // making 16, which is why its codes start at body + 16.
      error = FrameAt(stream, body, 4 + kBigMetricsSize + (range->index_format == 5 ? 4 : 0),
                      table.end);
      if (error) return error;
      range->image_size = PeekU32(stream->cursor);
      SFNT_Read_Big_Metrics(stream->cursor + 4, &range->metrics);
      // Has to be read before the frame closes, since cursor points into the frame.
      const OB_UInt32 count =
          range->index_format == 5 ? PeekU32(stream->cursor + 4 + kBigMetricsSize) : 0;
      OB_Stream_CloseFrame(stream);
      if (range->index_format == 2) return OB_Err_Ok;
      return SFNT_EBLC_ReadRangeCodes(stream, memory, table, range, body + 16, count);
    }
    case 4: {
      error = FrameAt(stream, body, 4, table.end);
      if (error) return error;
      const OB_UInt32 count = PeekU32(stream->cursor);
      OB_Stream_CloseFrame(stream);
      return SFNT_EBLC_ReadRangeCodes(stream, memory, table, range, body + 4, count);
    }
    default:
      return OB_Err_Invalid_File_Format;
  }
}

// Works in two passes: the whole range array is copied out under one frame, and after that frame
// is closed each range's own header and arrays are read through frames of their own. Range offsets
// in the table count from the start of this array, not from the start of the table.
OB_Error ReadStrikeRanges(OB_Stream stream, OB_Memory memory, const Table& table,
                          SFNT_Legacy_StrikeRec* strike, OB_UInt32 count) {
  const OB_UInt64 array = table.start + strike->ranges_offset;
  OB_Error error = FrameAt(stream, array, OB_UInt64{count} * kRangeEntrySize, table.end);
  if (error) return error;
  if (count)
    strike->ranges =
        ob::NewArray<SFNT_Legacy_RangeRec>(memory, static_cast<OB_Int32>(count), &error);
  if (!error) {
    for (OB_UInt32 i = 0; i < count; i++) {
      const OB_Byte* p = stream->cursor + kRangeEntrySize * i;
      SFNT_Legacy_RangeRec& range = strike->ranges[i];
      range.first_glyph = PeekU16(p);
      range.last_glyph = PeekU16(p + 2);
      const OB_UInt64 at = array + PeekU32(p + 4);
      // Past the table: its header read below fails.
      range.table_offset = at < table.end ? static_cast<OB_UInt32>(at) : 0xFFFFFFFFu;
    }
    // Set before the index headers are read, so that after an error in the loop below
    // SFNT_EBLC_Release still visits these ranges and frees what they hold.
    strike->num_ranges = count;
  }
  OB_Stream_CloseFrame(stream);
  for (OB_UInt32 i = 0; !error && i < strike->num_ranges; i++)
    error = SFNT_EBLC_ReadIndexRange(stream, memory, table, &strike->ranges[i]);
  return error;
}

// ---- glyph images ---------------------------------------------------------------

struct Location {
  // Kept relative because the image table is located later, at load time; SFNT_EBDT_ReadGlyph adds
  // its start.
  OB_UInt32 offset;  // from the start of 'EBDT'
  const SFNT_Legacy_RangeRec* range;
};

// Where a glyph of the strike lies; OB_Err_Invalid_Argument when it is not there.
OB_Error SFNT_EBLC_LocateInRange(const SFNT_Legacy_RangeRec& range, OB_UInt32 glyph,
                                 Location* loc) {
  // The caller has checked first_glyph <= glyph <= last_glyph, so this unsigned subtraction does
  // not wrap.
  const OB_UInt32 k = glyph - range.first_glyph;
  OB_UInt64 offset;
  switch (range.index_format) {
    case 1:
    case 3:
      // A glyph whose offset equals the next one has no image: without this test
      // the image of the glyph after it would be read in its place.
      if (k + 1 >= range.num_glyphs || range.glyph_offsets[k] == range.glyph_offsets[k + 1])
        return OB_Err_Invalid_Argument;
      offset = range.glyph_offsets[k];
      break;
    case 2:
      // With image_offset 100 and image_size 20, the glyph at k = 3 lies at 160. The product is
      // taken in 64 bits, so an oversized result is caught by the test after the switch and does
      // not wrap to a wrong image.
      offset = range.image_offset + OB_UInt64{k} * range.image_size;
      break;
    case 4:
    case 5: {
      // Codes are scanned from the start, so they need not be sorted, and the first of two equal
      // codes wins. In format 5 the image position follows the index in this list, not the
      // distance from first_glyph.
      OB_UInt32 i = 0;
      while (i < range.num_glyphs && range.glyph_codes[i] != glyph) i++;
      if (i == range.num_glyphs) return OB_Err_Invalid_Argument;
      offset = range.index_format == 4 ? range.glyph_offsets[i]
                                       : range.image_offset + OB_UInt64{i} * range.image_size;
      break;
    }
    default:
      return OB_Err_Invalid_Argument;
  }
  if (offset > 0xFFFFFFFFu) return OB_Err_Invalid_Argument;
  loc->offset = static_cast<OB_UInt32>(offset);
  // Borrowed from the face's strike records: a Location must not be used after SFNT_EBLC_Release.
  loc->range = &range;
  return OB_Err_Ok;
}

// The first range that spans the glyph decides. If the glyph has no image there, the search ends
// with that error and a later overlapping range is not tried.
OB_Error SFNT_EBLC_LocateGlyph(const SFNT_Legacy_StrikeRec& strike, OB_UInt32 glyph,
                               Location* loc) {
  if (glyph < strike.start_glyph || glyph > strike.end_glyph) return OB_Err_Invalid_Argument;
  for (OB_UInt32 i = 0; i < strike.num_ranges; i++) {
    const SFNT_Legacy_RangeRec& range = strike.ranges[i];
    if (range.first_glyph <= glyph && glyph <= range.last_glyph)
      return SFNT_EBLC_LocateInRange(range, glyph, loc);
  }
  return OB_Err_Invalid_Argument;
}

// What stays the same while one glyph is drawn, passed down through nested compounds. Each
// component is looked up in the same strike and drawn into the same bitmap; position and depth
// travel as separate arguments.
struct Decoder {
  OB_GlyphSlot slot;
  OB_Stream stream;
  const SFNT_Legacy_StrikeRec* strike;
  OB_Bitmap* bitmap;
  SFNT_Sbit_Metrics* metrics;
  OB_UInt64 ebdt_start;
  OB_UInt64 ebdt_end;
};

// The target bitmap from the first glyph's metrics.
OB_Error SetUpBitmap(Decoder* d, const SFNT_Sbit_Metrics& m) {
  OB_Bitmap* bitmap = d->bitmap;
  const OB_Int32 width = m.width;
  OB_Int32 pitch;
  // Pitch is the row width rounded up to whole bytes. A width of 10 takes 2 bytes at depth 1, 3 at
  // depth 2, 5 at depth 4 and 10 at depth 8. Another depth is rejected here, before any pixels are
  // copied.
  switch (d->strike->bit_depth) {
    case 1:
      bitmap->pixel_mode = OB_PIXEL_MODE_MONO;
      pitch = (width + 7) >> 3;
      break;
    case 2:
      bitmap->pixel_mode = OB_PIXEL_MODE_GRAY2;
      pitch = (width + 3) >> 2;
      break;
    case 4:
      bitmap->pixel_mode = OB_PIXEL_MODE_GRAY4;
      pitch = (width + 1) >> 1;
      break;
    case 8:
      bitmap->pixel_mode = OB_PIXEL_MODE_GRAY;
      pitch = width;
      break;
    default:
      return OB_Err_Invalid_File_Format;
  }
  bitmap->num_grays = static_cast<OB_UInt16>(1u << d->strike->bit_depth);
  bitmap->width = width;
  bitmap->rows = m.height;
  bitmap->pitch = pitch;
  const OB_Int32 size = pitch * bitmap->rows;
  // A zero width or height is a valid blank glyph and gets no buffer. SFNT_EBDT_PlaceBits never
  // touches the buffer then: an image that fits has size 0 and returns early.
  return size ? OB_GlyphSlot_AllocateBitmap(d->slot, size) : OB_Err_Ok;
}

// `count` (at most 8) bits of src from bit `pos`, most significant first.
OB_UInt32 TakeBits(const OB_Byte* src, OB_UInt64 pos, OB_UInt32 count) {
  const OB_UInt64 byte = pos >> 3;
  const OB_UInt32 shift = static_cast<OB_UInt32>(pos & 7);
  OB_UInt32 window = static_cast<OB_UInt32>(src[byte]) << 8;
  // The second byte is read only when the bits cross into it, so the last field of an image does
  // not read past its frame. For bytes AB CD, pos 5 and count 6, the window is 0xABCD, shifted
  // right by 5 and masked with 0x3F: the result is 30.
  if (shift + count > 8) window |= src[byte + 1];
  return (window >> (16 - shift - count)) & ((1u << count) - 1);
}

// The inverse of TakeBits: writing 30 as 6 bits at pos 5 ORs 0x03 into the first byte and 0xC0
// into the next. Bits are only ever set, so overlapping components merge, and the buffer must
// start out as zeros for the result to be right.
void OrBits(OB_Byte* dst, OB_UInt64 pos, OB_UInt32 count, OB_UInt32 bits) {
  const OB_UInt64 byte = pos >> 3;
  const OB_UInt32 shift = static_cast<OB_UInt32>(pos & 7);
  const OB_UInt32 window = bits << (16 - shift - count);
  dst[byte] |= static_cast<OB_Byte>(window >> 8);
  if (shift + count > 8) dst[byte + 1] |= static_cast<OB_Byte>(window);
}

// Copies an image of rows padded to bytes, or one bit stream, into the bitmap at (x, y).
OB_Error SFNT_EBDT_CopyBits(Decoder* d, const OB_Byte* src, const SFNT_Sbit_Metrics& m, OB_Int32 x,
                            OB_Int32 y, bool byte_aligned) {
  OB_Bitmap* bitmap = d->bitmap;
  const OB_UInt64 depth = d->strike->bit_depth;
  const OB_UInt64 row_bits = OB_UInt64{m.width} * depth;
  // A mono image 10 pixels wide starts its second row at bit 16 when rows are padded, but at bit
  // 10 in a bit stream.
  const OB_UInt64 src_row_bits = byte_aligned ? ((row_bits + 7) >> 3) * 8 : row_bits;
  const OB_Int64 pitch = bitmap->pitch < 0 ? -OB_Int64{bitmap->pitch} : bitmap->pitch;
  for (OB_Int64 r = 0; r < m.height; r++) {
    const OB_Int64 row = y + r;
    // A bitmap of negative pitch is filled from its last row up.
    const OB_Int64 line = bitmap->pitch < 0 ? bitmap->rows - 1 - row : row;
    OB_Byte* dst = bitmap->buffer + line * pitch;
    const OB_UInt64 from = r * src_row_bits;
    const OB_UInt64 to = OB_UInt64(x) * depth;
    // Moves up to 8 bits at a time, since source and target may start at different bit positions
    // within a byte. A 10-bit row goes as 8 bits, then 2, and bits beyond the row are left alone.
    // Bounds are the caller's duty: SFNT_EBDT_PlaceBits checks both the target rectangle and the
    // source size.
    for (OB_UInt64 done = 0; done < row_bits;) {
      const OB_UInt32 count = row_bits - done < 8 ? static_cast<OB_UInt32>(row_bits - done) : 8;
      OrBits(dst, to + done, count, TakeBits(src, from + done, count));
      done += count;
    }
  }
  return OB_Err_Ok;
}

// Places a simple image at (x, y): it must lie inside the bitmap.
OB_Error SFNT_EBDT_PlaceBits(Decoder* d, OB_UInt64 pos, const SFNT_Sbit_Metrics& m, OB_Int32 x,
                             OB_Int32 y, bool byte_aligned) {
  const OB_Bitmap* bitmap = d->bitmap;
  // Component offsets are signed and add up through nested compounds, so x and y can be negative
  // here. An image that sticks out is refused, not clipped, which fails the whole glyph.
  if (x < 0 || y < 0 || OB_Int64{x} + m.width > bitmap->width ||
      OB_Int64{y} + m.height > bitmap->rows)
    return OB_Err_Invalid_Argument;
  const OB_UInt64 depth = d->strike->bit_depth;
  const OB_UInt64 row_bits = OB_UInt64{m.width} * depth;
  // A mono image of 10 by 5 takes 2 * 5 = 10 bytes with padded rows, but (50 + 7) >> 3 = 7 bytes
  // as one bit stream.
  const OB_UInt64 size =
      byte_aligned ? ((row_bits + 7) >> 3) * m.height : (row_bits * m.height + 7) >> 3;
  if (size == 0) return OB_Err_Ok;
  OB_Error error = FrameAt(d->stream, pos, size, d->ebdt_end);
  if (error) return error;
  error = SFNT_EBDT_CopyBits(d, d->stream->cursor, m, x, y, byte_aligned);
  OB_Stream_CloseFrame(d->stream);
  return error;
}

// Declared ahead because it and ReadCompound call each other.
OB_Error SFNT_EBDT_ReadGlyph(Decoder* d, const Location& loc, OB_Int32 x, OB_Int32 y, int depth);

// Components (glyph, dx, dy) of a compound, each drawn at its offset.
OB_Error ReadCompound(Decoder* d, OB_UInt64 pos, OB_Int32 x, OB_Int32 y, int depth) {
  OB_Error error = FrameAt(d->stream, pos, 2, d->ebdt_end);
  if (error) return error;
  const OB_UInt32 count = PeekU16(d->stream->cursor);
  OB_Stream_CloseFrame(d->stream);
  for (OB_UInt32 i = 0; i < count; i++) {
    // One small frame per component, closed before the recursive call, because drawing the
    // component opens frames on the same stream. The fields are copied out first for the same
    // reason.
    error =
        FrameAt(d->stream, pos + 2 + OB_UInt64{kComponentSize} * i, kComponentSize, d->ebdt_end);
    if (error) return error;
    const OB_UInt32 glyph = PeekU16(d->stream->cursor);
    const OB_Int32 dx = static_cast<OB_Int8>(d->stream->cursor[2]);
    const OB_Int32 dy = static_cast<OB_Int8>(d->stream->cursor[3]);
    OB_Stream_CloseFrame(d->stream);
    Location component;
    error = SFNT_EBLC_LocateGlyph(*d->strike, glyph, &component);
    // Offsets accumulate: a component at dx 3 inside a compound placed at x 2 is drawn at x 5. The
    // first component that cannot be found or drawn ends the compound with its error.
    if (!error) error = SFNT_EBDT_ReadGlyph(d, component, x + dx, y + dy, depth + 1);
    if (error) return error;
  }
  return OB_Err_Ok;
}

// The glyph's metrics: small or big ones before the image, or the range's.
OB_Error SFNT_EBDT_ReadMetrics(Decoder* d, const Location& loc, OB_UInt64 pos, SFNT_Sbit_Metrics* m,
                               OB_UInt64* after) {
  // Image formats 1, 2 and 8 start with 5 bytes of small metrics, 6, 7 and 9 with 8 bytes of big
  // ones. `after` receives the position of what follows them, so callers need not know which kind
  // was read.
  switch (loc.range->image_format) {
    case 1:
    case 2:
    case 8:
    case 6:
    case 7:
    case 9: {
      const bool small = loc.range->image_format <= 2 || loc.range->image_format == 8;
      const OB_UInt32 size = small ? kSmallMetricsSize : kBigMetricsSize;
      OB_Error error = FrameAt(d->stream, pos, size, d->ebdt_end);
      if (error) return error;
      if (small)
        SFNT_Read_Small_Metrics(d->stream->cursor, m);
      else
        SFNT_Read_Big_Metrics(d->stream->cursor, m);
      OB_Stream_CloseFrame(d->stream);
      *after = pos + size;
      return OB_Err_Ok;
    }
    case 5:
      // Format 5 stores no metrics with the image, and only index formats 2 and 5 fill
      // range->metrics. With another index format there would be nothing meaningful to copy.
      if (loc.range->index_format != 2 && loc.range->index_format != 5)
        return OB_Err_Invalid_File_Format;
      *m = loc.range->metrics;
      *after = pos;
      return OB_Err_Ok;
    default:
      return OB_Err_Invalid_File_Format;
  }
}

// Entered at depth 0 for the requested glyph and again, one level deeper, for each component.
// Metrics are read at every level, since a simple component needs its own size to be decoded.
OB_Error SFNT_EBDT_ReadGlyph(Decoder* d, const Location& loc, OB_Int32 x, OB_Int32 y, int depth) {
  // A compound that names itself, directly or not, ends here.
  if (depth > SFNT_LEGACY_SBIT_MAX_DEPTH) return OB_Err_Invalid_File_Format;
  SFNT_Sbit_Metrics m;
  OB_UInt64 data = 0;
  OB_Error error = SFNT_EBDT_ReadMetrics(d, loc, d->ebdt_start + loc.offset, &m, &data);
  if (error) return error;
  // Only the outermost glyph sets the reported metrics and the bitmap's size. Doing this for a
  // component would replace the bitmap its siblings are being drawn into.
  if (depth == 0) {
    *d->metrics = m;
    error = SetUpBitmap(d, m);
    if (error) return error;
  }
  // Formats 1 and 6 pad rows to bytes; 2, 5 and 7 are one continuous bit stream. Unknown formats
  // were already turned away by SFNT_EBDT_ReadMetrics, so the default case sees 9 alone.
  switch (loc.range->image_format) {
    case 1:
    case 6:
      return SFNT_EBDT_PlaceBits(d, data, m, x, y, true);
    case 2:
    case 5:
    case 7:
      return SFNT_EBDT_PlaceBits(d, data, m, x, y, false);
    case 8:  // one pad byte before the components
      return ReadCompound(d, data + 1, x, y, depth);
    default:  // 9
      return ReadCompound(d, data, x, y, depth);
  }
}

// Tests whole bytes, so any unused bits at the end of a row must be 0 for it to count as empty.
// Needs a positive pitch, which SFNT_EBDT_TrimBitmap checks first.
bool RowEmpty(const OB_Bitmap* b, OB_Int32 row) {
  const OB_Byte* line = b->buffer + OB_Int64{row} * b->pitch;
  for (OB_Int32 i = 0; i < b->pitch; i++)
    if (line[i]) return false;
  return true;
}

// For 1-bit bitmaps only: column 10 is tested in byte 1 with mask 0x20. It looks at b->rows rows,
// so the trimmed row count must be stored in the bitmap beforehand.
bool ColumnEmpty(const OB_Bitmap* b, OB_Int32 column) {
  const OB_Byte mask = static_cast<OB_Byte>(0x80 >> (column & 7));
  for (OB_Int32 r = 0; r < b->rows; r++)
    if (b->buffer[OB_Int64{r} * b->pitch + (column >> 3)] & mask) return false;
  return true;
}

}  // namespace

// ---- strike table --------------------------------------------------------------

OB_Error SFNT_EBLC_Parse(SFNT_Face face, OB_Stream stream) {
  // Cleared first, so that an early return leaves the face with no strikes.
  face->legacy_num_strikes = 0;
  face->sbit_num_strikes = 0;
  OB_Memory memory = face->root.memory;
  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, kTagEBLC, stream, &length);
  // Any failure to find 'EBLC' falls back to 'bloc'; if both fail, the error of the second lookup
  // is returned.
  if (error) error = face->goto_table(face, kTagBloc, stream, &length);
  if (error) return error;
  const Table table = {OB_Stream_GetPos(stream), OB_UInt64{OB_Stream_GetPos(stream)} + length};

  error = FrameAt(stream, table.start, kHeaderSize, table.end);
  if (error) return error;
  const OB_UInt32 version = PeekU32(stream->cursor);
  const OB_UInt32 count = PeekU32(stream->cursor + 4);
  OB_Stream_CloseFrame(stream);
  if (version != kVersion2 || count > kMaxStrikes) return OB_Err_Invalid_File_Format;
  if (count == 0) return OB_Err_Ok;

  error = FrameAt(stream, table.start + kHeaderSize, OB_UInt64{count} * kStrikeSize, table.end);
  if (error) return error;
  SFNT_Legacy_StrikeRec* strikes =
      ob::NewArray<SFNT_Legacy_StrikeRec>(memory, static_cast<OB_Int32>(count), &error);
  // Range counts are needed only while parsing, so they live in a scratch array and not in the
  // strike records.
  OB_UInt32* range_counts = error ? nullptr : ob::NewArray<OB_UInt32>(memory, count, &error);
  if (!error) {
    for (OB_UInt32 i = 0; i < count; i++) {
      const OB_Byte* p = stream->cursor + kStrikeSize * i;
      SFNT_Legacy_StrikeRec& s = strikes[i];
      s.ranges_offset = PeekU32(p);
      range_counts[i] = PeekU32(p + 8);
      ReadLineMetrics(p + 16, &s.hori);
      ReadLineMetrics(p + 28, &s.vert);
      s.start_glyph = PeekU16(p + 40);
      s.end_glyph = PeekU16(p + 42);
      s.x_ppem = p[44];
      s.y_ppem = p[45];
      s.bit_depth = p[46];
      s.flags = static_cast<OB_Int8>(p[47]);
    }
  }
  OB_Stream_CloseFrame(stream);
  if (error) {
    OB_Memory_Free(memory, strikes);
    return error;
  }
  // Attached to the face before the ranges are read, so that one call to SFNT_EBLC_Release can
  // undo a partly finished parse. That call walks all strikes, so the ones not reached yet must
  // still have num_ranges 0, which this loop does not set: it has to come from NewArray.
  face->legacy_strikes = strikes;
  face->legacy_num_strikes = count;
  for (OB_UInt32 i = 0; !error && i < count; i++)
    error = ReadStrikeRanges(stream, memory, table, &strikes[i], range_counts[i]);
  OB_Memory_Free(memory, range_counts);
  if (error) {
    SFNT_EBLC_Release(face);
    return error;
  }
  // Published last: sbit_num_strikes stays 0 unless every range of every strike was read.
  face->sbit_num_strikes = count;
  return OB_Err_Ok;
}

// Frees from the inside out: the arrays of each range, then the ranges, then the strikes. With
// legacy_num_strikes at 0 the loop does nothing, which also covers a second call.
void SFNT_EBLC_Release(SFNT_Face face) {
  OB_Memory memory = face->root.memory;
  for (OB_UInt32 i = 0; i < face->legacy_num_strikes; i++) {
    SFNT_Legacy_StrikeRec& strike = face->legacy_strikes[i];
    for (OB_UInt32 r = 0; r < strike.num_ranges; r++) {
      ob::Free(memory, strike.ranges[r].glyph_offsets);
      ob::Free(memory, strike.ranges[r].glyph_codes);
    }
    ob::Free(memory, strike.ranges);
    strike.num_ranges = 0;
  }
  ob::Free(memory, face->legacy_strikes);
  face->legacy_num_strikes = 0;
  face->sbit_num_strikes = 0;
}

// Needs an exact match; no nearest size is chosen. An x_ppem of 0 means any width, so only y_ppem
// is compared, and the first matching strike in table order wins. *astrike_index is left unchanged
// on failure.
OB_Error SFNT_EBLC_PickStrike(SFNT_Face face, OB_Int32 x_ppem, OB_Int32 y_ppem,
                              OB_UInt32* astrike_index) {
  if (x_ppem < 0 || x_ppem > kMaxPpem || y_ppem < 1 || y_ppem > kMaxPpem)
    return OB_Err_Legacy_Invalid_PPem;
  for (OB_UInt32 i = 0; i < face->legacy_num_strikes; i++) {
    const SFNT_Legacy_StrikeRec& s = face->legacy_strikes[i];
    if (s.y_ppem == y_ppem && (x_ppem == 0 || s.x_ppem == x_ppem)) {
      *astrike_index = i;
      return OB_Err_Ok;
    }
  }
  return OB_Err_Legacy_Invalid_PPem;
}

OB_Error SFNT_EBLC_Strike_Size_Metrics(SFNT_Face face, OB_UInt32 strike_index,
                                       OB_Size_Metrics* metrics) {
  if (strike_index >= face->legacy_num_strikes) return OB_Err_Invalid_Argument;
  const SFNT_Legacy_StrikeRec& s = face->legacy_strikes[strike_index];
  metrics->x_ppem = s.x_ppem;
  metrics->y_ppem = s.y_ppem;
  // Strike metrics are whole pixels, size metrics are in 1/64 pixel: an ascender of 12 becomes
  // 768. With a descender of -3 (-192), height is 960, or 15 pixels.
  metrics->ascender = s.hori.ascender * 64;
  metrics->descender = s.hori.descender * 64;
  metrics->height = metrics->ascender - metrics->descender;
  metrics->max_advance = (s.hori.min_origin_sb + s.hori.min_advance_sb + s.hori.max_width) * 64;
  return OB_Err_Ok;
}

// ---- glyph bitmaps -------------------------------------------------------------

OB_Error SFNT_EBDT_LoadGlyphBitmap(SFNT_Face face, OB_UInt32 strike_index, OB_UInt32 glyph_index,
                                   OB_UInt32 load_flags, OB_Stream stream, OB_Bitmap* bitmap,
                                   SFNT_Sbit_Metrics* metrics) {
  OB_GlyphSlot slot = face->root.glyph;
  // The pixel buffer is allocated through the slot, so the target has to be the slot's own bitmap.
  if (!slot || bitmap != &slot->bitmap) return OB_Err_Invalid_Argument;
  if (!stream || !metrics) return OB_Err_Invalid_Argument;
  if (strike_index >= face->legacy_num_strikes) return OB_Err_Invalid_Argument;
  const SFNT_Legacy_StrikeRec& strike = face->legacy_strikes[strike_index];
  Location loc;
  // Done before the slot is touched: when the strike lacks the glyph, or no image table is found,
  // the slot keeps its previous bitmap.
  OB_Error error = SFNT_EBLC_LocateGlyph(strike, glyph_index, &loc);
  if (error) return error;

  OB_UInt32 length = 0;
  error = face->goto_table(face, kTagEBDT, stream, &length);
  if (error) error = face->goto_table(face, kTagBdat, stream, &length);
  if (error) return error;
  const OB_UInt64 start = OB_Stream_GetPos(stream);

  // The slot's previous bitmap is freed and its pointer cleared.
  OB_GlyphSlot_DropBitmap(slot);
  bitmap->rows = 0;
  bitmap->width = 0;
  bitmap->pitch = 0;

  Decoder d = {slot, stream, &strike, bitmap, metrics, start, start + length};
  error = SFNT_EBDT_ReadGlyph(&d, loc, 0, 0, 0);
  if (error) return error;

  if (strike.flags & SFNT_LEGACY_STRIKE_HORIZONTAL) {
    // Vertical metrics are derived from the strike's line height. With ascender 12, descender -3
    // and a glyph 9 wide, extent is 15: vertBearingX is -4, vertBearingY is 1 and vertAdvance is
    // 18. This runs before cropping, so the uncropped width is used.
    const OB_Int32 extent = strike.hori.ascender - strike.hori.descender;
    metrics->vertBearingX = static_cast<OB_Int8>(-(metrics->width / 2));
    metrics->vertBearingY = static_cast<OB_Int8>(extent / 10);
    metrics->vertAdvance = static_cast<OB_Byte>(extent * 12 / 10);
  }
  if (load_flags & SFNT_LEGACY_LOAD_CROP_BITMAP) SFNT_EBDT_TrimBitmap(bitmap, metrics);
  return OB_Err_Ok;
}

// Cuts blank rows and columns from a mono bitmap in place, adjusting the metrics to match. Rows go
// first, so the column tests scan only the rows that remain. The buffer is not reallocated and
// pitch keeps its value, even when the new width would need fewer bytes per row.
void SFNT_EBDT_TrimBitmap(OB_Bitmap* bitmap, SFNT_Sbit_Metrics* metrics) {
  if (bitmap->pixel_mode != OB_PIXEL_MODE_MONO || bitmap->pitch <= 0) return;
  OB_Int32 rows = bitmap->rows;
  OB_Int32 top = 0;
  while (top < rows && RowEmpty(bitmap, top)) top++;
  // A fully blank image becomes 0 by 0. Returning here also keeps the search for the bottom row
  // from running past the first row.
  if (top == rows) {
    bitmap->rows = 0;
    bitmap->width = 0;
    bitmap->pitch = 0;
    bitmap->pixel_mode = OB_PIXEL_MODE_MONO;
    metrics->width = 0;
    metrics->height = 0;
    return;
  }
  if (top) {
    // Source and destination overlap when fewer rows are cut than kept, hence memmove. Cutting 2
    // rows from a glyph of height 10 and horiBearingY 9 leaves 8 and 7.
    memmove(bitmap->buffer, bitmap->buffer + OB_Int64{top} * bitmap->pitch,
            static_cast<size_t>(rows - top) * static_cast<size_t>(bitmap->pitch));
    rows -= top;
    metrics->height = static_cast<OB_Byte>(metrics->height - top);
    metrics->horiBearingY = static_cast<OB_Int8>(metrics->horiBearingY - top);
    metrics->vertBearingY = static_cast<OB_Int8>(metrics->vertBearingY - top);
  }
  OB_Int32 bottom = 0;
  while (RowEmpty(bitmap, rows - 1 - bottom)) bottom++;  // some row is inked
  rows -= bottom;
  metrics->height = static_cast<OB_Byte>(metrics->height - bottom);
  bitmap->rows = rows;

  OB_Int32 width = bitmap->width;
  while (width > 0 && ColumnEmpty(bitmap, 0)) {
    // Removes the blank left column by shifting each row one bit left, the top bit of each byte
    // moving into the end of the byte before it: 0x41 0x80 becomes 0x83 0x00. Going left to right
    // matters, as line[i + 1] must still hold its old value.
    for (OB_Int32 r = 0; r < rows; r++) {
      OB_Byte* line = bitmap->buffer + OB_Int64{r} * bitmap->pitch;
      for (OB_Int32 i = 0; i < bitmap->pitch; i++) {
        const OB_Byte next = i + 1 < bitmap->pitch ? line[i + 1] : 0;
        line[i] = static_cast<OB_Byte>((line[i] << 1) | (next >> 7));
      }
    }
    width--;
    // The left edge moved right by one pixel, so the bearing grows by one and the ink stays where
    // it was. Columns cut on the right change only the width.
    metrics->horiBearingX = static_cast<OB_Int8>(metrics->horiBearingX + 1);
    metrics->vertBearingX = static_cast<OB_Int8>(metrics->vertBearingX + 1);
  }
  while (width > 0 && ColumnEmpty(bitmap, width - 1)) width--;
  bitmap->width = width;
  metrics->width = static_cast<OB_Byte>(width);
}

#endif
