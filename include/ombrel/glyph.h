/* Ombrel: glyph objects, the caller's own copies of a glyph slot's image. Plain C.
 * Their behaviour comes from a glyph class (OB_Glyph_Class, module.h). */
#ifndef OMBREL_OMBREL_GLYPH_H
#define OMBREL_OMBREL_GLYPH_H

#include "ombrel/module.h"

OB_BEGIN_HEADER

/* Header of every glyph object. */
struct OB_GlyphRec_ {
  OB_Library library; /* owner of the memory the object came from */
  const OB_Glyph_Class* glyph_class;
  OB_UInt32 format;  /* OB_GLYPH_FORMAT_* or a renderer's own */
  OB_Vector advance; /* 16.16 pixels */
};
typedef struct OB_GlyphRec_ OB_GlyphRec;

typedef struct OB_OutlineGlyphRec_ {
  OB_GlyphRec root;
  OB_Outline outline; /* owns its arrays */
} OB_OutlineGlyphRec;
typedef OB_OutlineGlyphRec* OB_OutlineGlyph;

typedef struct OB_BitmapGlyphRec_ {
  OB_GlyphRec root;
  OB_Int32 left;    /* whole pixels */
  OB_Int32 top;     /* whole pixels, counted upward */
  OB_Bitmap bitmap; /* owns its buffer */
} OB_BitmapGlyphRec;
typedef OB_BitmapGlyphRec* OB_BitmapGlyph;

/* Modes of KZ_OB_Glyph_Get_CBox. */
enum {
  OB_GLYPH_BBOX_UNSCALED = 0, /* 26.6 as stored */
  OB_GLYPH_BBOX_SUBPIXELS = 0,
  OB_GLYPH_BBOX_GRIDFIT = 1,  /* outward to whole pixels, 26.6 */
  OB_GLYPH_BBOX_TRUNCATE = 2, /* whole pixels, truncated */
  OB_GLYPH_BBOX_PIXELS = 3    /* outward to whole pixels, in pixels */
};

OB_EXPORT OB_Error KZ_OB_Get_Glyph(OB_GlyphSlot slot, OB_Glyph* aglyph);
OB_EXPORT OB_Error KZ_OB_Glyph_Copy(OB_Glyph source, OB_Glyph* target);
OB_EXPORT OB_Error KZ_OB_Glyph_Transform(OB_Glyph glyph, OB_Matrix* matrix, OB_Vector* delta);
OB_EXPORT void KZ_OB_Glyph_Get_CBox(OB_Glyph glyph, OB_UInt32 bbox_mode, OB_BBox* acbox);
/* Renders an outline glyph into a new bitmap glyph that replaces *the_glyph. */
OB_EXPORT OB_Error KZ_OB_Glyph_To_Bitmap(OB_Glyph* the_glyph, OB_UInt32 render_mode,
                                         OB_Vector* origin, OB_Bool destroy);
OB_EXPORT void KZ_OB_Done_Glyph(OB_Glyph glyph);

OB_END_HEADER

#endif
