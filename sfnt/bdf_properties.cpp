// The 'BDF ' property table: version 1, a strike list (ppem, property count), the
// 10-byte property records of every strike in turn, then a string area. Loaded on
// the first query and read in place.
#include "sfnt/bdf_properties.h"
#include "engine/stream_internal.h"

#include <string.h>

#include "engine/byte_view.h"

using ob::PeekU16;
using ob::PeekU32;

namespace {

constexpr OB_UInt32 kTagBdf = OB_MAKE_TAG('B', 'D', 'F', ' ');
constexpr OB_UInt32 kHeader = 8;
constexpr OB_UInt32 kPropertySize = 10;
constexpr OB_UInt32 kTypeInUse = 0x10;

// The string of a property record's offset, when it ends (with a NUL) inside the
// string area; null otherwise.
const char* AreaString(const SFNT_BDF& bdf, OB_UInt32 offset) {
  if (offset >= bdf.strings_size) return nullptr;
  const char* s = reinterpret_cast<const char*>(bdf.strings + offset);
  return memchr(s, 0, bdf.strings_size - offset) ? s : nullptr;
}

}  // namespace

OB_Error SFNT_Read_Bdf_Props(SFNT_Face face, OB_Stream stream) {
  SFNT_BDF& bdf = face->bdf;
  bdf = SFNT_BDF();
  OB_UInt32 length = 0;
  if (face->goto_table(face, kTagBdf, stream, &length) || length < kHeader)
    return OB_Err_Invalid_Table;
  OB_Byte* table = nullptr;
  if (OB_Stream_TakeFrame(stream, length, &table)) return OB_Err_Invalid_Table;

  OB_UInt32 version = PeekU16(table);
  OB_UInt32 num_strikes = PeekU16(table + 2);
  OB_UInt32 strings = PeekU32(table + 4);
  bool ok = version == 1 && strings > 7 && (strings - 8) / 4 >= num_strikes && strings < length;
  if (ok) {
    // The strike list and every strike's property records end by the string area.
    OB_UInt64 end = kHeader + 4ull * num_strikes;
    for (OB_UInt32 i = 0; i < num_strikes; i++)
      end += kPropertySize * static_cast<OB_UInt64>(PeekU16(table + kHeader + 4 * i + 2));
    ok = end <= strings;
  }
  if (!ok) {
    OB_Stream_FreeExtracted(stream, &table);
    return OB_Err_Invalid_Table;
  }
  bdf.table = table;
  bdf.table_end = table + length;
  bdf.strings = table + strings;
  bdf.strings_size = length - strings;
  bdf.num_strikes = num_strikes;
  bdf.loaded = 1;
  return OB_Err_Ok;
}

void SFNT_Release_Bdf_Props(SFNT_Face face) {
  SFNT_BDF& bdf = face->bdf;
  if (bdf.loaded && bdf.table && face->root.stream)
    OB_Stream_FreeExtracted(face->root.stream, &bdf.table);
  bdf = SFNT_BDF();
}

OB_Error SFNT_Bdf_Property(OB_Face base, const char* name, BDF_PropertyRec* property) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(base);
  property->type = BDF_PROPERTY_TYPE_NONE;
  SFNT_BDF& bdf = face->bdf;
  if (!bdf.loaded) {
    OB_Error error = SFNT_Read_Bdf_Props(face, face->root.stream);
    if (error) return error;
  }
  if (!base->size || !name || !name[0] || bdf.num_strikes == 0) return OB_Err_Invalid_Argument;

  // The properties of the strike of the active size's ppem.
  const OB_Byte* strikes = bdf.table + kHeader;
  const OB_Byte* records = strikes + 4 * bdf.num_strikes;
  OB_UInt32 ppem = base->size->metrics.y_ppem;
  OB_UInt32 count = 0;
  OB_UInt32 i = 0;
  for (; i < bdf.num_strikes; i++) {
    count = PeekU16(strikes + 4 * i + 2);
    if (PeekU16(strikes + 4 * i) == ppem) break;
    records += kPropertySize * count;
  }
  if (i == bdf.num_strikes) return OB_Err_Invalid_Argument;

  size_t name_length = strlen(name);
  for (OB_UInt32 k = 0; k < count; k++, records += kPropertySize) {
    OB_UInt32 type = PeekU16(records + 4);
    if (!(type & kTypeInUse)) continue;
    OB_UInt32 offset = PeekU32(records);
    if (offset >= bdf.strings_size || name_length >= bdf.strings_size - offset) continue;
    const OB_Byte* key = bdf.strings + offset;
    if (memcmp(key, name, name_length) != 0 || key[name_length] != 0) continue;

    OB_UInt32 value = PeekU32(records + 6);
    switch (type & 0x0F) {
      case 0:
      case 1:
        if (const char* atom = AreaString(bdf, value)) {
          property->type = BDF_PROPERTY_TYPE_ATOM;
          property->u.atom = atom;
          return OB_Err_Ok;
        }
        break;
      case 2:
        property->type = BDF_PROPERTY_TYPE_INTEGER;
        property->u.integer = static_cast<OB_Int32>(value);
        return OB_Err_Ok;
      case 3:
        property->type = BDF_PROPERTY_TYPE_CARDINAL;
        property->u.cardinal = value;
        return OB_Err_Ok;
      default:
        break;
    }
  }
  return OB_Err_Invalid_Argument;
}

OB_Error SFNT_Service_Charset_Id(OB_Face face, const char** encoding, const char** registry) {
  BDF_PropertyRec reg, enc;
  OB_Error error = SFNT_Bdf_Property(face, "CHARSET_REGISTRY", &reg);
  if (error) return error;
  error = SFNT_Bdf_Property(face, "CHARSET_ENCODING", &enc);
  if (error) return error;
  if (reg.type != BDF_PROPERTY_TYPE_ATOM || enc.type != BDF_PROPERTY_TYPE_ATOM)
    return OB_Err_Invalid_Argument;
  *encoding = enc.u.atom;
  *registry = reg.u.atom;
  return OB_Err_Ok;
}
