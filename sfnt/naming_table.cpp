// The naming table: record list read at face opening, strings loaded on first
// use, the choice of a record per name id, ASCII conversion, the PostScript name.
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "sfnt/sfnt_internal.h"

namespace {

// Turns the font's name records into C strings. SFNT_Read_Names keeps the usable records and
// stores where each string lies in the stream, without reading the strings. A lookup then picks
// one record by platform, encoding and language, reads its bytes and converts them to ASCII. Both
// lookups skip a record whose stringLength is 0, and a failed read sets that length to 0, so a bad
// record drops out of later searches. The stream saved in the name table must therefore stay open
// as long as names may be requested.
constexpr OB_UInt16 kPlatformUnicode = 0;
constexpr OB_UInt16 kPlatformMacintosh = 1;
constexpr OB_UInt16 kPlatformIso = 2;
constexpr OB_UInt16 kPlatformWindows = 3;
constexpr OB_UInt16 kLanguageEnglish = 9;  // primary id of Windows English languages
constexpr OB_UInt16 kPrimaryLanguageMask = 0x3FF;
constexpr OB_UInt16 kLanguageEnglishUs = 0x409;  // Windows English (United States)
constexpr OB_UInt16 kWindowsSymbol = 0;          // Windows encodings
constexpr OB_UInt16 kWindowsUnicodeBmp = 1;
constexpr OB_UInt16 kWindowsUnicodeFull = 10;
constexpr OB_UInt16 kMacRoman = 0;  // Macintosh encoding
constexpr OB_UInt16 kMacLanguageEnglish = 0;
constexpr OB_UInt16 kNamePostScript = 6;

bool IsPrintable(OB_UInt32 c) { return c >= 0x20 && c <= 0x7F; }

// Zeroing the length is what takes the record out of use, since the lookups test stringLength and
// not the string pointer.
void DisableRecord(OB_Memory memory, SFNT_Name_Entry* entry) {
  ob::Free(memory, entry->string);
  entry->stringOffset = 0;
  entry->stringLength = 0;
}

}  // namespace

OB_Error SFNT_Read_Names(SFNT_Face face, OB_Stream stream) {
  SFNT_Name_Table* table = &face->name_table;
  OB_Memory memory = stream->memory;
  table->stream = stream;

  OB_UInt32 n = 0;
  OB_Error error = face->goto_table(face, OB_MAKE_TAG('n', 'a', 'm', 'e'), stream, &n);
  if (error) return error;
  const OB_UInt64 t = OB_Stream_GetPos(stream);

  error = OB_Stream_OpenFrame(stream, 6);
  if (error) return error;
  const OB_UInt16 format = OB_Frame_TakeBE16(stream);
  const OB_UInt32 count = OB_Frame_TakeBE16(stream);
  const OB_UInt32 storage = OB_Frame_TakeBE16(stream);
  OB_Stream_CloseFrame(stream);

  // Start of the string area, just after the 6-byte header and the 12-byte records. With the table
  // at 1000 and 3 records it is 1000 + 6 + 36 = 1042. The sums are done in 64 bits so that large
  // offsets in the file cannot wrap past the checks against the table's end.
  const OB_UInt64 s = t + 6 + 12 * static_cast<OB_UInt64>(count);
  const OB_UInt64 end = t + n;
  if (s > end) return OB_Err_Name_Table_Missing;

  table->format = format;
  table->storageOffset = storage;
  if (count == 0) return OB_Err_Ok;

  SFNT_Name_Entry* names =
      ob::NewArray<SFNT_Name_Entry>(memory, static_cast<OB_Int32>(count), &error);
  if (error) return error;
  error = OB_Stream_OpenFrame(stream, 12 * count);
  if (error) {
    OB_Memory_Free(memory, names);
    return error;
  }
  OB_UInt32 kept = 0;
  for (OB_UInt32 i = 0; i < count; i++) {
    // Writes to the next kept slot, not to slot i, so rejected records leave no gaps. If record 1
    // of 3 is rejected, record 2 lands in slot 1 and kept ends at 2. A rejected slot is reset
    // because the next record reuses it or it stays unused at the end.
    SFNT_Name_Entry* entry = &names[kept];
    entry->platformID = OB_Frame_TakeBE16(stream);
    entry->encodingID = OB_Frame_TakeBE16(stream);
    entry->languageID = OB_Frame_TakeBE16(stream);
    entry->nameID = OB_Frame_TakeBE16(stream);
    entry->stringLength = OB_Frame_TakeBE16(stream);
    const OB_UInt64 offset = t + storage + OB_Frame_TakeBE16(stream);
    // A string must lie in the storage area, inside the naming table.
    if (entry->stringLength == 0 || offset < s || offset + entry->stringLength > end) {
      *entry = SFNT_Name_Entry();
      continue;
    }
    // Stored as a position in the stream, not relative to the table, so later reads can seek to it
    // directly.
    entry->stringOffset = static_cast<OB_UInt32>(offset);
    kept++;
  }
  OB_Stream_CloseFrame(stream);

  table->names = names;
  table->numNameRecords = kept;
  face->num_names = static_cast<OB_UInt16>(kept);
  return OB_Err_Ok;
}

