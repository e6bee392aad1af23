/* Ombrel: outline operations, outline walking and outline rendering. Plain C.
 * The outline record itself, OB_Vector, OB_Matrix and OB_BBox are in types.h. */
#ifndef OMBREL_OMBREL_OUTLINE_H
#define OMBREL_OMBREL_OUTLINE_H

#include "ombrel/module.h"

OB_BEGIN_HEADER

/* Callbacks by which an outline is walked segment by segment. Each returns 0 to
   go on; any other value stops the walk and is returned. Every point handed to a
   callback is (p << shift) - delta, coordinate by coordinate. */
typedef int (*OB_Outline_MoveToFunc)(const OB_Vector* to, void* user);
typedef int (*OB_Outline_LineToFunc)(const OB_Vector* to, void* user);
typedef int (*OB_Outline_ConicToFunc)(const OB_Vector* control, const OB_Vector* to, void* user);
typedef int (*OB_Outline_CubicToFunc)(const OB_Vector* control1, const OB_Vector* control2,
                                      const OB_Vector* to, void* user);

typedef struct OB_Outline_Funcs_ {
  OB_Outline_MoveToFunc move_to;
  OB_Outline_LineToFunc line_to;
  OB_Outline_ConicToFunc conic_to;
  OB_Outline_CubicToFunc cubic_to;
  OB_Int32 shift;
  OB_Pos delta;
} OB_Outline_Funcs;

/* Orientation of an outline's outer contours. */
typedef enum OB_Orientation_ {
  OB_ORIENTATION_TRUETYPE = 0,   /* clockwise: filled area to the right */
  OB_ORIENTATION_POSTSCRIPT = 1, /* counter-clockwise */
  OB_ORIENTATION_NONE = 2
} OB_Orientation;

/* Outlines with contour ends out of range or not ascending are refused with
   OB_Err_Invalid_Outline by every operation that follows the contours. */

OB_EXPORT OB_Error KZ_OB_Outline_New(OB_Library library, OB_Int32 n_points, OB_Int32 n_contours,
                                     OB_Outline* anoutline);
OB_EXPORT OB_Error KZ_OB_Outline_New_Internal(OB_Memory memory, OB_Int32 n_points,
                                              OB_Int32 n_contours, OB_Outline* anoutline);
OB_EXPORT OB_Error KZ_OB_Outline_Done(OB_Library library, OB_Outline* outline);
OB_EXPORT OB_Error KZ_OB_Outline_Done_Internal(OB_Memory memory, OB_Outline* outline);
OB_EXPORT OB_Error KZ_OB_Outline_Copy(const OB_Outline* source, OB_Outline* target);
OB_EXPORT OB_Error KZ_OB_Outline_Check(OB_Outline* outline);
OB_EXPORT void KZ_OB_Outline_Translate(const OB_Outline* outline, OB_Pos xOffset, OB_Pos yOffset);
OB_EXPORT void KZ_OB_Vector_Transform(OB_Vector* vector, const OB_Matrix* matrix);
OB_EXPORT void KZ_OB_Outline_Transform(const OB_Outline* outline, const OB_Matrix* matrix);
OB_EXPORT void KZ_OB_Outline_Reverse(OB_Outline* outline);
OB_EXPORT void KZ_OB_Outline_Get_CBox(const OB_Outline* outline, OB_BBox* acbox);
/* Exact box of the curves themselves (control points outside them excluded). */
OB_EXPORT OB_Error KZ_OB_Outline_Get_BBox(OB_Outline* outline, OB_BBox* abbox);
OB_EXPORT OB_Error KZ_OB_Outline_Decompose(OB_Outline* outline, const OB_Outline_Funcs* funcs,
                                           void* user);
OB_EXPORT OB_Orientation KZ_OB_Outline_Get_Orientation(OB_Outline* outline);
OB_EXPORT OB_Error KZ_OB_Outline_Embolden(OB_Outline* outline, OB_Pos strength);
/* Renders through the library's outline renderers (next one on error 19). */
OB_EXPORT OB_Error KZ_OB_Outline_Render(OB_Library library, OB_Outline* outline,
                                        OB_Raster_Params* params);
OB_EXPORT OB_Error KZ_OB_Outline_Get_Bitmap(OB_Library library, OB_Outline* outline,
                                            const OB_Bitmap* abitmap);

OB_END_HEADER

#endif
