// Fixed-point arithmetic: products and quotients with 64-bit intermediates,
// 16.16 rounding, matrices and the small geometric predicates of the hinters.
#include "engine/fixed_point_internal.h"

#include "engine/build_config.h"
#include "legacy/word64_internal.h"
#include "ombrel/errors.h"

namespace {

constexpr OB_UInt32 kSaturated = 0x7FFFFFFF;
constexpr OB_UInt32 kIntegerMask = 0xFFFF0000u;

// Shared body of the two MulDiv forms: the magnitude (|a|*|b| + round) / |c|
// with the sign of a*b/c, saturated for a zero (or unrepresentable) divisor.
OB_Int32 MulDivMagnitude(OB_Int32 a, OB_Int32 b, OB_Int32 c, bool round) {
  bool negative = (a < 0) != (b < 0);
  negative = negative != (c < 0);
  if (c == 0 || c == static_cast<OB_Int32>(0x80000000u)) return ob::WithSign(kSaturated, negative);
  OB_UInt64 divisor = ob::UAbs(c);
  OB_UInt64 product = static_cast<OB_UInt64>(ob::UAbs(a)) * ob::UAbs(b);
  if (round) product += divisor / 2;
  return ob::WithSign(product / divisor, negative);
}

OB_Int32 ScaledProduct(OB_Int32 p, OB_Int32 q, OB_Int32 scale) { return KZ_OB_MulDiv(p, q, scale); }

}  // namespace

namespace cfg = ombrel::build;

// The legacy level computes these three from 32-bit words (its own rounding
// and saturation rules).
OB_Int32 KZ_OB_MulDiv(OB_Int32 a, OB_Int32 b, OB_Int32 c) {
  if constexpr (cfg::kLegacy) return OB_Legacy_MulDiv(a, b, c);
  return MulDivMagnitude(a, b, c, true);
}

OB_Int32 OB_MulDiv_Wrapping(OB_Int32 a, OB_Int32 b, OB_Int32 c) {
  return MulDivMagnitude(a, b, c, true);
}

OB_Int32 OB_MulDiv_Truncate(OB_Int32 a, OB_Int32 b, OB_Int32 c) {
  return MulDivMagnitude(a, b, c, false);
}

OB_Int32 KZ_OB_MulFix(OB_Int32 a, OB_Int32 b) {
  if constexpr (cfg::kLegacy) return OB_Legacy_MulFix(a, b);
  return ob::MulFix(a, b);
}

OB_Int32 KZ_OB_DivFix(OB_Int32 a, OB_Int32 b) {
  if constexpr (cfg::kLegacy) return OB_Legacy_DivFix(a, b);
  if (b == 0) return ob::WithSign(kSaturated, a < 0);
  OB_UInt64 divisor = ob::UAbs(b);
  OB_UInt64 dividend = (static_cast<OB_UInt64>(ob::UAbs(a)) << 16) + divisor / 2;
  return ob::WithSign(dividend / divisor, (a < 0) != (b < 0));
}

// The rounding functions work on the magnitude in unsigned 32-bit arithmetic, so
// values near the limits wrap instead of overflowing.
OB_Fixed KZ_OB_RoundFix(OB_Fixed a) {
  OB_UInt32 u = static_cast<OB_UInt32>(a);
  if (a >= 0) return static_cast<OB_Fixed>((u + 0x8000u) & kIntegerMask);
  return static_cast<OB_Fixed>(0u - ((0x8000u - u) & kIntegerMask));
}

OB_Fixed KZ_OB_CeilFix(OB_Fixed a) {
  OB_UInt32 u = static_cast<OB_UInt32>(a);
  if (a >= 0) return static_cast<OB_Fixed>((u + 0xFFFFu) & kIntegerMask);
  return static_cast<OB_Fixed>(0u - ((0xFFFFu - u) & kIntegerMask));
}

OB_Fixed KZ_OB_FloorFix(OB_Fixed a) {
  OB_UInt32 u = static_cast<OB_UInt32>(a);
  if (a >= 0) return static_cast<OB_Fixed>(u & kIntegerMask);
  return static_cast<OB_Fixed>(0u - ((0u - u) & kIntegerMask));
}

namespace {

// b := a x b with every product taken by the function given (sums wrap).
template <class Product>
void MultiplyMatrices(const OB_Matrix& a, OB_Matrix& b, Product product) {
  OB_Matrix r;
  r.xx = ob::WrapAdd(product(a.xx, b.xx), product(a.xy, b.yx));
  r.xy = ob::WrapAdd(product(a.xx, b.xy), product(a.xy, b.yy));
  r.yx = ob::WrapAdd(product(a.yx, b.xx), product(a.yy, b.yx));
  r.yy = ob::WrapAdd(product(a.yx, b.xy), product(a.yy, b.yy));
  b = r;
}

}  // namespace

