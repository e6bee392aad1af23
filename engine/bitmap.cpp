// Bitmap operations: copy, conversion to 8-bit gray, emboldening, release, and
// slot bitmap ownership.
#include <string.h>

#include "engine/memory.h"
#include "ombrel/bitmap.h"
#include "ombrel/glyph_slot.h"

namespace {

constexpr OB_Int64 kMaxBufferSize = 0x7FFFFFFF;

inline OB_Int64 Abs64(OB_Int32 v) { return v < 0 ? -static_cast<OB_Int64>(v) : v; }

// Start of the row `row` counted from the top of the image.
inline const OB_Byte* TopRow(const OB_Bitmap& b, OB_Int32 row) {
  OB_Int64 index = b.pitch < 0 ? static_cast<OB_Int64>(b.rows) - 1 - row : row;
  return b.buffer + index * Abs64(b.pitch);
}

// Resizes a buffer of old_size bytes to new_size without clearing. A buffer held
// with a recorded size of 0 is released first instead of being lost.
OB_Byte* ResizeBuffer(OB_Memory memory, OB_Byte* buffer, OB_Int64 old_size, OB_Int64 new_size,
                      OB_Error* error) {
  if (old_size == 0 && buffer) {
    OB_Memory_Free(memory, buffer);
    buffer = nullptr;
  }
  return static_cast<OB_Byte*>(OB_Memory_ResizeArrayRaw(
      memory, 1, static_cast<OB_Int32>(old_size), static_cast<OB_Int32>(new_size), buffer, error));
}

// Bits per pixel of the modes that can be widened, 0 for the others.
int BitsPerPixel(OB_Byte mode) {
  switch (mode) {
    case OB_PIXEL_MODE_MONO:
      return 1;
    case OB_PIXEL_MODE_GRAY2:
      return 2;
    case OB_PIXEL_MODE_GRAY4:
      return 4;
    case OB_PIXEL_MODE_GRAY:
    case OB_PIXEL_MODE_LCD:
    case OB_PIXEL_MODE_LCD_V:
      return 8;
    default:
      return 0;
  }
}

// Clears the bits of a row from bit `bit` to its end (a partial byte keeps its
// high bits).
void ClearRowFrom(OB_Byte* row, OB_Int64 length, OB_Int64 bit) {
  OB_Int64 from = bit >> 3;
  if (from >= length) return;
  if (bit & 7) row[from++] &= static_cast<OB_Byte>(0xFF00 >> (bit & 7));
  if (from < length) memset(row + from, 0, static_cast<size_t>(length - from));
}

// Makes room for x more pixels a row and y more rows (new rows at the top).
OB_Error OB_Bitmap_Widen_Buffer(OB_Memory memory, OB_Bitmap* bitmap, OB_Int32 x, OB_Int32 y) {
  int bpp = BitsPerPixel(bitmap->pixel_mode);
  if (!bpp) return OB_Err_Invalid_Glyph_Format;
  const OB_Int64 width = bitmap->width, rows = bitmap->rows;
  const OB_Int64 new_pitch = ((width + x) * bpp + 7) >> 3;
  const OB_Int64 pitch = Abs64(bitmap->pitch);

  if (y == 0 && new_pitch <= pitch) {
    // Same buffer: clear every bit from the old width on, so that padding bits
    // do not turn into pixels of the new columns.
    for (OB_Int64 r = 0; r < rows; r++)
      ClearRowFrom(bitmap->buffer + r * pitch, pitch, width * bpp);
    return OB_Err_Ok;
  }

  const OB_Int64 size = new_pitch * (rows + y);
  if (new_pitch > kMaxBufferSize || size > kMaxBufferSize) return OB_Err_Array_Too_Large;
  OB_Error error = 0;
  OB_Byte* buffer =
      static_cast<OB_Byte*>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(size), &error));
  if (error) return error;
  OB_Int64 len = (width * bpp + 7) >> 3;
  if (len > pitch) len = pitch;
  for (OB_Int64 i = 0; i < rows; i++) {
    // Positive pitch: the new rows come first in memory; negative: they follow.
    OB_Int64 to = bitmap->pitch > 0 ? y + i : i;
    memcpy(buffer + to * new_pitch, bitmap->buffer + i * pitch, static_cast<size_t>(len));
    ClearRowFrom(buffer + to * new_pitch, len, width * bpp);
  }
  OB_Memory_Free(memory, bitmap->buffer);
  bitmap->buffer = buffer;
  bitmap->pitch = static_cast<OB_Int32>(bitmap->pitch < 0 ? -new_pitch : new_pitch);
  return OB_Err_Ok;
}

