// Legacy character maps: the directory read at face opening, the conversion of
// formats 0, 2, 4 and 6 into arrays on first use, and their lookups. Every
// structure read is proven to lie inside the 'cmap' table; counts derived from a
// subtable's length are cut to what the table holds.
#include "sfnt/legacy_cmap.h"

#include "engine/build_config.h"
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "sfnt/cmap.h"
#include "sfnt/sfnt_internal.h"

#if OMBREL_LEVEL_LEGACY

using ob::PeekS16;
using ob::PeekU16;

namespace {

// Turns the 'cmap' directory into one map object per encoding record, and answers character
// lookups from arrays built out of the matching subtable. SFNT_Read_CMapDirectory must come first:
// it stores each subtable's body offset and the table end that every later read is checked
// against. The first lookup through the core's class record builds the arrays from the face's
// stream and installs the map function for the format; later lookups touch only memory. The
// offset, format and length survive a release, so a released map can be built again. Format 4
// lookups also write to the map, since they remember the segment last found.
constexpr OB_UInt32 kTagCmap = OB_MAKE_TAG('c', 'm', 'a', 'p');
constexpr OB_UInt32 kCmapHeaderSize = 4;
constexpr OB_UInt32 kEncodingRecordSize = 8;
constexpr OB_UInt32 kSubtableHeaderSize = 6;  // format, length, language
constexpr OB_UInt32 kByteCodes = 256;
// Shifting by 3 divides by the 8-byte sub-header size, so a stored key of 16 means sub-header 2.
constexpr OB_UInt32 kFormat2KeyShift = 3;               // keys are sub-header byte offsets
constexpr OB_UInt32 kSubHeaderSize = 8;                 // first, count, delta, range offset
constexpr OB_UInt32 kFormat2KeysSize = 2 * kByteCodes;  // 512
constexpr OB_UInt32 kFormat4HeaderSize = 8;             // segCountX2 .. rangeShift
// The 6-byte header, the four words of kFormat4HeaderSize and the 2-byte reserved word make 16;
// the four per-segment words are counted separately.
constexpr OB_UInt32 kFormat4HeadBeforeSegments = 16;    // subtable bytes before the arrays' tail
constexpr OB_UInt32 kFormat4BytesPerSegment = 8;
constexpr OB_UInt32 kMaxCode16 = 0xFFFF;

enum : OB_UInt16 { kFormat0 = 0, kFormat2 = 2, kFormat4 = 4, kFormat6 = 6 };

// The frame of `count` bytes at `pos`, proven to end by `limit` (a file offset).
OB_Error OpenFrameAt(OB_Stream stream, OB_UInt64 pos, OB_UInt64 count, OB_UInt32 limit) {
  // Comparing count with limit - pos, after pos is known not to exceed limit, avoids a sum that
  // could wrap. Both values are then at most a 32-bit limit, so the casts below lose nothing. On
  // success the caller must close the frame.
  if (pos > limit || count > limit - pos) return OB_Err_Invalid_File_Format;
  OB_Error error = OB_Stream_SetPos(stream, static_cast<OB_UInt32>(pos));
  if (!error) error = OB_Stream_OpenFrame(stream, static_cast<OB_UInt32>(count));
  return error;
}

// Glyph ids that a derived count asks for, cut to the bytes left in the table.
OB_UInt32 GlyphIdsThatFit(OB_Int64 wanted, OB_UInt64 pos, OB_UInt32 limit) {
  // The wanted count is signed because a short length field makes it negative, which means no ids
  // here. With 10 ids wanted and 7 bytes left, room is 3 and the odd byte is dropped, so the read
  // that follows stays inside the table instead of failing.
  if (wanted <= 0 || pos >= limit) return 0;
  const OB_UInt64 room = (limit - pos) / 2;
  return static_cast<OB_UInt64>(wanted) < room ? static_cast<OB_UInt32>(wanted)
                                               : static_cast<OB_UInt32>(room);
}

// Reads `count` big-endian words at `pos` into a new array (null for none).
OB_Error ReadWords(OB_Stream stream, OB_Memory memory, OB_UInt64 pos, OB_UInt32 count,
                   OB_UInt32 limit, OB_UInt16** awords) {
  *awords = nullptr;
  if (count == 0) return OB_Err_Ok;
  OB_Error error = OpenFrameAt(stream, pos, OB_UInt64{count} * 2, limit);
  if (error) return error;
  OB_UInt16* words = ob::NewArray<OB_UInt16>(memory, static_cast<OB_Int32>(count), &error);
  if (!error) {
    // The array is published only once it is filled; the frame is closed whether or not the
    // allocation succeeded.
    for (OB_UInt32 i = 0; i < count; i++) words[i] = PeekU16(stream->cursor + 2 * i);
    *awords = words;
  }
  OB_Stream_CloseFrame(stream);
  return error;
}

// Format 0 is a plain array of 256 one-byte glyph ids, so the body is copied as it stands. The
// frame is closed before the error is looked at, so a failed copy does not leave it open.
OB_Error Build0(SFNT_Legacy_CharMap map, OB_Stream stream, OB_Memory memory) {
  OB_Error error = OpenFrameAt(stream, map->offset, kByteCodes, map->table_end);
  if (error) return error;
  OB_Byte* ids = static_cast<OB_Byte*>(
      OB_Memory_CopyBlock(memory, stream->cursor, static_cast<OB_Int32>(kByteCodes), &error));
  OB_Stream_CloseFrame(stream);
  if (error) return error;
  map->c.cmap0.glyph_ids = ids;
  map->map = SFNT_CMap0_Map;
  return OB_Err_Ok;
}

OB_Error Build2(SFNT_Legacy_CharMap map, OB_Stream stream, OB_Memory memory) {
  SFNT_Legacy_CMap2& c = map->c.cmap2;
  OB_Error error = OpenFrameAt(stream, map->offset, kFormat2KeysSize, map->table_end);
  if (error) return error;
  // The array is stored in the map at once, not in a local, so that SFNT_CMapTable_Release can
  // free it if a later step fails.
  c.sub_header_keys = ob::NewArray<OB_UInt16>(memory, kByteCodes, &error);
  OB_UInt32 max_key = 0;
  if (!error) {
    for (OB_UInt32 i = 0; i < kByteCodes; i++) {
      const OB_UInt16 key = PeekU16(stream->cursor + 2 * i) >> kFormat2KeyShift;
      c.sub_header_keys[i] = key;
      // The subtable does not state how many sub-headers it has; the highest index that any key
      // uses gives the number. Keys have 13 bits left after the shift, so there are at most 8192.
      if (key > max_key) max_key = key;
    }
  }
  OB_Stream_CloseFrame(stream);
  if (error) return error;

  // Sub-header i keeps its range offset at subtable byte 6 + 512 + 8i + 6; the glyph
  // ids start after the last one, at 6 + 512 + 8(m + 1). The byte offset from the
  // start of the glyph ids is therefore r - (8(m - i) + 2).
  const OB_UInt32 count = max_key + 1;
  const OB_UInt64 headers_pos = OB_UInt64{map->offset} + kFormat2KeysSize;
  error = OpenFrameAt(stream, headers_pos, OB_UInt64{count} * kSubHeaderSize, map->table_end);
  if (error) return error;
  c.sub_headers = ob::NewArray<SFNT_Legacy_SubHeader>(memory, static_cast<OB_Int32>(count), &error);
  if (!error) {
    c.num_sub_headers = count;
    for (OB_UInt32 i = 0; i < count; i++) {
      const OB_Byte* p = stream->cursor + kSubHeaderSize * i;
      SFNT_Legacy_SubHeader& sh = c.sub_headers[i];
      sh.first_code = PeekU16(p);
      sh.entry_count = PeekU16(p + 2);
      sh.id_delta = PeekS16(p + 4);
      // With max_key 2 and i 1 the correction is 8 * 1 + 2 = 10: a stored offset of 10 becomes 0,
      // the first glyph id, and a stored offset of 4 becomes -6, which lies before the array.
      // SFNT_CMap2_Map rejects such negative positions at lookup.
      sh.range_offset = static_cast<OB_Int32>(PeekU16(p + 6)) -
                        static_cast<OB_Int32>(kSubHeaderSize * (max_key - i) + 2);
    }
  }
  OB_Stream_CloseFrame(stream);
  if (error) return error;

  // A length shorter than the fixed arrays gives no glyph ids rather than a
  // negative count.
  const OB_UInt64 ids_pos = headers_pos + OB_UInt64{count} * kSubHeaderSize;
  // The sum is done in signed 64-bit arithmetic so that a short length goes below zero instead of
  // wrapping to a huge count.
  const OB_Int64 wanted = (static_cast<OB_Int64>(map->length) - kSubtableHeaderSize -
                           kFormat2KeysSize - static_cast<OB_Int64>(kSubHeaderSize) * count) /
                          2;
  c.num_glyph_ids = GlyphIdsThatFit(wanted, ids_pos, map->table_end);
  error = ReadWords(stream, memory, ids_pos, c.num_glyph_ids, map->table_end, &c.glyph_ids);
  if (error) return error;
  map->map = SFNT_CMap2_Map;
  return OB_Err_Ok;
}

OB_Error Build4(SFNT_Legacy_CharMap map, OB_Stream stream, OB_Memory memory) {
  SFNT_Legacy_CMap4& c = map->c.cmap4;
  OB_Error error = OpenFrameAt(stream, map->offset, kFormat4HeaderSize, map->table_end);
  if (error) return error;
  c.seg_count_x2 = PeekU16(stream->cursor);
  c.search_range = PeekU16(stream->cursor + 2);
  c.entry_selector = PeekU16(stream->cursor + 4);
  c.range_shift = PeekU16(stream->cursor + 6);
  OB_Stream_CloseFrame(stream);

  // End codes, the reserved word, start codes, deltas and range offsets.
  const OB_UInt32 segments = c.seg_count_x2 / 2u;
  const OB_UInt64 arrays_pos = OB_UInt64{map->offset} + kFormat4HeaderSize;
  // The two extra bytes are the reserved word between the end codes and the start codes. They are
  // required even when there are no segments.
  const OB_UInt64 arrays_size = OB_UInt64{segments} * kFormat4BytesPerSegment + 2;
  error = OpenFrameAt(stream, arrays_pos, arrays_size, map->table_end);
  if (error) return error;
  if (segments) {
    c.segments = ob::NewArray<SFNT_Legacy_Segment>(memory, static_cast<OB_Int32>(segments), &error);
    if (!error) {
      const OB_Byte* ends = stream->cursor;
      // The four arrays lie one after another, and only the start codes are preceded by the
      // reserved word, hence the single + 2.
      const OB_Byte* starts = ends + 2 * segments + 2;
      const OB_Byte* deltas = starts + 2 * segments;
      const OB_Byte* offsets = deltas + 2 * segments;
      for (OB_UInt32 i = 0; i < segments; i++) {
        SFNT_Legacy_Segment& seg = c.segments[i];
        seg.end_code = PeekU16(ends + 2 * i);
        seg.start_code = PeekU16(starts + 2 * i);
        seg.id_delta = PeekU16(deltas + 2 * i);
        seg.id_range_offset = PeekU16(offsets + 2 * i);
      }
      c.num_segments = segments;
    }
  }
  OB_Stream_CloseFrame(stream);
  if (error) return error;

  const OB_UInt64 ids_pos = arrays_pos + arrays_size;
  // A length of 32 with one segment leaves (32 - 16 - 8) / 2 = 4 glyph ids.
  const OB_Int64 wanted = (static_cast<OB_Int64>(map->length) - kFormat4HeadBeforeSegments -
                           static_cast<OB_Int64>(kFormat4BytesPerSegment) * segments) /
                          2;
  c.num_glyph_ids = GlyphIdsThatFit(wanted, ids_pos, map->table_end);
  error = ReadWords(stream, memory, ids_pos, c.num_glyph_ids, map->table_end, &c.glyph_ids);
  if (error) return error;
  // With no segments (a segCountX2 below 2) there is no last-used one.
  c.last_segment = c.segments;
  map->map = SFNT_CMap4_Map;
  return OB_Err_Ok;
}

OB_Error Build6(SFNT_Legacy_CharMap map, OB_Stream stream, OB_Memory memory) {
  SFNT_Legacy_CMap6& c = map->c.cmap6;
  OB_Error error = OpenFrameAt(stream, map->offset, 4, map->table_end);
  if (error) return error;
  c.first_code = PeekU16(stream->cursor);
  const OB_UInt16 count = PeekU16(stream->cursor + 2);
  OB_Stream_CloseFrame(stream);
  error =
      ReadWords(stream, memory, OB_UInt64{map->offset} + 4, count, map->table_end, &c.glyph_ids);
  if (error) return error;
  // The count is set only after the ids are read, so a nonzero entry_count always has an array
  // behind it. An empty subtable keeps a null array and a count of 0, and its lookups stop at the
  // range check.
  c.entry_count = count;
  map->map = SFNT_CMap6_Map;
  return OB_Err_Ok;
}

// ---- the core's view of a legacy map -------------------------------------------------

// The core's character lookup: the table is built on first use from the face's
// stream; a failed build answers 0 and is tried again next time.
OB_UInt32 LegacyCharIndex(OB_CMap cmap, OB_UInt32 code) {
  // The cast relies on the core's object being the first member of the legacy record.
  auto* map = reinterpret_cast<SFNT_Legacy_CharMap>(cmap);
  auto* face = reinterpret_cast<SFNT_Face>(cmap->charmap.face);
  if (!map->loaded && SFNT_CMapTable_Build(face, map, face->root.stream)) return 0;
  return map->map ? map->map(map, code) : 0;
}

// The next mapped code above *code. The level's tables map 16-bit codes only
// and have no ordered walk of their own, so the codes up to 0xFFFF are looked up
// in turn (a whole walk of a map costs one lookup per code). None gives 0 with
// *code 0, as for a map that cannot be built.
OB_UInt32 LegacyCharNext(OB_CMap cmap, OB_UInt32* code) {
  auto* map = reinterpret_cast<SFNT_Legacy_CharMap>(cmap);
  auto* face = reinterpret_cast<SFNT_Face>(cmap->charmap.face);
  const OB_UInt32 from = *code;
  *code = 0;
  if (!map->loaded && SFNT_CMapTable_Build(face, map, face->root.stream)) return 0;
  // Stopping at 0xFFFF also keeps from + 1 from wrapping to 0 for the largest 32-bit code, which
  // would start the walk again. Since the search begins above the given code, code 0 itself is
  // never reported.
  if (!map->map || from >= kMaxCode16) return 0;
  for (OB_UInt32 c = from + 1; c <= kMaxCode16; c++) {
    const OB_UInt32 glyph = map->map(map, c);
    if (glyph) {
      *code = c;
      return glyph;
    }
  }
  return 0;
}

// Frees only the arrays; the record itself is not freed here.
void LegacyDone(OB_CMap cmap) {
  auto* map = reinterpret_cast<SFNT_Legacy_CharMap>(cmap);
  SFNT_CMapTable_Release(reinterpret_cast<SFNT_Face>(cmap->charmap.face), map);
}

// Both values come from the subtable header read with the directory, so this works without
// building the map.
OB_Error LegacyInfo(OB_CharMap charmap, SFNT_CMap_Info* info) {
  auto* map = reinterpret_cast<SFNT_Legacy_CharMap>(charmap);
  info->language = map->language;
  info->format = map->format;
  return OB_Err_Ok;
}

// The slots are filled by position. The address of this record also serves as the type mark that
// SFNT_Legacy_IsCharMap compares, so every legacy map must point to this one instance.
const SFNT_CMap_ClassRec kLegacyCMapClass = {
    {static_cast<OB_Int32>(sizeof(SFNT_Legacy_CharMapRec)), nullptr, LegacyDone, LegacyCharIndex,
     LegacyCharNext, nullptr, nullptr, nullptr, nullptr, nullptr},
    0,
    nullptr,
    LegacyInfo};

}  // namespace

