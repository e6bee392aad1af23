// The CFF font loader: header, INDEXes, top and font dictionaries with their
// private dictionaries and local subroutines, FDSelect, charset and encoding of
// one font of a CFF block. Every size and offset from the block is checked
// against the stream before it is used.
#include <string.h>

#include "cff/cff_objects.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "psnames/glyph_name_tables.h"

namespace {

// Glyph counts of the three predefined charsets, glyph 0 included. CharsetLoad rejects a font with
// more glyphs than the chosen one holds, so these also bound its reads from the predefined tables.
constexpr OB_UInt32 kISOAdobeCount = 229;
constexpr OB_UInt32 kExpertCount = 166;
constexpr OB_UInt32 kExpertSubsetCount = 87;
constexpr OB_UInt32 kMaxCid = 65536;  // CIDs are 16-bit, all kept
// Top bit of the encoding's format byte. The low seven bits choose the layout, so 0x81 means code
// ranges followed by a supplement.
constexpr OB_Byte kEncodingSupplement = 0x80;

// These values stand in the charset offset itself: 0, 1 and 2 choose a predefined charset, and
// anything larger is a position relative to the block.
enum : OB_UInt32 {
  kCharsetISOAdobe = 0,
  kCharsetExpert = 1,
  kCharsetExpertSubset = 2,
};
enum : OB_UInt32 { kEncodingStandard = 0, kEncodingExpert = 1 };
enum : OB_Byte { kFDSelectFormat0 = 0, kFDSelectFormat3 = 3 };

// Compares count with what remains after pos instead of forming pos + count, so no sum can wrap.
// With size 100 and pos 90, a count of 10 passes and 11 fails.
bool FitsStream(OB_Stream stream, OB_UInt64 pos, OB_UInt64 count) {
  return pos <= stream->size && count <= stream->size - pos;
}

// A position relative to the block, checked to lie inside the stream.
OB_Error SeekBlock(OB_Stream stream, OB_UInt32 base, OB_Int64 offset) {
  if (offset < 0) return OB_Err_Invalid_Offset;
  // Added in 64 bits, so a large base plus offset cannot wrap to a small position that would pass
  // the check below. A position equal to the stream size is accepted here, and a later read has to
  // detect the end.
  OB_UInt64 pos = static_cast<OB_UInt64>(base) + static_cast<OB_UInt64>(offset);
  if (pos > stream->size) return OB_Err_Invalid_Offset;
  return OB_Stream_SetPos(stream, static_cast<OB_UInt32>(pos));
}

// Reads a big-endian number of off_size bytes at the stream position and advances past it: the
// bytes 01 2C give 300. Callers keep off_size within 1 to 4, which is what fits in the 32-bit
// result.
OB_UInt32 ReadOffset(OB_Stream stream, OB_Byte off_size, OB_Error* error) {
  OB_UInt32 value = 0;
  for (OB_Byte i = 0; i < off_size; i++) {
    value = (value << 8) | OB_Stream_FetchByte(stream, error);
    if (*error) return 0;
  }
  return value;
}

OB_UInt32 OffsetAt(const OB_Byte* p, OB_Byte off_size) {
  OB_UInt32 value = 0;
  for (OB_Byte i = 0; i < off_size; i++) value = (value << 8) | p[i];
  return value;
}

}  // namespace

// Null stays null. The error of a failed copy is dropped, so callers see just the returned
// pointer.
char* CFF_Strdup(OB_Memory memory, const char* string) {
  OB_Error error = OB_Err_Ok;
  return string ? OB_Memory_CopyString(memory, string, &error) : nullptr;
}

// Codes past the table give SID 0, the SID of .notdef.
OB_UInt16 CFF_Standard_Encoding_SID(OB_UInt32 code) {
  return code < PS_ENCODING_SIZE ? kPsStandardEncoding[code] : 0;
}

// ---- INDEX ---------------------------------------------------------------------------------

