// Embedded bitmaps of the legacy level: the strike table ('EBLC' or 'bloc') parsed
// completely into strike and range records when the face opens, and glyph images
// read from 'EBDT' or 'bdat', compounds included, cropped on request. Only the
// legacy level defines these functions.
#ifndef OMBREL_SFNT_LEGACY_BITMAPS_H
#define OMBREL_SFNT_LEGACY_BITMAPS_H

#include "ombrel/sfnt.h"

// Compound bitmaps nest at most this deep; a deeper one fails with
// OB_Err_Invalid_File_Format.
#define SFNT_LEGACY_SBIT_MAX_DEPTH 16

// Load flag that asks for the bitmap cropped to its inked pixels.
#define SFNT_LEGACY_LOAD_CROP_BITMAP 0x40

// Line metrics of a strike (12 bytes in the file).
typedef struct SFNT_Legacy_LineMetrics_ {
  OB_Int8 ascender;
  OB_Int8 descender;
  OB_Byte max_width;
  OB_Int8 caret_slope_numerator;
  OB_Int8 caret_slope_denominator;
  OB_Int8 caret_offset;
  OB_Int8 min_origin_sb;
  OB_Int8 min_advance_sb;
  OB_Int8 max_before_bl;
  OB_Int8 min_after_bl;
  OB_Int8 pads[2];
} SFNT_Legacy_LineMetrics;

typedef struct SFNT_Legacy_RangeRec_ {
  OB_UInt16 first_glyph;
  OB_UInt16 last_glyph;
  OB_UInt16 index_format;
  OB_UInt16 image_format;
  OB_UInt32 image_offset;    /* image data, from the start of 'EBDT' */
  OB_UInt32 image_size;      /* index formats 2 and 5 */
  SFNT_Sbit_Metrics metrics; /* index formats 2 and 5 */
  OB_UInt32 num_glyphs;
  OB_UInt32* glyph_offsets; /* owned; from the start of 'EBDT' */
  OB_UInt16* glyph_codes;   /* owned; index formats 4 and 5 */
  OB_UInt32 table_offset;   /* file offset of the index subtable */
} SFNT_Legacy_RangeRec;

typedef struct SFNT_Legacy_StrikeRec_ {
  OB_UInt32 num_ranges;
  SFNT_Legacy_RangeRec* ranges; /* owned */
  OB_UInt32 ranges_offset;      /* of the index-subtable array, in the strike table */
  SFNT_Legacy_LineMetrics hori;
  SFNT_Legacy_LineMetrics vert;
  OB_UInt16 start_glyph;
  OB_UInt16 end_glyph;
  OB_Byte x_ppem;
  OB_Byte y_ppem;
  OB_Byte bit_depth;
  OB_Int8 flags;
} SFNT_Legacy_StrikeRec;

// Strike flag: the strike has horizontal metrics only.
#define SFNT_LEGACY_STRIKE_HORIZONTAL 0x01

OB_Error SFNT_EBLC_Parse(SFNT_Face face, OB_Stream stream);
void SFNT_EBLC_Release(SFNT_Face face);
OB_Error SFNT_EBLC_PickStrike(SFNT_Face face, OB_Int32 x_ppem, OB_Int32 y_ppem,
                              OB_UInt32* astrike_index);
OB_Error SFNT_EBLC_Strike_Size_Metrics(SFNT_Face face, OB_UInt32 strike_index,
                                       OB_Size_Metrics* metrics);
// Draws the glyph into `bitmap` (the face's glyph-slot bitmap, which then owns its
// buffer) and fills its metrics.
OB_Error SFNT_EBDT_LoadGlyphBitmap(SFNT_Face face, OB_UInt32 strike_index, OB_UInt32 glyph_index,
                                   OB_UInt32 load_flags, OB_Stream stream, OB_Bitmap* bitmap,
                                   SFNT_Sbit_Metrics* metrics);
// Crops a 1-bit bitmap to its inked pixels, adjusting the metrics.
void SFNT_EBDT_TrimBitmap(OB_Bitmap* bitmap, SFNT_Sbit_Metrics* metrics);

#endif