void SFNT_Release_Names(SFNT_Face face) {
  SFNT_Name_Table* table = &face->name_table;
  OB_Memory memory = face->root.memory;
  if (table->names) {
    // The strings belong to the records, so they have to be freed before the array that holds
    // their pointers.
    for (OB_UInt32 i = 0; i < table->numNameRecords; i++) {
      ob::Free(memory, table->names[i].string);
      table->names[i].stringLength = 0;
    }
  }
  ob::Free(memory, table->names);
  table->numNameRecords = 0;
  table->format = 0;
  table->storageOffset = 0;
  face->num_names = 0;
}

OB_Error SFNT_Name_Load_String(SFNT_Face face, SFNT_Name_Entry* entry) {
  if (entry->string || entry->stringLength == 0) return OB_Err_Ok;
  OB_Memory memory = face->root.memory;
  // Falls back on the face's own stream when no naming table stream was recorded.
  OB_Stream stream = face->name_table.stream ? face->name_table.stream : face->root.stream;
  OB_Error error = 0;
  OB_Byte* bytes =
      static_cast<OB_Byte*>(OB_Memory_AllocZeroed(memory, entry->stringLength, &error));
  if (error) return error;
  error = OB_Stream_SetPos(stream, entry->stringOffset);
  if (!error) error = OB_Stream_ReadBytes(stream, bytes, entry->stringLength);
  if (error) {
    OB_Memory_Free(memory, bytes);
    // Keeps later lookups from choosing this record and repeating the failed read.
    entry->stringLength = 0;
    return error;
  }
  entry->string = bytes;
  return OB_Err_Ok;
}

// Expects the string to be loaded already. Each big-endian 16-bit unit gives one character, so 00
// 41 20 AC becomes "A?", and a surrogate pair becomes two question marks. An odd last byte is
// ignored. The caller owns the result; null means that memory ran out.
char* SFNT_Name_To_Ascii_Utf16(const SFNT_Name_Entry* entry, OB_Memory memory) {
  const OB_UInt32 units = entry->stringLength / 2u;
  OB_Error error = 0;
  char* text =
      static_cast<char*>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(units + 1), &error));
  if (error) return nullptr;
  for (OB_UInt32 i = 0; i < units; i++) {
    const OB_UInt32 c = ob::PeekU16(entry->string + 2 * i);
    text[i] = IsPrintable(c) ? static_cast<char>(c) : '?';
  }
  return text;
}

char* SFNT_Name_To_Ascii_Other(const SFNT_Name_Entry* entry, OB_Memory memory) {
  const OB_UInt32 length = entry->stringLength;
  OB_Error error = 0;
  char* text =
      static_cast<char*>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(length + 1), &error));
  if (error) return nullptr;
  for (OB_UInt32 i = 0; i < length; i++) {
    const OB_UInt32 c = entry->string[i];
    text[i] = IsPrintable(c) ? static_cast<char>(c) : '?';
  }
  return text;
}

