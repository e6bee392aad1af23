// Queries that read SFNT faces directly: naming-table records and the scan of
// TrueType programs for the instructions that need the bytecode hinter.
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/record_layout.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "ombrel/sfnt.h"

// Hosts read name records by field: keep the documented order.
static_assert(ob::Ascending<offsetof(OB_SfntName, platform_id), offsetof(OB_SfntName, encoding_id),
                            offsetof(OB_SfntName, language_id), offsetof(OB_SfntName, name_id),
                            offsetof(OB_SfntName, string), offsetof(OB_SfntName, string_len)>() &&
              sizeof(OB_SfntName{}.string_len) == 4);

namespace {

inline bool IsSfnt(OB_Face face) { return face && (face->face_flags & OB_FACE_FLAG_SFNT); }

}  // namespace

// ---- naming table ------------------------------------------------------------------------

OB_UInt32 KZ_OB_Get_Sfnt_Name_Count(OB_Face face) {
  return IsSfnt(face) ? reinterpret_cast<SFNT_Face>(face)->num_names : 0;
}

OB_Error KZ_OB_Get_Sfnt_Name(OB_Face face, OB_UInt32 idx, OB_SfntName* aname) {
  if (!aname || !IsSfnt(face)) return OB_Err_Invalid_Argument;
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
  SFNT_Name_Table* table = &sface->name_table;
  if (idx >= sface->num_names || idx >= table->numNameRecords || !table->names)
    return OB_Err_Invalid_Argument;

  SFNT_Name_Entry* entry = &table->names[idx];
  if (entry->stringLength > 0 && !entry->string) {
    OB_Memory memory = face->memory;
    OB_Error error = OB_Err_Ok;
    entry->string =
        static_cast<OB_Byte*>(OB_Memory_AllocZeroed(memory, entry->stringLength, &error));
    if (!error)
      error = OB_Stream_ReadBytesAt(face->stream, entry->stringOffset, entry->string,
                                    entry->stringLength);
    if (error) {
      // The caller learns why; the record stays as it was, so a later call may retry.
      ob::Free(memory, entry->string);
      return error;
    }
  }

  aname->platform_id = entry->platformID;
  aname->encoding_id = entry->encodingID;
  aname->language_id = entry->languageID;
  aname->name_id = entry->nameID;
  aname->string = entry->string;
  aname->string_len = entry->stringLength;
  return OB_Err_Ok;
}

// ---- instructions that need the bytecode hinter -----------------------------------------------

bool OB_Bytecode_UsesPatentedOps(OB_Stream stream, OB_UInt32 length) {
  if (OB_Stream_OpenFrame(stream, length)) return false;
  const OB_Byte* p = stream->cursor;
  const OB_UInt32 size = static_cast<OB_UInt32>(stream->limit - stream->cursor);
  bool found = false;
  OB_UInt64 i = 0;
  while (i < size) {
    const OB_Byte op = p[i];
    if ((op >= 0x06 && op <= 0x0B) || (op >= 0x71 && op <= 0x75)) {
      found = true;
      break;
    }
    if (op == 0x40 || op == 0x41) {  // NPUSHB, NPUSHW: the count follows
      if (i + 1 >= size) break;
      const OB_UInt64 n = p[i + 1];
      i += (op == 0x40 ? n : 2 * n) + 2;
    } else if (op >= 0xB0 && op <= 0xB7) {  // PUSHB[n]
      i += static_cast<OB_UInt64>(op - 0xB0) + 2;
    } else if (op >= 0xB8 && op <= 0xBF) {  // PUSHW[n]
      i += 2 * static_cast<OB_UInt64>(op - 0xB8) + 3;
    } else {
      i += 1;
    }
  }
  OB_Stream_CloseFrame(stream);
  return found;
}

