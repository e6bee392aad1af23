// Embedded bitmap strikes of SFNT faces: the strike table ('EBLC' or 'bloc') kept as
// bytes, strike choice and metrics, and glyph images from 'EBDT' or 'bdat'.
#ifndef OMBREL_SFNT_EMBEDDED_BITMAPS_H
#define OMBREL_SFNT_EMBEDDED_BITMAPS_H

#include "ombrel/errors.h"
#include "ombrel/sfnt.h"

// Compound bitmaps nest at most this deep; a deeper one fails with
// OB_Err_Invalid_File_Format.
#define SFNT_SBIT_MAX_DEPTH 16

// The glyph metrics records of 'EBLC' and 'EBDT': big metrics (8 bytes) and
// small metrics (5 bytes, no vertical fields: those are cleared). The caller
// has checked that the bytes are there.
inline void SFNT_Read_Big_Metrics(const OB_Byte* p, SFNT_Sbit_Metrics* m) {
  m->height = p[0];
  m->width = p[1];
  m->horiBearingX = static_cast<OB_Int8>(p[2]);
  m->horiBearingY = static_cast<OB_Int8>(p[3]);
  m->horiAdvance = p[4];
  m->vertBearingX = static_cast<OB_Int8>(p[5]);
  m->vertBearingY = static_cast<OB_Int8>(p[6]);
  m->vertAdvance = p[7];
}
inline void SFNT_Read_Small_Metrics(const OB_Byte* p, SFNT_Sbit_Metrics* m) {
  m->height = p[0];
  m->width = p[1];
  m->horiBearingX = static_cast<OB_Int8>(p[2]);
  m->horiBearingY = static_cast<OB_Int8>(p[3]);
  m->horiAdvance = p[4];
  m->vertBearingX = 0;
  m->vertBearingY = 0;
  m->vertAdvance = 0;
}

OB_Error SFNT_Read_Strikes(SFNT_Face face, OB_Stream stream);
void SFNT_Release_Strikes(SFNT_Face face);
OB_Error SFNT_Choose_Strike(SFNT_Face face, OB_Size_Request request, OB_UInt32* astrike_index);
OB_Error SFNT_Strike_Size_Metrics(SFNT_Face face, OB_UInt32 strike_index, OB_Size_Metrics* metrics);
// Draws the glyph of the strike into the face's glyph-slot bitmap and fills its
// metrics; the load flags, stream and bitmap arguments are not used.
OB_Error SFNT_Read_Sbit_Glyph(SFNT_Face face, OB_UInt32 strike_index, OB_UInt32 glyph_index,
                              OB_UInt32 load_flags, OB_Stream stream, OB_Bitmap* bitmap,
                              SFNT_Sbit_Metrics* metrics);

#endif