OB_Error CFF_Index_Open(CFF_Index* index, OB_Stream stream, OB_Bool load) {
  memset(index, 0, sizeof(*index));
  index->stream = stream;
  index->start = OB_Stream_GetPos(stream);
  OB_Error error = OB_Err_Ok;
  OB_UInt32 count = OB_Stream_FetchBE16(stream, &error);
  if (error) return error;
  // An empty INDEX is just its two count bytes, with no offset size or offset array. The stream
  // already stands behind it.
  if (count == 0) return OB_Err_Ok;
  OB_Byte off_size = OB_Stream_FetchByte(stream, &error);
  if (error) return error;
  if (off_size == 0 || off_size > 4) return OB_Err_Invalid_Table;
  index->count = count;
  index->off_size = off_size;
  // The element data follows the 3 header bytes and count + 1 offsets. For count 2 and off_size 1
  // at start 100, it begins at 106. The sum is made in 64 bits and compared with the stream size
  // before it is narrowed.
  OB_UInt64 data_offset = static_cast<OB_UInt64>(index->start) + 3 + (count + 1ull) * off_size;
  if (data_offset > stream->size) return OB_Err_Invalid_Table;
  // Jumps over the first count offsets to the final one, which marks the end of the data. Reading
  // it leaves the stream exactly at data_offset, where the frame below has to start.
  error = OB_Stream_SetPos(stream, static_cast<OB_UInt32>(index->start + 3 + count * off_size));
  if (error) return error;
  OB_UInt32 last = ReadOffset(stream, off_size, &error);
  if (error) return error;
  if (last == 0) return OB_Err_Invalid_Table;
  index->data_offset = static_cast<OB_UInt32>(data_offset);
  // Offsets count from 1, so the final offset is one more than the data size. Zero was refused
  // above because it would wrap here.
  index->data_size = last - 1;
  if (!FitsStream(stream, data_offset, index->data_size)) return OB_Err_Invalid_Table;
  if (load && index->data_size) return OB_Stream_TakeFrame(stream, index->data_size, &index->bytes);
  return OB_Stream_SetPos(stream, index->data_offset + index->data_size);
}

void CFF_Index_Close(CFF_Index* index, OB_Memory memory) {
  // The frame goes back through the stream it came from, so that stream must still be usable.
  // Pointers handed out by CFF_Index_Element_Pointers point into this frame and are dead
  // afterwards.
  if (index->stream && index->bytes) OB_Stream_FreeExtracted(index->stream, &index->bytes);
  ob::Free(memory, index->offsets);
  // Clearing the fields drops the released pointers and leaves an INDEX with count 0, on which a
  // second close finds nothing to release.
  memset(index, 0, sizeof(*index));
}

// Reads all count + 1 offsets once and keeps them in the index, which owns the array until
// CFF_Index_Close. Repeated calls return at once. Otherwise the stream position moves, so a caller
// reading in sequence must seek again.
OB_Error CFF_Index_Load_Offsets(CFF_Index* index, OB_Memory memory) {
  if (index->count == 0 || index->offsets) return OB_Err_Ok;
  OB_Error error = OB_Err_Ok;
  OB_UInt32* offsets =
      ob::NewArray<OB_UInt32>(memory, static_cast<OB_Int32>(index->count + 1), &error);
  if (error) return error;
  OB_Stream stream = index->stream;
  OB_UInt32 size = (index->count + 1) * index->off_size;
  error = OB_Stream_SetPos(stream, index->start + 3);
  if (!error) error = OB_Stream_OpenFrame(stream, size);
  if (error) {
    ob::Free(memory, offsets);
    return error;
  }
  const OB_Byte* p = stream->cursor;
  for (OB_UInt32 i = 0; i <= index->count; i++, p += index->off_size)
    offsets[i] = OffsetAt(p, index->off_size);
  OB_Stream_CloseFrame(stream);
  // The array is stored after it has been filled, so a failed read leaves offsets null and the
  // index still works by reading offsets from the stream.
  index->offsets = offsets;
  return OB_Err_Ok;
}

// Builds a table of count + 1 pointers, where entry i + 1 ends element i. The caller frees the
// table, but the bytes belong to the index. It must have been opened with load set: without the
// data in memory the entries are null. An empty INDEX gives a null table and no error.
OB_Error CFF_Index_Element_Pointers(CFF_Index* index, OB_Memory memory, OB_Byte*** table) {
  *table = nullptr;
  OB_Error error = CFF_Index_Load_Offsets(index, memory);
  if (error || index->count == 0) return error;
  OB_Byte** pointers =
      ob::NewArray<OB_Byte*>(memory, static_cast<OB_Int32>(index->count + 1), &error);
  if (error) return error;
  // The last accepted offset, still counted from 1. A zero or backward offset repeats it, so the
  // pointers never decrease and no element gets a negative length. Offsets 1, 9, 4, 12 over 11
  // data bytes give the starts 0, 8, 8 and an end of 11.
  OB_UInt32 running = 1;
  for (OB_UInt32 i = 0; i <= index->count; i++) {
    OB_UInt32 offset = index->offsets[i];
    bool bad = offset == 0 || offset < running ||
               (i < index->count ? offset - 1 >= index->data_size : offset - 1 > index->data_size);
    if (!bad) running = offset;
    pointers[i] = index->bytes ? index->bytes + running - 1 : nullptr;
  }
  *table = pointers;
  return OB_Err_Ok;
}