void SpreadMono(OB_Byte* row, OB_Int64 pitch, OB_Int32 x) {
  for (OB_Int64 j = pitch - 1; j >= 0; j--) {
    const OB_Byte value = row[j];
    OB_Byte out = value;
    for (OB_Int32 i = 1; i <= x; i++) {
      out |= static_cast<OB_Byte>(value >> i);
      if (j > 0) out |= static_cast<OB_Byte>(row[j - 1] << (8 - i));
    }
    row[j] = out;
  }
}

void SpreadGray(OB_Byte* row, OB_Int64 pitch, OB_Int32 x, OB_Int32 max) {
  for (OB_Int64 j = pitch - 1; j >= 0; j--) {
    OB_Int32 value = row[j];
    for (OB_Int32 i = 1; i <= x && j - i >= 0; i++) {
      value += row[j - i];
      if (value >= max) {
        value = max;
        break;
      }
    }
    row[j] = static_cast<OB_Byte>(value);
  }
}

}  // namespace

OB_Error KZ_OB_Bitmap_New(OB_Bitmap* abitmap) {
  if (!abitmap) return OB_Err_Invalid_Argument;
  *abitmap = OB_Bitmap{};
  return OB_Err_Ok;
}

OB_Error KZ_OB_Bitmap_Done(OB_Library library, OB_Bitmap* bitmap) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!bitmap) return OB_Err_Invalid_Argument;
  OB_Memory_Free(library->memory, bitmap->buffer);
  *bitmap = OB_Bitmap{};
  return OB_Err_Ok;
}

OB_Error KZ_OB_Bitmap_Copy(OB_Library library, const OB_Bitmap* source, OB_Bitmap* target) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!source || !target) return OB_Err_Invalid_Argument;
  if (source == target) return OB_Err_Ok;
  OB_Memory memory = library->memory;
  if (!source->buffer) {
    // The target's own buffer would be lost otherwise.
    OB_Memory_Free(memory, target->buffer);
    *target = *source;
    return OB_Err_Ok;
  }
  const OB_Int64 size = Abs64(source->pitch) * source->rows;
  if (source->rows < 0) return OB_Err_Invalid_Argument;
  if (size > kMaxBufferSize) return OB_Err_Array_Too_Large;
  OB_Byte* buffer = target->buffer;
  OB_Error error = 0;
  if (buffer) {
    const OB_Int64 old = Abs64(target->pitch) * (target->rows < 0 ? 0 : target->rows);
    if (old != size) {
      if (old > kMaxBufferSize) return OB_Err_Array_Too_Large;
      buffer = ResizeBuffer(memory, buffer, old, size, &error);
      if (error) {
        target->buffer = buffer;
        return error;
      }
    }
  } else {
    buffer = static_cast<OB_Byte*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(size), &error));
    if (error) return error;
  }
  *target = *source;
  target->buffer = buffer;
  if (size > 0) memcpy(buffer, source->buffer, static_cast<size_t>(size));
  return OB_Err_Ok;
}

