// Embedded bitmap strikes: the strike's character records, the bitmap header
// and the three image types (raw bits, nibble run lengths, byte run lengths).
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/objects.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "ombrel/fixed_point.h"
#include "pfr/driver.h"

namespace {

constexpr OB_Int32 kPixel = 64;
// Largest bitmap side drawn; a larger header is taken as malformed.
constexpr OB_UInt32 kMaxBitmapSide = 4096;

// Values of the top two bits of a bitmap header's first byte. The fourth possible value, 3, is
// refused by Unpack.
enum : OB_UInt32 { kImageRaw = 0, kImageNibbleRuns = 1, kImageByteRuns = 2 };

// The position is that of the bitmap's lower left corner in pixels, relative to the glyph origin;
// the top edge is y_pos + y_size.
struct BitmapHeader {
  OB_Int32 x_pos, y_pos;
  OB_UInt32 x_size, y_size;
  OB_Int32 advance;  // 1/256 pixel
  OB_UInt32 type;
};

// The first byte says how the rest is stored, two bits each from the bottom: position, size,
// advance, image type. 0x55, for example, means two signed position bytes, one byte with both
// sizes, a one-byte advance and image type 1. Reads are not checked one by one; r.ok at the end
// covers them all, so the fields count only when this returns true.
bool ReadHeader(PFR_Reader& r, OB_Int32 default_advance, BitmapHeader* h) {
  const OB_Byte b = r.U8();
  switch (b & 3) {
    case 0: {
      const OB_Byte v = r.U8();
      // Two signed nibbles in one byte, x in the high one. 0xF3 gives x = -1 and y = 3; the low
      // nibble is moved up first so that the shift back extends its sign.
      h->x_pos = static_cast<OB_Int8>(v) >> 4;
      h->y_pos = static_cast<OB_Int8>(static_cast<OB_Byte>(v << 4)) >> 4;
      break;
    }
    case 1:
      h->x_pos = r.S8();
      h->y_pos = r.S8();
      break;
    case 2:
      h->x_pos = r.S16();
      h->y_pos = r.S16();
      break;
    default:
      h->x_pos = r.S24();
      h->y_pos = r.S24();
      break;
  }
  switch ((b >> 2) & 3) {
    case 0:
      // No size stored means an empty image, which Unpack accepts without reading data.
      h->x_size = h->y_size = 0;
      break;
    case 1: {
      const OB_Byte v = r.U8();
      h->x_size = v >> 4;
      h->y_size = v & 0xF;
      break;
    }
    case 2:
      h->x_size = r.U8();
      h->y_size = r.U8();
      break;
    default:
      h->x_size = r.U16();
      h->y_size = r.U16();
      break;
  }
  switch ((b >> 4) & 3) {
    case 0:
      h->advance = default_advance;
      break;
    case 1:
      // The one-byte form holds whole pixels and is scaled to 1/256; the longer forms are in 1/256
      // already.
      h->advance = r.S8() * 256;
      break;
    case 2:
      h->advance = r.S16();
      break;
    default:
      h->advance = r.S24();
      break;
  }
  h->type = b >> 6;
  return r.ok;
}

// Writes the image rows bottom row first (or top first) into the bitmap.
struct RowWriter {
  OB_Byte* buffer;
  OB_Int32 pitch;
  // Both may be zero only if Put is never called: with zero columns the row would never end.
  OB_UInt32 rows, columns;
  bool top_first;
  OB_UInt32 row = 0, column = 0;

