/* Ombrel: the incremental-loading interface a host passes with the open parameter
   'incr': glyph data and, optionally, glyph metrics supplied by the host instead
   of read from the font file. Plain C. */
#ifndef OMBREL_OMBREL_INCREMENTAL_H
#define OMBREL_OMBREL_INCREMENTAL_H

#include "ombrel/types.h"

OB_BEGIN_HEADER

typedef struct OB_Data_ {
  const OB_Byte* pointer;
  OB_Int32 length;
} OB_Data;

/* Metrics in font units; the host may change any of them. */
typedef struct OB_Incremental_MetricsRec_ {
  OB_Int32 bearing_x;
  OB_Int32 bearing_y;
  OB_Int32 advance;
  OB_Int32 advance_v;
} OB_Incremental_MetricsRec;

typedef OB_Error (*OB_Incremental_GetGlyphDataFunc)(void* object, OB_UInt32 glyph_index,
                                                    OB_Data* adata);
typedef void (*OB_Incremental_FreeGlyphDataFunc)(void* object, OB_Data* data);
typedef OB_Error (*OB_Incremental_GetGlyphMetricsFunc)(void* object, OB_UInt32 glyph_index,
                                                       OB_Bool vertical,
                                                       OB_Incremental_MetricsRec* ametrics);

typedef struct OB_Incremental_FuncsRec_ {
  OB_Incremental_GetGlyphDataFunc get_glyph_data;
  OB_Incremental_FreeGlyphDataFunc free_glyph_data;
  OB_Incremental_GetGlyphMetricsFunc get_glyph_metrics; /* may be null */
} OB_Incremental_FuncsRec;

/* The data of the 'incr' parameter. */
typedef struct OB_Incremental_InterfaceRec_ {
  const OB_Incremental_FuncsRec* funcs;
  void* object;
} OB_Incremental_InterfaceRec;

OB_END_HEADER

#endif
