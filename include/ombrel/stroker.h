/* Ombrel: the stroker, which turns a path into the outline of a pen stroke of a
 * given radius, and its use on outline glyph objects. Plain C.
 * Coordinates are 26.6, angles 16.16 degrees. */
#ifndef OMBREL_OMBREL_STROKER_H
#define OMBREL_OMBREL_STROKER_H

#include "ombrel/glyph.h"
#include "ombrel/module.h"

OB_BEGIN_HEADER

typedef enum OB_Stroker_LineCap_ {
  OB_STROKER_LINECAP_BUTT = 0,
  OB_STROKER_LINECAP_ROUND = 1,
  OB_STROKER_LINECAP_SQUARE = 2
} OB_Stroker_LineCap;

typedef enum OB_Stroker_LineJoin_ {
  OB_STROKER_LINEJOIN_ROUND = 0,
  OB_STROKER_LINEJOIN_BEVEL = 1,
  OB_STROKER_LINEJOIN_MITER = 2
} OB_Stroker_LineJoin;

/* Border 0 lies to the left of the direction of travel, border 1 to the right. */
typedef enum OB_StrokerBorder_ {
  OB_STROKER_BORDER_LEFT = 0,
  OB_STROKER_BORDER_RIGHT = 1
} OB_StrokerBorder;

/* Tags of border points. */
enum {
  OB_STROKE_TAG_ON = 0x1,    /* on-curve; neither this nor CUBIC: conic control */
  OB_STROKE_TAG_CUBIC = 0x2, /* cubic control */
  OB_STROKE_TAG_BEGIN = 0x4, /* a sub-path begins here */
  OB_STROKE_TAG_END = 0x8    /* a sub-path ends here */
};

/* One side of the stroke, built point by point. */
typedef struct OB_StrokeBorderRec_ {
  OB_UInt32 num_points;
  OB_UInt32 max_points;
  OB_Vector* points;
  OB_Byte* tags;
  OB_Bool movable; /* the last point may be replaced by the next one */
  OB_Int32 start;  /* first point of the open sub-path, -1 when none */
  OB_Memory memory;
  OB_Bool valid; /* set by a successful count */
} OB_StrokeBorderRec;
typedef OB_StrokeBorderRec* OB_StrokeBorder;

struct OB_StrokerRec_ {
  OB_Angle angle_in;   /* direction of the segment arriving at center */
  OB_Angle angle_out;  /* direction of the segment leaving center */
  OB_Vector center;    /* current point of the path */
  OB_Bool first_point; /* the sub-path has no segment yet */
  OB_Bool subpath_open;
  OB_Angle subpath_angle; /* direction of the sub-path's first segment */
  OB_Vector subpath_start;
  OB_Int32 line_cap;    /* OB_Stroker_LineCap */
  OB_Int32 line_join;   /* OB_Stroker_LineJoin */
  OB_Fixed miter_limit; /* 16.16 */
  OB_Fixed radius;      /* 26.6, half the stroke width */
  OB_StrokeBorderRec borders[2];
  OB_Library library;
  OB_Bool zero_length_start; /* the sub-path has had only zero-length segments */
};
typedef struct OB_StrokerRec_ OB_StrokerRec;

OB_EXPORT OB_Error KZ_OB_Stroker_New(OB_Library library, OB_Stroker* astroker);
OB_EXPORT void KZ_OB_Stroker_Set(OB_Stroker stroker, OB_Fixed radius, OB_Int32 line_cap,
                                 OB_Int32 line_join, OB_Fixed miter_limit);
OB_EXPORT void KZ_OB_Stroker_Rewind(OB_Stroker stroker);
OB_EXPORT void KZ_OB_Stroker_Done(OB_Stroker stroker);

OB_EXPORT OB_Error KZ_OB_Stroker_BeginSubPath(OB_Stroker stroker, OB_Vector* to, OB_Bool open);
OB_EXPORT OB_Error KZ_OB_Stroker_LineTo(OB_Stroker stroker, OB_Vector* to);
OB_EXPORT OB_Error KZ_OB_Stroker_ConicTo(OB_Stroker stroker, OB_Vector* control, OB_Vector* to);
OB_EXPORT OB_Error KZ_OB_Stroker_CubicTo(OB_Stroker stroker, OB_Vector* control1,
                                         OB_Vector* control2, OB_Vector* to);
OB_EXPORT OB_Error KZ_OB_Stroker_EndSubPath(OB_Stroker stroker);
/* Strokes every contour of the outline (closed unless opened is set). */
OB_EXPORT OB_Error KZ_OB_Stroker_ParseOutline(OB_Stroker stroker, OB_Outline* outline,
                                              OB_Bool opened);

/* Counts a border and marks it valid for export when its sub-paths are complete. */
OB_EXPORT OB_Error KZ_OB_Stroker_GetBorderCounts(OB_Stroker stroker, OB_StrokerBorder border,
                                                 OB_UInt32* anum_points, OB_UInt32* anum_contours);
OB_EXPORT OB_Error KZ_OB_Stroker_GetCounts(OB_Stroker stroker, OB_UInt32* anum_points,
                                           OB_UInt32* anum_contours);
/* Appends a counted border after the outline's points; the caller provides room. */
OB_EXPORT void KZ_OB_Stroker_ExportBorder(OB_Stroker stroker, OB_StrokerBorder border,
                                          OB_Outline* outline);
OB_EXPORT void KZ_OB_Stroker_Export(OB_Stroker stroker, OB_Outline* outline);

/* The border on the inside or outside of an outline's contours. */
OB_EXPORT OB_StrokerBorder KZ_OB_Outline_GetInsideBorder(OB_Outline* outline);
OB_EXPORT OB_StrokerBorder KZ_OB_Outline_GetOutsideBorder(OB_Outline* outline);

/* Replace an outline glyph by its stroke (both borders), or by one border of it. */
OB_EXPORT OB_Error KZ_OB_Glyph_Stroke(OB_Glyph* pglyph, OB_Stroker stroker, OB_Bool destroy);
OB_EXPORT OB_Error KZ_OB_Glyph_StrokeBorder(OB_Glyph* pglyph, OB_Stroker stroker, OB_Bool inside,
                                            OB_Bool destroy);

OB_END_HEADER

#endif
