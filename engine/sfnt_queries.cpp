// Queries that read SFNT faces directly: naming-table records and the scan of
// TrueType programs for the instructions that need the bytecode hinter.
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/record_layout.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "ombrel/sfnt.h"
#include "truetype/glyph_records.h"
#include "truetype/opcodes.h"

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

namespace {

// SPVTL, SFVTL, SPVFS, SFVFS and DELTAP2 to DELTAC3.
constexpr bool IsFlaggedOpcode(OB_Byte op) {
  return (op >= tt::kOpSPVTL && op <= tt::kOpSFVFS) ||
         (op >= tt::kOpDELTAP2 && op <= tt::kOpDELTAC3);
}

}  // namespace

bool OB_Bytecode_UsesPatentedOps(OB_Stream stream, OB_UInt32 length) {
  if (OB_Stream_OpenFrame(stream, length)) return false;
  const OB_Byte* p = stream->cursor;
  const OB_UInt32 size = static_cast<OB_UInt32>(stream->limit - stream->cursor);
  bool found = false;
  OB_UInt64 i = 0;
  while (i < size) {
    if (IsFlaggedOpcode(p[i])) {
      found = true;
      break;
    }
    const OB_UInt32 step = tt::InstructionLength(p + i, size - i);
    if (!step) break;  // the count byte of a push lies beyond the end
    i += step;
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

  // The header's contour count is read: its bounding box follows.
  constexpr OB_Int32 kRestOfHeader = tt::kGlyphHeaderSize - 2;
  if (num_contours >= 0) {  // the contours' end points, then the program
    if (OB_Stream_Advance(stream, kRestOfHeader + 2 * static_cast<OB_Int32>(num_contours)))
      return false;
  } else {  // the component records, then a program when one of them says so
    if (OB_Stream_Advance(stream, kRestOfHeader)) return false;
    bool has_instructions = false;
    OB_SubGlyphRec sub{};
    do {
      OB_Byte record[tt::kMaxComponentRecordSize];
      if (OB_Stream_ReadBytes(stream, record, 2)) return false;
      const OB_UInt32 size = tt::ComponentRecordSize(ob::PeekU16(record));
      if (OB_Stream_ReadBytes(stream, record + 2, size - 2) ||
          !tt::ReadComponentRecord(record, size, &sub))
        return false;
      if (sub.flags & tt::kHaveInstructions) has_instructions = true;
    } while (sub.flags & tt::kMoreComponents);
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
