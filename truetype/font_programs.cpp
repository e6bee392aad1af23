// Tables only TrueType outlines need: 'loca', 'cvt ', 'fpgm', 'prep' and 'hdmx'.
#include "engine/build_config.h"
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "truetype/driver.h"

namespace cfg = ombrel::build;

namespace {

// Only the tags that TT_Read_Loca needs are named; the other readers build theirs at the call.
constexpr OB_UInt32 kTagGlyf = OB_MAKE_TAG('g', 'l', 'y', 'f');
constexpr OB_UInt32 kTagLoca = OB_MAKE_TAG('l', 'o', 'c', 'a');

// Takes a whole table as one block; a missing table leaves it empty.
OB_Error TakeTable(SFNT_Face face, OB_Stream stream, OB_UInt32 tag, OB_Byte** bytes,
                   OB_UInt32* size) {
  *bytes = nullptr;
  *size = 0;
  // The outputs are cleared before the lookup, so a missing or empty table is a success with a
  // null pointer and size 0. The size is stored only after the bytes are held, so a failed read
  // never leaves a length without data.
  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, tag, stream, &length);
  if (error == OB_Err_Table_Missing) return OB_Err_Ok;
  if (error) return error;
  if (length == 0) return OB_Err_Ok;
  // The block stays with the face after this call and goes back through OB_Stream_FreeExtracted in
  // TT_Release_Tables.
  error = OB_Stream_TakeFrame(stream, length, bytes);
  if (error) return error;
  *size = length;
  return OB_Err_Ok;
}

}  // namespace

// Measures 'glyf' first and then takes 'loca' as raw big-endian bytes. Entries are decoded on
// demand by TT_Glyph_Location, which relies on glyf_len and num_locations being set here.
OB_Error TT_Read_Loca(SFNT_Face face, OB_Stream stream) {
  OB_UInt32 glyf_length = 0;
  OB_Error error = face->goto_table(face, kTagGlyf, stream, &glyf_length);
  // A font without 'glyf' still opens. A glyf_len of 0 then switches TT_Glyph_Location to its
  // unclamped branch.
  if (error == OB_Err_Table_Missing)
    glyf_length = 0;
  else if (error)
    return error;
  face->glyf_len = glyf_length;

  OB_UInt32 length = 0;
  // Whatever goes wrong in finding 'loca' is reported as this one error.
  if (face->goto_table(face, kTagLoca, stream, &length)) return OB_Err_Locations_Missing;

  const bool long_format = face->header.indexToLocFormat != 0;
  const OB_UInt32 entry_size = long_format ? 4 : 2;
  // 65536 entries (65535 glyphs and the end entry) is the most a font can need;
  // a longer table is refused.
  const OB_UInt32 max_length = 0x10000 * entry_size;
  // The limit is 0x20000 bytes for the short format and 0x40000 for the long one.
  if (length > max_length) return OB_Err_Invalid_Table;
  OB_UInt32 count = length / entry_size;

  OB_UInt32 num_glyphs = static_cast<OB_UInt32>(face->root.num_glyphs);
  // With 100 glyphs in the short format, a 150-byte table gives 75 entries. It grows to 200 bytes
  // if the next table starts at least 200 bytes after this one; otherwise the 75 entries stand and
  // the later glyphs are treated as having no data.
  if (count < num_glyphs) {
    // A short table may grow to the glyph count when that many bytes lie before
    // the next table (or the end of the file).
    OB_UInt32 pos = OB_Stream_GetPos(stream);
    OB_UInt32 distance = 0x7FFFFFFF;
    // The directory is not assumed to be sorted, so the whole of it is searched for the nearest
    // table start after this one.
    for (OB_UInt32 i = 0; i < face->num_tables; i++) {
      OB_UInt32 offset = face->dir_tables[i].Offset;
      if (offset > pos && offset - pos < distance) distance = offset - pos;
    }
    if (stream->size > pos && stream->size - pos < distance) distance = stream->size - pos;
    // The product is taken in 64 bits so that a large glyph count can't wrap and pass the
    // comparisons below.
    OB_UInt64 grown = static_cast<OB_UInt64>(num_glyphs) * entry_size;
    if (grown <= distance && grown <= max_length) {
      length = static_cast<OB_UInt32>(grown);
      count = num_glyphs;
    }
  }

  error = OB_Stream_TakeFrame(stream, length, &face->glyph_locations);
  if (error) return error;
  face->num_locations = count;
  return OB_Err_Ok;
}