  bool Done() const { return row >= rows; }
  // White pixels only move the position, so the buffer must be zeroed beforehand. Column 10 of a
  // row is byte 1, mask 0x80 >> 2 = 0x20.
  void Put(bool black) {
    if (Done()) return;
    if (black) {
      const OB_UInt32 line = top_first ? row : rows - 1 - row;
      buffer[static_cast<OB_UInt64>(line) * static_cast<OB_UInt32>(pitch) + column / 8] |=
          static_cast<OB_Byte>(0x80 >> (column % 8));
    }
    if (++column == columns) {
      column = 0;
      row++;
    }
  }
  // A run, clipped to what is left of the bitmap.
  void Run(OB_UInt32 length, bool black) {
    while (length-- && !Done()) Put(black);
  }
};

// Pixels run on from one row into the next in all three types, without padding to a byte. Data
// that ends early leaves the remaining pixels white, and data beyond the last row is ignored.
OB_Error Unpack(RowWriter& w, ob::ByteView image, OB_UInt32 type) {
  if (!w.rows || !w.columns) return OB_Err_Ok;
  switch (type) {
    case kImageRaw:
      for (OB_UInt64 i = 0; i < image.size && !w.Done(); i++)
        for (int bit = 7; bit >= 0 && !w.Done(); bit--) w.Put((image.data[i] >> bit) & 1);
      return OB_Err_Ok;
    case kImageNibbleRuns:
      for (OB_UInt64 i = 0; i < image.size && !w.Done(); i++) {
        // High nibble white, low nibble black: 0x35 is 3 white pixels and then 5 black.
        w.Run(image.data[i] >> 4, false);
        w.Run(image.data[i] & 0xF, true);
      }
      return OB_Err_Ok;
    case kImageByteRuns: {
      // Runs alternate, starting with white. A zero length still flips the colour, so an image
      // that begins black starts with 0, and a white run of 300 is written 255, 0, 45.
      bool black = false;
      for (OB_UInt64 i = 0; i < image.size && !w.Done(); i++) {
        w.Run(image.data[i], black);
        black = !black;
      }
      return OB_Err_Ok;
    }
    default:
      return OB_Err_Invalid_File_Format;
  }
}

}  // namespace