namespace {

// Offset and length of the table tagged tag, through the "sfnt-table" service.
bool FindTable(OB_Face face, const OB_Service_SfntTableRec* service, OB_UInt32 tag,
               OB_UInt32* aoffset, OB_UInt32* alength) {
  if (!service || !service->table_info) return false;
  for (OB_UInt32 i = 0; i <= 0xFFFF; i++) {
    OB_UInt32 t = 0, offset = 0, length = 0;
    if (service->table_info(face, i, &t, &offset, &length)) return false;
    if (t == tag) {
      *aoffset = offset;
      *alength = length;
      return true;
    }
  }
  return false;
}

bool TableUsesPatentedOps(OB_Face face, const OB_Service_SfntTableRec* service, OB_UInt32 tag) {
  OB_UInt32 offset = 0, length = 0;
  if (!FindTable(face, service, tag, &offset, &length)) return false;
  if (OB_Stream_SetPos(face->stream, offset)) return false;
  return OB_Bytecode_UsesPatentedOps(face->stream, length);
}

// The instructions of one glyph record of 'glyf', at its absolute position.
bool GlyphUsesPatentedOps(OB_Stream stream, OB_UInt64 position) {
  if (position > 0xFFFFFFFFu || OB_Stream_SetPos(stream, static_cast<OB_UInt32>(position)))
    return false;
  OB_Error error = OB_Err_Ok;
  const OB_Int16 num_contours = static_cast<OB_Int16>(OB_Stream_FetchBE16(stream, &error));
  if (error) return false;

  if (num_contours >= 0) {
    if (OB_Stream_Advance(stream, 8 + 2 * static_cast<OB_Int32>(num_contours))) return false;
  } else {
    if (OB_Stream_Advance(stream, 8)) return false;
    bool has_instructions = false;
    OB_UInt16 flags;
    do {
      flags = OB_Stream_FetchBE16(stream, &error);
      if (error) return false;
      OB_Int32 skip = 4;
      if (flags & 0x0001) skip += 2;  // arguments are words
      if (flags & 0x0008)             // one scale
        skip += 2;
      else if (flags & 0x0040)  // x and y scales
        skip += 4;
      else if (flags & 0x0080)  // two-by-two matrix
        skip += 8;
      if (flags & 0x0100) has_instructions = true;
      if (OB_Stream_Advance(stream, skip)) return false;
    } while (flags & 0x0020);  // more components
    if (!has_instructions) return false;
  }
  const OB_UInt16 length = OB_Stream_FetchBE16(stream, &error);
  if (error) return false;
  return OB_Bytecode_UsesPatentedOps(stream, length);
}

}  // namespace

bool OB_Face_HasPatentedHinting(OB_Face face) {
  auto tables = static_cast<const OB_Service_SfntTableRec*>(
      OB_Face_LookupService(face, OB_SERVICE_ID_SFNT_TABLE));
  if (TableUsesPatentedOps(face, tables, OB_MAKE_TAG('f', 'p', 'g', 'm')) ||
      TableUsesPatentedOps(face, tables, OB_MAKE_TAG('p', 'r', 'e', 'p')))
    return true;

  auto glyf =
      static_cast<const OB_Service_TTGlyfRec*>(OB_Face_LookupService(face, OB_SERVICE_ID_TT_GLYF));
  if (!glyf || !glyf->get_location) return false;
  // Glyph locations are offsets inside 'glyf'.
  OB_UInt32 glyf_offset = 0, glyf_length = 0;
  if (!FindTable(face, tables, OB_MAKE_TAG('g', 'l', 'y', 'f'), &glyf_offset, &glyf_length))
    return false;

  for (OB_Int32 gindex = 0; gindex < face->num_glyphs; gindex++) {
    OB_UInt32 size = 0;
    const OB_UInt32 offset = glyf->get_location(face, static_cast<OB_UInt32>(gindex), &size);
    if (!size) continue;
    if (GlyphUsesPatentedOps(face->stream, static_cast<OB_UInt64>(glyf_offset) + offset))
      return true;
  }
  return false;
}

OB_Bool KZ_OB_Face_CheckTrueTypePatents(OB_Face face) {
  if (!IsSfnt(face) || !face->stream) return 0;
  return OB_Face_HasPatentedHinting(face) ? 1 : 0;
}