namespace {

// Conversion into a target that does not share the source's buffer.
OB_Error ConvertInto(OB_Memory memory, const OB_Bitmap& src, OB_Bitmap* target,
                     OB_Int32 alignment) {
  // The new layout is stored only once the buffer fits it, so a failed
  // reallocation leaves the target as it was.
  OB_Int64 pad = 0;
  if (alignment > 0 && src.width % alignment != 0) pad = alignment - src.width % alignment;
  const OB_Int64 pitch = src.width + pad;
  const OB_Int64 size = pitch * src.rows;
  if (pitch > kMaxBufferSize || size > kMaxBufferSize) return OB_Err_Array_Too_Large;
  OB_Int64 old = target->buffer ? Abs64(target->pitch) * (target->rows < 0 ? 0 : target->rows) : 0;
  if (old > kMaxBufferSize) old = 0;  // a record that cannot describe its buffer
  if (size > old) {
    OB_Error error = 0;
    OB_Byte* buffer = ResizeBuffer(memory, target->buffer, old, size, &error);
    target->buffer = buffer;
    if (error) return error;
  }
  target->pixel_mode = OB_PIXEL_MODE_GRAY;
  target->rows = src.rows;
  target->width = src.width;
  target->pitch = static_cast<OB_Int32>(pitch);

  for (OB_Int32 r = 0; r < src.rows; r++) {
    const OB_Byte* in = TopRow(src, r);
    OB_Byte* out = target->buffer + static_cast<OB_Int64>(r) * pitch;
    switch (src.pixel_mode) {
      case OB_PIXEL_MODE_MONO:
        for (OB_Int32 i = 0; i < src.width; i++) out[i] = (in[i >> 3] >> (7 - (i & 7))) & 1;
        break;
      case OB_PIXEL_MODE_GRAY2:
        for (OB_Int32 i = 0; i < src.width; i++) out[i] = (in[i >> 2] >> (6 - 2 * (i & 3))) & 3;
        break;
      case OB_PIXEL_MODE_GRAY4:
        for (OB_Int32 i = 0; i < src.width; i++) out[i] = (in[i >> 1] >> (4 - 4 * (i & 1))) & 15;
        break;
      default:
        memcpy(out, in, static_cast<size_t>(src.width));
        break;
    }
  }
  switch (src.pixel_mode) {
    case OB_PIXEL_MODE_MONO:
      target->num_grays = 2;
      break;
    case OB_PIXEL_MODE_GRAY2:
      target->num_grays = 4;
      break;
    case OB_PIXEL_MODE_GRAY4:
      target->num_grays = 16;
      break;
    default:
      target->num_grays = 256;
      break;
  }
  return OB_Err_Ok;
}

}  // namespace

OB_Error KZ_OB_Bitmap_Convert(OB_Library library, const OB_Bitmap* source, OB_Bitmap* target,
                              OB_Int32 alignment) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!source || !target) return OB_Err_Invalid_Argument;
  const OB_Bitmap src = *source;
  if (src.pixel_mode < OB_PIXEL_MODE_MONO || src.pixel_mode > OB_PIXEL_MODE_LCD_V)
    return OB_Err_Invalid_Argument;
  if (src.rows < 0 || src.width < 0) return OB_Err_Invalid_Argument;
  if (!src.buffer && src.rows > 0 && src.width > 0) return OB_Err_Invalid_Argument;
  if (!src.buffer || src.buffer != target->buffer)
    return ConvertInto(library->memory, src, target, alignment);

  // Converting a bitmap onto itself (or onto a record sharing its buffer): build
  // the result in a fresh buffer, as resizing would move the pixels being read.
  OB_Bitmap converted{};
  OB_Error error = ConvertInto(library->memory, src, &converted, alignment);
  if (error) {
    OB_Memory_Free(library->memory, converted.buffer);
    return error;
  }
  if (source == target) OB_Memory_Free(library->memory, src.buffer);
  *target = converted;
  return OB_Err_Ok;
}

