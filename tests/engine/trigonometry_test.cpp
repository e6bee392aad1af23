// CORDIC angles and vectors: against the C library's math within a few units of
// 1/65536, against an independent model's exact results (golden.txt, made by
// tests/fixtures/trigonometry/make_golden.py), and the values fixed by definition.
#include <math.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"

#include "ombrel/fixed_point.h"

namespace {

namespace cfg = ombrel::build;

constexpr OB_Angle kDeg = 0x10000;
constexpr double kPi = 3.14159265358979323846;

double Radians(OB_Angle a) { return a / 65536.0 * kPi / 180.0; }

// Angle difference in 16.16 degrees, brought into (-180, 180].
double AngleError(OB_Angle got, double expected_degrees) {
  double d = fmod(got / 65536.0 - expected_degrees, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return fabs(d) * 65536.0;
}

TEST(Trigon, SinCosTanAgainstMath) {
  for (OB_Angle a = -720 * kDeg; a <= 720 * kDeg; a += 0x1357) {
    double r = Radians(a);
    EXPECT_NEAR(KZ_OB_Cos(a), cos(r) * 65536, 2.0) << a;
    EXPECT_NEAR(KZ_OB_Sin(a), sin(r) * 65536, 2.0) << a;
    OB_Vector u;
    KZ_OB_Vector_Unit(&u, a);
    EXPECT_NEAR(u.x, cos(r) * 65536, 2.0) << a;
    EXPECT_NEAR(u.y, sin(r) * 65536, 2.0) << a;
    // Away from the poles the tangent's relative error stays small.
    if (fabs(cos(r)) > 0.1) {
      EXPECT_NEAR(KZ_OB_Tan(a), tan(r) * 65536, 4 + fabs(tan(r)) * 8) << a;
    }
  }
}

TEST(Trigon, AtanAndLengthAgainstMath) {
  const OB_Int32 coords[] = {0,       1,        -1,       5,          -7,         100,        -300,
                             0x10000, -0x23456, 0x7FFFFF, -0x1000000, 0x3FFFFFFF, -0x3FFFFFFF};
  for (OB_Int32 x : coords)
    for (OB_Int32 y : coords) {
      if (x == 0 && y == 0) continue;
      double deg = atan2(double(y), double(x)) * 180.0 / kPi;
      EXPECT_LE(AngleError(KZ_OB_Atan2(x, y), deg), 48.0) << x << "," << y;
      OB_Vector v = {x, y};
      double len = hypot(double(x), double(y));
      // Relative error of the gain, plus the rounding of small vectors.
      EXPECT_NEAR(KZ_OB_Vector_Length(&v), len, 1.0 + len * 1e-6) << x << "," << y;
      OB_Fixed plen = -1;
      OB_Angle pangle = -1;
      KZ_OB_Vector_Polarize(&v, &plen, &pangle);
      EXPECT_NEAR(plen, len, 1.0 + len * 1e-6) << x << "," << y;
      EXPECT_EQ(pangle, KZ_OB_Atan2(x, y)) << x << "," << y;
    }
}

TEST(Trigon, RotateAndFromPolarAgainstMath) {
  const OB_Vector vectors[] = {{0x10000, 0}, {3000, -4000}, {-0x123456, 0x654321}, {7, 9}};
  for (OB_Vector v0 : vectors)
    for (OB_Angle a = -400 * kDeg; a <= 400 * kDeg; a += 37 * kDeg + 0x321) {
      double r = Radians(a);
      double ex = v0.x * cos(r) - v0.y * sin(r);
      double ey = v0.x * sin(r) + v0.y * cos(r);
      double tolerance = 1.0 + hypot(double(v0.x), double(v0.y)) * 2e-6;
      OB_Vector v = v0;
      KZ_OB_Vector_Rotate(&v, a);
      EXPECT_NEAR(v.x, ex, tolerance) << v0.x << "," << v0.y << " by " << a;
      EXPECT_NEAR(v.y, ey, tolerance) << v0.x << "," << v0.y << " by " << a;
    }
  OB_Vector p;
  KZ_OB_Vector_From_Polar(&p, 0x50000, 30 * kDeg);
  EXPECT_NEAR(p.x, 5 * 65536 * cos(kPi / 6), 1.0);
  EXPECT_NEAR(p.y, 5 * 65536 * 0.5, 1.0);
}

TEST(Trigon, ValuesFixedByDefinition) {
  EXPECT_EQ(KZ_OB_Atan2(0, 0), 0);
  EXPECT_EQ(KZ_OB_Atan2(1, 0), 0);
  EXPECT_EQ(KZ_OB_Atan2(0, 1), 90 * kDeg);
  EXPECT_EQ(KZ_OB_Atan2(-1, 0), 180 * kDeg);
  EXPECT_EQ(KZ_OB_Atan2(0, -1), -90 * kDeg);
  EXPECT_EQ(KZ_OB_Atan2(5, 5), 45 * kDeg);
  // Angles come out as multiples of 32.
  EXPECT_EQ(KZ_OB_Atan2(3, 4) % 32, 0);
  EXPECT_EQ(KZ_OB_Atan2(-3, -4) % 32, 0);

  // Axis vectors: the length is the coordinate, without CORDIC.
  struct Len {
    OB_Vector v;
    OB_Fixed length;
  } lengths[] = {{{3, 0}, 3}, {{0, -5}, 5}, {{-0x7FFFFFFF, 0}, 0x7FFFFFFF}, {{0, 0}, 0}};
  for (Len c : lengths) EXPECT_EQ(KZ_OB_Vector_Length(&c.v), c.length) << c.v.x << "," << c.v.y;

  // Rotating by 0 or rotating the null vector changes nothing.
  OB_Vector v = {12345, -678};
  KZ_OB_Vector_Rotate(&v, 0);
  EXPECT_EQ(v.x, 12345);
  EXPECT_EQ(v.y, -678);
  v = {0, 0};
  KZ_OB_Vector_Rotate(&v, 33 * kDeg);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);

  // Polarising the null vector leaves the outputs untouched.
  OB_Fixed len = 77;
  OB_Angle angle = 88;
  KZ_OB_Vector_Polarize(&v, &len, &angle);
  EXPECT_EQ(len, 77);
  EXPECT_EQ(angle, 88);

  EXPECT_EQ(KZ_OB_Cos(0), 0x10000);
  EXPECT_EQ(KZ_OB_Sin(90 * kDeg), 0x10000);
  EXPECT_EQ(KZ_OB_Tan(45 * kDeg), 0x10000);
}

TEST(Trigon, AngleDiff) {
  struct Case {
    OB_Angle a1, a2, diff;
  } cases[] = {
      {0, 270 * kDeg, -90 * kDeg},
      {0, 180 * kDeg, 180 * kDeg},
      {0, -180 * kDeg, 180 * kDeg},
      {180 * kDeg, 0, 180 * kDeg},
      {10 * kDeg, 350 * kDeg, -20 * kDeg},
      {350 * kDeg, 10 * kDeg, 20 * kDeg},
      {0, 720 * kDeg + 1, 1},
      {0, -720 * kDeg - 1, -1},
      {5, 5, 0},
      {0, 180 * kDeg + 1, -180 * kDeg + 1},
      // The difference wraps at 32 bits before the remainder.
      {INT32_MIN, INT32_MAX, -1},
      {INT32_MAX, INT32_MIN, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KZ_OB_Angle_Diff(c.a1, c.a2), c.diff) << c.a1 << " " << c.a2;
}

TEST(Trigon, NullPointersAreIgnored) {
  KZ_OB_Vector_Unit(nullptr, 0);
  KZ_OB_Vector_Rotate(nullptr, kDeg);
  KZ_OB_Vector_From_Polar(nullptr, 1, kDeg);
  EXPECT_EQ(KZ_OB_Vector_Length(nullptr), 0);
  KZ_OB_Vector_Polarize(nullptr, nullptr, nullptr);
}

// Every line of the golden file: the function, its arguments and its results.
TEST(Trigon, MatchesIndependentModelExactly) {
  std::ifstream in(std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/trigonometry/golden.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string fn;
    fields >> fn;
    std::vector<long long> n;
    for (long long value; fields >> value;) n.push_back(value);
    auto I = [&](size_t i) { return static_cast<OB_Int32>(n.at(i)); };
    std::vector<long long> got;
    if (fn == "cos") {
      got = {KZ_OB_Cos(I(0))};
    } else if (fn == "sin") {
      got = {KZ_OB_Sin(I(0))};
    } else if (fn == "tan") {
      got = {KZ_OB_Tan(I(0))};
      // Near odd multiples of 90 degrees the quotient does not fit in 16.16:
      // the current levels wrap it, the legacy level's DivFix saturates.
      const double exact = tan(I(0) / 65536.0 * M_PI / 180.0);
      if (cfg::kLegacy && fabs(exact) > 32000) {
        EXPECT_TRUE(got[0] == n.back() || got[0] == 0x7FFFFFFF || got[0] == -0x7FFFFFFF) << line;
        checked++;
        continue;
      }
      // The legacy DivFix truncates small dividends: one unit lower at most.
      if (cfg::kLegacy) {
        EXPECT_LE(llabs(got[0] - n.back()), 1) << line;
        checked++;
        continue;
      }
    } else if (fn == "unit") {
      OB_Vector v;
      KZ_OB_Vector_Unit(&v, I(0));
      got = {v.x, v.y};
    } else if (fn == "atan2") {
      got = {KZ_OB_Atan2(I(0), I(1))};
    } else if (fn == "length") {
      OB_Vector v = {I(0), I(1)};
      got = {KZ_OB_Vector_Length(&v)};
    } else if (fn == "polarize") {
      OB_Vector v = {I(0), I(1)};
      OB_Fixed len = 0;
      OB_Angle angle = 0;
      KZ_OB_Vector_Polarize(&v, &len, &angle);
      got = {len, angle};
    } else if (fn == "rotate") {
      OB_Vector v = {I(0), I(1)};
      KZ_OB_Vector_Rotate(&v, I(2));
      got = {v.x, v.y};
    } else if (fn == "angle_diff") {
      got = {KZ_OB_Angle_Diff(I(0), I(1))};
    } else {
      ADD_FAILURE() << "unknown line: " << line;
      continue;
    }
    std::vector<long long> expected(n.end() - static_cast<long>(got.size()), n.end());
    EXPECT_EQ(got, expected) << line;
    checked++;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
