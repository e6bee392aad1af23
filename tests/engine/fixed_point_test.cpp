// Fixed-point arithmetic against an exact 128-bit model over a table of edge
// values, and the matrix, square-root and turn helpers.
#include <math.h>
#include <stdint.h>

#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/fixed_point_internal.h"
#include "ombrel/errors.h"
#include "support/exact_integer.h"

namespace {

using i128 = test_support::Int128;
namespace cfg = ombrel::build;

constexpr OB_Int32 kMin = INT32_MIN;
constexpr OB_Int32 kMax = INT32_MAX;

// Signs, zero, rounding boundaries of 16.16 and the neighbourhoods of the
// 32-bit limits.
const std::vector<OB_Int32>& EdgeValues() {
  static const std::vector<OB_Int32> values = [] {
    std::vector<OB_Int32> v;
    const OB_Int32 positive[] = {0,          1,          2,          3,       7,        0x7FFF,
                                 0x8000,     0x8001,     0xFFFF,     0x10000, 0x10001,  0x17FFF,
                                 0x18000,    0x18001,    46340,      46341,   0x123456, 0x7FFF0000,
                                 0x7FFF7FFF, 0x7FFF8000, 0x7FFFFFFE, kMax};
    for (OB_Int32 p : positive) {
      v.push_back(p);
      if (p) v.push_back(-p);
    }
    v.push_back(kMin);
    v.push_back(kMin + 1);
    return v;
  }();
  return values;
}

// The low 32 bits of a signed exact value, as a two's complement result.
OB_Int32 Low32(i128 value) {
  return static_cast<OB_Int32>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

i128 Abs(i128 v) { return v < 0 ? -v : v; }

// Quotient of magnitudes rounded to nearest, halves away from zero, or
// truncated; the sign of the exact quotient; saturated for a zero divisor.
OB_Int32 ModelQuotient(i128 numerator, i128 divisor, bool round) {
  bool negative = (numerator < 0) != (divisor < 0);
  if (divisor == 0) return negative ? -0x7FFFFFFF : 0x7FFFFFFF;
  i128 n = Abs(numerator), d = Abs(divisor);
  i128 q = n / d;
  if (round && 2 * (n % d) >= d) q++;
  return Low32(negative ? -q : q);
}

OB_Int32 ModelMulDiv(OB_Int32 a, OB_Int32 b, OB_Int32 c, bool round) {
  // A zero divisor, and one whose magnitude does not fit, saturate with the sign
  // given by a, b and c (so a zero product may come out negative).
  if (c == 0 || c == kMin) {
    bool negative = ((a < 0) != (b < 0)) != (c < 0);
    return negative ? -0x7FFFFFFF : 0x7FFFFFFF;
  }
  return ModelQuotient(static_cast<i128>(a) * b, c, round);
}

// The legacy level's forms: quotients that do not fit saturate instead of
// wrapping; a zero a or b equal to c gives a at once; a divisor of magnitude 2^31
// saturates when the rounded product fits in 32 bits.
OB_Int32 Saturated(bool negative) { return negative ? -0x7FFFFFFF : 0x7FFFFFFF; }

OB_Int32 SaturatingQuotient(i128 n, i128 d, bool negative) {
  i128 q = n / d;
  if (q > i128(0x7FFFFFFF)) return Saturated(negative);
  return Low32(negative ? -q : q);
}

OB_Int32 LegacyModelMulDiv(OB_Int32 a, OB_Int32 b, OB_Int32 c) {
  if (a == 0 || b == c) return a;
  bool negative = ((a < 0) != (b < 0)) != (c < 0);
  if (c == 0) return Saturated(negative);
  i128 d = Abs(i128(c));
  i128 n = Abs(i128(a)) * Abs(i128(b)) + d / 2;
  if (c == kMin && n < i128(int64_t{1} << 32)) return Saturated(negative);
  return SaturatingQuotient(n, d, negative);
}

// Small operands are rounded; larger ones truncated, wrapping at 32 bits.
OB_Int32 LegacyModelMulFix(OB_Int32 a, OB_Int32 b) {
  if (a == 0 || b == 0x10000) return a;
  bool negative = (a < 0) != (b < 0);
  i128 ua = Abs(i128(a)), ub = Abs(i128(b));
  bool small = ua <= i128(2048) && ub <= i128(0x100000);
  i128 q = (ua * ub + i128(small ? 0x8000 : 0)) / i128(0x10000);
  return Low32(negative ? -q : q);
}

// A dividend of at most 0xFFFF is truncated (32-bit, wrapping); larger ones are
// rounded and saturate.
OB_Int32 LegacyModelDivFix(OB_Int32 a, OB_Int32 b) {
  if (b == 0) return Saturated(a < 0);
  bool negative = (a < 0) != (b < 0);
  i128 ua = Abs(i128(a)), ub = Abs(i128(b));
  if (ua <= i128(0xFFFF)) {
    i128 q = ua * i128(0x10000) / ub;
    return Low32(negative ? -q : q);
  }
  return SaturatingQuotient(ua * i128(0x10000) + ub / 2, ub, negative);
}

TEST(Calc, MulDivMatchesExactModel) {
  for (OB_Int32 a : EdgeValues())
    for (OB_Int32 b : EdgeValues())
      for (OB_Int32 c : EdgeValues()) {
        const OB_Int32 expected =
            cfg::kLegacy ? LegacyModelMulDiv(a, b, c) : ModelMulDiv(a, b, c, true);
        ASSERT_EQ(KZ_OB_MulDiv(a, b, c), expected) << a << " " << b << " " << c;
        ASSERT_EQ(OB_MulDiv_Truncate(a, b, c), ModelMulDiv(a, b, c, false))
            << a << " " << b << " " << c;
      }
}

TEST(Calc, MulFixAndDivFixMatchExactModel) {
  for (OB_Int32 a : EdgeValues())
    for (OB_Int32 b : EdgeValues()) {
      if constexpr (cfg::kLegacy) {
        ASSERT_EQ(KZ_OB_MulFix(a, b), LegacyModelMulFix(a, b)) << a << " " << b;
        ASSERT_EQ(KZ_OB_DivFix(a, b), LegacyModelDivFix(a, b)) << a << " " << b;
        continue;
      }
      ASSERT_EQ(KZ_OB_MulFix(a, b), ModelQuotient(static_cast<i128>(a) * b, 0x10000, true))
          << a << " " << b;
      OB_Int32 expected = b == 0 ? (a < 0 ? -0x7FFFFFFF : 0x7FFFFFFF)
                                 : ModelQuotient(static_cast<i128>(a) * 0x10000, b, true);
      ASSERT_EQ(KZ_OB_DivFix(a, b), expected) << a << " " << b;
    }
}

TEST(Calc, ProductsAndQuotientsGivenValues) {
  struct Case {
    OB_Int32 got, expected;
  } cases[] = {
      {KZ_OB_MulDiv(1, 1, 0), 0x7FFFFFFF},
      {KZ_OB_MulDiv(-1, 1, 0), -0x7FFFFFFF},
      {KZ_OB_MulDiv(0, 5, 0), cfg::kLegacy ? 0 : 0x7FFFFFFF},  // legacy: a zero a at once
      {KZ_OB_MulDiv(1, 1, kMin), -0x7FFFFFFF},
      {KZ_OB_MulDiv(3, 1, 2), 2},  // 1.5 goes away from zero
      {KZ_OB_MulDiv(-3, 1, 2), -2},
      {KZ_OB_MulDiv(3, 1, -2), -2},
      {OB_MulDiv_Truncate(3, 1, 2), 1},
      {OB_MulDiv_Truncate(-7, 64, 3), -149},
      {KZ_OB_DivFix(5, 0), 0x7FFFFFFF},
      {KZ_OB_DivFix(-5, 0), -0x7FFFFFFF},
      {KZ_OB_DivFix(0, 0), 0x7FFFFFFF},
      {KZ_OB_DivFix(1, 3), 21845},
      {KZ_OB_DivFix(2, 3), cfg::kLegacy ? 43690 : 43691},  // legacy: truncated
      {KZ_OB_MulFix(0x18000, 0x18000), 0x24000},
      {KZ_OB_MulFix(-0x18000, 0x18000), -0x24000},
      {KZ_OB_MulFix(1, 0x8000), 1},  // half of one unit rounds up
      {KZ_OB_MulFix(-1, 0x8000), -1},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// Rounding of a 16.16 value to a whole number, on the magnitude, wrapped to 32 bits.
enum class Rounding { Nearest, Up, Down };
OB_Int32 ModelRound(OB_Int32 a, Rounding mode) {
  int64_t m = a < 0 ? -static_cast<int64_t>(a) : a;
  int64_t whole = m / 0x10000, frac = m % 0x10000;
  if ((mode == Rounding::Nearest && frac >= 0x8000) || (mode == Rounding::Up && frac)) whole++;
  return Low32(a < 0 ? -whole * 0x10000 : whole * 0x10000);
}

TEST(Calc, RoundingMatchesModelAndWrapsAtTheLimits) {
  std::vector<OB_Int32> values = EdgeValues();
  for (OB_Int32 v : {0x7FFF8000 - 1, 0x7FFF0001, -0x7FFF8000, -0x7FFF8001, -0x7FFF0001})
    values.push_back(v);
  for (OB_Int32 a : values) {
    EXPECT_EQ(KZ_OB_RoundFix(a), ModelRound(a, Rounding::Nearest)) << a;
    EXPECT_EQ(KZ_OB_CeilFix(a), ModelRound(a, Rounding::Up)) << a;
    EXPECT_EQ(KZ_OB_FloorFix(a), ModelRound(a, Rounding::Down)) << a;
  }
  EXPECT_EQ(KZ_OB_RoundFix(-0x8000), -0x10000);
  EXPECT_EQ(KZ_OB_RoundFix(0x8000), 0x10000);
  EXPECT_EQ(KZ_OB_RoundFix(-0x7FFF), 0);
  EXPECT_EQ(KZ_OB_CeilFix(-0x18000), -0x20000);
  EXPECT_EQ(KZ_OB_FloorFix(-0x18000), -0x10000);
  // Past the largest whole number the results wrap instead of overflowing.
  EXPECT_EQ(KZ_OB_RoundFix(kMax), kMin);
  EXPECT_EQ(KZ_OB_CeilFix(0x7FFF0001), kMin);
  EXPECT_EQ(KZ_OB_FloorFix(kMin), kMin);
  EXPECT_EQ(KZ_OB_RoundFix(kMin), kMin);
}

OB_Matrix M(OB_Fixed xx, OB_Fixed xy, OB_Fixed yx, OB_Fixed yy) { return {xx, xy, yx, yy}; }

void ExpectMatrix(const OB_Matrix& m, const OB_Matrix& e) {
  EXPECT_EQ(m.xx, e.xx);
  EXPECT_EQ(m.xy, e.xy);
  EXPECT_EQ(m.yx, e.yx);
  EXPECT_EQ(m.yy, e.yy);
}

TEST(Calc, MatrixMultiplyIsLeftProduct) {
  // a: shear x += y/2; b: scale x by 2, y by 3. b := a x b.
  OB_Matrix a = M(0x10000, 0x8000, 0, 0x10000);
  OB_Matrix b = M(0x20000, 0, 0, 0x30000);
  KZ_OB_Matrix_Multiply(&a, &b);
  ExpectMatrix(b, M(0x20000, 0x18000, 0, 0x30000));
  // Every product rounds through MulFix.
  a = M(1, 1, 0, 0);
  b = M(0x8000, 0x8000, 0x8000, 0x8000);
  KZ_OB_Matrix_Multiply(&a, &b);
  ExpectMatrix(b, M(2, 2, 0, 0));
  KZ_OB_Matrix_Multiply(nullptr, &b);
  KZ_OB_Matrix_Multiply(&a, nullptr);
  ExpectMatrix(b, M(2, 2, 0, 0));
}

TEST(Calc, MatrixInvert) {
  OB_Matrix m = M(0x20000, 0, 0, 0x40000);
  EXPECT_EQ(KZ_OB_Matrix_Invert(&m), OB_Err_Ok);
  ExpectMatrix(m, M(0x8000, 0, 0, 0x4000));

  // A shear: the inverse undoes it exactly.
  m = M(0x10000, 0x30000, 0, 0x10000);
  EXPECT_EQ(KZ_OB_Matrix_Invert(&m), OB_Err_Ok);
  ExpectMatrix(m, M(0x10000, -0x30000, 0, 0x10000));

  // Singular (xx*yy = xy*yx): error, matrix unchanged.
  OB_Matrix singular[] = {M(0x20000, 0x10000, 0x40000, 0x20000), M(0, 0, 0, 0),
                          M(0x10000, 0, 0, 0)};
  for (OB_Matrix s : singular) {
    OB_Matrix copy = s;
    EXPECT_EQ(KZ_OB_Matrix_Invert(&copy), OB_Err_Invalid_Argument);
    ExpectMatrix(copy, s);
  }
  EXPECT_EQ(KZ_OB_Matrix_Invert(nullptr), OB_Err_Invalid_Argument);
}

TEST(Calc, ScaledMatrixAndVector) {
  // With scaling s the divisor is s * 0x10000: a unit matrix of 0x10000 * s.
  OB_Matrix a = M(1000 * 0x10000, 0, 0, 1000 * 0x10000);  // identity in units of 1/1000
  OB_Matrix b = M(7, -3, 0x12345, 9);
  OB_Matrix_MultiplyScaled(&a, &b, 1000);
  ExpectMatrix(b, M(7, -3, 0x12345, 9));
  a = M(0x10000, 0x10000, 0, 0x10000);  // with scaling 1: a 16.16 shear
  b = M(1, 2, 3, 4);
  OB_Matrix_MultiplyScaled(&a, &b, 1);
  ExpectMatrix(b, M(4, 6, 3, 4));
  a = M(0x20000, 0, 0, 0x10000);
  b = M(0x30000, 5, -7, 1);
  OB_Matrix_MultiplyScaled(&a, &b, 2);    // units of 1/2: a keeps x, halves y
  ExpectMatrix(b, M(0x30000, 5, -4, 1));  // -7 * 0.5 = -3.5 -> -4

  OB_Vector v = {100, -40};
  OB_Matrix half = M(0x8000, 0x10000, 0, 0x8000);  // units of 1/1 with s = 1
  OB_Vector_TransformScaled(&v, &half, 1);
  EXPECT_EQ(v.x, 50 - 40);
  EXPECT_EQ(v.y, -20);
  // MulDiv rounds each product: 3 * 0.5 = 1.5 -> 2, -1.5 -> -2.
  v = {3, -3};
  OB_Matrix diag = M(0x8000, 0, 0, 0x8000);
  OB_Vector_TransformScaled(&v, &diag, 1);
  EXPECT_EQ(v.x, 2);
  EXPECT_EQ(v.y, -2);
  OB_Vector_TransformScaled(nullptr, &diag, 1);
  OB_Vector_TransformScaled(&v, nullptr, 1);
  EXPECT_EQ(v.x, 2);
}

uint64_t ISqrt(uint64_t n) {
  uint64_t r = static_cast<uint64_t>(sqrt(static_cast<double>(n)));
  while (r * r > n) r--;
  while ((r + 1) * (r + 1) <= n) r++;
  return r;
}

TEST(Calc, SqrtFixedIsFloorOfExactRoot) {
  EXPECT_EQ(OB_SqrtFixed(0x40000), 0x20000);
  EXPECT_EQ(OB_SqrtFixed(0x10000), 0x10000);
  EXPECT_EQ(OB_SqrtFixed(0), 0);
  EXPECT_EQ(OB_SqrtFixed(-0x10000), 0);
  EXPECT_EQ(OB_SqrtFixed(kMin), 0);
  std::vector<OB_Int32> values = EdgeValues();
  for (uint32_t x = 1; x < 0x7FFFFFFF - 0x10000 * 9973u; x += 0x10000 * 9973u + 12345)
    values.push_back(static_cast<OB_Int32>(x));
  for (OB_Int32 x : values) {
    if (x <= 0) continue;
    EXPECT_EQ(static_cast<uint64_t>(OB_SqrtFixed(x)), ISqrt(static_cast<uint64_t>(x) << 16)) << x;
  }
}

int Sign(OB_Int32 v) { return (v > 0) - (v < 0); }

TEST(Calc, TurnDirection) {
  struct Case {
    OB_Pos in_x, in_y, out_x, out_y;
    int sign;
  } cases[] = {
      {1, 0, 0, 1, 1},
      {1, 0, 0, -1, -1},
      {1, 0, 5, 0, 0},
      {-1, 0, 0, 1, -1},
      {0, 1, -1, 0, 1},
      {0, 1, 1, 0, -1},
      {0, -1, 1, 0, 1},
      {3, 4, 1, 0, -1},
      {3, -4, -1, 0, -1},
      {3, 4, 0, 2, 1},
      {3, 4, 0, -2, -1},
      {3, 4, 6, 8, 0},
      {3, 4, 6, 9, 1},
      {3, 4, 6, 7, -1},
      {-3, -4, 6, 8, 0},
      {-3, 4, 1, 0, -1},
      {-3, 4, -1, 0, 1},
      {-3, 4, 0, 2, -1},
      {-3, -4, 0, -2, 1},
      // Cross products whose difference does not fit in 64 bits.
      {kMin, kMin, kMin, kMax, -1},
      {kMin, kMax, kMin, kMin, 1},
      {kMin, kMin, kMin, kMin, 0},
  };
  for (const Case& c : cases) {
    // Every case agrees with the sign of the exact cross product.
    i128 cross = static_cast<i128>(c.in_x) * c.out_y - static_cast<i128>(c.in_y) * c.out_x;
    EXPECT_EQ((cross > 0) - (cross < 0), c.sign);
    EXPECT_EQ(Sign(OB_Turn_Direction(c.in_x, c.in_y, c.out_x, c.out_y)), c.sign)
        << c.in_x << "," << c.in_y << " -> " << c.out_x << "," << c.out_y;
  }
  // Along an axis the result is the deciding coordinate, not just its sign.
  EXPECT_EQ(OB_Turn_Direction(1, 0, 7, 42), 42);
  EXPECT_EQ(OB_Turn_Direction(-1, 0, 7, 42), -42);
  EXPECT_EQ(OB_Turn_Direction(0, 1, 7, 42), -7);
  EXPECT_EQ(OB_Turn_Direction(3, 4, 7, 0), -4);
  EXPECT_EQ(OB_Turn_Direction(3, 4, 0, 7), 3);
}

TEST(Calc, TurnIsFlat) {
  struct Case {
    OB_Pos in_x, in_y, out_x, out_y;
    OB_Int32 flat;
  } cases[] = {
      {100, 0, 100, 0, 1},     // straight on
      {100, 0, 0, 100, 1},     // one quadrant: taxicab lengths add up exactly
      {100, 5, 100, -5, 1},    // 10 < 200 / 16
      {100, 10, 100, -10, 0},  // 20 >= 200 / 16
      {100, 50, 100, -50, 0},      {100, 0, -100, 0, 0},  // reversal
      {kMax, kMax, kMax, kMax, 1}, {kMin, kMin, kMax, kMax, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OB_Turn_IsFlat(c.in_x, c.in_y, c.out_x, c.out_y), c.flat)
        << c.in_x << "," << c.in_y << " " << c.out_x << "," << c.out_y;
}

}  // namespace
