// The classic 'kern' table of SFNT faces: horizontal format-0 pair subtables.
#ifndef OMBREL_SFNT_KERNING_H
#define OMBREL_SFNT_KERNING_H

#include "ombrel/errors.h"
#include "ombrel/sfnt.h"

// At most this many subtables are walked.
#define SFNT_KERN_MAX_SUBTABLES 32

// Keeps the table and decides which subtables are usable and sorted;
// OB_Err_Table_Missing when the table is absent or shorter than its header.
OB_Error SFNT_Read_Kern(SFNT_Face face, OB_Stream stream);
// Releases the table; length and usable mask become 0.
void SFNT_Release_Kern(SFNT_Face face);
// Kerning of a glyph pair in font units, summed or overridden over the usable
// subtables; 0 when no pair applies.
OB_Int32 SFNT_Kern_Pair_Value(SFNT_Face face, OB_UInt32 left_glyph, OB_UInt32 right_glyph);

#endif
