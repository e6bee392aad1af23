// Outline operations: creation, copy, check, transforms, reversal, control box,
// decomposition into segments, orientation, emboldening and rendering through the
// library's outline renderers.
#include "engine/build_config.h"
#include "engine/outline_internal.h"

#include <string.h>

#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "ombrel/raster.h"
#include "ombrel/render.h"

namespace {

// Creates, checks, transforms, measures, walks and renders outlines. An outline is a run of points
// with one tag each, cut into contours by an array holding the index of each contour's last point.
// Code that follows contours first calls OB_Outline_IsWalkable, then steps from first = 0 to last
// + 1, relying on the ascending ends that KZ_OB_Outline_Check demands. The OB_OUTLINE_OWNER flag
// decides whether releasing an outline frees its arrays. Emboldening takes its direction from the
// orientation vote, and bitmap output goes through KZ_OB_Outline_Render.
constexpr OB_Int32 kMaxOutlineCount = 0x7FFF;  // the counts are 16-bit fields

// Point kinds as the walk reads them: low bits 3 count as on-curve only when
// they open a contour.
inline int Kind(OB_Byte tag) { return OB_CURVE_TAG(tag); }

// Maps a coordinate to the callback's grid as (v << shift) - delta: with shift 6 and delta 32, 3
// becomes 192 - 32 = 160.
inline OB_Vector Scaled(const OB_Vector& v, OB_Int32 shift, OB_Pos delta) {
  return {ob::WrapSub(ob::WrapShl(v.x, shift), delta), ob::WrapSub(ob::WrapShl(v.y, shift), delta)};
}

// (a + b) / 2 per coordinate, rounded toward zero.
inline OB_Vector Mid(const OB_Vector& a, const OB_Vector& b) {
  // The sum is taken in 64 bits because two large coordinates of the same sign could overflow 32
  // bits before the halving.
  return {static_cast<OB_Pos>((static_cast<OB_Int64>(a.x) + b.x) / 2),
          static_cast<OB_Pos>((static_cast<OB_Int64>(a.y) + b.y) / 2)};
}

}  // namespace

bool OB_Outline_IsWalkable(const OB_Outline* outline) {
  if (!outline || outline->n_points < 0 || outline->n_contours < 0) return false;
  // Without contours a walk has nothing to visit, so this passes even when n_points is not zero, a
  // case KZ_OB_Outline_Check refuses. The array pointers may then be null.
  if (outline->n_contours == 0) return true;
  // Must come before the check, which reads contours without testing the pointer.
  if (!outline->points || !outline->tags || !outline->contours) return false;
  return KZ_OB_Outline_Check(const_cast<OB_Outline*>(outline)) == OB_Err_Ok;
}

// ---- creation and release ---------------------------------------------------

OB_Error KZ_OB_Outline_New_Internal(OB_Memory memory, OB_Int32 n_points, OB_Int32 n_contours,
                                    OB_Outline* anoutline) {
  if (!anoutline || !memory) return OB_Err_Invalid_Argument;
  *anoutline = OB_Outline{};
  // Counts the 16-bit fields cannot hold would be stored wrapped: refuse them.
  if (n_points > kMaxOutlineCount || n_contours > kMaxOutlineCount) return OB_Err_Array_Too_Large;
  OB_Error error = 0;
  // A zero count gives a null array and no error; a negative one comes back from the resize
  // routine as OB_Err_Invalid_Argument. Each later allocation runs only if the earlier ones
  // succeeded.
  anoutline->points = ob::NewArray<OB_Vector>(memory, n_points, &error);
  if (!error) anoutline->tags = ob::NewArray<OB_Byte>(memory, n_points, &error);
  if (!error) anoutline->contours = ob::NewArray<OB_Int16>(memory, n_contours, &error);
  // Set before the error test so that the release below frees whichever arrays were already
  // allocated; the others are still null from the initial clearing.
  anoutline->flags |= OB_OUTLINE_OWNER;
  if (error) {
    KZ_OB_Outline_Done_Internal(memory, anoutline);
    return error;
  }
  // The counts are stored last, so an outline never carries counts for arrays it failed to get.
  anoutline->n_points = static_cast<OB_Int16>(n_points);
  anoutline->n_contours = static_cast<OB_Int16>(n_contours);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Outline_New(OB_Library library, OB_Int32 n_points, OB_Int32 n_contours,
                           OB_Outline* anoutline) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  return KZ_OB_Outline_New_Internal(library->memory, n_points, n_contours, anoutline);
}