// ---- directory --------------------------------------------------------------------------

OB_Error SFNT_Read_CMapDirectory(SFNT_Face face, OB_Stream stream) {
  OB_FaceRec* root = &face->root;
  OB_Memory memory = root->memory;
  OB_UInt32 table_length = 0;
  OB_Error error = face->goto_table(face, kTagCmap, stream, &table_length);
  if (error == OB_Err_Table_Missing) return OB_Err_Legacy_CMap_Missing;
  if (error) return error;
  const OB_UInt32 table_start = OB_Stream_GetPos(stream);
  // Adding in 64 bits keeps a large table length from wrapping and passing the check against the
  // stream size.
  const OB_UInt64 end = OB_UInt64{table_start} + table_length;
  if (end > stream->size) return OB_Err_Invalid_File_Format;
  const auto table_end = static_cast<OB_UInt32>(end);

  error = OpenFrameAt(stream, table_start, kCmapHeaderSize, table_end);
  if (error) return error;
  const OB_UInt16 num_tables = PeekU16(stream->cursor + 2);
  OB_Stream_CloseFrame(stream);
  if (num_tables == 0) return OB_Err_Ok;

  OB_CharMap* charmaps = ob::NewArray<OB_CharMap>(memory, num_tables, &error);
  if (error) return error;
  OB_Int32 made = 0;
  error = OpenFrameAt(stream, OB_UInt64{table_start} + kCmapHeaderSize,
                      OB_UInt64{num_tables} * kEncodingRecordSize, table_end);
  if (!error) {
    // `made` counts finished maps only, so after a failed allocation the cleanup below frees
    // exactly the entries that were filled. Two records that name the same subtable get separate
    // maps, each with its own arrays.
    for (; made < num_tables; made++) {
      auto* map = ob::New<SFNT_Legacy_CharMapRec>(memory, &error);
      if (error) break;
      const OB_Byte* record = stream->cursor + kEncodingRecordSize * made;
      map->cmap.charmap.face = root;
      map->cmap.charmap.platform_id = PeekU16(record);
      map->cmap.charmap.encoding_id = PeekU16(record + 2);
      map->cmap.charmap.encoding =
          SFNT_Encoding_For_Platform(map->cmap.charmap.platform_id, map->cmap.charmap.encoding_id);
      map->cmap.clazz = &kLegacyCMapClass.clazz;
      map->offset = ob::PeekU32(record + 4);  // relative until the header is read
      map->table_end = table_end;
      charmaps[made] = &map->cmap.charmap;
    }
    OB_Stream_CloseFrame(stream);
  }

  // Each subtable's header: format, length, language; the body follows.
  for (OB_Int32 i = 0; !error && i < made; i++) {
    auto* map = reinterpret_cast<SFNT_Legacy_CharMap>(charmaps[i]);
    const OB_UInt64 pos = OB_UInt64{table_start} + map->offset;
    error = OpenFrameAt(stream, pos, kSubtableHeaderSize, table_end);
    if (error) break;
    map->format = PeekU16(stream->cursor);
    map->length = PeekU16(stream->cursor + 2);
    map->language = PeekU16(stream->cursor + 4);
    OB_Stream_CloseFrame(stream);
    // From here on the offset is absolute and points at the body: a table at 1000 with a relative
    // offset of 20 gives 1026. The frame just opened proved that this is within the table, so the
    // cast is exact.
    map->offset = static_cast<OB_UInt32>(pos + kSubtableHeaderSize);
  }

  // No arrays exist yet, so freeing the records and the list is enough. The face has not been
  // given either, so it keeps no pointer to them.
  if (error) {
    for (OB_Int32 i = 0; i < made; i++) OB_Memory_Free(memory, charmaps[i]);
    OB_Memory_Free(memory, charmaps);
    return error;
  }
  root->charmaps = charmaps;
  root->num_charmaps = made;
  // Record order decides between several Unicode maps. With none, the face's current map is left
  // as it was.
  for (OB_Int32 i = 0; i < made; i++) {
    if (charmaps[i]->encoding == OB_ENCODING_UNICODE) {
      root->charmap = charmaps[i];
      break;
    }
  }
  return OB_Err_Ok;
}

