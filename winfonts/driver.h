// The "winfonts" driver's records and the entry points its files share: Windows
// bitmap fonts (FNT 2.0 and 3.0), bare or as font resources of NE and PE
// executables, one face per font resource.
#ifndef OMBREL_WINFONTS_DRIVER_H
#define OMBREL_WINFONTS_DRIVER_H

#include "ombrel/face.h"
#include "ombrel/format_queries.h"
#include "ombrel/glyph_slot.h"

// FNT versions and the header sizes that go with them.
enum : OB_UInt16 { FNT_VERSION_2 = 0x200, FNT_VERSION_3 = 0x300 };
enum : OB_UInt32 {
  FNT_HEADER_SIZE_2 = 118,
  FNT_HEADER_SIZE_3 = 148,
  FNT_ENTRY_SIZE_2 = 4,  // width u16, bitmap offset u16
  FNT_ENTRY_SIZE_3 = 6   // width u16, bitmap offset u32
};
// Bit 0 of the file type: a vector font, which this driver does not draw.
constexpr OB_UInt16 FNT_FILE_TYPE_VECTOR = 0x1;
// Charset of the Macintosh character set.
constexpr OB_Byte FNT_CHARSET_MAC = 77;
// The weight from which a font counts as bold.
constexpr OB_UInt16 FNT_WEIGHT_BOLD = 800;

// One font: where it lies in the stream, its header and its bytes.
struct FNT_FontRec {
  OB_UInt32 offset;  // position of the font in the stream
  FNT_Header header;
  OB_Byte* fnt_frame;  // header.file_size bytes from offset, extracted from the stream
  OB_UInt32 fnt_size;  // size of the containing resource (stream size for a bare FNT)
  char* family_name;   // owned
};
typedef FNT_FontRec* FNT_Font;

struct FNT_FaceRec {
  OB_FaceRec root;
  FNT_Font font;
};
typedef FNT_FaceRec* FNT_Face;

// The character map: codes first .. first + count - 1 map to glyphs 1 .. count.
struct FNT_CMapRec {
  OB_CMapRec cmap;
  OB_UInt32 first;
  OB_UInt32 count;
};
typedef FNT_CMapRec* FNT_CMap;

// Reads the FNT header at font->offset and extracts the font's bytes: 0, 2 (not
// an FNT font this driver reads) or a stream error.
OB_Error FNT_Font_Read_Header(FNT_Font font, OB_Stream stream);
// Releases the font record and what it owns; *afont becomes null.
void FNT_Font_Done(OB_Memory memory, OB_Stream stream, FNT_Font* afont);

// Finds font number face_index in an NE or PE executable, filling face->font and
// root.num_faces: 0, 2 (not an executable with fonts), 3 (malformed executable), 6
// (no such font) or a stream error. A negative index only counts the fonts.
OB_Error FNT_Face_Find_Font(FNT_Face face, OB_Int32 face_index);

OB_Error FNT_Glyph_Fetch(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                         OB_Int32 load_flags);

#endif
