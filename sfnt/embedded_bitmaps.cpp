// Embedded bitmaps: strikes of 'EBLC'/'bloc' read in place, glyph images located
// through the strike's index subtables and drawn from 'EBDT'/'bdat' into the face's
// glyph-slot bitmap. Every offset and size is computed in 64 bits and checked against
// the table it points into.
#include "sfnt/embedded_bitmaps.h"
#include "engine/stream_internal.h"

#include "engine/byte_view.h"
#include "engine/face_internal.h"
#include "engine/objects.h"
#include "ombrel/glyph_slot.h"

using ob::Fits;
using ob::PeekU16;
using ob::PeekU32;

namespace {

// Reads embedded glyph bitmaps in two stages. SFNT_Read_Strikes first takes the whole strike table
// into the face and counts its usable strikes; size metrics and glyph lookups then read those
// bytes directly. For a glyph, a stack-held Decoder is set up for one strike, the index subtables
// give the image's place in 'EBDT', and that piece is taken from the stream and drawn. Compound
// glyphs run the same path again for each component, sharing one Decoder, one metrics record and
// one target bitmap. The table must stay loaded while glyphs are read, and SFNT_Release_Strikes
// gives it back.
constexpr OB_UInt32 kTagEBLC = OB_MAKE_TAG('E', 'B', 'L', 'C');
constexpr OB_UInt32 kTagBloc = OB_MAKE_TAG('b', 'l', 'o', 'c');
constexpr OB_UInt32 kTagEBDT = OB_MAKE_TAG('E', 'B', 'D', 'T');
constexpr OB_UInt32 kTagBdat = OB_MAKE_TAG('b', 'd', 'a', 't');
// Strike records follow the 8-byte table header, so strike i starts at byte 8 + 48 * i.
constexpr OB_UInt32 kStrikeSize = 48;
constexpr OB_UInt32 kStrikeTableVersion2 = 0x00020000;
constexpr OB_UInt32 kMaxStrikes = 0xFFFF;

// Reads a raw table byte as signed, so 0xFD becomes -3.
OB_Int32 S8(OB_Byte b) { return static_cast<OB_Int8>(b); }

// State of one glyph request, shared by all levels of a compound: a component draws into the same
// bitmap and overwrites the same metrics as its parent.
struct Decoder {
  SFNT_Face face;
  OB_Stream stream;
  OB_Bitmap* bitmap;  // the glyph slot's
  // The caller's record. It is written while decoding runs, so it may already hold values when a
  // request fails.
  SFNT_Sbit_Metrics* metrics;
  // Set once an index subtable or an image header has supplied metrics; the bitmap cannot be sized
  // before that.
  bool metrics_loaded;
  // Set by the first draw or compound, so that the outermost glyph fixes the bitmap's size and
  // components only add to it.
  bool bitmap_allocated;
  OB_UInt32 bit_depth;
  OB_UInt32 ebdt_start;
  OB_UInt32 ebdt_size;
  OB_UInt64 strike_index_array;  // offset in the strike table
  OB_UInt32 strike_index_count;
  const OB_Byte* eblc;
  const OB_Byte* eblc_limit;
};

// Binds the decoder to one strike. The stream position after the table lookup gives the start of
// the image data, so it has to be read before anything else moves the stream.
OB_Error Decoder_Init(Decoder* d, SFNT_Face face, OB_UInt32 strike_index,
                      SFNT_Sbit_Metrics* metrics) {
  d->face = face;
  d->stream = face->root.stream;
  d->bitmap = &face->root.glyph->bitmap;
  d->metrics = metrics;
  d->metrics_loaded = false;
  d->bitmap_allocated = false;

  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, kTagEBDT, d->stream, &length);
  if (error) error = face->goto_table(face, kTagBdat, d->stream, &length);
  if (error) return error;
  d->ebdt_start = OB_Stream_GetPos(d->stream);
  d->ebdt_size = length;