// char_index counts from 0 into phy.chars and must be below num_chars, as it isn't checked here.
// The work uses two stream frames in turn: the strike's table, to find where the glyph lies, then
// the glyph's own bytes.
OB_Error PFR_Glyph_Fetch_Bitmap(PFR_Slot slot, OB_Size size, OB_UInt32 char_index) {
  OB_GlyphSlot root = &slot->root;
  PFR_Face face = reinterpret_cast<PFR_Face>(root->face);
  OB_Stream stream = face->root.stream;
  const PFR_PhyFontRec& phy = face->phy_font;
  const PFR_Char& ch = phy.chars[char_index];

  // Only an exact match in both directions counts; there is no scaling from a nearby strike.
  const PFR_Strike* strike = nullptr;
  for (OB_UInt32 n = 0; n < phy.num_strikes; n++)
    if (phy.strikes[n].x_ppem == size->metrics.x_ppem &&
        phy.strikes[n].y_ppem == size->metrics.y_ppem) {
      strike = &phy.strikes[n];
      break;
    }
  if (!strike) return OB_Err_Invalid_Argument;

  // The field widths depend on the strike's flags, so a record takes from 4 (1 + 1 + 2) to 7 (2 +
  // 2 + 3) bytes.
  const int code_size = strike->flags & PFR_BITMAP_2BYTE_CHARCODE ? 2 : 1;
  const int size_size = strike->flags & PFR_BITMAP_2BYTE_SIZE ? 2 : 1;
  const int offset_size = strike->flags & PFR_BITMAP_3BYTE_OFFSET ? 3 : 2;
  const OB_UInt64 record = static_cast<OB_UInt64>(code_size + size_size + offset_size);
  const OB_UInt64 table_pos = static_cast<OB_UInt64>(phy.bct_offset) + strike->gps_offset;
  const OB_UInt64 table_size = record * strike->num_bitmaps;
  // Comparing against the space left after table_pos avoids a sum; the first test keeps that
  // subtraction from wrapping.
  if (table_pos > stream->size || table_size > stream->size - table_pos)
    return OB_Err_Invalid_Table;

  ob::ByteView table;
  OB_Error error = PFR_Frame_At(stream, static_cast<OB_UInt32>(table_pos),
                                static_cast<OB_UInt32>(table_size), &table);
  if (error) return error;
  // PFR_Strike_Find_Char: binary search by code.
  OB_UInt32 glyph_size = 0, glyph_offset = 0;
  bool found = false;
  OB_UInt32 lo = 0, hi = strike->num_bitmaps;
  // Needs the records in increasing order of code. An empty strike never enters the loop and ends
  // as not found.
  while (lo < hi) {
    const OB_UInt32 mid = lo + (hi - lo) / 2;
    const OB_Byte* p = table.data + mid * record;
    const OB_UInt32 code = ob::PeekBE(p, code_size);
    if (code == ch.char_code) {
      glyph_size = ob::PeekBE(p + code_size, size_size);
      glyph_offset = ob::PeekBE(p + code_size + size_size, offset_size);
      found = true;
      break;
    }
    if (code < ch.char_code)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Size and offset have been copied out by now. `table` must not be used after this point, and
  // the frame has to be closed before the next one is opened.
  OB_Stream_CloseFrame(stream);
  if (!found || !glyph_size) return OB_Err_Invalid_Argument;

  root->linearHoriAdvance = PFR_Outline_Advance(phy, ch);
  // In 1/256 pixel, for headers that carry no advance. At 12 ppem, an advance of 500 with
  // resolution 1000 gives 3072 * 500 / 1000 = 1536, or 6 pixels.
  const OB_Int32 default_advance =
      KZ_OB_MulDiv(static_cast<OB_Int32>(strike->x_ppem * 256), ch.advance, phy.metrics_resolution);

  ob::ByteView data;
  const OB_UInt64 glyph_pos =
      static_cast<OB_UInt64>(face->header.gps_section_offset) + glyph_offset;
  // The frame call takes a 32-bit position, so a larger sum must be refused before the cast cuts
  // it.
  if (glyph_pos > 0xFFFFFFFFu) return OB_Err_Invalid_Table;
  error = PFR_Frame_At(stream, static_cast<OB_UInt32>(glyph_pos), glyph_size, &data);
  if (error) return error;
  PFR_Reader r{data};
  BitmapHeader h = {};
  error = OB_Err_Ok;
  // From here to the end, failures are kept in `error` and not returned at once, because the frame
  // is open and must be closed below. A bitmap whose top edge lies under the baseline is refused:
  // y_pos -10 with 8 rows gives -2.
  if (!ReadHeader(r, default_advance, &h))
    error = OB_Err_Invalid_Table;
  else if (static_cast<OB_Int64>(h.y_pos) + h.y_size < 0)
    error = OB_Err_Invalid_Pixel_Size;
  else if (h.x_size > kMaxBitmapSide || h.y_size > kMaxBitmapSide)
    error = OB_Err_Invalid_Table;
  if (!error) {
    root->format = OB_GLYPH_FORMAT_BITMAP;
    OB_Bitmap* bitmap = &root->bitmap;
    bitmap->width = static_cast<OB_Int32>(h.x_size);
    bitmap->rows = static_cast<OB_Int32>(h.y_size);
    // Rows are padded to whole bytes, so 10 pixels take 2. The side limit tested above keeps pitch
    // * rows at 512 * 4096 or less.
    bitmap->pitch = static_cast<OB_Int32>((h.x_size + 7) / 8);
    bitmap->pixel_mode = OB_PIXEL_MODE_MONO;
    error = OB_GlyphSlot_AllocateBitmap(root, bitmap->pitch * bitmap->rows);
  }
  if (!error) {
    OB_Glyph_Metrics* m = &root->metrics;
    m->width = static_cast<OB_Pos>(h.x_size) * kPixel;
    m->height = static_cast<OB_Pos>(h.y_size) * kPixel;
    m->horiBearingX = static_cast<OB_Pos>(h.x_pos) * kPixel;
    m->horiBearingY = (static_cast<OB_Pos>(h.y_pos) + h.y_size) * kPixel;
    // From 1/256 to 1/64 pixel, then rounded to a whole pixel: 1700 becomes 425, and (425 + 32) &
    // ~63 = 448, which is 7 pixels.
    m->horiAdvance = ((h.advance >> 2) + 32) & ~63;
    // Centres the bitmap on the vertical origin line.
    m->vertBearingX = -m->width / 2;
    m->vertBearingY = 0;
    m->vertAdvance = size->metrics.height;
    root->bitmap_left = h.x_pos;
    root->bitmap_top = h.y_pos + static_cast<OB_Int32>(h.y_size);
    RowWriter w{root->bitmap.buffer, root->bitmap.pitch, h.y_size, h.x_size,
                (face->header.color_flags & PFR_COLOR_TOP_ROW_FIRST) != 0};
    // The image begins where ReadHeader stopped, so the reader's position must not move in
    // between.
    error = Unpack(w, data.From(r.pos), h.type);
  }
  OB_Stream_CloseFrame(stream);
  return error;
}
#endif
