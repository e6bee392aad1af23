/* Ombrel: basic types shared by every public header. Plain C. */
#ifndef OMBREL_OMBREL_TYPES_H
#define OMBREL_OMBREL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
/* With GCC-compatible compilers, marked symbols stay exported even in a build that hides symbols
   by default; elsewhere the macro expands to nothing. */
#define OB_EXPORT __attribute__((visibility("default")))
#else
#define OB_EXPORT
#endif

#ifdef __cplusplus
/* C linkage keeps the names unmangled, so C and C++ callers link to the same symbols. The brace
   opened here is closed by OB_END_HEADER, so the two macros must be used in pairs. */
#define OB_BEGIN_HEADER extern "C" {
#define OB_END_HEADER }
#else
#define OB_BEGIN_HEADER
#define OB_END_HEADER
#endif

OB_BEGIN_HEADER

typedef int8_t OB_Int8;
typedef uint8_t OB_Byte;
typedef int16_t OB_Int16;
typedef uint16_t OB_UInt16;
typedef int32_t OB_Int32;
typedef uint32_t OB_UInt32;
typedef int64_t OB_Int64;
typedef uint64_t OB_UInt64;
/* One byte wide: only the low eight bits of an assigned integer survive, so storing flags & 0x100
   directly gives 0. Compare with zero first when testing a high flag. */
typedef unsigned char OB_Bool;

typedef OB_Int32 OB_Error;   /* 0 on success, see errors.h */
/* Scaled by 65536: 1.5 is stored as 0x18000. */
typedef OB_Int32 OB_Fixed;   /* 16.16 */
typedef OB_Int32 OB_Pos;     /* 26.6 pixels or font units */
/* Scaled by 64: 9.5 pixels is stored as 608. */
typedef OB_Int32 OB_F26Dot6; /* 26.6 */
/* Scaled by 16384, so the range runs from -2.0 to just under 2.0. */
typedef OB_Int16 OB_F2Dot14; /* 2.14 */
typedef OB_Int32 OB_Angle;   /* 16.16 degrees */
typedef OB_UInt32 OB_Tag;    /* four characters, first in the high byte */
typedef OB_Int16 OB_FWord;
typedef OB_UInt16 OB_UFWord;
typedef void* OB_Pointer;

/* Each argument is cut to a byte before it is widened, so a negative char cannot spread its sign
   bits over the other characters. 'o', 'u', 't', 'l' gives 0x6F75746C on any byte order. */
#define OB_MAKE_TAG(a, b, c, d)                                                                \
  (((OB_Tag)(OB_Byte)(a) << 24) | ((OB_Tag)(OB_Byte)(b) << 16) | ((OB_Tag)(OB_Byte)(c) << 8) | \
   (OB_Tag)(OB_Byte)(d))

typedef struct OB_Vector_ {
  OB_Pos x;
  OB_Pos y;
} OB_Vector;

typedef struct OB_Matrix_ {
  OB_Fixed xx, xy;
  OB_Fixed yx, yy;
} OB_Matrix;

typedef struct OB_BBox_ {
  OB_Pos xMin, yMin;
  OB_Pos xMax, yMax;
} OB_BBox;

/* Host data attached to an object; the finalizer runs when the object goes. */
typedef void (*OB_Generic_Finalizer)(void* object);
typedef struct OB_Generic_ {
  void* data;
  OB_Generic_Finalizer finalizer;
} OB_Generic;

/* Records that many headers refer to by handle. */
typedef struct OB_MemoryRec_* OB_Memory;
typedef struct OB_LibraryRec_* OB_Library;
typedef struct OB_ModuleRec_* OB_Module;
typedef struct OB_DriverRec_* OB_Driver;
typedef struct OB_RendererRec_* OB_Renderer;
typedef struct OB_StreamRec_* OB_Stream;
typedef struct OB_FaceRec_* OB_Face;
typedef struct OB_SizeRec_* OB_Size;
typedef struct OB_GlyphSlotRec_* OB_GlyphSlot;
typedef struct OB_CharMapRec_* OB_CharMap;
typedef struct OB_GlyphLoaderRec_* OB_GlyphLoader;
typedef struct OB_SubGlyphRec_* OB_SubGlyph;
typedef struct OB_GlyphRec_* OB_Glyph;
typedef struct OB_StrokerRec_* OB_Stroker;
typedef struct OB_ListRec_* OB_List;
typedef struct OB_ListNodeRec_* OB_ListNode;

/* The bitmap record of slots, bitmap glyphs and scan-converter targets. */
typedef struct OB_Bitmap_ {
  OB_Int32 rows;
  OB_Int32 width;
  /* Signed, so size calculations must take its magnitude; a plain product with rows could be
     negative. */
  OB_Int32 pitch;
  OB_Byte* buffer;
  OB_UInt16 num_grays;
  OB_Byte pixel_mode;
  OB_Byte palette_mode;
  void* palette;
} OB_Bitmap;

enum {
  OB_PIXEL_MODE_NONE = 0,
  OB_PIXEL_MODE_MONO = 1,
  OB_PIXEL_MODE_GRAY = 2,
  OB_PIXEL_MODE_GRAY2 = 3,
  OB_PIXEL_MODE_GRAY4 = 4,
  OB_PIXEL_MODE_LCD = 5,
  OB_PIXEL_MODE_LCD_V = 6
};

/* A glyph outline; coordinates in 26.6 or font units. */
typedef struct OB_Outline_ {
  /* Signed 16-bit counts limit an outline to 32767 points. */
  OB_Int16 n_contours;
  OB_Int16 n_points;
  OB_Vector* points;
  OB_Byte* tags;
  OB_Int16* contours;
  OB_Int32 flags;
} OB_Outline;

enum {
  OB_OUTLINE_OWNER = 0x1,
  OB_OUTLINE_EVEN_ODD_FILL = 0x2,
  OB_OUTLINE_REVERSE_FILL = 0x4,
  OB_OUTLINE_IGNORE_DROPOUTS = 0x8,
  OB_OUTLINE_SMART_DROPOUTS = 0x10,
  OB_OUTLINE_INCLUDE_STUBS = 0x20,
  OB_OUTLINE_HIGH_PRECISION = 0x100,
  OB_OUTLINE_SINGLE_PASS = 0x200
};

enum { OB_CURVE_TAG_CONIC = 0, OB_CURVE_TAG_ON = 1, OB_CURVE_TAG_CUBIC = 2 };
/* Higher bits of the tag are ignored: a tag of 5 reads as OB_CURVE_TAG_ON. */
#define OB_CURVE_TAG(t) ((t)&3)

/* Glyph formats. */
#define OB_GLYPH_FORMAT_NONE 0
#define OB_GLYPH_FORMAT_OUTLINE OB_MAKE_TAG('o', 'u', 't', 'l')
#define OB_GLYPH_FORMAT_BITMAP OB_MAKE_TAG('b', 'i', 't', 's')
#define OB_GLYPH_FORMAT_COMPOSITE OB_MAKE_TAG('c', 'o', 'm', 'p')

/* Render modes. */
enum {
  OB_RENDER_MODE_NORMAL = 0,
  OB_RENDER_MODE_LIGHT = 1,
  OB_RENDER_MODE_MONO = 2,
  OB_RENDER_MODE_LCD = 3,
  OB_RENDER_MODE_LCD_V = 4
};

OB_END_HEADER

#endif