OB_Error TT_Read_Cvt(SFNT_Face face, OB_Stream stream) {
  face->cvt_size = 0;
  face->cvt = nullptr;
  if constexpr (!cfg::kHasBytecodeInterpreter) return OB_Err_Ok;

  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, OB_MAKE_TAG('c', 'v', 't', ' '), stream, &length);
  if (error == OB_Err_Table_Missing) return OB_Err_Ok;
  if (error) return error;
  // An odd trailing byte is dropped: 7 bytes give 3 values.
  OB_UInt32 count = length / 2;
  if (count == 0) return OB_Err_Ok;
  OB_Memory memory = face->root.memory;
  face->cvt = ob::NewArray<OB_Int16>(memory, static_cast<OB_Int32>(count), &error);
  if (error) return error;
  error = OB_Stream_OpenFrame(stream, count * 2);
  if (error) {
    ob::Free(memory, face->cvt);
    return error;
  }
  for (OB_UInt32 i = 0; i < count; i++)
    face->cvt[i] = static_cast<OB_Int16>(OB_Frame_TakeBE16(stream));
  OB_Stream_CloseFrame(stream);
  // The count is published last, so it stays 0 on the paths that fail or find no table.
  face->cvt_size = count;
  return OB_Err_Ok;
}

OB_Error TT_Read_Fpgm(SFNT_Face face, OB_Stream stream) {
  if constexpr (!cfg::kHasBytecodeInterpreter) return OB_Err_Ok;
  return TakeTable(face, stream, OB_MAKE_TAG('f', 'p', 'g', 'm'), &face->font_program,
                   &face->font_program_size);
}

OB_Error TT_Read_Prep(SFNT_Face face, OB_Stream stream) {
  if constexpr (!cfg::kHasBytecodeInterpreter) return OB_Err_Ok;
  return TakeTable(face, stream, OB_MAKE_TAG('p', 'r', 'e', 'p'), &face->cvt_program,
                   &face->cvt_program_size);
}

OB_Error TT_Read_Hdmx(SFNT_Face face, OB_Stream stream) {
  face->hdmx_record_count = 0;
  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, OB_MAKE_TAG('h', 'd', 'm', 'x'), stream, &length);
  if (error == OB_Err_Table_Missing || length < 8) return OB_Err_Ok;
  if (error) return error;

  OB_Byte* table = nullptr;
  error = OB_Stream_TakeFrame(stream, length, &table);
  if (error) return error;

  OB_UInt32 version = ob::PeekU16(table);
  OB_UInt32 num_records = ob::PeekU16(table + 2);
  OB_UInt32 record_size = ob::PeekU32(table + 4);
  // Some fonts fill the upper half of the size with ones; only the lower half counts then, so
  // 0xFFFF0064 becomes 0x64, or 100 bytes.
  if (record_size >= 0xFFFF0000u) record_size &= 0xFFFF;
  // From here on the block belongs to this function until it is stored in the face, so the error
  // exits must give it back.
  if (version != 0 || num_records > 255 || record_size > 0x10001) {
    OB_Stream_FreeExtracted(stream, &table);
    return OB_Err_Invalid_File_Format;
  }

  OB_Memory memory = face->root.memory;
  if (num_records > 0) {
    face->hdmx_record_sizes =
        ob::NewArray<OB_Byte>(memory, static_cast<OB_Int32>(num_records), &error);
    if (error) {
      OB_Stream_FreeExtracted(stream, &table);
      return error;
    }
  }
  OB_UInt32 walked = 0;
  OB_UInt64 offset = 8;
  // A record counts when it lies wholly inside the table. Records of size 0 hold no
  // pixel size at all, so a table declaring them has no usable record.
  for (; record_size != 0 && walked < num_records && offset + record_size <= length; walked++) {
    // The first byte of a record is its pixel size. Copying it to a compact array lets
    // TT_Hdmx_Find_Record search without stepping through the table. With 5 records of 100 bytes
    // declared in a 350-byte table, offsets 8, 108 and 208 fit and the count becomes 3.
    face->hdmx_record_sizes[walked] = table[offset];
    offset += record_size;
  }
  face->hdmx_table = table;
  face->hdmx_table_size = length;
  face->hdmx_record_count = walked;
  face->hdmx_record_size = record_size;
  return OB_Err_Ok;
}

