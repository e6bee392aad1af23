// Trigonometry by CORDIC on 16.16-degree angles. Vectors are first normalised
// so that their larger coordinate has 28 significant bits, rotated or polarised
// by shift-and-add steps, and brought back to scale by the inverse CORDIC gain.
#include "engine/fixed_point_internal.h"

namespace {

constexpr OB_Angle kAngle90 = OB_ANGLE_PI2;
constexpr OB_Angle kAngle180 = OB_ANGLE_PI;
constexpr OB_Angle kAngle360 = OB_ANGLE_2PI;

// atan(2) in 16.16 degrees: the first step, a rotation with a left shift.
constexpr OB_Angle kFirstStep = 4157273;

// atan(2^-k) in 16.16 degrees for k = 0..22.
constexpr OB_Angle kArctan[] = {2949120, 1740967, 919879, 466945, 234379, 117304, 58666, 29335,
                                14668,   7334,    3667,   1833,   917,    458,    229,   115,
                                57,      29,      14,     7,      4,      2,      1};
constexpr int kSteps = sizeof(kArctan) / sizeof(kArctan[0]);

// The inverse CORDIC gain scaled by 2^32, in two 16-bit halves.
constexpr OB_UInt32 kGainHigh = 0x4585;
constexpr OB_UInt32 kGainLow = 0xB9E9;

// Unit start vector: the inverse gain with 12 extra fraction bits, so that a
// rotated result shifted right by 12 is a 16.16 unit vector.
constexpr OB_Int32 kUnitStart = 0x4585BA3;

struct Vec {
  OB_Int32 x;
  OB_Int32 y;
};

// Shifts both coordinates so that the larger has 28 significant bits; returns
// the left shift applied (negative for a right shift).
int Normalize(Vec& v) {
  OB_UInt32 z = ob::UAbs(v.x) | ob::UAbs(v.y);
  int m = 0;
  for (int step = 16; step > 0; step >>= 1) {
    if (z >= (1u << step)) {
      z >>= step;
      m += step;
    }
  }
  if (m <= 27) {
    v.x = ob::WrapShl(v.x, 27 - m);
    v.y = ob::WrapShl(v.y, 27 - m);
  } else {
    v.x >>= m - 27;
    v.y >>= m - 27;
  }
  return 27 - m;
}

// Multiplies by the inverse CORDIC gain, in 16-bit halves with an explicit carry.
OB_Int32 ScaleByGain(OB_Int32 value) {
  OB_UInt32 u = ob::UAbs(value);
  OB_UInt32 uh = u >> 16;
  OB_UInt32 ul = u & 0xFFFF;
  OB_UInt32 hi = kGainHigh * uh;
  OB_UInt32 mid = kGainHigh * ul + kGainLow * uh;
  OB_UInt32 low = (kGainLow * ul) >> 16;
  OB_UInt32 big = mid > low ? mid : low;
  mid += low;
  hi += mid >> 16;
  if (mid < big) hi += 0x10000;  // the sum carried out of 32 bits
  return ob::WithSign(hi, value < 0);
}

void RotateSteps(Vec& v, OB_Angle t) {
  OB_Int32 x = v.x;
  OB_Int32 y = v.y;
  // Bring the angle into (-90, 90] degrees.
  while (t <= -kAngle90) {
    x = ob::WrapNeg(x);
    y = ob::WrapNeg(y);
    t += kAngle180;
  }
  while (t > kAngle90) {
    x = ob::WrapNeg(x);
    y = ob::WrapNeg(y);
    t -= kAngle180;
  }
  OB_Int32 nx;
  if (t < 0) {
    nx = ob::WrapAdd(x, ob::WrapShl(y, 1));
    y = ob::WrapSub(y, ob::WrapShl(x, 1));
    t += kFirstStep;
  } else {
    nx = ob::WrapSub(x, ob::WrapShl(y, 1));
    y = ob::WrapAdd(y, ob::WrapShl(x, 1));
    t -= kFirstStep;
  }
  x = nx;
  for (int i = 0; i < kSteps; i++) {
    if (t < 0) {
      nx = ob::WrapAdd(x, y >> i);
      y = ob::WrapSub(y, x >> i);
      t += kArctan[i];
    } else {
      nx = ob::WrapSub(x, y >> i);
      y = ob::WrapAdd(y, x >> i);
      t -= kArctan[i];
    }
    x = nx;
  }
  v.x = x;
  v.y = y;
}

// Turns the vector onto the positive x axis; returns the angle it had, rounded
// to a multiple of 32, and leaves the length (before gain) in v.x.
OB_Angle PolarizeSteps(Vec& v) {
  OB_Int32 x = v.x;
  OB_Int32 y = v.y;
  OB_Angle theta = 0;
  if (x < 0) {
    x = ob::WrapNeg(x);
    y = ob::WrapNeg(y);
    theta = kAngle180;
  }
  if (y > 0) theta = -theta;
  OB_Int32 nx;
  if (y < 0) {
    nx = ob::WrapSub(x, ob::WrapShl(y, 1));
    y = ob::WrapAdd(y, ob::WrapShl(x, 1));
    theta -= kFirstStep;
  } else {
    nx = ob::WrapAdd(x, ob::WrapShl(y, 1));
    y = ob::WrapSub(y, ob::WrapShl(x, 1));
    theta += kFirstStep;
  }
  x = nx;
  for (int i = 0; i < kSteps; i++) {
    if (y < 0) {
      nx = ob::WrapSub(x, y >> i);
      y = ob::WrapAdd(y, x >> i);
      theta -= kArctan[i];
    } else {
      nx = ob::WrapAdd(x, y >> i);
      y = ob::WrapSub(y, x >> i);
      theta += kArctan[i];
    }
    x = nx;
  }
  if (theta >= 0)
    theta = static_cast<OB_Angle>((static_cast<OB_UInt32>(theta) + 16) & ~31u);
  else
    theta = -static_cast<OB_Angle>((16u - static_cast<OB_UInt32>(theta)) & ~31u);
  v.x = x;
  v.y = y;
  return theta;
}

Vec RotatedUnit(OB_Angle angle) {
  Vec v = {kUnitStart, 0};
  RotateSteps(v, angle);
  return v;
}

// Undoes a normalising shift of s with rounding: half up for s > 0.
OB_Int32 Unshift(OB_Int32 value, int s, OB_Int32 bias) {
  if (s > 0) return ob::WrapAdd(value, ob::WrapAdd(1 << (s - 1), bias)) >> s;
  return ob::WrapShl(value, -s);
}

}  // namespace