  d->eblc = face->sbit_table;
  d->eblc_limit = face->sbit_table + face->sbit_table_size;
  // The last strike byte read below is number 46, at 8 + 48 * strike_index + 46, so the table
  // needs at least 55 + 48 * strike_index bytes.
  if (!d->eblc || face->sbit_table_size < kStrikeSize * static_cast<OB_UInt64>(strike_index) + 55)
    return OB_Err_Invalid_File_Format;
  const OB_Byte* strike = d->eblc + 8 + kStrikeSize * static_cast<OB_UInt64>(strike_index);
  d->strike_index_array = PeekU32(strike);
  d->strike_index_count = PeekU32(strike + 8);
  d->bit_depth = strike[46];
  // Each index entry takes 8 bytes: first glyph, last glyph and a 32-bit subtable offset. Checking
  // the whole array here lets Decoder_Locate scan it without further checks.
  if (!Fits(d->eblc, d->strike_index_array, 8ull * d->strike_index_count, d->eblc_limit))
    return OB_Err_Invalid_File_Format;
  return OB_Err_Ok;
}

// Where a glyph's image lies in 'EBDT' and how it is stored.
struct Location {
  OB_UInt32 image_format;
  OB_UInt64 offset;  // from the start of 'EBDT'
  OB_UInt64 size;
};

// Finds the glyph through the strike's index subtables; OB_Err_Invalid_Argument
// when it is not there or the index data is bad, OB_Err_Invalid_Table for a glyph
// list too large for 32-bit sizes.
OB_Error Decoder_Locate(Decoder* d, OB_UInt32 glyph, Location* loc) {
  const OB_Byte* array = d->eblc + d->strike_index_array;
  const OB_Byte* entry = array;
  OB_UInt32 n = 0;
  // Glyph ranges include both ends, and the first range that holds the glyph is used even if a
  // later one overlaps it.
  for (; n < d->strike_index_count; n++, entry += 8)
    if (PeekU16(entry) <= glyph && glyph <= PeekU16(entry + 2)) break;
  if (n == d->strike_index_count) return OB_Err_Invalid_Argument;

  OB_UInt64 k = glyph - PeekU16(entry);
  // Subtable offsets count from the start of the index array, not from the start of the table.
  OB_UInt64 sub_offset = static_cast<OB_UInt64>(array - d->eblc) + PeekU32(entry + 4);
  const OB_Byte* limit = d->eblc_limit;
  // Covers just the 8-byte header common to the index formats; each case below checks the fields
  // it reads beyond that.
  if (!Fits(d->eblc, sub_offset, 8, limit)) return OB_Err_Invalid_Argument;
  const OB_Byte* sub = d->eblc + sub_offset;
  OB_UInt32 index_format = PeekU16(sub);
  loc->image_format = PeekU16(sub + 2);
  OB_UInt64 data_offset = PeekU32(sub + 4);

  OB_UInt64 start = 0, end = 0;
  switch (index_format) {
    case 1:
    case 3: {
      OB_UInt64 width = index_format == 1 ? 4 : 2;
      // An image ends where the next one starts, so two neighbouring offsets are needed. For k =
      // 3, format 1 reads bytes 20 to 27 of the subtable and format 3 reads bytes 14 to 17.
      if (!Fits(sub, 8 + width * k, 2 * width, limit)) return OB_Err_Invalid_Argument;
      const OB_Byte* p = sub + 8 + width * k;
      start = width == 4 ? PeekU32(p) : PeekU16(p);
      end = width == 4 ? PeekU32(p + 4) : PeekU16(p + 2);
      if (start == end) return OB_Err_Invalid_Argument;  // no image
      break;
    }
    case 2: {
      // A 4-byte image size and 8 bytes of big metrics, both shared by the whole range.
      if (!Fits(sub, 8, 12, limit)) return OB_Err_Invalid_Argument;
      OB_UInt64 image_size = PeekU32(sub + 8);
      SFNT_Read_Big_Metrics(sub + 12, d->metrics);
      d->metrics_loaded = true;
      // Images of equal size need no offset array: with image_size 20 and k = 3 the image covers
      // bytes 60 to 79. The product of a 16-bit and a 32-bit value cannot overflow 64 bits.
      start = k * image_size;
      end = start + image_size;
      break;
    }
    case 4: {
      if (!Fits(sub, 8, 4, limit)) return OB_Err_Invalid_Argument;
      OB_UInt64 count = PeekU32(sub + 8);
      // The list holds one pair more than count, whose offset ends the last image. The sum is made
      // in 64 bits, so a count of 0xFFFFFFFF does not wrap to 0.
      if ((count + 1) * 4 > 0xFFFFFFFFull) return OB_Err_Invalid_Table;
      if (!Fits(sub, 12, (count + 1) * 4, limit)) return OB_Err_Invalid_Argument;
      const OB_Byte* pairs = sub + 12;
      OB_UInt64 i = 0;
      while (i < count && PeekU16(pairs + 4 * i) != glyph) i++;
      if (i == count) return OB_Err_Invalid_Argument;
      start = PeekU16(pairs + 4 * i + 2);
      // The offset of the following pair; for the last glyph this is the extra pair that the size
      // check included.
      end = PeekU16(pairs + 4 * i + 6);
      break;
    }
    case 5: {
      // Image size (4 bytes), big metrics (8) and glyph count (4), with the glyph list starting at
      // byte 24.
      if (!Fits(sub, 8, 16, limit)) return OB_Err_Invalid_Argument;
      OB_UInt64 image_size = PeekU32(sub + 8);
      OB_UInt64 count = PeekU32(sub + 20);
      if (count * 2 > 0xFFFFFFFFull) return OB_Err_Invalid_Table;
      if (!Fits(sub, 24, count * 2, limit)) return OB_Err_Invalid_Argument;
      SFNT_Read_Big_Metrics(sub + 12, d->metrics);
      d->metrics_loaded = true;
      OB_UInt64 i = 0;
      while (i < count && PeekU16(sub + 24 + 2 * i) != glyph) i++;
      if (i == count) return OB_Err_Invalid_Argument;
      // The position in the glyph list, not the distance from the range's first glyph, selects the
      // image, because this format lists just the glyphs that are present.
      start = i * image_size;
      end = start + image_size;
      break;
    }
    default:
      return OB_Err_Invalid_Argument;
  }
  // Offsets that run backwards would make the unsigned size wrap to a huge value.
  if (end < start) return OB_Err_Invalid_Argument;
  loc->offset = data_offset + start;
  loc->size = end - start;
  // Also keeps the size within 32 bits, which Decoder_LoadGlyph relies on when it narrows it for
  // the stream.
  if (loc->offset + loc->size > d->ebdt_size) return OB_Err_Invalid_Argument;
  return OB_Err_Ok;
}