// ---- arrays -----------------------------------------------------------------------------

OB_Error SFNT_CMapTable_Build(SFNT_Face face, SFNT_Legacy_CharMap charmap, OB_Stream stream) {
  if (!face || !charmap || !stream) return OB_Err_Invalid_Argument;
  if (charmap->loaded) return OB_Err_Ok;
  OB_Memory memory = face->root.memory;
  OB_Error error;
  switch (charmap->format) {
    case kFormat0:
      error = Build0(charmap, stream, memory);
      break;
    case kFormat2:
      error = Build2(charmap, stream, memory);
      break;
    case kFormat4:
      error = Build4(charmap, stream, memory);
      break;
    case kFormat6:
      error = Build6(charmap, stream, memory);
      break;
    default:
      // Nothing has been allocated at this point, so there is nothing to release.
      return OB_Err_Legacy_Invalid_CharMap_Format;
  }
  if (error) {
    // Formats 2 and 4 may have stored some arrays before failing; release finds them through the
    // map.
    SFNT_CMapTable_Release(face, charmap);
    return error;
  }
  charmap->loaded = 1;
  return OB_Err_Ok;
}

OB_Error SFNT_CMapTable_Release(SFNT_Face face, SFNT_Legacy_CharMap charmap) {
  if (!face || !charmap) return OB_Err_Invalid_Argument;
  OB_Memory memory = face->root.memory;
  // The format selects the union member: the members share storage, so freeing through another one
  // would take unrelated bytes for pointers.
  switch (charmap->format) {
    case kFormat0:
      ob::Free(memory, charmap->c.cmap0.glyph_ids);
      break;
    case kFormat2:
      ob::Free(memory, charmap->c.cmap2.sub_header_keys);
      ob::Free(memory, charmap->c.cmap2.sub_headers);
      ob::Free(memory, charmap->c.cmap2.glyph_ids);
      charmap->c.cmap2.num_sub_headers = 0;
      charmap->c.cmap2.num_glyph_ids = 0;
      break;
    case kFormat4:
      ob::Free(memory, charmap->c.cmap4.segments);
      ob::Free(memory, charmap->c.cmap4.glyph_ids);
      charmap->c.cmap4.num_segments = 0;
      charmap->c.cmap4.num_glyph_ids = 0;
      charmap->c.cmap4.last_segment = nullptr;
      break;
    case kFormat6:
      ob::Free(memory, charmap->c.cmap6.glyph_ids);
      charmap->c.cmap6.entry_count = 0;
      break;
    default:
      break;
  }
  // Clearing both fields makes the next core lookup build the arrays again.
  charmap->map = nullptr;
  charmap->loaded = 0;
  return OB_Err_Ok;
}

