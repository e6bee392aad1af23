/* Ombrel: scan-converter parameters and spans. */
#ifndef OMBREL_OMBREL_RASTER_H
#define OMBREL_OMBREL_RASTER_H

#include "ombrel/types.h"

OB_BEGIN_HEADER

/* One run of pixels of equal coverage in a row. */
typedef struct OB_Span_ {
  OB_Int16 x;       /* first pixel */
  OB_UInt16 len;    /* number of pixels */
  OB_Byte coverage; /* 0..255 */
} OB_Span;

/* Receives count spans of row y (rows count upward from the bottom of the target). */
typedef void (*OB_SpanFunc)(OB_Int32 y, OB_Int32 count, const OB_Span* spans, void* user);
typedef int (*OB_Raster_BitTest_Func)(OB_Int32 y, OB_Int32 x, void* user);
typedef void (*OB_Raster_BitSet_Func)(OB_Int32 y, OB_Int32 x, void* user);

enum {
  OB_RASTER_FLAG_DEFAULT = 0x0,
  OB_RASTER_FLAG_AA = 0x1,     /* anti-aliased: 8-bit coverage */
  OB_RASTER_FLAG_DIRECT = 0x2, /* spans go to gray_spans, no target bitmap */
  OB_RASTER_FLAG_CLIP = 0x4    /* direct mode only: clip to clip_box */
};

/* Arguments of a scan converter's render call. */
struct OB_Raster_Params_ {
  const OB_Bitmap* target;
  const void* source; /* the OB_Outline */
  OB_Int32 flags;
  OB_SpanFunc gray_spans;
  OB_SpanFunc black_spans;         /* not read */
  OB_Raster_BitTest_Func bit_test; /* not read */
  OB_Raster_BitSet_Func bit_set;   /* not read */
  void* user;
  OB_BBox clip_box; /* whole pixels */
};
typedef struct OB_Raster_Params_ OB_Raster_Params;

OB_END_HEADER

#endif
