/* Ombrel: bitmap operations. The OB_Bitmap record is in types.h. Plain C. */
#ifndef OMBREL_OMBREL_BITMAP_H
#define OMBREL_OMBREL_BITMAP_H

#include "ombrel/types.h"

OB_BEGIN_HEADER

/* Zeroes the record. */
OB_EXPORT OB_Error KZ_OB_Bitmap_New(OB_Bitmap* abitmap);
/* Copies the source into the target, whose buffer (from the library's memory
   object) is resized to the source's size. */
OB_EXPORT OB_Error KZ_OB_Bitmap_Copy(OB_Library library, const OB_Bitmap* source,
                                     OB_Bitmap* target);
/* Converts any pixel mode to 8-bit gray, one byte a pixel with values
   0..num_grays-1; the target pitch is the width padded to a multiple of
   alignment (when alignment > 0). The target's buffer is reused or grown. */
OB_EXPORT OB_Error KZ_OB_Bitmap_Convert(OB_Library library, const OB_Bitmap* source,
                                        OB_Bitmap* target, OB_Int32 alignment);
/* Widens strokes by whole pixels (26.6 strengths, rounded): right and up. */
OB_EXPORT OB_Error KZ_OB_Bitmap_Embolden(OB_Library library, OB_Bitmap* bitmap, OB_Pos xStrength,
                                         OB_Pos yStrength);
/* Frees the buffer and zeroes the record. */
OB_EXPORT OB_Error KZ_OB_Bitmap_Done(OB_Library library, OB_Bitmap* bitmap);
/* Gives a slot that borrows its bitmap a copy of its own. */
OB_EXPORT OB_Error KZ_OB_GlyphSlot_Own_Bitmap(OB_GlyphSlot slot);

OB_END_HEADER

#endif
