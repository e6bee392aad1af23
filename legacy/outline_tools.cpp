// Outline emboldening, orientation, turns and vector lengths of the legacy level,
// and the cubic-arc check of its exact bounding box.
#include "legacy/outline_tools.h"

#include "engine/build_config.h"

#if OMBREL_LEVEL_LEGACY

#include <string.h>

#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "legacy/word64_internal.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/module.h"
#include "ombrel/outline.h"

namespace {

constexpr OB_Int32 kExtremeStartMin = 32767;
constexpr OB_Int32 kExtremeStartMax = -32768;
constexpr OB_Int32 kUndecided = 1;
constexpr OB_Int32 kStrengthDivisor = 60;  // units per EM / 60 at the glyph's size
constexpr OB_Int32 kParallelLimit = 256;   // 1/256 in 16.16: edges nearly parallel
constexpr OB_Int32 kAdvanceStrengths = 4;
constexpr OB_Int32 kPixelMask = ~63;  // 26.6 whole pixels
constexpr OB_Int32 kTagOnCurve = 1;
constexpr OB_Fixed kObliqueShear = 0x6000;  // 0.375
constexpr OB_Fixed kOne = 0x10000;
constexpr OB_Int32 kTurnScale = 64;
// The arc stack: 33 values hold ten arcs of four values sharing their ends.
constexpr int kArcStackValues = 33;
constexpr int kArcValues = 4;
constexpr int kArcStep = kArcValues - 1;

// First and last point of the contour holding index, or false.
bool ContourOf(const OB_Outline* outline, OB_Int32 index, OB_Int32* first, OB_Int32* last) {
  OB_Int32 start = 0;
  for (OB_Int32 c = 0; c < outline->n_contours; c++) {
    const OB_Int32 end = outline->contours[c];
    if (end >= outline->n_points) return false;
    if (index >= start && index <= end) {
      *first = start;
      *last = end;
      return true;
    }
    start = end + 1;
  }
  return false;
}

struct Unit {
  OB_Fixed x, y;
};

// The unit vector of d, (0, 0) for a zero-length d.
Unit UnitOf(OB_Vector d) {
  const OB_Int32 length = OB_Vector_Length64(&d);
  if (length == 0) return {0, 0};
  return {KZ_OB_DivFix(d.x, length), KZ_OB_DivFix(d.y, length)};
}

inline OB_Pos Half(OB_Pos a, OB_Pos b) {
  return static_cast<OB_Pos>((static_cast<OB_Int64>(a) + b) / 2);
}

inline void Widen(OB_Pos lo, OB_Pos hi, OB_Pos* min, OB_Pos* max) {
  if (lo < *min) *min = lo;
  if (hi > *max) *max = hi;
}

}  // namespace

OB_Int32 OB_Outline_TurnAtPoint(const OB_Outline* outline, OB_Int32 index) {
  OB_Int32 first = 0, last = 0;
  if (!outline || !outline->points || !outline->contours || index < 0 ||
      !ContourOf(outline, index, &first, &last))
    return 0;
  const OB_Vector& cur = outline->points[index];
  const OB_Vector& prev = outline->points[index == first ? last : index - 1];
  const OB_Vector& next = outline->points[index == last ? first : index + 1];
  const OB_Int32 b =
      KZ_OB_MulDiv(ob::WrapSub(cur.y, prev.y), ob::WrapSub(next.x, cur.x), kTurnScale);
  const OB_Int32 a =
      KZ_OB_MulDiv(ob::WrapSub(cur.x, prev.x), ob::WrapSub(next.y, cur.y), kTurnScale);
  if (a == b) return 0;
  return a > b ? 1 : -1;  // a - b > 0, without the subtraction's overflow
}