// Makes the target bitmap from the glyph's metrics, on the first draw.
OB_Error Decoder_AllocateBitmap(Decoder* d) {
  // Reached without metrics when the outermost image has format 5, which carries none, and its
  // index format is 1, 3 or 4, which supply none either.
  if (!d->metrics_loaded) return OB_Err_Invalid_Argument;
  OB_Bitmap* bitmap = d->bitmap;
  OB_Int32 width = d->metrics->width;
  bitmap->rows = d->metrics->height;
  bitmap->width = width;
  switch (d->bit_depth) {
    case 1:
      bitmap->pixel_mode = OB_PIXEL_MODE_MONO;
      // Rows are rounded up to whole bytes: a width of 10 gives a pitch of 2 at depth 1, 3 at
      // depth 2 and 5 at depth 4.
      bitmap->pitch = (width + 7) >> 3;
      break;
    case 2:
      bitmap->pixel_mode = OB_PIXEL_MODE_GRAY2;
      bitmap->pitch = (width + 3) >> 2;
      break;
    case 4:
      bitmap->pixel_mode = OB_PIXEL_MODE_GRAY4;
      bitmap->pitch = (width + 1) >> 1;
      break;
    case 8:
      bitmap->pixel_mode = OB_PIXEL_MODE_GRAY;
      bitmap->pitch = width;
      break;
    default:
      return OB_Err_Invalid_File_Format;
  }
  bitmap->num_grays = static_cast<OB_UInt16>(1u << d->bit_depth);
  OB_Int32 size = bitmap->pitch * bitmap->rows;
  // An empty bitmap needs no buffer but still counts as allocated; the drawing loops then write no
  // bytes.
  if (size) {
    OB_Error error = OB_GlyphSlot_AllocateBitmap(d->face->root.glyph, size);
    if (error) return error;
  }
  d->bitmap_allocated = true;
  return OB_Err_Ok;
}