void KZ_OB_Matrix_Multiply(const OB_Matrix* a, OB_Matrix* b) {
  if (!a || !b) return;
  MultiplyMatrices(*a, *b, KZ_OB_MulFix);
}

OB_Error KZ_OB_Matrix_Invert(OB_Matrix* matrix) {
  if (!matrix) return OB_Err_Invalid_Argument;
  OB_Matrix& m = *matrix;
  OB_Int32 delta = ob::WrapSub(KZ_OB_MulFix(m.xx, m.yy), KZ_OB_MulFix(m.xy, m.yx));
  if (delta == 0) return OB_Err_Invalid_Argument;
  OB_Fixed xx = m.xx;
  m.xy = ob::WrapNeg(KZ_OB_DivFix(m.xy, delta));
  m.yx = ob::WrapNeg(KZ_OB_DivFix(m.yx, delta));
  m.xx = KZ_OB_DivFix(m.yy, delta);
  m.yy = KZ_OB_DivFix(xx, delta);
  return OB_Err_Ok;
}

void OB_Matrix_MultiplyScaled(const OB_Matrix* a, OB_Matrix* b, OB_Int32 scaling) {
  if (!a || !b) return;
  OB_Int32 scale = ob::WrapShl(scaling, 16);
  MultiplyMatrices(*a, *b, [scale](OB_Int32 p, OB_Int32 q) { return ScaledProduct(p, q, scale); });
}

void OB_Vector_TransformScaled(OB_Vector* v, const OB_Matrix* m, OB_Int32 scaling) {
  if (!v || !m) return;
  OB_Int32 scale = ob::WrapShl(scaling, 16);
  OB_Pos x = v->x;
  OB_Pos y = v->y;
  v->x = ob::WrapAdd(ScaledProduct(x, m->xx, scale), ScaledProduct(y, m->xy, scale));
  v->y = ob::WrapAdd(ScaledProduct(x, m->yx, scale), ScaledProduct(y, m->yy, scale));
}

OB_Int32 OB_SqrtFixed(OB_Int32 x) {
  if (x <= 0) return 0;
  OB_UInt32 root = 0;
  OB_UInt32 high = 0;
  OB_UInt32 low = static_cast<OB_UInt32>(x);
  for (int round = 0; round < 24; round++) {
    high = (high << 2) | (low >> 30);
    low <<= 2;
    root <<= 1;
    OB_UInt32 test = (root << 1) + 1;
    if (high >= test) {
      high -= test;
      root += 1;
    }
  }
  return static_cast<OB_Int32>(root);
}

OB_Int32 OB_Turn_Direction(OB_Pos in_x, OB_Pos in_y, OB_Pos out_x, OB_Pos out_y) {
  // Along an axis the sign of one coordinate decides, with the sign the cross
  // product below would give.
  if (in_y == 0) return in_x >= 0 ? out_y : ob::WrapNeg(out_y);
  if (in_x == 0) return in_y >= 0 ? ob::WrapNeg(out_x) : out_x;
  if (out_y == 0) return out_x >= 0 ? ob::WrapNeg(in_y) : in_y;
  if (out_x == 0) return out_y >= 0 ? in_x : ob::WrapNeg(in_x);
  // Sign of the cross product in_x*out_y - in_y*out_x, by comparing the two
  // products (their difference may not fit in 64 bits).
  OB_Int64 left = ob::Mul64(in_x, out_y);
  OB_Int64 right = ob::Mul64(in_y, out_x);
  if (left == right) return 0;
  return left < right ? -1 : 1;
}

OB_Int32 OB_Turn_IsFlat(OB_Pos in_x, OB_Pos in_y, OB_Pos out_x, OB_Pos out_y) {
  // Taxicab lengths in 64 bits, where the sums of 32-bit coordinates fit.
  auto length = [](OB_Int64 x, OB_Int64 y) { return (x < 0 ? -x : x) + (y < 0 ? -y : y); };
  OB_Int64 d_in = length(in_x, in_y);
  OB_Int64 d_out = length(out_x, out_y);
  OB_Int64 d_hypot =
      length(static_cast<OB_Int64>(in_x) + out_x, static_cast<OB_Int64>(in_y) + out_y);
  return d_in + d_out - d_hypot < (d_hypot >> 4) ? 1 : 0;
}
