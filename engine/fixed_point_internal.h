// Internal fixed-point helpers shared by the interpreter, the outline tools, the
// stroker and the hinters, beside the exported ones of ombrel/fixed_point.h.
#ifndef OMBREL_ENGINE_FIXED_POINT_INTERNAL_H
#define OMBREL_ENGINE_FIXED_POINT_INTERNAL_H

#include "engine/build_config.h"
#include "ombrel/fixed_point.h"

// a*b/c truncated toward zero (no rounding term); c = 0 gives 0x7FFFFFFF with
// the sign of the result, like KZ_OB_MulDiv.
OB_Int32 OB_MulDiv_Truncate(OB_Int32 a, OB_Int32 b, OB_Int32 c);
// a*b/c rounded, keeping the low 32 bits of a quotient that does not fit, at
// every level (KZ_OB_MulDiv of the legacy level saturates such quotients).
OB_Int32 OB_MulDiv_Wrapping(OB_Int32 a, OB_Int32 b, OB_Int32 c);

// b := a x b for matrices in units of 1/scaling (products by MulDiv with
// scaling * 0x10000); a null pointer does nothing.
void OB_Matrix_MultiplyScaled(const OB_Matrix* a, OB_Matrix* b, OB_Int32 scaling);
// v := m v for a matrix in units of 1/scaling; a null pointer does nothing.
void OB_Vector_TransformScaled(OB_Vector* v, const OB_Matrix* m, OB_Int32 scaling);

// Square root of a 16.16 value as 16.16 (floor of sqrt(x * 0x10000)); x <= 0 gives 0.
OB_Int32 OB_SqrtFixed(OB_Int32 x);

// Sign of the turn from the in vector to the out vector: positive to the left,
// negative to the right, 0 straight. Only the sign is meaningful.
OB_Int32 OB_Turn_Direction(OB_Pos in_x, OB_Pos in_y, OB_Pos out_x, OB_Pos out_y);
// 1 when the corner between the in and out vectors is nearly straight (taxicab
// lengths: |in| + |out| - |in + out| < |in + out| / 16), else 0.
OB_Int32 OB_Turn_IsFlat(OB_Pos in_x, OB_Pos in_y, OB_Pos out_x, OB_Pos out_y);

namespace ob {

// 32-bit arithmetic that wraps modulo 2^32 instead of overflowing.
inline OB_Int32 WrapAdd(OB_Int32 a, OB_Int32 b) {
  return static_cast<OB_Int32>(static_cast<OB_UInt32>(a) + static_cast<OB_UInt32>(b));
}
inline OB_Int32 WrapSub(OB_Int32 a, OB_Int32 b) {
  return static_cast<OB_Int32>(static_cast<OB_UInt32>(a) - static_cast<OB_UInt32>(b));
}
inline OB_Int32 WrapNeg(OB_Int32 a) {
  return static_cast<OB_Int32>(0u - static_cast<OB_UInt32>(a));
}
inline OB_Int32 WrapShl(OB_Int32 a, int shift) {
  return static_cast<OB_Int32>(static_cast<OB_UInt32>(a) << shift);
}
// Magnitude as unsigned: exact for -0x80000000 too.
inline OB_UInt32 UAbs(OB_Int32 a) {
  return a < 0 ? 0u - static_cast<OB_UInt32>(a) : static_cast<OB_UInt32>(a);
}
// The low 32 bits of a magnitude, negated when negative is set.
inline OB_Int32 WithSign(OB_UInt64 magnitude, bool negative) {
  OB_UInt32 low = static_cast<OB_UInt32>(magnitude);
  return static_cast<OB_Int32>(negative ? 0u - low : low);
}
// Full 64-bit product of two 32-bit values.
inline OB_Int64 Mul64(OB_Int32 a, OB_Int32 b) { return static_cast<OB_Int64>(a) * b; }
// 16.16 product rounded half away from zero; the body of KZ_OB_MulFix, inline
// for the per-point loops of the glyph loaders. The magnitudes and the sign come
// from sign masks (all ones for a negative value), a form that vectorizes well.
// The legacy level has its own product (KZ_OB_MulFix there).
inline OB_Int32 MulFix(OB_Int32 a, OB_Int32 b) {
  if constexpr (ombrel::build::kLegacy) return KZ_OB_MulFix(a, b);
  const OB_UInt32 sa = static_cast<OB_UInt32>(a >> 31), sb = static_cast<OB_UInt32>(b >> 31);
  const OB_UInt64 product = static_cast<OB_UInt64>((static_cast<OB_UInt32>(a) ^ sa) - sa) *
                            ((static_cast<OB_UInt32>(b) ^ sb) - sb);
  const OB_UInt32 magnitude = static_cast<OB_UInt32>((product + 0x8000) >> 16);
  const OB_UInt32 sign = sa ^ sb;
  return static_cast<OB_Int32>((magnitude ^ sign) - sign);
}

}  // namespace ob

#endif