// Gives the bytes of one element, from the loaded data if present and otherwise as a frame taken
// from the stream. Both cases are paired with CFF_Index_Element_Release, which knows which of them
// applies. An empty element returns success with null bytes and length 0.
OB_Error CFF_Index_Element_Access(CFF_Index* index, OB_UInt32 element, OB_Byte** bytes,
                                  OB_UInt32* length) {
  *bytes = nullptr;
  *length = 0;
  if (!index || element >= index->count) return OB_Err_Invalid_Argument;
  OB_Stream stream = index->stream;
  OB_UInt32 off1 = 0, off2 = 0;
  OB_Error error = OB_Err_Ok;
  if (index->offsets) {
    off1 = index->offsets[element];
    if (off1) {
      // A zero offset is no valid end, so the search moves on to the next nonzero one. Offsets 5,
      // 0, 9 make the first element 4 bytes long, from 5 to 9.
      OB_UInt32 j = element + 1;
      off2 = index->offsets[j];
      while (off2 == 0 && j < index->count) off2 = index->offsets[++j];
    }
  } else {
    // Without the offset array, the element's own offset is read from its slot behind the 3 header
    // bytes. The stream then stands at the following slot, so the loop below can read on without
    // seeking.
    error = OB_Stream_SetPos(stream, index->start + 3 + element * index->off_size);
    if (error) return error;
    off1 = ReadOffset(stream, index->off_size, &error);
    if (error) return error;
    if (off1) {
      OB_UInt32 j = element;
      do {
        off2 = ReadOffset(stream, index->off_size, &error);
        if (error) return error;
        j++;
      } while (off2 == 0 && j < index->count);
    }
  }
  // Offsets past the element data make an empty element.
  if (off1 == 0 || off2 <= off1 || off2 - 1 > index->data_size) return OB_Err_Ok;
  OB_UInt32 size = off2 - off1;
  if (index->bytes) {
    *bytes = index->bytes + off1 - 1;
    *length = size;
    return OB_Err_Ok;
  }
  // Offset 1 is the first data byte, hence the minus one.
  error = OB_Stream_SetPos(stream, index->data_offset + off1 - 1);
  if (!error) error = OB_Stream_TakeFrame(stream, size, bytes);
  if (!error) *length = size;
  return error;
}

void CFF_Index_Element_Release(CFF_Index* index, OB_Byte** bytes) {
  // Bytes inside the loaded data belong to the index and are just forgotten. A frame taken for
  // this one element has to be given back to the stream.
  if (index->bytes) {
    *bytes = nullptr;
    return;
  }
  if (*bytes) OB_Stream_FreeExtracted(index->stream, bytes);
}

// Returns a terminated copy that the caller owns. An empty element gives an empty string, while an
// element out of range, a failed read or a failed allocation gives null.
char* CFF_Index_Element_String(CFF_Index* index, OB_UInt32 element, OB_Memory memory) {
  OB_Byte* bytes = nullptr;
  OB_UInt32 length = 0;
  if (CFF_Index_Element_Access(index, element, &bytes, &length)) return nullptr;
  OB_Error error = OB_Err_Ok;
  char* string =
      static_cast<char*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(length + 1), &error));
  if (!error) {
    if (length) memcpy(string, bytes, length);
    string[length] = '\0';
  }
  CFF_Index_Element_Release(index, &bytes);
  return error ? nullptr : string;
}

// SIDs below kCffStandardStringCount name standard strings and the rest index the font's own
// String INDEX from element 0. Standard strings are copied as well, so the caller frees the result
// the same way in both cases. Null means no string, or no psnames service to supply a standard
// one.
char* CFF_SID_String(CFF_Font* font, OB_UInt32 sid) {
  if (sid == kCffNoString) return nullptr;
  if (sid >= kCffStandardStringCount)
    return CFF_Index_Element_String(&font->string_index, sid - kCffStandardStringCount,
                                    font->memory);
  if (!font->psnames) return nullptr;
  return CFF_Strdup(font->memory, font->psnames->standard_string(sid));
}

// ---- charset ----------------------------------------------------------------------------

OB_Error CFF_Charset_Build_CID_Map(CFF_Charset* charset, OB_UInt32 num_glyphs, OB_Memory memory) {
  if (charset->cids) return OB_Err_Ok;
  OB_UInt32 max_cid = 0;
  for (OB_UInt32 i = 0; i < num_glyphs; i++)
    if (charset->sids[i] > max_cid) max_cid = charset->sids[i];
  OB_Error error = OB_Err_Ok;
  OB_UInt16* cids = ob::NewArray<OB_UInt16>(memory, static_cast<OB_Int32>(max_cid + 1), &error);
  if (error) return error;
  // Runs from the last glyph down so that the lowest one wins when several share a value. If
  // glyphs 3 and 7 both have CID 40, 7 is written first and then replaced by 3. Glyph 0 likewise
  // keeps entry 0, even when dropped SIDs were stored as 0.
  for (OB_UInt32 i = num_glyphs; i-- > 0;) cids[charset->sids[i]] = static_cast<OB_UInt16>(i);
  charset->cids = cids;
  // One past the largest CID, so it is the length of cids and an exclusive bound for lookups.
  charset->max_cid = max_cid + 1;
  charset->num_glyphs = num_glyphs;
  return OB_Err_Ok;
}