// `count` (at most 8) bits of src starting at bit `pos`, most significant first.
OB_UInt32 TakeBits(const OB_Byte* src, OB_UInt64 pos, OB_UInt32 count) {
  OB_UInt64 byte = pos >> 3;
  OB_UInt32 shift = static_cast<OB_UInt32>(pos & 7);
  OB_UInt32 window = static_cast<OB_UInt32>(src[byte]) << 8;
  // The second byte is read just when the bits cross into it; otherwise the last bits of an image
  // would cause a read past its end.
  if (shift + count > 8) window |= src[byte + 1];
  return (window >> (16 - shift - count)) & ((1u << count) - 1);
}

// The inverse of TakeBits: 0x32 at pos 5 with count 6 sets 0x06 in the first byte and 0x40 in the
// second. Bits are merged by OR, so overlapping components keep each other's pixels. The value
// must have no bits above count.
void OrBits(OB_Byte* dst, OB_UInt64 pos, OB_UInt32 count, OB_UInt32 bits) {
  OB_UInt64 byte = pos >> 3;
  OB_UInt32 shift = static_cast<OB_UInt32>(pos & 7);
  OB_UInt32 window = bits << (16 - shift - count);
  dst[byte] |= static_cast<OB_Byte>(window >> 8);
  if (shift + count > 8) dst[byte + 1] |= static_cast<OB_Byte>(window);
}

// Draws the glyph's image at (x, y) of the bitmap: rows padded to bytes, or one bit
// stream. Bits past a source row are not copied.
OB_Error Decoder_Draw(Decoder* d, const OB_Byte* data, OB_UInt64 size, OB_Int32 x, OB_Int32 y,
                      bool byte_aligned) {
  if (!d->bitmap_allocated) {
    OB_Error error = Decoder_AllocateBitmap(d);
    if (error) return error;
  }
  OB_Bitmap* bitmap = d->bitmap;
  OB_Int64 width = d->metrics->width, height = d->metrics->height;
  // The bitmap has the outermost glyph's size, so a component that would stick out of it is
  // refused rather than clipped.
  if (x < 0 || y < 0 || x + width > bitmap->width || y + height > bitmap->rows)
    return OB_Err_Invalid_File_Format;
  OB_UInt64 depth = d->bit_depth;
  OB_UInt64 row_bits = static_cast<OB_UInt64>(width) * depth;
  // For width 10, height 3 and depth 1, padded rows need 2 * 3 = 6 bytes, while a bit stream needs
  // 30 bits, that is 4 bytes.
  OB_UInt64 needed = byte_aligned ? ((row_bits + 7) >> 3) * height : (row_bits * height + 7) >> 3;
  if (size < needed) return OB_Err_Invalid_File_Format;

  OB_UInt64 src_row_bits = byte_aligned ? ((row_bits + 7) >> 3) * 8 : row_bits;
  for (OB_Int64 r = 0; r < height; r++) {
    OB_Byte* line = bitmap->buffer + (y + r) * static_cast<OB_Int64>(bitmap->pitch);
    OB_UInt64 src = r * src_row_bits;
    OB_UInt64 dst = x * depth;
    for (OB_UInt64 done = 0; done < row_bits;) {
      // Moves up to 8 bits at a time, with a shorter last step, so source and target may start at
      // different bit positions and row padding is left behind.
      OB_UInt32 count = row_bits - done < 8 ? static_cast<OB_UInt32>(row_bits - done) : 8;
      OrBits(line, dst + done, count, TakeBits(data, src + done, count));
      done += count;
    }
  }
  return OB_Err_Ok;
}

// Declared early because compounds and glyph loading call each other.
OB_Error Decoder_LoadGlyph(Decoder* d, OB_UInt32 glyph, OB_Int32 x, OB_Int32 y, int depth);