// Gives back what the readers above took. Blocks from TakeFrame return through the stream, while
// the two decoded arrays go back to the face's memory. The counts are zeroed too, so lookups find
// nothing afterwards.
void TT_Release_Tables(SFNT_Face face) {
  OB_Stream stream = face->root.stream;
  OB_Memory memory = face->root.memory;
  if (stream) {
    OB_Stream_FreeExtracted(stream, &face->glyph_locations);
    OB_Stream_FreeExtracted(stream, &face->hdmx_table);
    OB_Stream_FreeExtracted(stream, &face->font_program);
    OB_Stream_FreeExtracted(stream, &face->cvt_program);
  }
  face->num_locations = 0;
  ob::Free(memory, face->hdmx_record_sizes);
  face->hdmx_table_size = 0;
  face->hdmx_record_count = 0;
  ob::Free(memory, face->cvt);
  face->cvt_size = 0;
  face->font_program_size = 0;
  face->cvt_program_size = 0;
}

OB_UInt32 TT_Glyph_Location(SFNT_Face face, OB_UInt32 glyph_index, OB_UInt32* length) {
  *length = 0;
  // This also covers a face whose 'loca' was never read, since the count is then 0 and the null
  // array is not touched.
  if (glyph_index >= face->num_locations) return 0;
  const OB_Byte* p = face->glyph_locations;
  OB_UInt32 offset, next;
  if (face->header.indexToLocFormat != 0) {
    offset = ob::PeekU32(p + 4 * glyph_index);
    next = glyph_index + 1 < face->num_locations ? ob::PeekU32(p + 4 * (glyph_index + 1)) : offset;
  } else {
    // Short entries store half the offset: values 10 and 30 mean a record at byte 20 that is 40
    // bytes long. A last entry without a successor uses itself as the end and so gets length 0.
    offset = ob::PeekU16(p + 2 * glyph_index) * 2;
    next =
        glyph_index + 1 < face->num_locations ? ob::PeekU16(p + 2 * (glyph_index + 1)) * 2 : offset;
  }
  // Without 'glyf' the length only tells whether the glyph has data (loading it
  // then fails); otherwise records never reach past the table.
  if (face->glyf_len == 0) {
    *length = next > offset ? next - offset : 0;
    return offset;
  }
  if (offset >= face->glyf_len) return offset;
  // When the next offset lies before this one, the record runs to the end of 'glyf': offset 100,
  // next 60 and a table of 500 bytes give a length of 400.
  OB_UInt32 end = next >= offset ? next : face->glyf_len;
  if (end > face->glyf_len) end = face->glyf_len;
  *length = end - offset;
  return offset;
}

// Returns the start of the record, so the widths begin two bytes in, after the pixel size and the
// maximum width. With duplicate sizes the first record wins.
const OB_Byte* TT_Hdmx_Find_Record(SFNT_Face face, OB_UInt32 ppem) {
  for (OB_UInt32 i = 0; i < face->hdmx_record_count; i++)
    if (face->hdmx_record_sizes[i] == ppem)
      return face->hdmx_table + 8 + static_cast<OB_UInt64>(i) * face->hdmx_record_size;
  return nullptr;
}