bool SFNT_Legacy_IsCharMap(OB_CharMap charmap) {
  // Only the class pointer is read, so a map of another class can be tested too, as long as it is
  // a core character-map object.
  return charmap && reinterpret_cast<OB_CMap>(charmap)->clazz == &kLegacyCMapClass.clazz;
}

// ---- lookups ----------------------------------------------------------------------------

OB_UInt32 SFNT_CMap0_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code) {
  const OB_Byte* ids = charmap->c.cmap0.glyph_ids;
  return code < kByteCodes && ids ? ids[code] : 0;
}

OB_UInt32 SFNT_CMap2_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code) {
  const SFNT_Legacy_CMap2& c = charmap->c.cmap2;
  // The upper limit also protects the key array: code >> 8 must stay below 256.
  if (!c.sub_header_keys || code > kMaxCode16) return 0;
  if (code < kByteCodes) {
    // A one-byte code reads the glyph-id array directly at its own value, past
    // sub-header 0's range and delta.
    if (c.sub_header_keys[code] != 0) return 0;
    return code < c.num_glyph_ids ? c.glyph_ids[code] : 0;
  }
  const OB_UInt16 key = c.sub_header_keys[code >> 8];
  // Key 0 marks a byte that is a complete code by itself, so it cannot be the first byte of a
  // two-byte code.
  if (key == 0 || key >= c.num_sub_headers) return 0;
  const SFNT_Legacy_SubHeader& sh = c.sub_headers[key];
  const OB_Int32 idx = static_cast<OB_Int32>(code & 0xFF) - sh.first_code;
  if (idx < 0 || idx >= sh.entry_count) return 0;
  // For code 0x8145 with first_code 0x40, idx is 5; a range_offset of 20 bytes is 10 ids, so the
  // glyph id is at index 15.
  const OB_Int32 index = sh.range_offset / 2 + idx;
  if (index < 0 || static_cast<OB_UInt32>(index) >= c.num_glyph_ids) return 0;
  const OB_UInt32 id = c.glyph_ids[index];
  // Zero means no glyph and must be returned before the delta is added, or it would turn into some
  // real glyph's id.
  if (id == 0) return 0;
  // The sum is taken modulo 65536, which makes negative deltas work: id 5 with delta -2 gives 3.
  return (id + static_cast<OB_UInt32>(sh.id_delta)) & kMaxCode16;
}

