// Internal side of glyph objects: the two built-in glyph classes and allocation.
#ifndef OMBREL_ENGINE_GLYPH_INTERNAL_H
#define OMBREL_ENGINE_GLYPH_INTERNAL_H

#include "ombrel/glyph.h"

extern const OB_Glyph_Class OB_BitmapGlyph_Class;
extern const OB_Glyph_Class OB_OutlineGlyph_Class;

// Zeroed glyph object of the class's size with library, class and format set;
// *aglyph is null on failure.
OB_Error OB_Glyph_Allocate(OB_Library library, const OB_Glyph_Class* clazz, OB_Glyph* aglyph);

#endif
