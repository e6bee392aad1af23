/* Ombrel: synthetic bold and oblique on a loaded slot, advance queries and the
 * gasp query. Plain C, but for KZ_OB_Get_Gasp, which has C++ linkage. */
#ifndef OMBREL_OMBREL_SYNTHESIS_H
#define OMBREL_OMBREL_SYNTHESIS_H

#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"

OB_BEGIN_HEADER

/* Load flag of the advance queries: answer only from the driver's fast entry. */
#define OB_ADVANCE_FLAG_FAST_ONLY 0x20000000

/* Emboldens, or slants by 0.375 of the height, the image in a loaded slot. */
OB_EXPORT void KZ_OB_GlyphSlot_Embolden(OB_GlyphSlot slot);
OB_EXPORT void KZ_OB_GlyphSlot_Oblique(OB_GlyphSlot slot);

/* Current level only: the advance queries, KZ_OB_Library_SetLcdFilter and
   KZ_OB_Get_Gasp. */

/* Advances in 16.16 pixels (font units with OB_LOAD_NO_SCALE). */
OB_EXPORT OB_Error KZ_OB_Get_Advances(OB_Face face, OB_UInt32 start, OB_UInt32 count,
                                      OB_Int32 load_flags, OB_Fixed* padvances);
OB_EXPORT OB_Error KZ_OB_Get_Advance(OB_Face face, OB_UInt32 gindex, OB_Int32 load_flags,
                                     OB_Fixed* padvance);
/* Not offered: always OB_Err_Unimplemented_Feature. */
OB_EXPORT OB_Error KZ_OB_Library_SetLcdFilter(OB_Library library, OB_Int32 filter);
OB_EXPORT OB_Error KZ_OB_Stream_OpenLZW(OB_Stream stream, OB_Stream source);

OB_END_HEADER

#ifdef __cplusplus
/* Exported with C++ linkage (type-decorated name): the gasp behaviour flags of an
   SFNT face at a pixel size, or -1. */
OB_EXPORT OB_Int32 KZ_OB_Get_Gasp(OB_Face face, OB_UInt32 ppem);
#endif

#endif