OB_Fixed KZ_OB_Cos(OB_Angle angle) { return RotatedUnit(angle).x / 4096; }

OB_Fixed KZ_OB_Sin(OB_Angle angle) { return KZ_OB_Cos(ob::WrapSub(kAngle90, angle)); }

OB_Fixed KZ_OB_Tan(OB_Angle angle) {
  Vec v = RotatedUnit(angle);
  return KZ_OB_DivFix(v.y, v.x);
}

OB_Angle KZ_OB_Atan2(OB_Fixed x, OB_Fixed y) {
  if (x == 0 && y == 0) return 0;
  Vec v = {x, y};
  Normalize(v);
  return PolarizeSteps(v);
}

void KZ_OB_Vector_Unit(OB_Vector* vec, OB_Angle angle) {
  if (!vec) return;
  Vec v = RotatedUnit(angle);
  vec->x = v.x >> 12;
  vec->y = v.y >> 12;
}

void KZ_OB_Vector_Rotate(OB_Vector* vec, OB_Angle angle) {
  if (!vec || angle == 0 || (vec->x == 0 && vec->y == 0)) return;
  Vec v = {vec->x, vec->y};
  int s = Normalize(v);
  RotateSteps(v, angle);
  v.x = ScaleByGain(v.x);
  v.y = ScaleByGain(v.y);
  vec->x = Unshift(v.x, s, v.x < 0 ? -1 : 0);
  vec->y = Unshift(v.y, s, v.y < 0 ? -1 : 0);
}

OB_Fixed KZ_OB_Vector_Length(OB_Vector* vec) {
  if (!vec) return 0;
  if (vec->x == 0) return static_cast<OB_Fixed>(ob::UAbs(vec->y));
  if (vec->y == 0) return static_cast<OB_Fixed>(ob::UAbs(vec->x));
  Vec v = {vec->x, vec->y};
  int s = Normalize(v);
  PolarizeSteps(v);
  return Unshift(ScaleByGain(v.x), s, 0);
}

void KZ_OB_Vector_Polarize(OB_Vector* vec, OB_Fixed* length, OB_Angle* angle) {
  if (!vec || !length || !angle || (vec->x == 0 && vec->y == 0)) return;
  Vec v = {vec->x, vec->y};
  int s = Normalize(v);
  OB_Angle theta = PolarizeSteps(v);
  OB_Int32 len = ScaleByGain(v.x);
  *length = s >= 0 ? len >> s : ob::WrapShl(len, -s);
  *angle = theta;
}

void KZ_OB_Vector_From_Polar(OB_Vector* vec, OB_Fixed length, OB_Angle angle) {
  if (!vec) return;
  vec->x = length;
  vec->y = 0;
  KZ_OB_Vector_Rotate(vec, angle);
}

OB_Angle KZ_OB_Angle_Diff(OB_Angle angle1, OB_Angle angle2) {
  OB_Angle delta = ob::WrapSub(angle2, angle1) % kAngle360;
  if (delta < 0) delta += kAngle360;
  if (delta > kAngle180) delta -= kAngle360;
  return delta;
}