OB_Error KZ_OB_Bitmap_Embolden(OB_Library library, OB_Bitmap* bitmap, OB_Pos xStrength,
                               OB_Pos yStrength) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!bitmap || !bitmap->buffer) return OB_Err_Invalid_Argument;
  OB_Int64 x64 = (static_cast<OB_Int64>(xStrength) + 32) >> 6;
  OB_Int64 y64 = (static_cast<OB_Int64>(yStrength) + 32) >> 6;
  if (x64 == 0 && y64 == 0) return OB_Err_Ok;
  if (x64 < 0 || y64 < 0) return OB_Err_Invalid_Argument;
  OB_Memory memory = library->memory;

  switch (bitmap->pixel_mode) {
    case OB_PIXEL_MODE_MONO:
      if (x64 > 8) x64 = 8;
      break;
    case OB_PIXEL_MODE_GRAY2:
    case OB_PIXEL_MODE_GRAY4: {
      // Widened as 8-bit gray, values kept in 0..num_grays-1.
      OB_Int64 per_byte = bitmap->pixel_mode == OB_PIXEL_MODE_GRAY2 ? 4 : 2;
      OB_Int64 align = (bitmap->width + x64 + per_byte - 1) / per_byte;
      if (align > kMaxBufferSize) return OB_Err_Array_Too_Large;
      OB_Bitmap gray{};
      OB_Error error = KZ_OB_Bitmap_Convert(library, bitmap, &gray, static_cast<OB_Int32>(align));
      if (error) {
        OB_Memory_Free(memory, gray.buffer);
        return error;
      }
      OB_Memory_Free(memory, bitmap->buffer);
      *bitmap = gray;
      break;
    }
    case OB_PIXEL_MODE_LCD:
      x64 *= 3;
      break;
    case OB_PIXEL_MODE_LCD_V:
      y64 *= 3;
      break;
    default:
      break;
  }
  if (x64 > kMaxBufferSize || y64 > kMaxBufferSize ||
      static_cast<OB_Int64>(bitmap->width) + x64 > kMaxBufferSize ||
      static_cast<OB_Int64>(bitmap->rows) + y64 > kMaxBufferSize)
    return OB_Err_Array_Too_Large;
  const OB_Int32 x = static_cast<OB_Int32>(x64), y = static_cast<OB_Int32>(y64);

  OB_Error error = OB_Bitmap_Widen_Buffer(memory, bitmap, x, y);
  if (error) return error;

  const OB_Int64 pitch = Abs64(bitmap->pitch);
  const OB_Int64 step = bitmap->pitch > 0 ? pitch : -pitch;  // one row down the image
  // Top old row: below the y new rows (positive pitch), or the last old row in
  // memory with the new rows after it (negative pitch).
  OB_Byte* row = bitmap->buffer + (bitmap->pitch > 0 ? static_cast<OB_Int64>(y)
                                                     : static_cast<OB_Int64>(bitmap->rows) - 1) *
                                      pitch;
  const bool mono = bitmap->pixel_mode == OB_PIXEL_MODE_MONO;
  const OB_Int32 max = static_cast<OB_Int32>(bitmap->num_grays) - 1;
  for (OB_Int32 r = 0; r < bitmap->rows; r++, row += step) {
    if (x > 0) {
      if (mono)
        SpreadMono(row, pitch, x);
      else
        SpreadGray(row, pitch, x, max);
    }
    for (OB_Int32 k = 1; k <= y; k++) {
      OB_Byte* above = row - k * step;
      for (OB_Int64 j = 0; j < pitch; j++) above[j] |= row[j];
    }
  }
  bitmap->width += x;
  bitmap->rows += y;
  return OB_Err_Ok;
}

OB_Error KZ_OB_GlyphSlot_Own_Bitmap(OB_GlyphSlot slot) {
  if (!slot || slot->format != OB_GLYPH_FORMAT_BITMAP || !slot->internal ||
      (slot->internal->flags & OB_GLYPH_OWN_BITMAP))
    return OB_Err_Ok;
  OB_Bitmap bitmap{};
  OB_Error error = KZ_OB_Bitmap_Copy(slot->library, &slot->bitmap, &bitmap);
  if (error) return error;
  slot->bitmap = bitmap;
  slot->internal->flags |= OB_GLYPH_OWN_BITMAP;
  return OB_Err_Ok;
}