// A compound glyph: components drawn at their offsets into the compound's bitmap.
OB_Error Decoder_LoadCompound(Decoder* d, const OB_Byte* data, OB_UInt64 size, OB_Int32 x,
                              OB_Int32 y, int depth) {
  if (size < 2) return OB_Err_Invalid_File_Format;
  OB_UInt32 count = PeekU16(data);
  // The component count is followed by 4 bytes each: a 16-bit glyph index, then x and y offsets.
  // Three components need 14 bytes.
  if (size < 2 + 4ull * count) return OB_Err_Invalid_File_Format;
  // Must come before the loop: the metrics still describe the compound here, while a component
  // would size the bitmap for itself.
  if (!d->bitmap_allocated) {
    OB_Error error = Decoder_AllocateBitmap(d);
    if (error) return error;
  }
  // Every component loads its metrics into the same record, so the compound's own are saved here
  // and put back after the loop, even when a component failed.
  SFNT_Sbit_Metrics own = *d->metrics;
  OB_Error error = OB_Err_Ok;
  for (OB_UInt32 i = 0; i < count && !error; i++) {
    const OB_Byte* component = data + 2 + 4 * i;
    error = Decoder_LoadGlyph(d, PeekU16(component), x + component[2], y + component[3], depth + 1);
  }
  *d->metrics = own;
  // Height and width come from the shared bitmap, so they match what the caller finds in the slot.
  // They were byte values when the bitmap was made, so the casts lose nothing.
  d->metrics->height = static_cast<OB_Byte>(d->bitmap->rows);
  d->metrics->width = static_cast<OB_Byte>(d->bitmap->width);
  return error;
}

// Splits an image into its metrics header and its pixels or components. Metrics found here replace
// any that the index subtable gave.
OB_Error Decoder_LoadImage(Decoder* d, OB_UInt32 format, const OB_Byte* data, OB_UInt64 size,
                           OB_Int32 x, OB_Int32 y, int depth) {
  OB_UInt64 metrics_size = 0;
  switch (format) {
    case 1:
    case 2:
    case 8:
      metrics_size = 5;
      if (size < metrics_size) return OB_Err_Invalid_Argument;
      SFNT_Read_Small_Metrics(data, d->metrics);
      d->metrics_loaded = true;
      break;
    case 6:
    case 7:
    case 9:
      metrics_size = 8;
      if (size < metrics_size) return OB_Err_Invalid_Argument;
      SFNT_Read_Big_Metrics(data, d->metrics);
      d->metrics_loaded = true;
      break;
    case 5:
      break;  // metrics of the index subtable
    default:
      return OB_Err_Invalid_File_Format;  // an image this decoder cannot draw
  }
  data += metrics_size;
  size -= metrics_size;
  switch (format) {
    case 1:
    case 6:
      return Decoder_Draw(d, data, size, x, y, true);
    case 2:
    case 5:
    case 7:
      return Decoder_Draw(d, data, size, x, y, false);
    case 8:  // one pad byte before the components
      if (size < 1) return OB_Err_Invalid_File_Format;
      return Decoder_LoadCompound(d, data + 1, size - 1, x, y, depth);
    // Format 9 is the one left here; its component list directly follows the big metrics.
    default:
      return Decoder_LoadCompound(d, data, size, x, y, depth);
  }
}

OB_Error Decoder_LoadGlyph(Decoder* d, OB_UInt32 glyph, OB_Int32 x, OB_Int32 y, int depth) {
  // Depth starts at 0 for the requested glyph. The limit also ends a compound that names itself,
  // directly or through others.
  if (depth > SFNT_SBIT_MAX_DEPTH) return OB_Err_Invalid_File_Format;
  Location loc;
  OB_Error error = Decoder_Locate(d, glyph, &loc);
  if (error) return error;
  OB_UInt64 position = d->ebdt_start + loc.offset;
  if (position > 0xFFFFFFFFull) return OB_Err_Invalid_Argument;
  error = OB_Stream_SetPos(d->stream, static_cast<OB_UInt32>(position));
  if (error) return error;
  OB_Byte* data = nullptr;
  error = OB_Stream_TakeFrame(d->stream, static_cast<OB_UInt32>(loc.size), &data);
  if (error) return error;
  error = Decoder_LoadImage(d, loc.image_format, data, loc.size, x, y, depth);
  // Freed just after drawing, since a compound still reads its component list from this data while
  // its components take frames of their own.
  OB_Stream_FreeExtracted(d->stream, &data);
  return error;
}

}  // namespace