// Needs CFF_Charset_Build_CID_Map first. Before that max_cid is 0 and every CID gives glyph 0, the
// same answer as for a CID beyond the map.
OB_UInt32 CFF_Charset_CID_To_Glyph(const CFF_Charset* charset, OB_UInt32 cid) {
  return cid < charset->max_cid ? charset->cids[cid] : 0;
}

namespace {

void CharsetRelease(CFF_Charset* charset, OB_Memory memory) {
  ob::Free(memory, charset->sids);
  ob::Free(memory, charset->cids);
  memset(charset, 0, sizeof(*charset));
}

// CID-keyed fonts keep every 16-bit CID; other fonts drop SIDs from 65000 on.
OB_Error CharsetReadRanges(CFF_Charset* charset, OB_UInt32 num_glyphs, OB_Stream stream,
                           OB_UInt32 format, OB_UInt32 cap) {
  OB_Error error = OB_Err_Ok;
  // Glyph 0 is not stored in the ranges, so they start at glyph 1. Each range assigns at least one
  // glyph, so the loop advances until all glyphs are covered or a read fails.
  OB_UInt32 glyph = 1;
  while (glyph < num_glyphs) {
    OB_UInt32 first = OB_Stream_FetchBE16(stream, &error);
    if (error) return error;
    OB_UInt32 left =
        format == 2 ? OB_Stream_FetchBE16(stream, &error) : OB_Stream_FetchByte(stream, &error);
    if (error) return error;
    if (first >= cap) return OB_Err_Invalid_File_Format;
    // Cuts a range that would run past the cap. With cap 65000, first 64990 and left 20, left
    // becomes 9 and the range ends at 64999. A range that begins at or above the cap was refused
    // above.
    if (left > cap - 2 || first + left >= cap) left = cap - 1 - first;
    // left counts the glyphs after the first, hence the inclusive bound. The last range may cover
    // more glyphs than the font has, and the excess is ignored.
    for (OB_UInt32 k = 0; k <= left && glyph < num_glyphs; k++)
      charset->sids[glyph++] = static_cast<OB_UInt16>(first + k);
  }
  return OB_Err_Ok;
}

// Fills sids from a predefined table or from the block, and on request also builds the inverse
// map. The caller passes at least one glyph, as sids[0] is written directly. Any error releases
// both arrays and clears the charset.
OB_Error CharsetLoad(CFF_Charset* charset, OB_UInt32 num_glyphs, OB_Stream stream, OB_UInt32 base,
                     OB_UInt32 offset, bool cid_keyed, bool build_inverse, OB_Memory memory) {
  memset(charset, 0, sizeof(*charset));
  OB_Error error = OB_Err_Ok;
  charset->sids = ob::NewArray<OB_UInt16>(memory, static_cast<OB_Int32>(num_glyphs), &error);
  if (error) return error;
  charset->num_glyphs = num_glyphs;
  if (offset <= kCharsetExpertSubset) {
    // ISOAdobe needs no table because each glyph index equals its SID.
    static const OB_UInt16* const kTables[] = {nullptr, kCffExpertCharset, kCffExpertSubsetCharset};
    static const OB_UInt32 kCounts[] = {kISOAdobeCount, kExpertCount, kExpertSubsetCount};
    charset->format = offset;
    if (num_glyphs > kCounts[offset]) error = OB_Err_Invalid_File_Format;
    for (OB_UInt32 i = 0; !error && i < num_glyphs; i++)
      charset->sids[i] =
          offset == kCharsetISOAdobe ? static_cast<OB_UInt16>(i) : kTables[offset][i];
  } else {
    OB_UInt32 cap = cid_keyed ? kMaxCid : kCffMaxSid;
    charset->offset = base + offset;
    error = SeekBlock(stream, base, offset);
    if (!error) charset->format = OB_Stream_FetchByte(stream, &error);
    if (!error) {
      charset->sids[0] = 0;
      switch (charset->format) {
        case 0:
          for (OB_UInt32 i = 1; !error && i < num_glyphs; i++) {
            OB_UInt32 sid = OB_Stream_FetchBE16(stream, &error);
            // A single SID at or above the cap turns into 0 and loading goes on, whereas a range
            // starting there fails the whole charset.
            charset->sids[i] = static_cast<OB_UInt16>(sid >= cap ? 0 : sid);
          }
          break;
        case 1:
        case 2:
          error = CharsetReadRanges(charset, num_glyphs, stream, charset->format, cap);
          break;
        default:
          error = OB_Err_Invalid_File_Format;
          break;
      }
    }
  }
  if (!error && build_inverse) error = CFF_Charset_Build_CID_Map(charset, num_glyphs, memory);
  if (error) CharsetRelease(charset, memory);
  return error;
}

// ---- encoding ----------------------------------------------------------------------------

OB_Error EncodingLoad(CFF_Encoding* encoding, CFF_Charset* charset, OB_UInt32 num_glyphs,
                      OB_Stream stream, OB_UInt32 base, OB_UInt32 offset, OB_Memory memory) {
  if (!charset->sids) return OB_Err_Invalid_File_Format;
  memset(encoding->sids, 0, sizeof(encoding->sids));
  memset(encoding->codes, 0, sizeof(encoding->codes));
  OB_Error error = OB_Err_Ok;
  if (offset <= kEncodingExpert) {
    const OB_UInt16* table = offset == kEncodingStandard ? kPsStandardEncoding : kPsExpertEncoding;
    memcpy(encoding->sids, table, sizeof(encoding->sids));
    encoding->offset = offset;
    encoding->count = 0;
    // A predefined encoding maps codes to SIDs, so finding the glyph takes the inverse charset
    // map. Encodings stored in the font list glyphs in order and do without it.
    error = CFF_Charset_Build_CID_Map(charset, num_glyphs, memory);
    if (error) return error;
    for (OB_UInt32 code = 0; code < PS_ENCODING_SIZE; code++) {
      OB_UInt32 sid = encoding->sids[code];
      OB_UInt32 glyph = sid ? CFF_Charset_CID_To_Glyph(charset, sid) : 0;
      if (glyph) {
        encoding->codes[code] = static_cast<OB_UInt16>(glyph);
        // count ends as one more than the highest code that has a glyph. Codes whose SID the font
        // lacks are cleared in both tables.
        if (encoding->count < code + 1) encoding->count = code + 1;
      } else {
        encoding->codes[code] = 0;
        encoding->sids[code] = 0;
      }
    }
    return OB_Err_Ok;
  }

  encoding->offset = base + offset;
  error = SeekBlock(stream, base, offset);
  if (error) return error;
  encoding->format = OB_Stream_FetchByte(stream, &error);
  if (error) return error;
  OB_UInt32 count = OB_Stream_FetchByte(stream, &error);
  if (error) return error;
  switch (encoding->format & 0x7F) {
    case 0: {
      encoding->count = count + 1;
      error = OB_Stream_OpenFrame(stream, count);
      if (error) return error;
      // The n-th byte is the code of glyph n, and glyph 0 is not listed. Entries beyond the font's
      // glyphs are still consumed but not stored. A byte cannot exceed 255, so it fits both
      // tables.
      for (OB_UInt32 j = 1; j <= count; j++) {
        OB_UInt32 code = OB_Frame_TakeByte(stream);
        if (j < num_glyphs) {
          encoding->codes[code] = static_cast<OB_UInt16>(j);
          encoding->sids[code] = charset->sids[j];
        }
      }
      OB_Stream_CloseFrame(stream);
      break;
    }
    case 1: {
      encoding->count = 0;
      OB_UInt32 glyph = 1;
      for (OB_UInt32 j = 0; j < count; j++) {
        OB_UInt32 first = OB_Stream_FetchByte(stream, &error);
        if (error) return error;
        OB_UInt32 left = OB_Stream_FetchByte(stream, &error);
        if (error) return error;
        if (encoding->count < left + 1) encoding->count = left + 1;
        // Consecutive codes go to consecutive glyphs. As the first range, first 65 and left 2 map
        // codes 65, 66 and 67 to glyphs 1, 2 and 3. The glyph number advances even for codes past
        // the table, so later ranges stay aligned.
        for (OB_UInt32 k = 0; k <= left; k++, glyph++) {
          OB_UInt32 code = first + k;
          if (glyph < num_glyphs && code < PS_ENCODING_SIZE) {
            encoding->codes[code] = static_cast<OB_UInt16>(glyph);
            encoding->sids[code] = charset->sids[glyph];
          }
        }
      }
      if (encoding->count > PS_ENCODING_SIZE) encoding->count = PS_ENCODING_SIZE;
      break;
    }
    default:
      return OB_Err_Invalid_File_Format;
  }

  // A supplement gives further codes to glyphs by SID. The charset is scanned for it, and the
  // lowest matching glyph is taken.
  if (encoding->format & kEncodingSupplement) {
    OB_UInt32 supplements = OB_Stream_FetchByte(stream, &error);
    if (error) return error;
    for (OB_UInt32 j = 0; j < supplements; j++) {
      OB_UInt32 code = OB_Stream_FetchByte(stream, &error);
      if (error) return error;
      OB_UInt32 sid = OB_Stream_FetchBE16(stream, &error);
      if (error) return error;
      encoding->sids[code] = static_cast<OB_UInt16>(sid);
      for (OB_UInt32 g = 0; g < num_glyphs; g++) {
        if (charset->sids[g] == sid) {
          encoding->codes[code] = static_cast<OB_UInt16>(g);
          break;
        }
      }
    }
  }
  return OB_Err_Ok;
}

// ---- FDSelect ----------------------------------------------------------------------------

OB_Error FDSelectLoad(CFF_FDSelect* fdselect, OB_UInt32 num_glyphs, OB_Stream stream,
                      OB_UInt64 offset) {
  if (offset > stream->size) return OB_Err_Invalid_Offset;
  OB_Error error = OB_Stream_SetPos(stream, static_cast<OB_UInt32>(offset));
  if (error) return error;
  fdselect->format = OB_Stream_FetchByte(stream, &error);
  if (error) return error;
  // A zero count makes the cached range empty, so the first lookup cannot match it.
  fdselect->cache_count = 0;
  switch (fdselect->format) {
    case kFDSelectFormat0:
      fdselect->data_size = num_glyphs;
      break;
    case kFDSelectFormat3:
      fdselect->range_count = OB_Stream_FetchBE16(stream, &error);
      if (error) return error;
      // Three bytes per range, a 2-byte first glyph and a 1-byte dictionary index, plus a closing
      // 2-byte glyph number. Four ranges take 14 bytes.
      fdselect->data_size = fdselect->range_count * 3 + 2;
      break;
    default:
      return OB_Err_Invalid_File_Format;
  }
  return OB_Stream_TakeFrame(stream, fdselect->data_size, &fdselect->data);
}

// Parses one dictionary from the given INDEX, then its private dictionary and local subroutines.
// It serves both the top dictionary and the entries of a CID font's FDArray. Data loaded before an
// error stays in the sub-font for SubFontRelease.
OB_Error SubFontLoad(CFF_SubFont* font, CFF_Index* index, OB_UInt32 element, OB_Stream stream,
                     OB_UInt32 base, OB_Library library, OB_Memory memory) {
  CFF_DictParser parser;
  CFF_TopDict* top = &font->font_dict;
  CFF_DictParser_Start(&parser, kCffCodeTopDict, top, library);
  CFF_TopDict_Defaults(top);
  OB_Byte* bytes = nullptr;
  OB_UInt32 length = 0;
  OB_Error error = CFF_Index_Element_Access(index, element, &bytes, &length);
  if (error) return error;
  error = CFF_DictParser_Run(&parser, bytes, bytes + length);
  CFF_Index_Element_Release(index, &bytes);
  if (error) return error;
  // A dictionary with a registry is that of a CID-keyed font, whose private dictionaries hang off
  // the FDArray entries instead.
  if (top->cid_registry != kCffNoString) return OB_Err_Ok;

  if (top->private_offset && top->private_size) {
    CFF_PrivateDict* priv = &font->private_dict;
    CFF_PrivateDict_Defaults(priv);
    CFF_DictParser_Start(&parser, kCffCodePrivateDict, priv, library);
    // Has to come before the cast below, which would turn a negative size into a huge one.
    if (top->private_size < 0) return OB_Err_Invalid_File_Format;
    error = SeekBlock(stream, base, top->private_offset);
    if (!error) error = OB_Stream_OpenFrame(stream, static_cast<OB_UInt32>(top->private_size));
    if (error) return error;
    error = CFF_DictParser_Run(&parser, stream->cursor, stream->limit);
    OB_Stream_CloseFrame(stream);
    if (error) return error;
    // Blue values come in pairs of bottom and top edges, so an odd last one is dropped: 7 becomes
    // 6.
    priv->num_blue_values &= ~1;
  }
  if (font->private_dict.local_subrs_offset) {
    // The subroutine offset counts from the start of the private dictionary, not of the block. The
    // sum is made in 64 bits, and SeekBlock refuses a negative result.
    OB_Int64 offset =
        static_cast<OB_Int64>(top->private_offset) + font->private_dict.local_subrs_offset;
    error = SeekBlock(stream, base, offset);
    // Loaded into memory because the pointer table built below refers to these bytes.
    if (!error) error = CFF_Index_Open(&font->local_subrs_index, stream, 1);
    if (error) return error;
    font->num_local_subrs = font->local_subrs_index.count;
    error = CFF_Index_Element_Pointers(&font->local_subrs_index, memory, &font->local_subrs);
  }
  return error;
}

void SubFontRelease(CFF_SubFont* font, OB_Memory memory) {
  CFF_Index_Close(&font->local_subrs_index, memory);
  ob::Free(memory, font->local_subrs);
}

}  // namespace

