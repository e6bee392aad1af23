// Glyph names of 'post': the standard Macintosh names (from "psnames") for
// format 1.0, the per-font name tables of formats 2.0 and 2.5, loaded on first
// use, and the "glyph-dict" service over them.
#include <string.h>

#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "psnames/interface.h"
#include "sfnt/sfnt_internal.h"

namespace {

// Maps a glyph index to a name and, by searching, a name back to an index. The first lookup on a
// format 2.0 or 2.5 face loads the font's tables into face->postscript_names; format 1.0 needs no
// loading. A load error is not reported: the table pointers stay unset and lookups answer with the
// name of glyph 0. Private names belong to the face until SFNT_Post_Release_Names, while standard
// names belong to "psnames", so callers free neither.
constexpr OB_UInt32 kPostFormat1 = 0x00010000;
constexpr OB_UInt32 kPostFormat2 = 0x00020000;
constexpr OB_UInt32 kPostFormat25 = 0x00028000;
constexpr OB_Int32 kPostHeaderSize = 32;
constexpr OB_UInt16 kLastStandardName = PS_MAC_GLYPH_COUNT - 1;  // 257

void FreeNames(OB_Memory memory, char** names, OB_UInt32 count) {
  if (!names) return;
  // Visits every slot up to count, so count must be the allocated size and each slot must hold a
  // block or null.
  for (OB_UInt32 i = 0; i < count; i++) OB_Memory_Free(memory, names[i]);
  OB_Memory_Free(memory, names);
}

OB_Error ReadNamesV2(SFNT_Face face, OB_Stream stream) {
  OB_Memory memory = face->root.memory;
  OB_Error error = OB_Err_Ok;
  OB_UInt16 num_glyphs = OB_Stream_FetchBE16(stream, &error);
  if (error) return error;
  // A table may cover fewer glyphs than the face has, but not more; lookups check the glyph
  // against post->num_glyphs for that reason.
  if (num_glyphs > face->max_profile.numGlyphs) return OB_Err_Invalid_File_Format;

  OB_UInt16* indices = nullptr;
  if (num_glyphs > 0) {
    indices = ob::NewArray<OB_UInt16>(memory, num_glyphs, &error);
    if (error) return error;
  }
  ob::FreeGuard<OB_UInt16> indices_guard(memory, indices);
  error = OB_Stream_OpenFrame(stream, 2 * static_cast<OB_UInt32>(num_glyphs));
  if (error) return error;
  OB_UInt16 largest = 0;
  for (OB_UInt32 i = 0; i < num_glyphs; i++) {
    indices[i] = OB_Frame_TakeBE16(stream);
    if (indices[i] > largest) largest = indices[i];
  }
  OB_Stream_CloseFrame(stream);

  // Indices above the standard names count private names, each a length byte
  // and that many bytes.
  OB_UInt32 num_names = largest > kLastStandardName ? largest - kLastStandardName : 0;
  // Standard names are 0 to 257, so a largest index of 260 means 260 - 257 = 3 private names, for
  // indices 258, 259 and 260. They are read even if some of those indices are not used by a glyph,
  // because the strings are stored in sequence.
  char** names = nullptr;
  if (num_names > 0) {
    names = ob::NewArray<char*>(memory, static_cast<OB_Int32>(num_names), &error);
    if (error) return error;
  }
  for (OB_UInt32 n = 0; n < num_names; n++) {
    OB_Byte length = OB_Stream_FetchByte(stream, &error);
    // One byte more than the stored length, for the terminator that the font does not supply.
    if (!error) names[n] = static_cast<char*>(OB_Memory_AllocRaw(memory, length + 1, &error));
    if (!error) error = OB_Stream_ReadBytes(stream, reinterpret_cast<OB_Byte*>(names[n]), length);
    if (error) {
      FreeNames(memory, names, num_names);
      return error;
    }
    names[n][length] = '\0';
  }

  // From here on the face owns the array. Until this point each early return lets the guard free
  // it, and the face's fields are untouched, so a failed load leaves no half-filled state.
  indices_guard.release();
  SFNT_Post_Names* post = &face->postscript_names;
  post->num_glyphs = num_glyphs;
  post->num_names = static_cast<OB_UInt16>(num_names);
  post->names_index.glyph_indices = indices;
  post->glyph_names = names;
  return OB_Err_Ok;
}

OB_Error ReadNamesV25(SFNT_Face face, OB_Stream stream) {
  OB_Memory memory = face->root.memory;
  OB_Error error = OB_Err_Ok;
  OB_UInt16 num_glyphs = OB_Stream_FetchBE16(stream, &error);
  if (error) return error;
  if (num_glyphs > face->max_profile.numGlyphs || num_glyphs > PS_MAC_GLYPH_COUNT)
    return OB_Err_Invalid_File_Format;

  OB_Int8* offsets = nullptr;
  if (num_glyphs > 0) {
    offsets = ob::NewArray<OB_Int8>(memory, num_glyphs, &error);
    if (error) return error;
  }
  ob::FreeGuard<OB_Int8> offsets_guard(memory, offsets);
  if (num_glyphs > 0) {
    error = OB_Stream_ReadBytes(stream, reinterpret_cast<OB_Byte*>(offsets), num_glyphs);
    if (error) return error;
  }
  for (OB_Int32 i = 0; i < num_glyphs; i++) {
    OB_Int32 name = i + offsets[i];
    if (name < 0 || name > num_glyphs) return OB_Err_Invalid_File_Format;
  }

  offsets_guard.release();
  SFNT_Post_Names* post = &face->postscript_names;
  post->num_glyphs = num_glyphs;
  post->num_names = 0;
  post->names_index.offsets = offsets;
  post->glyph_names = nullptr;
  return OB_Err_Ok;
}

// Loads the name tables once; a failed load is not repeated.
void LoadNames(SFNT_Face face) {
  SFNT_Post_Names* post = &face->postscript_names;
  if (post->loaded) return;
  // Set before the first step that can fail, so a broken table costs one attempt and not one for
  // each glyph asked for.
  post->loaded = 1;
  OB_Stream stream = face->root.stream;
  OB_Error error = face->goto_table(face, OB_MAKE_TAG('p', 'o', 's', 't'), stream, nullptr);
  // Skips the fixed header, leaving the stream at the glyph count that both readers take first.
  if (!error) error = OB_Stream_Advance(stream, kPostHeaderSize);
  if (error) return;
  if (face->postscript.FormatType == kPostFormat2)
    ReadNamesV2(face, stream);
  else if (face->postscript.FormatType == kPostFormat25)
    ReadNamesV25(face, stream);
}

}  // namespace

