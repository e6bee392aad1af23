// Entry points of the "psnames" interface (glyph_names.cpp).
#ifndef OMBREL_PSNAMES_GLYPH_NAMES_H
#define OMBREL_PSNAMES_GLYPH_NAMES_H

#include "psnames/interface.h"

OB_UInt32 PS_Names_To_Unicode(const char* glyph_name);
// Fails with 6 when no name maps to Unicode; the map then holds no pairs.
OB_Error PS_Names_Build_Unicode_Map(OB_Memory memory, PS_Unicodes map, OB_UInt32 num_glyphs,
                                    PS_GetGlyphNameFunc get_glyph_name,
                                    PS_FreeGlyphNameFunc free_glyph_name, void* glyph_data);
OB_UInt32 PS_Names_Unicode_Map_Lookup(PS_Unicodes map, OB_UInt32 code);
OB_UInt32 PS_Names_Unicode_Map_Next(PS_Unicodes map, OB_UInt32* code);
const char* PS_Names_Mac_Glyph_Name(OB_UInt32 index);
const char* PS_Names_Standard_String(OB_UInt32 string_number);

#endif
