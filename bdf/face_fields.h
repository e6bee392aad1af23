// What the "bdf" and "pcf" drivers share: the style rule over the XLFD
// properties, the Unicode charset test, the strike computed from the size
// properties, and the sorted encoding table behind both character maps.
#ifndef OMBREL_BDF_FACE_FIELDS_H
#define OMBREL_BDF_FACE_FIELDS_H

#include "ombrel/face.h"

// A character code and the glyph it maps to (position in the font's glyphs).
struct BDF_Encoding {
  OB_UInt32 enc;
  OB_UInt16 glyph;
};

// The character-map object over an encoding table sorted by code.
struct BDF_CMapRec {
  OB_CMapRec cmap;
  OB_UInt32 num_encodings;
  const BDF_Encoding* encodings;
};

// Glyph index (position + 1) of a code, 0 when absent.
OB_UInt32 BDF_CMap_Find(const BDF_CMapRec* cmap, OB_UInt32 code);
// The first code above *acode that maps, with its glyph index; code and glyph 0
// when none.
OB_UInt32 BDF_CMap_Step(const BDF_CMapRec* cmap, OB_UInt32* acode);
// Done entry of the BDF, PCF and PFR maps: forgets the table.
void BDF_CMap_Clear(OB_CMap cmap);

// Style name and flags from the four XLFD atoms (each may be null).
OB_Error BDF_Style_From_Names(OB_Memory memory, const char* add_style, const char* weight,
                              const char* slant, const char* setwidth, char** astyle_name,
                              OB_Int32* astyle_flags);

// True for "ISO10646" (any encoding) and "ISO8859" with encoding "1", the first
// three letters in either case.
bool BDF_Charset_Is_Unicode(const char* registry, const char* encoding);

// A number property that may be absent.
struct BDF_Optional {
  bool present;
  OB_Int32 value;
};

// The size properties one strike is computed from.
struct BDF_Strike_Source {
  OB_Int32 ascent;
  OB_Int32 descent;
  BDF_Optional average_width;
  BDF_Optional point_size;
  BDF_Optional pixel_size;
  BDF_Optional resolution_x;
  BDF_Optional resolution_y;
  bool size_from_width;  // without POINT_SIZE the size is width x 64 (else 0)
};

void BDF_Strike_Compute(const BDF_Strike_Source& source, OB_Bitmap_Size* strike);

#endif