OB_Int32 OB_Outline_FindOrientation(const OB_Outline* outline) {
  if (!outline || outline->n_contours <= 0 || !outline->contours || !outline->points)
    return kUndecided;
  const OB_Int32 end = outline->contours[outline->n_contours - 1];
  if (end >= outline->n_points) return kUndecided;
  OB_Int32 min_x = kExtremeStartMin, min_y = kExtremeStartMin;
  OB_Int32 max_x = kExtremeStartMax, max_y = kExtremeStartMax;
  OB_Int32 extremes[4] = {-1, -1, -1, -1};  // smallest x, smallest y, largest x, largest y
  for (OB_Int32 i = 0; i <= end; i++) {
    const OB_Vector& p = outline->points[i];
    if (p.x < min_x) min_x = p.x, extremes[0] = i;
    if (p.y < min_y) min_y = p.y, extremes[1] = i;
    if (p.x > max_x) max_x = p.x, extremes[2] = i;
    if (p.y > max_y) max_y = p.y, extremes[3] = i;
  }
  // An extreme that was never found (every point beyond the start values) is
  // passed over.
  for (OB_Int32 index : extremes) {
    if (index < 0) continue;
    const OB_Int32 turn = OB_Outline_TurnAtPoint(outline, index);
    if (turn) return turn;
  }
  return kUndecided;
}

OB_Int32 OB_Vector_Length64(const OB_Vector* vector) {
  if (!vector) return 0;
  OB_Word64 xx, yy, sum;
  OB_MulTo64(vector->x, vector->x, &xx);
  OB_MulTo64(vector->y, vector->y, &yy);
  OB_Add64(&xx, &yy, &sum);
  return OB_Sqrt64(&sum);
}

void OB_BBox_CubicArcCheck(OB_Pos y1, OB_Pos y2, OB_Pos y3, OB_Pos y4, OB_Pos* min, OB_Pos* max) {
  OB_Pos stack[kArcStackValues];
  OB_Pos* top = stack;  // the current arc is top[0..3]
  top[0] = y1;
  top[1] = y2;
  top[2] = y3;
  top[3] = y4;
  for (;;) {
    const OB_Pos a = top[0], b = top[1], c = top[2], d = top[3];
    const bool flat = a == b && a == c && a == d;
    const bool rising = a < d && a <= b && b <= d && a <= c && c <= d;
    const bool falling = a > d && d <= b && b <= a && d <= c && c <= a;
    if (flat || rising || falling) {
      Widen(flat || rising ? a : d, flat || rising ? d : a, min, max);
    } else if (top + kArcStep + kArcValues > stack + kArcStackValues) {
      // No room for another split: the arc lies within the range of its four
      // values, which bounds it from outside.
      Widen(a, a, min, max);
      Widen(b, b, min, max);
      Widen(c, c, min, max);
      Widen(d, d, min, max);
    } else {
      // Split at t = 1/2: the first half stays at top[0..3], the second goes
      // on top at top[3..6].
      const OB_Pos ab = Half(a, b), bc = Half(b, c), cd = Half(c, d);
      const OB_Pos abc = Half(ab, bc), bcd = Half(bc, cd);
      const OB_Pos mid = Half(abc, bcd);
      top[6] = d;
      top[5] = cd;
      top[4] = bcd;
      top[3] = mid;
      top[2] = abc;
      top[1] = ab;
      top += kArcStep;
      continue;
    }
    if (top == stack) break;
    top -= kArcStep;
  }
}