// Returns OB_Err_Ok with a null string when no record fits, so callers must test both the error
// and the pointer. A returned string comes from the face's memory and is the caller's to free.
OB_Error SFNT_Face_Name_By_Id(SFNT_Face face, OB_UInt16 name_id, char** astring) {
  *astring = nullptr;
  SFNT_Name_Table* table = &face->name_table;
  SFNT_Name_Entry* windows = nullptr;
  bool windows_english = false;
  SFNT_Name_Entry* mac_english = nullptr;
  SFNT_Name_Entry* mac_roman = nullptr;
  SFNT_Name_Entry* unicode = nullptr;

  for (OB_UInt32 i = 0; i < table->numNameRecords; i++) {
    SFNT_Name_Entry* entry = &table->names[i];
    if (entry->nameID != name_id || entry->stringLength == 0) continue;
    switch (entry->platformID) {
      case kPlatformUnicode:
      case kPlatformIso:
        unicode = entry;
        break;
      case kPlatformMacintosh:
        // An English record counts in whatever Macintosh encoding it has; one in another language
        // is kept just if it is Roman, as second choice.
        if (entry->languageID == kMacLanguageEnglish)
          mac_english = entry;
        else if (entry->encodingID == kMacRoman)
          mac_roman = entry;
        break;
      case kPlatformWindows:
        if (entry->encodingID == kWindowsSymbol || entry->encodingID == kWindowsUnicodeBmp ||
            entry->encodingID == kWindowsUnicodeFull) {
          // The low ten bits hold the primary language, so 0x409 (United States) and 0x809 (United
          // Kingdom) both give 9, while German 0x407 gives 7. The first Windows record is kept
          // until an English one replaces it, and a later English one replaces that.
          const bool english = (entry->languageID & kPrimaryLanguageMask) == kLanguageEnglish;
          if (!windows || english) {
            windows = entry;
            windows_english = english;
          }
        }
        break;
      default:
        break;
    }
  }

  SFNT_Name_Entry* mac = mac_english ? mac_english : mac_roman;
  SFNT_Name_Entry* chosen = nullptr;
  bool utf16 = true;
  // An English Windows name beats a Macintosh one, but a Windows name in another language is used
  // just when there is no Macintosh record. Unicode and ISO records come last.
  if (windows && (!mac || windows_english)) {
    chosen = windows;
  } else if (mac) {
    chosen = mac;
    utf16 = false;
  } else {
    chosen = unicode;
  }
  if (!chosen) return OB_Err_Ok;

  OB_Error error = SFNT_Name_Load_String(face, chosen);
  if (error) return error;
  OB_Memory memory = face->root.memory;
  *astring =
      utf16 ? SFNT_Name_To_Ascii_Utf16(chosen, memory) : SFNT_Name_To_Ascii_Other(chosen, memory);
  // A name that could not be converted for want of memory is not "no name".
  return *astring ? OB_Err_Ok : OB_Err_Out_Of_Memory;
}

// The result is cached in the face and owned by it, so callers must not free it. Unlike
// SFNT_Face_Name_By_Id, this accepts just the exact US English Windows id or English Mac Roman,
// and reads the bytes without filling the record's string.
const char* SFNT_Service_PostScript_Name(OB_Face base) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(base);
  if (face->postscript_name) return face->postscript_name;

  SFNT_Name_Table* table = &face->name_table;
  SFNT_Name_Entry* windows = nullptr;
  SFNT_Name_Entry* mac = nullptr;
  for (OB_UInt32 i = 0; i < table->numNameRecords; i++) {
    SFNT_Name_Entry* entry = &table->names[i];
    if (entry->nameID != kNamePostScript || entry->stringLength == 0) continue;
    if (entry->platformID == kPlatformWindows && entry->encodingID == kWindowsUnicodeBmp &&
        entry->languageID == kLanguageEnglishUs)
      windows = entry;
    else if (entry->platformID == kPlatformMacintosh && entry->encodingID == kMacRoman &&
             entry->languageID == kMacLanguageEnglish)
      mac = entry;
  }
  SFNT_Name_Entry* chosen = windows ? windows : mac;
  if (!chosen) return nullptr;

  OB_Memory memory = face->root.memory;
  OB_Stream stream = table->stream ? table->stream : face->root.stream;
  const OB_UInt32 length = chosen->stringLength;
  OB_Error error = 0;
  char* name =
      static_cast<char*>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(length + 1), &error));
  if (error) return nullptr;
  error = OB_Stream_SetPos(stream, chosen->stringOffset);
  if (!error) error = OB_Stream_ReadBytes(stream, reinterpret_cast<OB_Byte*>(name), length);
  if (error) {
    OB_Memory_Free(memory, name);
    // This call still returns null, but the next one passes over the record and may find the other
    // platform's name.
    DisableRecord(memory, chosen);
    return nullptr;
  }
  if (chosen == windows) {
    // Keep the printable ASCII units; drop every other one.
    OB_UInt32 out = 0;
    // Compacts in place, which works because each pair read yields at most one byte written, so
    // out never overtakes i. The bytes 00 41 01 42 00 62 become "Ab": the middle unit has a
    // nonzero high byte and is dropped.
    for (OB_UInt32 i = 0; i + 1 < length; i += 2) {
      const OB_Byte high = static_cast<OB_Byte>(name[i]);
      const OB_Byte low = static_cast<OB_Byte>(name[i + 1]);
      if (high == 0 && IsPrintable(low)) name[out++] = static_cast<char>(low);
    }
    name[out] = '\0';
  }
  face->postscript_name = name;
  return name;
}