// Success does not prove that the glyph has a name of its own. Glyph 0's name is set first and
// stays for an unsupported format, a failed load or a glyph beyond the table.
OB_Error SFNT_Post_Glyph_Name(SFNT_Face face, OB_UInt32 glyph_index, const char** name) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (glyph_index >= face->max_profile.numGlyphs) return OB_Err_Invalid_Glyph_Index;
  auto psnames = static_cast<const PS_Names_Interface*>(face->psnames);
  if (!psnames) return OB_Err_Unimplemented_Feature;

  *name = psnames->mac_glyph_name(0);
  SFNT_Post_Names* post = &face->postscript_names;
  OB_UInt32 format = face->postscript.FormatType;
  if (format == kPostFormat1) {
    if (glyph_index < PS_MAC_GLYPH_COUNT) *name = psnames->mac_glyph_name(glyph_index);
  } else if (format == kPostFormat2) {
    LoadNames(face);
    if (post->names_index.glyph_indices && glyph_index < post->num_glyphs) {
      // Index 257 still selects a standard name; 258 selects glyph_names[0] and 260
      // glyph_names[2].
      OB_UInt16 index = post->names_index.glyph_indices[glyph_index];
      if (index <= kLastStandardName)
        *name = psnames->mac_glyph_name(index);
      else
        *name = post->glyph_names[index - PS_MAC_GLYPH_COUNT];
    }
  } else if (format == kPostFormat25) {
    LoadNames(face);
    if (post->names_index.offsets && glyph_index < post->num_glyphs)
      *name = psnames->mac_glyph_name(glyph_index + post->names_index.offsets[glyph_index]);
  }
  return OB_Err_Ok;
}

void SFNT_Post_Release_Names(SFNT_Face face) {
  SFNT_Post_Names* post = &face->postscript_names;
  if (post->loaded) {
    OB_Memory memory = face->root.memory;
    // The format tells which names_index member was filled, so FormatType must still hold the
    // value it had at loading.
    if (face->postscript.FormatType == kPostFormat2) {
      ob::Free(memory, post->names_index.glyph_indices);
      FreeNames(memory, post->glyph_names, post->num_names);
      post->glyph_names = nullptr;
    } else if (face->postscript.FormatType == kPostFormat25) {
      ob::Free(memory, post->names_index.offsets);
    }
    post->num_glyphs = 0;
    post->num_names = 0;
  }
  // Lets a later lookup load the tables again.
  post->loaded = 0;
}

OB_Error SFNT_Service_Glyph_Name(OB_Face base, OB_UInt32 glyph_index, void* buffer,
                                 OB_UInt32 buffer_max) {
  const char* name = nullptr;
  OB_Error error = SFNT_Post_Glyph_Name(reinterpret_cast<SFNT_Face>(base), glyph_index, &name);
  // A null buffer makes this a plain check of the glyph index. The size is capped because the copy
  // takes a signed length, and 0x80000000 would turn negative.
  if (!error && buffer)
    OB_String_CopyBounded(static_cast<char*>(buffer), name,
                          static_cast<OB_Int32>(buffer_max > 0x7FFFFFFF ? 0x7FFFFFFF : buffer_max));
  return error;
}

// Compares glyph by glyph and returns the lowest match, so the cost grows with the glyph count. A
// result of 0 is ambiguous: either glyph 0 matched or nothing did. glyph_name must not be null,
// since strcmp reads it.
OB_UInt32 SFNT_Service_Name_Index(OB_Face base, const char* glyph_name) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(base);
  for (OB_Int32 i = 0; i < base->num_glyphs; i++) {
    const char* name = nullptr;
    if (SFNT_Post_Glyph_Name(face, static_cast<OB_UInt32>(i), &name) == OB_Err_Ok &&
        strcmp(name, glyph_name) == 0)
      return static_cast<OB_UInt32>(i);
  }
  return 0;
}