OB_Error OB_Outline_Embolden(OB_GlyphSlot slot, OB_Outline* outline, OB_Pos* advance) {
  if (!slot || !outline || !slot->face || !slot->face->size || !slot->library)
    return OB_Err_Invalid_Argument;
  const OB_Outline& source = slot->outline;
  const OB_Int32 n_points = source.n_points, n_contours = source.n_contours;
  if (n_points < 0 || n_contours < 0 || outline->n_points < n_points ||
      outline->n_contours < n_contours)
    return OB_Err_Invalid_Argument;

  OB_Face face = slot->face;
  const OB_Pos c = KZ_OB_MulFix(face->units_per_EM / kStrengthDivisor, face->size->metrics.y_scale);
  if (n_points > 0) {
    if (!source.points || !source.tags || !source.contours || !outline->points)
      return OB_Err_Invalid_Argument;
    if (n_contours > 0 && source.contours[n_contours - 1] >= n_points)
      return OB_Err_Invalid_Outline;
    const OB_Int32 d = OB_Outline_FindOrientation(&source);

    // The slot's points stay unchanged while the new ones are made, also when
    // the target is the slot's own outline.
    OB_Error error = 0;
    OB_Memory memory = slot->library->memory;
    OB_Vector* original = ob::NewArray<OB_Vector>(memory, n_points, &error);
    if (error) return error;
    memcpy(original, source.points, static_cast<size_t>(n_points) * sizeof(OB_Vector));

    OB_Int32 first = 0;
    for (OB_Int32 k = 0; k < n_contours; k++) {
      const OB_Int32 last = source.contours[k];
      if (last < first) {
        first = last + 1;
        continue;
      }
      const OB_Int32 count = last - first + 1;
      for (OB_Int32 i = first; i <= last; i++) {
        const OB_Vector cur = original[i];
        // Neighbours at the same place are passed over: a zero-length edge has
        // no direction.
        OB_Vector prev = cur, next = cur;
        for (OB_Int32 step = 1; step < count; step++) {
          const OB_Vector& p = original[first + (i - first - step + count) % count];
          if (p.x != cur.x || p.y != cur.y) {
            prev = p;
            break;
          }
        }
        for (OB_Int32 step = 1; step < count; step++) {
          const OB_Vector& p = original[first + (i - first + step) % count];
          if (p.x != cur.x || p.y != cur.y) {
            next = p;
            break;
          }
        }
        const Unit in = UnitOf({ob::WrapSub(cur.x, prev.x), ob::WrapSub(cur.y, prev.y)});
        const Unit out = UnitOf({ob::WrapSub(next.x, cur.x), ob::WrapSub(next.y, cur.y)});
        const Unit n_in = {d * in.y, -d * in.x};
        const Unit n_out = {d * out.y, -d * out.x};
        const OB_Pos shift = (source.tags[i] & kTagOnCurve) ? c : 2 * c;

        const OB_Fixed det = KZ_OB_MulFix(n_in.x, n_out.y) - KZ_OB_MulFix(n_in.y, n_out.x);
        OB_Vector moved;
        if (det > kParallelLimit || det < -kParallelLimit) {
          // The crossing of the two edges moved out along their normals.
          const OB_Pos r1 = KZ_OB_MulFix(n_in.x, cur.x) + KZ_OB_MulFix(n_in.y, cur.y) + shift;
          const OB_Pos r2 = KZ_OB_MulFix(n_out.x, cur.x) + KZ_OB_MulFix(n_out.y, cur.y) + shift;
          moved.x = KZ_OB_DivFix(KZ_OB_MulFix(r1, n_out.y) - KZ_OB_MulFix(r2, n_in.y), det);
          moved.y = KZ_OB_DivFix(KZ_OB_MulFix(n_in.x, r2) - KZ_OB_MulFix(n_out.x, r1), det);
        } else {
          moved.x = cur.x + KZ_OB_MulFix(shift, (n_in.x + n_out.x) / 2);
          moved.y = cur.y + KZ_OB_MulFix(shift, (n_in.y + n_out.y) / 2);
        }
        outline->points[i].x = ob::WrapAdd(moved.x, c);
        outline->points[i].y = ob::WrapAdd(moved.y, c);
      }
      first = last + 1;
    }
    OB_Memory_Free(memory, original);
  }
  if (advance) *advance = ob::WrapAdd(*advance, kAdvanceStrengths * c) & kPixelMask;
  return OB_Err_Ok;
}

void OB_Outline_Oblique(OB_GlyphSlot /*slot*/, OB_Outline* outline) {
  if (!outline) return;
  const OB_Matrix shear = {kOne, kObliqueShear, 0, kOne};
  KZ_OB_Outline_Transform(outline, &shear);
}

#endif
