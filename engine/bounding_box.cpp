// Exact bounding box of an outline: the box of the curves, not of their control
// points. Arcs whose controls leave the box of the on-curve points are walked and
// their extrema computed in fixed point.
#include <limits.h>

#include "engine/build_config.h"
#include "engine/fixed_point_internal.h"
#include "engine/outline_internal.h"
#include "legacy/outline_tools.h"

namespace {

struct BBoxWalk {
  OB_Vector last;
  OB_BBox bbox;
};

inline void Widen(OB_Pos lo, OB_Pos hi, OB_Pos* min, OB_Pos* max) {
  if (lo < *min) *min = lo;
  if (hi > *max) *max = hi;
}

int OB_BBox_Track_Point(const OB_Vector* to, void* user) {
  static_cast<BBoxWalk*>(user)->last = *to;
  return 0;
}

// Range of a conic on one axis, from its ends and its control.
void OB_BBox_Quad_Extremum(OB_Pos y1, OB_Pos y2, OB_Pos y3, OB_Pos* min, OB_Pos* max) {
  if ((y1 <= y3 && y2 == y1) || (y1 < y3 && y1 <= y2 && y2 <= y3)) {
    Widen(y1, y3, min, max);
  } else if (y1 >= y3 && y3 <= y2 && y2 <= y1) {
    Widen(y3, y1, min, max);
  } else {
    OB_Int32 d = ob::WrapSub(y2, y1);
    OB_Int32 den = ob::WrapAdd(ob::WrapSub(y1, ob::WrapShl(y2, 1)), y3);
    OB_Pos e = ob::WrapSub(y1, KZ_OB_MulDiv(d, d, den));
    Widen(e, e, min, max);
  }
}

int OB_BBox_Path_Conic(const OB_Vector* control, const OB_Vector* to, void* user) {
  BBoxWalk* walk = static_cast<BBoxWalk*>(user);
  OB_BBox& box = walk->bbox;
  if (control->x < box.xMin || control->x > box.xMax)
    OB_BBox_Quad_Extremum(walk->last.x, control->x, to->x, &box.xMin, &box.xMax);
  if (control->y < box.yMin || control->y > box.yMax)
    OB_BBox_Quad_Extremum(walk->last.y, control->y, to->y, &box.yMin, &box.yMax);
  walk->last = *to;
  return 0;
}

// Value of the cubic at a root t of its derivative. There a t^2 + 2 b t + c = 0,
// which reduces the cubic to y1 + 2 c t + b t^2.
void OB_BBox_Cubic_Sample(OB_Pos y1, OB_Pos y2, OB_Pos y3, OB_Fixed t, OB_Pos* min, OB_Pos* max) {
  if (t <= 0 || t >= 0x10000) return;
  OB_Pos y = ob::WrapAdd(
      ob::WrapAdd(y1, KZ_OB_MulFix(ob::WrapSub(y2, y1), 2 * t)),
      KZ_OB_MulFix(ob::WrapAdd(ob::WrapSub(y3, ob::WrapShl(y2, 1)), y1), KZ_OB_MulFix(t, t)));
  Widen(y, y, min, max);
}

void OB_BBox_Cubic_Extremum(OB_Pos y1, OB_Pos y2, OB_Pos y3, OB_Pos y4, OB_Pos* min, OB_Pos* max) {
  // The ends widen the range (the box may still be empty when a contour has no
  // on-curve point).
  Widen(y1, y1, min, max);
  Widen(y4, y4, min, max);
  if (y1 <= y4) {
    if (y2 >= y1 && y2 <= y4 && y3 >= y1 && y3 <= y4) return;
  } else {
    if (y2 >= y4 && y2 <= y1 && y3 >= y4 && y3 <= y1) return;
  }

  // Derivative 3 (a t^2 + 2 b t + c), formed in 64 bits and normalised so that
  // the largest magnitude lies in 0x400000 .. 0x7FFFFF.
  OB_Int64 a = static_cast<OB_Int64>(y4) - 3 * static_cast<OB_Int64>(y3) +
               3 * static_cast<OB_Int64>(y2) - y1;
  OB_Int64 b = static_cast<OB_Int64>(y3) - 2 * static_cast<OB_Int64>(y2) + y1;
  OB_Int64 c = static_cast<OB_Int64>(y2) - y1;
  OB_UInt64 t1 = static_cast<OB_UInt64>(a < 0 ? -a : a) | static_cast<OB_UInt64>(b < 0 ? -b : b) |
                 static_cast<OB_UInt64>(c < 0 ? -c : c);
  if (t1 == 0) return;
  if (t1 > 0x7FFFFF) {
    int shift = 0;
    while (t1 > 0x7FFFFF) {
      t1 >>= 1;
      shift++;
    }
    a >>= shift;
    b >>= shift;
    c >>= shift;
  } else if (t1 < 0x400000) {
    int shift = 0;
    while (t1 < 0x400000) {
      t1 <<= 1;
      shift++;
    }
    a *= OB_Int64{1} << shift;
    b *= OB_Int64{1} << shift;
    c *= OB_Int64{1} << shift;
  }
  OB_Int32 na = static_cast<OB_Int32>(a), nb = static_cast<OB_Int32>(b),
           nc = static_cast<OB_Int32>(c);

  if (na == 0) {
    if (nb != 0) OB_BBox_Cubic_Sample(y1, y2, y3, ob::WrapNeg(KZ_OB_DivFix(nc, nb)) / 2, min, max);
    return;
  }
  OB_Int32 d = KZ_OB_MulFix(nb, nb) - KZ_OB_MulFix(na, nc);
  if (d < 0) return;
  if (d == 0) {
    OB_BBox_Cubic_Sample(y1, y2, y3, ob::WrapNeg(KZ_OB_DivFix(nb, na)), min, max);
    return;
  }
  OB_Int32 s = OB_SqrtFixed(d);
  // A saturated quotient (-0x80000000) negates by wrapping; it lies outside 0..1.
  OB_BBox_Cubic_Sample(y1, y2, y3, ob::WrapNeg(KZ_OB_DivFix(nb - s, na)), min, max);
  OB_BBox_Cubic_Sample(y1, y2, y3, ob::WrapNeg(KZ_OB_DivFix(nb + s, na)), min, max);
}

// The legacy level finds a cubic's range by subdivision instead.
void CubicRange(OB_Pos y1, OB_Pos y2, OB_Pos y3, OB_Pos y4, OB_Pos* min, OB_Pos* max) {
  if constexpr (ombrel::build::kLegacy)
    OB_BBox_CubicArcCheck(y1, y2, y3, y4, min, max);
  else
    OB_BBox_Cubic_Extremum(y1, y2, y3, y4, min, max);
}

int OB_BBox_Path_Cubic(const OB_Vector* control1, const OB_Vector* control2, const OB_Vector* to,
                       void* user) {
  BBoxWalk* walk = static_cast<BBoxWalk*>(user);
  OB_BBox& box = walk->bbox;
  if (control1->x < box.xMin || control1->x > box.xMax || control2->x < box.xMin ||
      control2->x > box.xMax)
    CubicRange(walk->last.x, control1->x, control2->x, to->x, &box.xMin, &box.xMax);
  if (control1->y < box.yMin || control1->y > box.yMax || control2->y < box.yMin ||
      control2->y > box.yMax)
    CubicRange(walk->last.y, control1->y, control2->y, to->y, &box.yMin, &box.yMax);
  walk->last = *to;
  return 0;
}

const OB_Outline_Funcs OB_BBox_Outline_Funcs = {
    OB_BBox_Track_Point, OB_BBox_Track_Point, OB_BBox_Path_Conic, OB_BBox_Path_Cubic, 0, 0,
};

}  // namespace

