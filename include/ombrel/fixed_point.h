/* Ombrel: fixed-point arithmetic, matrices, vectors and angles. Plain C.
 *
 * Every value is a signed 32-bit integer: 16.16 numbers (0x10000 = 1.0), 26.6
 * coordinates, or angles in 16.16 degrees. Intermediate products are formed in
 * 64 bits and results are truncated back to 32 bits. */
#ifndef OMBREL_OMBREL_FIXED_POINT_H
#define OMBREL_OMBREL_FIXED_POINT_H

#include "ombrel/types.h"

OB_BEGIN_HEADER

/* Angles in 16.16 degrees. */
#define OB_ANGLE_PI 0xB40000   /* 180 degrees */
#define OB_ANGLE_2PI 0x1680000 /* 360 degrees */
#define OB_ANGLE_PI2 0x5A0000  /* 90 degrees */
#define OB_ANGLE_PI4 0x2D0000  /* 45 degrees */

/* a*b/c rounded to nearest; c = 0 gives 0x7FFFFFFF with the sign of the result. */
OB_EXPORT OB_Int32 KZ_OB_MulDiv(OB_Int32 a, OB_Int32 b, OB_Int32 c);
/* a*b/0x10000 rounded to nearest. */
OB_EXPORT OB_Int32 KZ_OB_MulFix(OB_Int32 a, OB_Int32 b);
/* a*0x10000/b rounded to nearest; b = 0 gives 0x7FFFFFFF with the sign of a. */
OB_EXPORT OB_Int32 KZ_OB_DivFix(OB_Int32 a, OB_Int32 b);

/* Rounding of 16.16 values to whole numbers. All three act on the magnitude:
 * halves go away from zero, Ceil rounds the magnitude up and Floor truncates it. */
OB_EXPORT OB_Fixed KZ_OB_RoundFix(OB_Fixed a);
OB_EXPORT OB_Fixed KZ_OB_CeilFix(OB_Fixed a);
OB_EXPORT OB_Fixed KZ_OB_FloorFix(OB_Fixed a);

/* b := a x b; a null pointer does nothing. */
OB_EXPORT void KZ_OB_Matrix_Multiply(const OB_Matrix* a, OB_Matrix* b);
/* Inverts in place; a null or singular matrix gives OB_Err_Invalid_Argument and
 * stays unchanged. */
OB_EXPORT OB_Error KZ_OB_Matrix_Invert(OB_Matrix* matrix);

/* Trigonometry on 16.16-degree angles; results in 16.16. */
OB_EXPORT OB_Fixed KZ_OB_Sin(OB_Angle angle);
OB_EXPORT OB_Fixed KZ_OB_Cos(OB_Angle angle);
OB_EXPORT OB_Fixed KZ_OB_Tan(OB_Angle angle);
/* Angle of the vector (x, y); (0, 0) gives 0. */
OB_EXPORT OB_Angle KZ_OB_Atan2(OB_Fixed x, OB_Fixed y);
/* angle2 - angle1 brought into (-180, 180] degrees. */
OB_EXPORT OB_Angle KZ_OB_Angle_Diff(OB_Angle angle1, OB_Angle angle2);

/* The unit vector of the angle, in 16.16. */
OB_EXPORT void KZ_OB_Vector_Unit(OB_Vector* vec, OB_Angle angle);
/* Rotates the vector by the angle. */
OB_EXPORT void KZ_OB_Vector_Rotate(OB_Vector* vec, OB_Angle angle);
/* Euclidean length of the vector. */
OB_EXPORT OB_Fixed KZ_OB_Vector_Length(OB_Vector* vec);
/* Length and angle of the vector; for (0, 0) the outputs are left untouched. */
OB_EXPORT void KZ_OB_Vector_Polarize(OB_Vector* vec, OB_Fixed* length, OB_Angle* angle);
/* vec := (length, 0) rotated by the angle. */
OB_EXPORT void KZ_OB_Vector_From_Polar(OB_Vector* vec, OB_Fixed length, OB_Angle angle);

OB_END_HEADER

#endif