OB_Error KZ_OB_Outline_Done_Internal(OB_Memory memory, OB_Outline* outline) {
  if (!memory || !outline) return OB_Err_Invalid_Argument;
  // Arrays borrowed from elsewhere are not freed, but the record is cleared in both cases, so a
  // second call finds no owner flag and frees nothing.
  if (outline->flags & OB_OUTLINE_OWNER) {
    OB_Memory_Free(memory, outline->points);
    OB_Memory_Free(memory, outline->tags);
    OB_Memory_Free(memory, outline->contours);
  }
  *outline = OB_Outline{};
  return OB_Err_Ok;
}

OB_Error KZ_OB_Outline_Done(OB_Library library, OB_Outline* outline) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  return KZ_OB_Outline_Done_Internal(library->memory, outline);
}

OB_Error KZ_OB_Outline_Copy(const OB_Outline* source, OB_Outline* target) {
  if (!source || !target) return OB_Err_Invalid_Argument;
  // Nothing is reallocated here: the target must already have arrays for exactly these counts, for
  // example from KZ_OB_Outline_New.
  if (source->n_points != target->n_points || source->n_contours != target->n_contours)
    return OB_Err_Invalid_Argument;
  // Nothing needs copying, and memcpy must not be given overlapping ranges.
  if (source == target) return OB_Err_Ok;
  // The test keeps null arrays of an empty outline away from memcpy, and a negative count from
  // turning into a huge size.
  if (source->n_points > 0) {
    memcpy(target->points, source->points, sizeof(OB_Vector) * source->n_points);
    memcpy(target->tags, source->tags, static_cast<size_t>(source->n_points));
  }
  if (source->n_contours > 0)
    memcpy(target->contours, source->contours, sizeof(OB_Int16) * source->n_contours);
  // Ownership describes the target's own arrays, so that bit stays as it was while the other flags
  // come from the source. Copying the bit too could make the target free borrowed arrays or leak
  // its own.
  target->flags = (source->flags & ~OB_OUTLINE_OWNER) | (target->flags & OB_OUTLINE_OWNER);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Outline_Check(OB_Outline* outline) {
  if (!outline) return OB_Err_Invalid_Argument;
  OB_Int32 n_points = outline->n_points;
  OB_Int32 n_contours = outline->n_contours;
  if (n_points == 0 && n_contours == 0) return OB_Err_Ok;
  if (n_points <= 0 || n_contours <= 0) return OB_Err_Invalid_Argument;
  // Starting at -1 lets the first contour end at point 0.
  OB_Int32 end = -1;
  for (OB_Int32 n = 0; n < n_contours; n++) {
    OB_Int32 next = outline->contours[n];
    // Ends must rise strictly, so each contour has at least one point. With 7 points, ends 2, 6
    // pass, while 2, 2 fail on the second contour.
    if (next <= end || next >= n_points) return OB_Err_Invalid_Argument;
    end = next;
  }
  // The last contour must take in the last point: with 7 points, ends 2, 5 would leave point 6
  // outside any contour.
  return end == n_points - 1 ? OB_Err_Ok : OB_Err_Invalid_Argument;
}

// ---- geometry -------------------------------------------------------------------

void KZ_OB_Outline_Translate(const OB_Outline* outline, OB_Pos xOffset, OB_Pos yOffset) {
  if (!outline) return;
  for (OB_Int32 n = 0; n < outline->n_points; n++) {
    OB_Vector& v = outline->points[n];
    v.x = ob::WrapAdd(v.x, xOffset);
    v.y = ob::WrapAdd(v.y, yOffset);
  }
}

void KZ_OB_Vector_Transform(OB_Vector* vector, const OB_Matrix* matrix) {
  if (!vector || !matrix) return;
  // Both results are computed before either is stored, since the y row still needs the old x.
  OB_Pos x = ob::WrapAdd(KZ_OB_MulFix(vector->x, matrix->xx), KZ_OB_MulFix(vector->y, matrix->xy));
  OB_Pos y = ob::WrapAdd(KZ_OB_MulFix(vector->x, matrix->yx), KZ_OB_MulFix(vector->y, matrix->yy));
  vector->x = x;
  vector->y = y;
}

void KZ_OB_Outline_Transform(const OB_Outline* outline, const OB_Matrix* matrix) {
  if (!outline || !matrix) return;
  for (OB_Int32 n = 0; n < outline->n_points; n++)
    KZ_OB_Vector_Transform(&outline->points[n], matrix);
}

void KZ_OB_Outline_Reverse(OB_Outline* outline) {
  if (!OB_Outline_IsWalkable(outline)) return;
  OB_Int32 first = 0;
  for (OB_Int32 c = 0; c < outline->n_contours; c++) {
    OB_Int32 last = outline->contours[c];
    // Swaps inward from both ends, tags along with points so each keeps its kind. A contour of
    // points 4 to 7 swaps 4 with 7 and 5 with 6; the contour ends stay valid because no point
    // leaves its contour.
    for (OB_Int32 i = first, j = last; i < j; i++, j--) {
      OB_Vector p = outline->points[i];
      outline->points[i] = outline->points[j];
      outline->points[j] = p;
      OB_Byte t = outline->tags[i];
      outline->tags[i] = outline->tags[j];
      outline->tags[j] = t;
    }
    first = last + 1;
  }
  // Reversed contours wind the other way, so the fill flag is toggled with them. A second call
  // restores both points and flag.
  outline->flags ^= OB_OUTLINE_REVERSE_FILL;
}

// The box covers control points as well as on-curve points, so it can be larger than the curve
// itself.
void KZ_OB_Outline_Get_CBox(const OB_Outline* outline, OB_BBox* acbox) {
  if (!outline || !acbox) return;
  if (outline->n_points <= 0 || !outline->points) {
    *acbox = OB_BBox{};
    return;
  }
  // Two points at a time: lanes x, y, x, y hold the running minima and maxima,
  // seeded with the first point.
  typedef OB_Pos Lanes __attribute__((vector_size(16)));
  const OB_Vector* points = outline->points;
  const OB_Int32 n_points = outline->n_points;
  Lanes lo = {points[0].x, points[0].y, points[0].x, points[0].y};
  Lanes hi = lo;
  OB_Int32 n = 1;
  // Point 0 is the seed, so pairs start at 1. With 4 points the loop takes 1 and 2 and leaves 3
  // for the step below; with 3 points nothing is left over.
  for (; n + 1 < n_points; n += 2) {
    Lanes v;
    memcpy(&v, points + n, sizeof(v));
    // The comparison works lane by lane, so each lane picks its own minimum or maximum.
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  if (n < n_points) {
    // The odd point is doubled to fill all lanes; reading a pair here would run past the array.
    const Lanes v = {points[n].x, points[n].y, points[n].x, points[n].y};
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  // Lanes 0 and 2 both hold x candidates, lanes 1 and 3 y candidates; folding each pair gives the
  // final box.
  const OB_Pos x_min = lo[0] < lo[2] ? lo[0] : lo[2], y_min = lo[1] < lo[3] ? lo[1] : lo[3];
  const OB_Pos x_max = hi[0] > hi[2] ? hi[0] : hi[2], y_max = hi[1] > hi[3] ? hi[1] : hi[3];
  *acbox = OB_BBox{x_min, y_min, x_max, y_max};
}

// ---- decomposition ---------------------------------------------------------------

OB_Error KZ_OB_Outline_Decompose(OB_Outline* outline, const OB_Outline_Funcs* funcs, void* user) {
  if (!outline || !funcs) return OB_Err_Invalid_Argument;
  // Only counts and contour ends are verified up front. A bad tag sequence is found during the
  // walk, when callbacks may already have run, so a caller must discard partial output on error.
  if (!OB_Outline_IsWalkable(outline)) return OB_Err_Invalid_Outline;
  const OB_Int32 shift = funcs->shift;
  const OB_Pos delta = funcs->delta;
  int error = 0;

  OB_Int32 first = 0;
  for (OB_Int32 c = 0; c < outline->n_contours; c++) {
    const OB_Int32 last = outline->contours[c];
    OB_Int32 limit = last;
    OB_Vector v_start = Scaled(outline->points[first], shift, delta);
    const OB_Vector v_last = Scaled(outline->points[last], shift, delta);
    OB_Int32 index = first;  // the point the walk stands on

    switch (Kind(outline->tags[first])) {
      case OB_CURVE_TAG_CUBIC:
        // A contour cannot open on a cubic control, since there is no start point to draw from.
        return OB_Err_Invalid_Outline;
      case OB_CURVE_TAG_CONIC:
        // Start at the last point when it is on-curve, else between first and last.
        if (Kind(outline->tags[last]) == OB_CURVE_TAG_ON) {
          // The last point now serves as the start, so it is taken off the range and not visited
          // again at the end.
          v_start = v_last;
          limit--;
        } else {
          v_start = Mid(v_start, v_last);
        }
        // Steps back so that the loop's first increment lands on the first point again, this time
        // as a conic control.
        index--;
        break;
      default:
        break;
    }

    error = funcs->move_to(&v_start, user);
    // Any non-zero callback result stops the walk and is returned to the caller unchanged.
    if (error) return error;

    bool closed = false;
    while (index < limit && !closed) {
      index++;
      int kind = Kind(outline->tags[index]);
      if (kind == OB_CURVE_TAG_ON) {
        OB_Vector vec = Scaled(outline->points[index], shift, delta);
        error = funcs->line_to(&vec, user);
      } else if (kind == OB_CURVE_TAG_CONIC) {
        OB_Vector v_control = Scaled(outline->points[index], shift, delta);
        for (;;) {
          // The contour ends on a control point, so the curve runs to the start. Marking it closed
          // suppresses the final line.
          if (index >= limit) {
            error = funcs->conic_to(&v_control, &v_start, user);
            closed = true;
            break;
          }
          index++;
          OB_Vector vec = Scaled(outline->points[index], shift, delta);
          int next = Kind(outline->tags[index]);
          if (next == OB_CURVE_TAG_ON) {
            error = funcs->conic_to(&v_control, &vec, user);
            break;
          }
          if (next != OB_CURVE_TAG_CONIC) return OB_Err_Invalid_Outline;
          // Two conic controls in a row imply an on-curve point halfway between them: controls (0,
          // 0) and (10, 4) end the first arc at (5, 2), and the second control then opens the next
          // arc.
          OB_Vector v_middle = Mid(v_control, vec);
          error = funcs->conic_to(&v_control, &v_middle, user);
          if (error) return error;
          v_control = vec;
        }
      } else {
        // Cubic control: exactly one more cubic control must follow.
        if (index + 1 > limit || Kind(outline->tags[index + 1]) != OB_CURVE_TAG_CUBIC)
          return OB_Err_Invalid_Outline;
        OB_Vector vec1 = Scaled(outline->points[index], shift, delta);
        OB_Vector vec2 = Scaled(outline->points[index + 1], shift, delta);
        index += 2;
        // The index now names the curve's end point. With limit 5 and controls at 4 and 5 it is 6,
        // past the contour, so the curve ends at the start point instead.
        if (index <= limit) {
          OB_Vector vec = Scaled(outline->points[index], shift, delta);
          error = funcs->cubic_to(&vec1, &vec2, &vec, user);
        } else {
          error = funcs->cubic_to(&vec1, &vec2, &v_start, user);
          closed = true;
        }
      }
      if (error) return error;
    }

    // Sent even when the last point already coincides with the start, so line_to can receive a
    // line of zero length.
    if (!closed) {
      error = funcs->line_to(&v_start, user);
      if (error) return error;
    }
    first = last + 1;
  }
  return OB_Err_Ok;
}

// ---- orientation ---------------------------------------------------------------------

namespace {

constexpr OB_Pos kOrientationFar = 32768;

// Vote of one horizontal ray across a contour: 0 when the leftmost crossing
// rises and the rightmost falls, 1 for the opposite, 2 without a decision.
int RayVote(const OB_Vector* points, OB_Int32 first, OB_Int32 last, OB_Int64 ray) {
  for (;;) {
    bool restart = false;
    OB_Int64 left_x = kOrientationFar, right_x = -kOrientationFar;
    OB_Int32 left_edge = -1, right_edge = -1;
    // Starting with the last point as predecessor brings in the closing edge.
    OB_Int32 prev = last;
    for (OB_Int32 n = first; n <= last; prev = n, n++) {
      const OB_Vector& p = points[n];
      const OB_Vector& q = points[prev];
      // A ray through a vertex would make the crossing ambiguous, so it moves up by one and the
      // whole scan starts over. The loop ends because the contour has finitely many heights; a ray
      // pushed above them all crosses nothing and yields 2.
      if (p.y == ray || q.y == ray) {
        ray++;
        restart = true;
        break;
      }
      if ((p.y > ray && q.y > ray) || (p.y < ray && q.y < ray)) continue;
      OB_Int32 dx = ob::WrapSub(p.x, q.x);
      OB_Int32 dr = static_cast<OB_Int32>(ray - q.y);
      OB_Int32 dy = ob::WrapSub(p.y, q.y);
      // Interpolates along the edge. From q = (0, 0) to p = (10, 20), ray 10 gives 10 * 10 / 20 +
      // 0 = 5. dy cannot be zero, because the two ends lie strictly on opposite sides of the ray.
      OB_Int64 x = static_cast<OB_Int64>(KZ_OB_MulDiv(dx, dr, dy)) + q.x;
      if (x < left_x) {
        left_x = x;
        left_edge = n;
      }
      if (x > right_x) {
        right_x = x;
        right_edge = n;
      }
    }
    if (restart) continue;
    if (left_edge < 0 || right_edge < 0) return 2;
    // An edge is known by its end point n, so its start is the point before it, wrapping to the
    // last one of the contour.
    auto rises = [&](OB_Int32 n) {
      OB_Int32 pn = n == first ? last : n - 1;
      return points[pn].y < points[n].y;
    };
    bool left_rises = rises(left_edge), right_rises = rises(right_edge);
    if (left_rises && !right_rises) return 0;
    if (!left_rises && right_rises) return 1;
    return 2;
  }
}

}  // namespace

OB_Orientation KZ_OB_Outline_Get_Orientation(OB_Outline* outline) {
  if (!outline || outline->n_points <= 0) return OB_ORIENTATION_TRUETYPE;
  if (!OB_Outline_IsWalkable(outline)) return OB_ORIENTATION_TRUETYPE;
  const OB_Vector* points = outline->points;

  // The leftmost contour of at least three points with a box of non-zero size.
  OB_Pos best_xmin = kOrientationFar;
  OB_Int32 best_first = -1, best_last = -1;
  OB_Pos best_ymin = 0, best_ymax = 0;
  OB_Int32 first = 0;
  for (OB_Int32 c = 0; c < outline->n_contours; c++) {
    OB_Int32 last = outline->contours[c];
    // Fewer than three points enclose no area and give no useful direction.
    if (last - first + 1 >= 3) {
      OB_Pos xmin = kOrientationFar, ymin = kOrientationFar;
      OB_Pos xmax = -kOrientationFar, ymax = -kOrientationFar;
      for (OB_Int32 n = first; n <= last; n++) {
        const OB_Vector& v = points[n];
        if (v.x < xmin) xmin = v.x;
        if (v.x > xmax) xmax = v.x;
        if (v.y < ymin) ymin = v.y;
        if (v.y > ymax) ymax = v.y;
      }
      // The strict comparison keeps the earlier contour when two share the same left side, and
      // flat boxes are passed over.
      if (xmin < best_xmin && xmin != xmax && ymin != ymax) {
        best_xmin = xmin;
        best_first = first;
        best_last = last;
        best_ymin = ymin;
        best_ymax = ymax;
      }
    }
    first = last + 1;
  }
  if (best_first < 0) return OB_ORIENTATION_TRUETYPE;

  OB_Int64 ymin = best_ymin, ymax = best_ymax;
  // The rays lie at a quarter, half and three quarters of the height: a box from 0 to 100 is cut
  // at 25, 50 and 75. The 64-bit copies keep 3 * ymax from overflowing.
  int r0 = RayVote(points, best_first, best_last, (3 * ymin + ymax) >> 2);
  int r1 = RayVote(points, best_first, best_last, (ymin + ymax) >> 1);
  int r2 = RayVote(points, best_first, best_last, (ymin + 3 * ymax) >> 2);
  // Two equal votes decide, and an undecided 2 never counts: votes 0, 2, 0 give 0. The vote is
  // cast straight to the enum, so RayVote's 0 and 1 must keep matching its values. Without a
  // majority the TrueType direction is returned.
  if (r0 != 2 && (r0 == r1 || r0 == r2)) return static_cast<OB_Orientation>(r0);
  if (r1 != 2 && r1 == r2) return static_cast<OB_Orientation>(r1);
  return OB_ORIENTATION_TRUETYPE;
}

// ---- emboldening -----------------------------------------------------------------------

// The legacy level has an emboldening export of its own (legacy/outline_tools.cpp).
#if !OMBREL_LEVEL_LEGACY
OB_Error KZ_OB_Outline_Embolden(OB_Outline* outline, OB_Pos strength) {
  if (!outline) return OB_Err_Invalid_Argument;
  // Each side of a shape moves by half the strength. Integer division turns 1 and -1 into 0, which
  // leaves the outline untouched.
  strength /= 2;
  if (strength == 0) return OB_Err_Ok;
  if (!OB_Outline_IsWalkable(outline)) return OB_Err_Invalid_Outline;

  OB_Orientation orientation = KZ_OB_Outline_Get_Orientation(outline);
  if (orientation == OB_ORIENTATION_NONE)
    return outline->n_contours ? OB_Err_Invalid_Argument : OB_Err_Ok;
  const OB_Angle rotate = orientation == OB_ORIENTATION_TRUETYPE ? -OB_ANGLE_PI2 : OB_ANGLE_PI2;

  OB_Vector* points = outline->points;
  OB_Int32 first = 0;
  for (OB_Int32 c = 0; c < outline->n_contours; c++) {
    const OB_Int32 last = outline->contours[c];
    // Neighbours are read from the unchanged coordinates.
    const OB_Vector v_first = points[first];
    OB_Vector v_prev = points[last];
    OB_Vector v_cur = v_first;
    for (OB_Int32 n = first; n <= last; n++) {
      // The last point takes the saved v_first, since points[first] has been moved by then.
      OB_Vector v_next = n < last ? points[n + 1] : v_first;
      OB_Vector in = {ob::WrapSub(v_cur.x, v_prev.x), ob::WrapSub(v_cur.y, v_prev.y)};
      OB_Vector out = {ob::WrapSub(v_next.x, v_cur.x), ob::WrapSub(v_next.y, v_cur.y)};
      OB_Angle angle_in = KZ_OB_Atan2(in.x, in.y);
      OB_Angle angle_out = KZ_OB_Atan2(out.x, out.y);
      OB_Angle diff = KZ_OB_Angle_Diff(angle_in, angle_out);
      OB_Fixed scale = KZ_OB_Cos(diff / 2);
      OB_Vector shift = {0, 0};
      // Where the contour nearly doubles back, the cosine of half the turn is close to zero and
      // dividing by it would throw the point far out. Such a point gets no corner shift, only the
      // strength added below.
      if (scale <= -0x4000 || scale >= 0x4000) {
        OB_Fixed d = KZ_OB_DivFix(strength, scale);
        KZ_OB_Vector_From_Polar(&shift, d, ob::WrapSub(ob::WrapAdd(angle_in, diff / 2), rotate));
      }
      // Adding the strength again keeps the left and bottom sides in place. For a square and
      // strength 64, halved to 32, the left side moves by -32 + 32 = 0 and the right side by 32 +
      // 32 = 64.
      points[n].x = ob::WrapAdd(ob::WrapAdd(v_cur.x, shift.x), strength);
      points[n].y = ob::WrapAdd(ob::WrapAdd(v_cur.y, shift.y), strength);
      v_prev = v_cur;
      v_cur = v_next;
    }
    first = last + 1;
  }
  return OB_Err_Ok;
}
#endif

// ---- rendering ---------------------------------------------------------------------------

OB_Error KZ_OB_Outline_Render(OB_Library library, OB_Outline* outline, OB_Raster_Params* params) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!outline || !params) return OB_Err_Invalid_Argument;
  if (!OB_Outline_IsWalkable(outline)) return OB_Err_Invalid_Outline;

  params->source = outline;
  OB_Renderer renderer = library->cur_renderer;
  OB_ListNode node = library->renderers.head;
  if (!renderer) return OB_Err_Cannot_Render_Glyph;
  OB_Renderer first = renderer;
  for (;;) {
    // A renderer without a scan converter cannot take an outline either.
    OB_Error error = renderer->raster_render ? renderer->raster_render(renderer->raster, params)
                                             : OB_Err_Cannot_Render_Glyph;
    if (!error) break;
    // Only the low byte is compared, so higher bits in the code do not matter. Cannot-render is
    // the one answer that moves on to another renderer; other errors end the search at once.
    if ((error & 0xFF) != OB_Err_Cannot_Render_Glyph) return error;
    renderer = OB_Renderer_FindByFormat(library, OB_GLYPH_FORMAT_OUTLINE, &node);
    if (!renderer) return error;
  }
  // A fallback that succeeded is handed to KZ_OB_Set_Renderer; when the first choice worked, the
  // library is left alone.
  if (renderer != first) KZ_OB_Set_Renderer(library, renderer, 0, nullptr);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Outline_Get_Bitmap(OB_Library library, OB_Outline* outline,
                                  const OB_Bitmap* abitmap) {
  if (!abitmap) return OB_Err_Invalid_Argument;
  OB_Raster_Params params{};
  params.target = abitmap;
  // These three pixel modes ask for anti-aliased output; for other modes the flags stay zero. The
  // library and outline are checked in KZ_OB_Outline_Render, which also fills in params.source.
  if (abitmap->pixel_mode == OB_PIXEL_MODE_GRAY || abitmap->pixel_mode == OB_PIXEL_MODE_LCD ||
      abitmap->pixel_mode == OB_PIXEL_MODE_LCD_V)
    params.flags |= OB_RASTER_FLAG_AA;
  return KZ_OB_Outline_Render(library, outline, &params);
}