OB_Error KZ_OB_Outline_Get_BBox(OB_Outline* outline, OB_BBox* abbox) {
  if (!abbox) return OB_Err_Invalid_Argument;
  if (!outline) return OB_Err_Invalid_Outline;
  if (outline->n_points == 0 || outline->n_contours <= 0) {
    *abbox = OB_BBox{};
    return OB_Err_Ok;
  }
  if (!OB_Outline_IsWalkable(outline)) return OB_Err_Invalid_Outline;

  // Control box of every point; on-curve box from the on-curve points only. An
  // off-curve point does not seed the on-curve box: it need not lie on the curve.
  const OB_Vector* points = outline->points;
  OB_BBox cbox = {points[0].x, points[0].y, points[0].x, points[0].y};
  OB_BBox bbox = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (OB_Int32 n = 0; n < outline->n_points; n++) {
    const OB_Vector& v = points[n];
    Widen(v.x, v.x, &cbox.xMin, &cbox.xMax);
    Widen(v.y, v.y, &cbox.yMin, &cbox.yMax);
    if ((outline->tags[n] & 3) == OB_CURVE_TAG_ON) {
      Widen(v.x, v.x, &bbox.xMin, &bbox.xMax);
      Widen(v.y, v.y, &bbox.yMin, &bbox.yMax);
    }
  }

  if (cbox.xMin < bbox.xMin || cbox.xMax > bbox.xMax || cbox.yMin < bbox.yMin ||
      cbox.yMax > bbox.yMax) {
    BBoxWalk walk = {{0, 0}, bbox};
    OB_Error error = KZ_OB_Outline_Decompose(outline, &OB_BBox_Outline_Funcs, &walk);
    if (error) return error;
    bbox = walk.bbox;
  }
  *abbox = bbox;
  return OB_Err_Ok;
}
