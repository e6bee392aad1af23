// The "psnames" module's interface, also its "postscript-cmaps" service: glyph
// names to Unicode, the Unicode-to-glyph map of a font, and the standard name
// tables (Macintosh names of 'post', standard strings, standard and expert
// encodings as string numbers).
#ifndef OMBREL_PSNAMES_INTERFACE_H
#define OMBREL_PSNAMES_INTERFACE_H

#include "ombrel/errors.h"
#include "ombrel/face.h"

#define PS_SERVICE_ID_POSTSCRIPT_CMAPS "postscript-cmaps"

// Set in a map value for a variant glyph (a name with a dot suffix).
#define PS_UNIMAP_VARIANT 0x80000000u

enum { PS_MAC_GLYPH_COUNT = 258, PS_STANDARD_STRING_COUNT = 391, PS_ENCODING_SIZE = 256 };

struct PS_UniMap {
  OB_UInt32 unicode;  // PS_UNIMAP_VARIANT marks a variant glyph
  OB_UInt32 glyph_index;
};

// A Unicode character map built from glyph names; the pairs belong to the map.
struct PS_UnicodesRec {
  OB_CMapRec cmap;
  OB_UInt32 num_maps;
  PS_UniMap* maps;
};
typedef PS_UnicodesRec* PS_Unicodes;

// Name of glyph `index` of the font described by `data`, or null.
typedef const char* (*PS_GetGlyphNameFunc)(void* data, OB_UInt32 index);
// Releases a name handed out by the name callback.
typedef void (*PS_FreeGlyphNameFunc)(void* data, const char* name);

struct PS_Names_Interface {
  OB_UInt32 (*name_to_unicode)(const char* glyph_name);
  OB_Error (*build_unicode_map)(OB_Memory memory, PS_Unicodes map, OB_UInt32 num_glyphs,
                                PS_GetGlyphNameFunc get_glyph_name,
                                PS_FreeGlyphNameFunc free_glyph_name, void* glyph_data);
  OB_UInt32 (*unicode_map_lookup)(PS_Unicodes map, OB_UInt32 code);
  OB_UInt32 (*unicode_map_next)(PS_Unicodes map, OB_UInt32* code);
  const char* (*mac_glyph_name)(OB_UInt32 index);
  const char* (*standard_string)(OB_UInt32 string_number);
  const OB_UInt16* standard_encoding;  // 256 string numbers
  const OB_UInt16* expert_encoding;    // 256 string numbers
};

#endif
