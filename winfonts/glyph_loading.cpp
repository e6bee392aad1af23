// Glyph loading: the glyph table entry, and the glyph's bitmap turned from the
// FNT layout (byte columns of 8 pixels, each holding every row) into rows.
#include "engine/byte_view.h"
#include "engine/face_internal.h"
#include "engine/objects.h"
#include "ombrel/errors.h"
#include "winfonts/driver.h"

namespace {
constexpr OB_Int32 kPixel = 64;  // one pixel in 26.6
}

OB_Error FNT_Glyph_Fetch(OB_GlyphSlot slot, OB_Size /*size*/, OB_UInt32 glyph_index,
                         OB_Int32 /*load_flags*/) {
  FNT_Face face = reinterpret_cast<FNT_Face>(slot->face);
  FNT_Font font = face ? face->font : nullptr;
  if (!font || glyph_index >= static_cast<OB_UInt32>(face->root.num_glyphs))
    return OB_Err_Invalid_Argument;
  const FNT_Header& header = font->header;
  const ob::ByteView data(font->fnt_frame, header.file_size);

  // Glyph 0 is the default character, which counts from the first character.
  const OB_UInt32 char_count = static_cast<OB_UInt32>(header.last_char - header.first_char + 1);
  OB_UInt32 entry = glyph_index - 1;
  if (glyph_index == 0) {
    entry = header.default_char;
    if (entry >= char_count) return OB_Err_Invalid_File_Format;
  }

  const bool version_3 = header.version == FNT_VERSION_3;
  const OB_UInt64 entry_size = version_3 ? FNT_ENTRY_SIZE_3 : FNT_ENTRY_SIZE_2;
  const OB_UInt64 entry_pos = (version_3 ? FNT_HEADER_SIZE_3 : FNT_HEADER_SIZE_2) +
                              static_cast<OB_UInt64>(entry) * entry_size;
  if (!data.Has(entry_pos, entry_size)) return OB_Err_Invalid_File_Format;
  const OB_UInt32 width = ob::PeekU16LE(data.data + entry_pos);
  const OB_UInt32 offset = version_3 ? ob::PeekU32LE(data.data + entry_pos + 2)
                                     : ob::PeekU16LE(data.data + entry_pos + 2);
  if (offset >= data.size) return OB_Err_Invalid_File_Format;

  const OB_UInt32 pitch = (width + 7) / 8;
  const OB_UInt32 rows = header.pixel_height;
  const OB_UInt64 bitmap_size = static_cast<OB_UInt64>(pitch) * rows;
  // The last glyph may end exactly at the end of the font.
  if (!data.Has(offset, bitmap_size)) return OB_Err_Invalid_File_Format;

  OB_Bitmap* bitmap = &slot->bitmap;
  bitmap->width = static_cast<OB_Int32>(width);
  bitmap->rows = static_cast<OB_Int32>(rows);
  bitmap->pitch = static_cast<OB_Int32>(pitch);
  bitmap->pixel_mode = OB_PIXEL_MODE_MONO;
  OB_Error error = OB_GlyphSlot_AllocateBitmap(slot, static_cast<OB_Int32>(bitmap_size));
  if (error) return error;

  // A glyph without width or rows has no bytes (and the slot no buffer).
  const OB_Byte* column = data.data + offset;
  for (OB_UInt32 c = 0; bitmap_size && c < pitch; c++, column += rows) {
    OB_Byte* out = bitmap->buffer + c;
    for (OB_UInt32 r = 0; r < rows; r++, out += pitch) *out = column[r];
  }

  slot->format = OB_GLYPH_FORMAT_BITMAP;
  slot->bitmap_left = 0;
  slot->bitmap_top = header.ascent;
  OB_Glyph_Metrics* metrics = &slot->metrics;
  metrics->width = static_cast<OB_Pos>(width) * kPixel;
  metrics->height = static_cast<OB_Pos>(rows) * kPixel;
  metrics->horiBearingX = 0;
  metrics->horiBearingY = static_cast<OB_Pos>(header.ascent) * kPixel;
  metrics->horiAdvance = static_cast<OB_Pos>(width) * kPixel;
  OB_Metrics_FillVertical(metrics, static_cast<OB_Pos>(rows) * kPixel);
  return OB_Err_Ok;
}