// Takes the table out of the stream and keeps it in the face on success. The strike count is
// cleared first, so a failed read leaves a face with no strikes.
OB_Error SFNT_Read_Strikes(SFNT_Face face, OB_Stream stream) {
  face->sbit_num_strikes = 0;
  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, kTagEBLC, stream, &length);
  if (error) error = face->goto_table(face, kTagBloc, stream, &length);
  if (error) return error;
  // The version and strike count take 8 bytes and are read without another check.
  if (length <= 7) return OB_Err_Invalid_File_Format;
  error = OB_Stream_TakeFrame(stream, length, &face->sbit_table);
  if (error) return error;
  face->sbit_table_size = length;

  OB_UInt32 count = PeekU32(face->sbit_table + 4);
  if (PeekU32(face->sbit_table) != kStrikeTableVersion2 || count > kMaxStrikes) {
    OB_Stream_FreeExtracted(stream, &face->sbit_table);
    face->sbit_table = nullptr;
    face->sbit_table_size = 0;
    return OB_Err_Invalid_File_Format;
  }
  // A header may claim more strikes than the table holds. With a length of 150 and a count of 5,
  // (150 - 8) / 48 = 2 strikes are kept.
  OB_UInt32 fit = (length - 8) / kStrikeSize;
  face->sbit_num_strikes = count < fit ? count : fit;
  return OB_Err_Ok;
}

// Clears the fields as well as the table, so a second call does nothing and Decoder_Init rejects a
// released table.
void SFNT_Release_Strikes(SFNT_Face face) {
  if (face->sbit_table && face->root.stream)
    OB_Stream_FreeExtracted(face->root.stream, &face->sbit_table);
  face->sbit_table = nullptr;
  face->sbit_table_size = 0;
  face->sbit_num_strikes = 0;
}

OB_Error SFNT_Choose_Strike(SFNT_Face face, OB_Size_Request request, OB_UInt32* astrike_index) {
  return OB_Face_MatchStrike(&face->root, request, false, astrike_index);
}

OB_Error SFNT_Strike_Size_Metrics(SFNT_Face face, OB_UInt32 strike_index,
                                  OB_Size_Metrics* metrics) {
  // Since the count was cut to the records that fit, this check also keeps all the strike reads
  // below inside the table.
  if (strike_index >= face->sbit_num_strikes) return OB_Err_Invalid_Argument;
  const OB_Byte* strike = face->sbit_table + 8 + kStrikeSize * strike_index;
  OB_Int32 ascender = S8(strike[16]), descender = S8(strike[17]);
  metrics->x_ppem = strike[44];
  metrics->y_ppem = strike[45];
  // Whole pixels become 26.6 fixed point: an ascender of 12 and a descender of -3 give 768 and
  // -192, and so a height of 960.
  metrics->ascender = ascender * 64;
  metrics->descender = descender * 64;
  metrics->height = metrics->ascender - metrics->descender;
  // The widest glyph plus the two smallest side bearings, which are signed, while the width is
  // not.
  metrics->max_advance = (S8(strike[22]) + S8(strike[23]) + strike[18]) * 64;
  return OB_Err_Ok;
}

// The glyph is decoded from the tables in memory into the bitmap of the face's
// glyph slot: the interface's load flags, stream and bitmap are not needed.
OB_Error SFNT_Read_Sbit_Glyph(SFNT_Face face, OB_UInt32 strike_index, OB_UInt32 glyph_index,
                              OB_UInt32, OB_Stream, OB_Bitmap*, SFNT_Sbit_Metrics* metrics) {
  // Checked first because Decoder_Init takes the address of the slot's bitmap.
  if (!face->root.glyph) return OB_Err_Invalid_Slot_Handle;
  Decoder d;
  OB_Error error = Decoder_Init(&d, face, strike_index, metrics);
  if (error) return error;
  return Decoder_LoadGlyph(&d, glyph_index, 0, 0, 0);
}
