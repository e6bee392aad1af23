// Horizontal and vertical metrics: where 'hmtx'/'vmtx' lie, and one glyph's
// bearing and advance read from them on demand.
#include "engine/byte_view.h"
#include "engine/stream_internal.h"
#include "sfnt/sfnt_internal.h"

OB_Error SFNT_Locate_Metrics_Table(SFNT_Face face, OB_Stream stream, OB_Bool vertical) {
  const OB_UInt32 tag =
      vertical ? OB_MAKE_TAG('v', 'm', 't', 'x') : OB_MAKE_TAG('h', 'm', 't', 'x');
  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, tag, stream, &length);
  if (error) return error;
  if (vertical) {
    face->vert_metrics_size = length;
    face->vert_metrics_offset = OB_Stream_GetPos(stream);
  } else {
    face->horz_metrics_size = length;
    face->horz_metrics_offset = OB_Stream_GetPos(stream);
  }
  return OB_Err_Ok;
}

namespace {

// The 16-bit word at an absolute position of the face's stream; 0 when it cannot
// be read. A memory stream is read in place.
OB_UInt16 WordAt(OB_Stream stream, OB_UInt64 pos) {
  if (!stream->read) {
    if (pos + 2 > stream->size) return 0;
    return ob::PeekU16(stream->base + pos);
  }
  if (pos > 0xFFFFFFFFu || OB_Stream_SetPos(stream, static_cast<OB_UInt32>(pos))) return 0;
  OB_Error error = 0;
  OB_UInt16 value = OB_Stream_FetchBE16(stream, &error);
  return error ? 0 : value;
}

// The advance and bearing words of a long metric at pos: one read of four bytes,
// or word by word when that read fails (each word 0 when it cannot be read).
void LongMetricAt(OB_Stream stream, OB_UInt64 pos, OB_UInt16* advance, OB_Int16* bearing) {
  OB_Byte bytes[4];
  if (stream->read && pos <= 0xFFFFFFFFu &&
      !OB_Stream_ReadBytesAt(stream, static_cast<OB_UInt32>(pos), bytes, sizeof(bytes))) {
    *advance = ob::PeekU16(bytes);
    *bearing = static_cast<OB_Int16>(ob::PeekU16(bytes + 2));
    return;
  }
  *advance = WordAt(stream, pos);
  *bearing = static_cast<OB_Int16>(WordAt(stream, pos + 2));
}

}  // namespace

OB_Error SFNT_Glyph_Metrics(SFNT_Face face, OB_Bool vertical, OB_UInt32 glyph_index,
                            OB_Int16* bearing, OB_UInt16* advance) {
  OB_Stream stream = face->root.stream;
  const OB_UInt32 k =
      vertical ? face->vertical.numberOfVMetrics : face->horizontal.numberOfHMetrics;
  // Offsets relative to the table start: the table is n bytes long.
  const OB_UInt64 o = vertical ? face->vert_metrics_offset : face->horz_metrics_offset;
  const OB_UInt64 n = vertical ? face->vert_metrics_size : face->horz_metrics_size;
  OB_Int16 b = 0;
  OB_UInt16 a = 0;

  if (k > 0) {
    if (glyph_index < k) {
      const OB_UInt64 at = 4 * static_cast<OB_UInt64>(glyph_index);
      if (at + 4 <= n) LongMetricAt(stream, o + at, &a, &b);
    } else if (4 * static_cast<OB_UInt64>(k) <= n) {
      a = WordAt(stream, o + 4 * static_cast<OB_UInt64>(k - 1));
      const OB_UInt64 at =
          4 * static_cast<OB_UInt64>(k) + 2 * static_cast<OB_UInt64>(glyph_index - k);
      if (at + 2 <= n) b = static_cast<OB_Int16>(WordAt(stream, o + at));
    }
  }
  *bearing = b;
  *advance = a;
  return OB_Err_Ok;
}