OB_UInt32 SFNT_CMap4_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code) {
  SFNT_Legacy_CMap4& c = charmap->c.cmap4;
  SFNT_Legacy_Segment* seg = c.last_segment;
  if (!seg) return 0;
  // Text tends to stay within one segment, so the last one is tried first. Its end code is not
  // accepted here; that code goes through the scan, whose test includes end codes. Codes above
  // 0xFFFF match no segment and give 0.
  if (!(seg->start_code <= code && code < seg->end_code)) {
    SFNT_Legacy_Segment* found = nullptr;
    for (OB_UInt32 i = 0; i < c.num_segments; i++) {
      if (c.segments[i].start_code <= code && code <= c.segments[i].end_code) {
        found = &c.segments[i];
        break;
      }
    }
    if (!found) return 0;
    seg = found;
    c.last_segment = seg;
  }
  OB_UInt32 id;
  if (seg->id_range_offset != 0) {
    // The range offset counts bytes from its own word in the offsets array, and the glyph ids
    // follow that array, so the words still left in it are subtracted. With 3 segments, segment 1
    // and an offset of 4, the start code gives 2 + 0 + 1 - 3 = 0, the first id. An offset of 2 in
    // segment 0 gives -2, which is why the index is signed.
    const OB_Int64 index = seg->id_range_offset / 2 +
                           static_cast<OB_Int64>(code - seg->start_code) + (seg - c.segments) -
                           static_cast<OB_Int64>(c.num_segments);
    if (index < 0 || index >= static_cast<OB_Int64>(c.num_glyph_ids)) return 0;
    id = c.glyph_ids[index];
    if (id == 0) return 0;
  } else {
    id = code;
  }
  // The delta is stored unsigned and wraps: code 65 with delta 65507 gives 65572, which the mask
  // cuts to 36.
  return (id + seg->id_delta) & kMaxCode16;
}

OB_UInt32 SFNT_CMap6_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code) {
  const SFNT_Legacy_CMap6& c = charmap->c.cmap6;
  // For a code below first_code this subtraction wraps, so the next line compares the codes
  // themselves first. With first_code 32 and 3 entries, codes 32 to 34 are mapped.
  const OB_UInt32 idx = code - c.first_code;
  if (code < c.first_code || idx >= c.entry_count) return 0;
  return c.glyph_ids[idx];
}

#endif