// Returns the font dictionary index for a glyph, or 0 when no data is loaded or no entry covers
// it. Format 3 lookups update the cache, so a lookup writes to fdselect.
OB_Byte CFF_FDSelect_Lookup(CFF_FDSelect* fdselect, OB_UInt32 glyph_index) {
  const OB_Byte* p = fdselect->data;
  if (!p) return 0;
  switch (fdselect->format) {
    case kFDSelectFormat0:
      return glyph_index < fdselect->data_size ? p[glyph_index] : 0;
    case kFDSelectFormat3: {
      // One unsigned comparison tests both ends of the cached range: a glyph below cache_first
      // wraps to a large number and fails.
      if (glyph_index - fdselect->cache_first < fdselect->cache_count) return fdselect->cache_fd;
      if (fdselect->range_count == 0) return 0;
      OB_UInt32 first = (static_cast<OB_UInt32>(p[0]) << 8) | p[1];
      for (OB_UInt32 r = 0; r < fdselect->range_count; r++) {
        const OB_Byte* range = p + r * 3;
        OB_Byte fd = range[2];
        // A range ends where the next one begins, and the last ends at the closing glyph number,
        // which is why data_size has two extra bytes. With ranges starting at 0 and 10 and a
        // closing 30, glyph 12 falls in the second, cached as first 10 and count 20.
        OB_UInt32 limit = (static_cast<OB_UInt32>(range[3]) << 8) | range[4];
        if (glyph_index < first) return 0;
        if (glyph_index < limit) {
          fdselect->cache_first = first;
          fdselect->cache_count = limit - first;
          fdselect->cache_fd = fd;
          return fd;
        }
        first = limit;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// ---- the font ------------------------------------------------------------------------------

OB_Error CFF_Font_Load(OB_Library library, OB_Stream stream, OB_Int32 face_index, CFF_Font* font,
                       OB_Bool pure_cff) {
  OB_Memory memory = font->memory;
  font->stream = stream;
  OB_UInt32 base = OB_Stream_GetPos(stream);
  font->base_offset = base;

  OB_Error error = OB_Stream_OpenFrame(stream, 4);
  if (error) return error;
  font->version_major = OB_Frame_TakeByte(stream);
  font->version_minor = OB_Frame_TakeByte(stream);
  font->header_size = OB_Frame_TakeByte(stream);
  font->absolute_offsize = OB_Frame_TakeByte(stream);
  OB_Stream_CloseFrame(stream);
  if (font->version_major != 1 || font->header_size < 4 || font->absolute_offsize > 4)
    return OB_Err_Unknown_File_Format;
  // The header may be longer than the four bytes read, so its own size field tells where the
  // INDEXes begin.
  error = OB_Stream_SetPos(stream, base + font->header_size);
  if (error) return error;

  // The four INDEXes lie back to back in this fixed order, and each open starts where the previous
  // one ended. Global subroutines are loaded into memory for the pointer table made later.
  error = CFF_Index_Open(&font->name_index, stream, 0);
  if (!error) error = CFF_Index_Open(&font->top_dict_index, stream, 0);
  if (!error) error = CFF_Index_Open(&font->string_index, stream, 0);
  if (!error) error = CFF_Index_Open(&font->global_subrs_index, stream, 1);
  if (error) return error;

  font->num_faces = font->name_index.count;
  // A negative face index asks just for the number of faces, so nothing of a particular face is
  // read.
  if (face_index < 0) return OB_Err_Ok;
  if (static_cast<OB_UInt32>(face_index) >= font->num_faces) return OB_Err_Invalid_Argument;

  CFF_SubFont* top_font = &font->top_font;
  error = SubFontLoad(top_font, &font->top_dict_index, static_cast<OB_UInt32>(face_index), stream,
                      base, library, memory);
  if (error) return error;
  CFF_TopDict* dict = &top_font->font_dict;

  // The glyph count comes from the CharStrings INDEX; an absent one is checked below.
  if (dict->charstrings_offset) {
    error = SeekBlock(stream, base, dict->charstrings_offset);
    if (!error) error = CFF_Index_Open(&font->charstrings_index, stream, 0);
    if (error) return error;
  }

  bool cid_keyed = dict->cid_registry != kCffNoString;
  if (cid_keyed) {
    CFF_Index fd_index;
    // Cleared up front because a failed seek skips CFF_Index_Open, and the close below must then
    // find empty fields.
    memset(&fd_index, 0, sizeof(fd_index));
    error = SeekBlock(stream, base, dict->cid_fd_array_offset);
    if (!error) error = CFF_Index_Open(&fd_index, stream, 0);
    if (error) {
      CFF_Index_Close(&fd_index, memory);
      return error;
    }
    if (fd_index.count <= kCffMaxSubFonts && fd_index.count > 0) {
      font->subfont_block =
          ob::NewArray<CFF_SubFont>(memory, static_cast<OB_Int32>(fd_index.count), &error);
      if (!error) font->num_subfonts = fd_index.count;
      for (OB_UInt32 i = 0; !error && i < fd_index.count; i++) {
        font->subfonts[i] = font->subfont_block + i;
        error = SubFontLoad(font->subfonts[i], &fd_index, i, stream, base, library, memory);
      }
      if (!error) {
        OB_UInt64 offset =
            static_cast<OB_UInt64>(base) +
            static_cast<OB_UInt64>(static_cast<OB_UInt32>(dict->cid_fd_select_offset));
        // FDSelect format 0 has one byte per glyph, so the CharStrings INDEX must be open by now
        // to supply the glyph count.
        error = dict->cid_fd_select_offset < 0
                    ? OB_Err_Invalid_Offset
                    : FDSelectLoad(&font->fd_select, font->charstrings_index.count, stream, offset);
      }
    }
    CFF_Index_Close(&fd_index, memory);
    if (error) return error;
  }

  if (dict->charstrings_offset == 0) return OB_Err_Unknown_File_Format;

  font->num_global_subrs = font->global_subrs_index.count;
  font->num_glyphs = font->charstrings_index.count;
  error = CFF_Index_Element_Pointers(&font->global_subrs_index, memory, &font->global_subrs);
  if (error) return error;

  if (font->num_glyphs > 0) {
    if (dict->charset_offset < 0) return OB_Err_Invalid_Offset;
    // The inverse map is built here for a CID-keyed font in pure CFF form. For other fonts
    // EncodingLoad builds it when a predefined encoding needs it.
    error = CharsetLoad(&font->charset, font->num_glyphs, stream, base,
                        static_cast<OB_UInt32>(dict->charset_offset), cid_keyed,
                        cid_keyed && pure_cff, memory);
    if (error) return error;
    // CID-keyed fonts select glyphs by CID and have no encoding.
    if (!cid_keyed) {
      if (dict->encoding_offset < 0) return OB_Err_Invalid_Offset;
      error = EncodingLoad(&font->encoding, &font->charset, font->num_glyphs, stream, base,
                           static_cast<OB_UInt32>(dict->encoding_offset), memory);
      if (error) return error;
    }
  }

  // A name that cannot be read leaves font_name null without failing the load.
  font->font_name =
      CFF_Index_Element_String(&font->name_index, static_cast<OB_UInt32>(face_index), memory);
  return OB_Err_Ok;
}

// Releases what the font owns but not the CFF_Font itself. The stream must still be usable,
// because loaded INDEX data and the FDSelect frame are returned through it.
void CFF_Font_Release(CFF_Font* font) {
  if (!font) return;
  OB_Memory memory = font->memory;
  CFF_Index_Close(&font->global_subrs_index, memory);
  CFF_Index_Close(&font->string_index, memory);
  CFF_Index_Close(&font->top_dict_index, memory);
  CFF_Index_Close(&font->name_index, memory);
  CFF_Index_Close(&font->charstrings_index, memory);
  for (OB_UInt32 i = 0; i < font->num_subfonts; i++) SubFontRelease(font->subfonts[i], memory);
  // The subfonts entries point into this one block, so it is freed after their contents.
  ob::Free(memory, font->subfont_block);
  font->num_subfonts = 0;
  CharsetRelease(&font->charset, memory);
  SubFontRelease(&font->top_font, memory);
  if (font->fd_select.data) OB_Stream_FreeExtracted(font->stream, &font->fd_select.data);
  if (font->font_info) {
    ob::Free(memory, font->font_info->version);
    ob::Free(memory, font->font_info->notice);
    ob::Free(memory, font->font_info->full_name);
    ob::Free(memory, font->font_info->family_name);
    ob::Free(memory, font->font_info->weight);
    ob::Free(memory, font->font_info);
  }
  ob::Free(memory, font->registry);
  ob::Free(memory, font->ordering);
  // Just the pointer table; the subroutine bytes went with global_subrs_index above.
  ob::Free(memory, font->global_subrs);
  ob::Free(memory, font->font_name);
}
