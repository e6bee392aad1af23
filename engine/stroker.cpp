// The stroker: every segment of a path is offset by the radius to both sides into
// two borders, corners are joined, open paths get caps, and the borders are
// exported into an outline.
#include "ombrel/stroker.h"

#include "engine/fixed_point_internal.h"
#include "engine/glyph_internal.h"
#include "engine/memory.h"
#include "engine/outline_internal.h"
#include "ombrel/errors.h"

namespace {

// Angles are 16.16 degrees, so 0x1E0000 is 30 times 0x10000. IsSmall compares strictly: a turn of
// exactly 30 degrees still counts as large and causes a split.
constexpr OB_Angle kSmallTurn = 0x1E0000;  // 30 degrees: arcs below it are offset as they are
// Positions on the conic stack move by 2, so the last split starts at 28 and writes up to entry
// 32, and the piece then read at 30 ends there too. The stack therefore needs this limit plus 3
// entries; change the two together.
constexpr OB_Int32 kConicStackLimit = 30;  // split conics while the stack is below this point
// The cubic position moves by 3: the last split starts at 30 and writes entry 36, which is why the
// stack has this limit plus 5 entries.
constexpr OB_Int32 kCubicStackLimit = 32;
// In the same 16.16 degrees this is under a thousandth of a degree. It keeps the division by the
// sine in OutsideJoin away from half turns next to zero.
constexpr OB_Angle kMiterMinHalfTurn = 57;  // clipped miters need a half turn above this
// Point and contour counts of an outline are stored as signed 16-bit numbers, and this is the
// largest one.
constexpr OB_Int32 kMaxOutlineCount = 32767;

// ---- vectors --------------------------------------------------------------------

OB_Vector Add(OB_Vector a, OB_Vector b) { return {ob::WrapAdd(a.x, b.x), ob::WrapAdd(a.y, b.y)}; }
OB_Vector Sub(OB_Vector a, OB_Vector b) { return {ob::WrapSub(a.x, b.x), ob::WrapSub(a.y, b.y)}; }
OB_Vector Polar(OB_Fixed length, OB_Angle angle) {
  OB_Vector v;
  KZ_OB_Vector_From_Polar(&v, length, angle);
  return v;
}
// An exact comparison, unlike IsPoint, which tolerates a difference of one unit on each axis.
bool Equal(OB_Vector a, OB_Vector b) { return a.x == b.x && a.y == b.y; }
// A difference vector too short to have a direction of its own.
bool IsPoint(OB_Vector d) { return d.x >= -1 && d.x <= 1 && d.y >= -1 && d.y <= 1; }
OB_Angle AngleOf(OB_Vector d) { return KZ_OB_Atan2(d.x, d.y); }

// Rotation of a direction towards a side: +90 degrees for border 0, -90 for border 1.
OB_Angle SideRotation(int side) { return side == 0 ? OB_ANGLE_PI2 : -OB_ANGLE_PI2; }

// ---- borders ----------------------------------------------------------------------

OB_Error BorderGrow(OB_StrokeBorder border, OB_UInt32 n) {
  // The sum is taken in 64 bits so that a large point count plus n cannot wrap and pass the
  // capacity test.
  OB_UInt64 need = static_cast<OB_UInt64>(border->num_points) + n;
  if (need <= border->max_points) return 0;
  // Capacity grows by half plus 16, so an empty border gets past zero: 0 becomes 16, then 40, then
  // 76. The loop repeats until a large request fits.
  OB_UInt64 cap = border->max_points;
  while (cap < need) cap += cap / 2 + 16;
  // Points are 8 bytes each; the memory object takes signed 32-bit sizes.
  if (cap > 0x7FFFFFFF / sizeof(OB_Vector)) return OB_Err_Array_Too_Large;
  OB_Int32 old_cap = static_cast<OB_Int32>(border->max_points);
  OB_Int32 new_cap = static_cast<OB_Int32>(cap);
  OB_Error error = ob::Resize(border->memory, border->points, old_cap, new_cap);
  if (error) return error;
  error = ob::Resize(border->memory, border->tags, old_cap, new_cap);
  if (error) return error;
  // Raised only after both arrays have grown. If the tags fail to resize, the old capacity stands
  // and no later append can write past the shorter array.
  border->max_points = static_cast<OB_UInt32>(new_cap);
  return 0;
}

// Does no bounds check: BorderGrow must have made room first. Points and tags are parallel arrays
// and must be written together.
void BorderAppend(OB_StrokeBorder border, OB_Vector p, OB_Byte tag) {
  border->points[border->num_points] = p;
  border->tags[border->num_points] = tag;
  border->num_points++;
}

// While the border is movable its last point is provisional, and the new point replaces it. A line
// from (0,0) to (100,0) with radius 10 leaves border 0 ending at (100,10); a left turn of 90
// degrees then moves that point to (90,10), where the two offset sides meet, if the miter limit
// allows it.
OB_Error BorderLineTo(OB_StrokeBorder border, OB_Vector to, bool movable) {
  if (border->movable && border->num_points > 0) {
    border->points[border->num_points - 1] = to;
  } else {
    OB_Error error = BorderGrow(border, 1);
    if (error) return error;
    BorderAppend(border, to, OB_STROKE_TAG_ON);
  }
  border->movable = movable;
  return 0;
}

// The curve starts at the border's last point, so that point is kept even if it was movable.
// Clearing movable afterwards makes the next corner add its points instead of pulling the curve's
// end away.
OB_Error BorderConicTo(OB_StrokeBorder border, OB_Vector control, OB_Vector to) {
  OB_Error error = BorderGrow(border, 2);
  if (error) return error;
  BorderAppend(border, control, 0);
  BorderAppend(border, to, OB_STROKE_TAG_ON);
  border->movable = 0;
  return 0;
}

// Room for all three points is secured before the first is written, so a failed allocation cannot
// leave half a curve on the border.
OB_Error BorderCubicTo(OB_StrokeBorder border, OB_Vector control1, OB_Vector control2,
                       OB_Vector to) {
  OB_Error error = BorderGrow(border, 3);
  if (error) return error;
  BorderAppend(border, control1, OB_STROKE_TAG_CUBIC);
  BorderAppend(border, control2, OB_STROKE_TAG_CUBIC);
  BorderAppend(border, to, OB_STROKE_TAG_ON);
  border->movable = 0;
  return 0;
}

// Ends the open sub-path: its last point, which holds the adjusted start, takes the
// place of the first one. A sub-path of at most one point is dropped.
void BorderClose(OB_StrokeBorder border, bool reverse) {
  // A negative start means that no sub-path is open, which makes closing twice harmless.
  if (border->start < 0) return;
  OB_UInt32 start = static_cast<OB_UInt32>(border->start);
  if (border->num_points <= start + 1) {
    border->num_points = start;
  } else {
    // The corner or cap at the end of a sub-path can move its start, and it leaves the result as
    // the last point. Copying that point over the first and dropping it closes the contour without
    // a duplicate.
    border->num_points--;
    border->points[start] = border->points[border->num_points];
    // The first point stays in place and the rest is turned round: p0 p1 p2 p3 becomes p0 p3 p2
    // p1. Tags travel with their points, so control points keep their kind.
    if (reverse) {
      for (OB_UInt32 i = start + 1, j = border->num_points - 1; i < j; i++, j--) {
        OB_Vector p = border->points[i];
        border->points[i] = border->points[j];
        border->points[j] = p;
        OB_Byte t = border->tags[i];
        border->tags[i] = border->tags[j];
        border->tags[j] = t;
      }
    }
    // Both marks are added with OR to keep the point kind. When a single point is left they land
    // on the same tag, which BorderCount accepts as a whole contour.
    border->tags[start] |= OB_STROKE_TAG_BEGIN;
    border->tags[border->num_points - 1] |= OB_STROKE_TAG_END;
  }
  border->start = -1;
  border->movable = 0;
}

// Closing first ends a sub-path that is still open, without reversal. Movable must be off before
// the new point is written, or it would replace the last point of the previous contour.
OB_Error BorderMoveTo(OB_StrokeBorder border, OB_Vector to) {
  BorderClose(border, false);
  border->start = static_cast<OB_Int32>(border->num_points);
  border->movable = 0;
  return BorderLineTo(border, to, false);
}

// An arc of the given radius around center, from angle_start through angle_diff,
// as cubic pieces of at most 90 degrees starting at the border's current point.
OB_Error BorderArcTo(OB_StrokeBorder border, OB_Vector center, OB_Fixed radius,
                     OB_Angle angle_start, OB_Angle angle_diff) {
  // Starting from the point already on the border avoids a small gap from rounding between that
  // point and a freshly computed one.
  OB_Vector a = border->num_points > 0 ? border->points[border->num_points - 1]
                                       : Add(center, Polar(radius, angle_start));
  OB_Angle angle = angle_start;
  OB_Angle total = angle_diff;
  // The tangent is 90 degrees ahead of the radius for a positive arc and 90 degrees behind it for
  // a negative one.
  OB_Angle normal = total > 0 ? OB_ANGLE_PI2 : -OB_ANGLE_PI2;
  while (total != 0) {
    // An arc of 200 degrees is drawn in steps of 90, 90 and 20. The remainder reaches exactly
    // zero, which ends the loop; a zero turn adds nothing.
    OB_Angle step = total;
    if (step > OB_ANGLE_PI2) step = OB_ANGLE_PI2;
    if (step < -OB_ANGLE_PI2) step = -OB_ANGLE_PI2;
    OB_Angle next = angle + step;
    OB_Angle half = (step < 0 ? -step : step) / 2;
    OB_Vector b = Add(center, Polar(radius, next));
    // Length of the control arms: radius * 4 sin(h) / (3 (1 + cos(h))), with h half of the step.
    // For a 90 degree step h is 45 and the arm is about 0.552 of the radius.
    OB_Fixed length = KZ_OB_MulDiv(radius, KZ_OB_Sin(half) * 4, (0x10000 + KZ_OB_Cos(half)) * 3);
    OB_Vector a2 = Add(a, Polar(length, angle + normal));
    OB_Vector b2 = Add(b, Polar(length, next - normal));
    OB_Error error = BorderCubicTo(border, a2, b2, b);
    if (error) return error;
    a = b;
    angle = next;
    total -= step;
  }
  return 0;
}

// Counts the border's points and contours; an unbalanced sub-path leaves it invalid.
void BorderCount(OB_StrokeBorder border, OB_UInt32* anum_points, OB_UInt32* anum_contours) {
  // Each contour must run from a BEGIN mark to an END mark, with no point outside such a pair and
  // no BEGIN inside one. The scan stops at the first breach, and both counts are then reported as
  // zero.
  OB_UInt32 contours = 0;
  bool in_contour = false;
  bool ok = true;
  for (OB_UInt32 i = 0; i < border->num_points && ok; i++) {
    OB_Byte tag = border->tags[i];
    if (tag & OB_STROKE_TAG_BEGIN) {
      if (in_contour) ok = false;
      in_contour = true;
    } else if (!in_contour) {
      ok = false;
    }
    if (tag & OB_STROKE_TAG_END) {
      in_contour = false;
      contours++;
    }
  }
  if (in_contour) ok = false;
  // Exporting depends on this flag, so the counts have to be asked for before a border can be
  // exported.
  border->valid = ok;
  *anum_points = ok ? border->num_points : 0;
  *anum_contours = ok ? contours : 0;
}

void BorderExport(OB_StrokeBorder border, OB_Outline* outline) {
  // The border is appended behind the points already in the outline, which lets a second border
  // follow the first. The outline's counts must therefore be meaningful on entry.
  OB_Int32 base = outline->n_points;
  if (base < 0 || outline->n_contours < 0) return;
  // The caller made room; counts that the 16-bit fields cannot hold are refused.
  OB_UInt32 contours = 0;
  for (OB_UInt32 i = 0; i < border->num_points; i++)
    if (border->tags[i] & OB_STROKE_TAG_END) contours++;
  // A refusal is silent and leaves the outline as it was, since nothing has been written yet.
  if (static_cast<OB_UInt64>(base) + border->num_points > kMaxOutlineCount ||
      static_cast<OB_UInt64>(outline->n_contours) + contours > kMaxOutlineCount)
    return;
  OB_Int32 n_contours = outline->n_contours;
  for (OB_UInt32 i = 0; i < border->num_points; i++) {
    OB_Int32 index = base + static_cast<OB_Int32>(i);
    OB_Byte tag = border->tags[i];
    outline->points[index] = border->points[i];
    // ON is tested first, and a point with neither kind bit is a conic control, matching the 0
    // that BorderConicTo writes.
    outline->tags[index] = (tag & OB_STROKE_TAG_ON)      ? OB_CURVE_TAG_ON
                           : (tag & OB_STROKE_TAG_CUBIC) ? OB_CURVE_TAG_CUBIC
                                                         : OB_CURVE_TAG_CONIC;
    // Contour ends are indices into the whole outline: with 10 points already there, an END mark
    // on border point 3 is stored as 13.
    if (tag & OB_STROKE_TAG_END) outline->contours[n_contours++] = static_cast<OB_Int16>(index);
  }
  outline->n_points = static_cast<OB_Int16>(base + static_cast<OB_Int32>(border->num_points));
  outline->n_contours = static_cast<OB_Int16>(n_contours);
}

// The arrays and their capacity are kept for the next path. Clearing valid blocks exports until
// the new contents have been counted.
void BorderReset(OB_StrokeBorder border) {
  border->num_points = 0;
  border->start = -1;
  border->movable = 0;
  border->valid = 0;
}

// ---- stroker steps ------------------------------------------------------------------

OB_Error SubPathStart(OB_Stroker stroker, OB_Angle angle) {
  // Border 0 lies 90 degrees ahead of the direction and border 1 opposite. Starting at (0,0) in
  // direction 0 with radius 10, they begin at (0,10) and (0,-10).
  OB_Vector delta = Polar(stroker->radius, angle + OB_ANGLE_PI2);
  OB_Error error = BorderMoveTo(&stroker->borders[0], Add(stroker->center, delta));
  if (error) return error;
  error = BorderMoveTo(&stroker->borders[1], Sub(stroker->center, delta));
  if (error) return error;
  // EndSubPath needs the first direction again, for the closing corner or for the cap at the
  // start.
  stroker->subpath_angle = angle;
  stroker->first_point = 0;
  return 0;
}

// The arc of a round join or cap on one side, through the turn from angle_in.
OB_Error RoundJoin(OB_Stroker stroker, int side) {
  OB_StrokeBorder border = &stroker->borders[side];
  OB_Angle rotate = SideRotation(side);
  OB_Angle turn = KZ_OB_Angle_Diff(stroker->angle_in, stroker->angle_out);
  // A half turn could sweep either way. This picks the arc that passes through the incoming
  // direction, that is round the front of the end: -180 degrees for border 0 and +180 for border
  // 1.
  if (turn == OB_ANGLE_PI) turn = -2 * rotate;
  OB_Error error =
      BorderArcTo(border, stroker->center, stroker->radius, stroker->angle_in + rotate, turn);
  border->movable = 0;
  return error;
}

OB_Error InsideJoin(OB_Stroker stroker, int side) {
  OB_StrokeBorder border = &stroker->borders[side];
  OB_Angle rotate = SideRotation(side);
  OB_Angle turn = KZ_OB_Angle_Diff(stroker->angle_in, stroker->angle_out);
  // Half of the turn; a full reversal is given 90 degrees towards the side, where the cosine is
  // about zero and the limit test below keeps it from being divided by.
  OB_Angle theta = turn == OB_ANGLE_PI ? rotate : turn / 2;
  OB_Fixed cosine = KZ_OB_Cos(theta);
  OB_Vector delta;
  // The offset sides meet at radius / cos(theta), so this tests whether that distance exceeds
  // radius * miter_limit. With a limit of 4, a turn of 90 degrees gives 4 * 0.707 = 2.83 and the
  // sides are joined; a turn of 160 gives 4 * 0.174 = 0.69 and they are not.
  if (KZ_OB_MulFix(stroker->miter_limit, cosine) < 0x10000) {
    // The offset sides meet too far away: keep the incoming end and start anew.
    delta = Polar(stroker->radius, stroker->angle_out + rotate);
    border->movable = 0;
  } else {
    delta = Polar(KZ_OB_DivFix(stroker->radius, cosine), stroker->angle_in + theta + rotate);
  }
  // After a line this moves its provisional end onto the meeting point; after a curve, or in the
  // case above, it adds a point. The result is fixed, so the next segment continues from it.
  return BorderLineTo(border, Add(stroker->center, delta), false);
}

OB_Error OutsideJoin(OB_Stroker stroker, int side) {
  OB_StrokeBorder border = &stroker->borders[side];
  OB_Angle rotate = SideRotation(side);
  OB_Error error = 0;
  if (stroker->line_join == OB_STROKER_LINEJOIN_ROUND) {
    error = RoundJoin(stroker, side);
  } else if (stroker->line_join == OB_STROKER_LINEJOIN_BEVEL) {
    // A straight cut from the incoming end to the outgoing start; both stay.
    border->movable = 0;
    error = BorderLineTo(
        border, Add(stroker->center, Polar(stroker->radius, stroker->angle_out + rotate)), false);
  } else {
    OB_Angle turn = KZ_OB_Angle_Diff(stroker->angle_in, stroker->angle_out);
    OB_Angle theta, phi;
    // On a reversal the bisector is undefined, so the join points straight ahead along the
    // incoming direction. Otherwise phi is the outward direction halfway between the normals of
    // the two segments.
    if (turn == OB_ANGLE_PI) {
      theta = rotate;
      phi = stroker->angle_in;
    } else {
      theta = turn / 2;
      phi = stroker->angle_in + theta + rotate;
    }
    OB_Fixed cosine = KZ_OB_Cos(theta);
    OB_Fixed sigma = KZ_OB_MulFix(stroker->miter_limit, cosine);
    // Only the plain miter join is cut off here, and only if its tip would lie beyond radius *
    // miter_limit from the corner.
    bool clipped = stroker->line_join == OB_STROKER_LINEJOIN_MITER && sigma < 0x10000 &&
                   (theta > kMiterMinHalfTurn || theta < -kMiterMinHalfTurn);
    if (clipped) {
      OB_Vector middle =
          Add(stroker->center, Polar(KZ_OB_MulFix(stroker->radius, stroker->miter_limit), phi));
      OB_Fixed sine = KZ_OB_Sin(theta);
      if (sine < 0) sine = -sine;
      // Half the width of the cut, measured where it crosses the offset sides: radius * (1 -
      // sigma) / |sin(theta)|. With radius 10, limit 1 and a turn of 90 degrees this is 10 * 0.293
      // / 0.707, about 4.1. On a reversal sigma is about 0 and the cut is a full radius to each
      // side.
      OB_Fixed length = KZ_OB_MulFix(stroker->radius, KZ_OB_DivFix(0x10000 - sigma, sine));
      // The end on the incoming side comes first, so that it can replace the provisional end of
      // the incoming line and the contour keeps its order.
      error = BorderLineTo(border, Add(middle, Polar(length, phi + rotate)), false);
      if (!error) error = BorderLineTo(border, Add(middle, Polar(length, phi - rotate)), false);
    } else {
      OB_Vector delta = Polar(KZ_OB_DivFix(stroker->radius, cosine), phi);
      error = BorderLineTo(border, Add(stroker->center, delta), false);
    }
  }
  if (error) return error;
  // The start of the outgoing offset is added as movable. A following line replaces it with its
  // own end, which lies on the same straight edge, while a following curve keeps it as its
  // starting point.
  OB_Vector delta = Polar(stroker->radius, stroker->angle_out + rotate);
  return BorderLineTo(border, Add(stroker->center, delta), true);
}

OB_Error ProcessCorner(OB_Stroker stroker) {
  OB_Angle turn = KZ_OB_Angle_Diff(stroker->angle_in, stroker->angle_out);
  // Without a turn the provisional end stays movable, so a line continuing in the same direction
  // simply extends the previous edge.
  if (turn == 0) return 0;
  // A positive turn bends towards border 0, which makes that the inner side. A half turn is
  // positive too, so border 1 gets its outer join.
  int inside = turn < 0 ? 1 : 0;
  OB_Error error = InsideJoin(stroker, inside);
  if (error) return error;
  return OutsideJoin(stroker, 1 - inside);
}

OB_Error Cap(OB_Stroker stroker, OB_Angle angle, int side) {
  OB_StrokeBorder border = &stroker->borders[side];
  OB_Angle rotate = SideRotation(side);
  if (stroker->line_cap == OB_STROKER_LINECAP_ROUND) {
    // The round cap is a join through 180 degrees, so it overwrites both stored angles. Callers
    // must pass the cap's direction in and not count on angle_in afterwards.
    stroker->angle_in = angle;
    stroker->angle_out = angle + OB_ANGLE_PI;
    return RoundJoin(stroker, side);
  }
  OB_Vector base = stroker->center;
  if (stroker->line_cap == OB_STROKER_LINECAP_SQUARE)
    base = Add(base, Polar(stroker->radius, angle));
  // At the end of a line to (100,0) with radius 10, a butt cap gives (100,10) and (100,-10), while
  // a square cap moves both on to x = 110. The first point replaces the line's provisional end.
  OB_Error error = BorderLineTo(border, Add(base, Polar(stroker->radius, angle + rotate)), false);
  if (error) return error;
  return BorderLineTo(border, Add(base, Polar(stroker->radius, angle - rotate)), false);
}

// Appends border 1's open sub-path to border 0 in reverse order, marks cleared.
OB_Error AddReverseLeft(OB_Stroker stroker) {
  OB_StrokeBorder right = &stroker->borders[1];
  OB_StrokeBorder left = &stroker->borders[0];
  if (right->start < 0) return 0;
  OB_UInt32 start = static_cast<OB_UInt32>(right->start);
  OB_UInt32 count = right->num_points > start ? right->num_points - start : 0;
  if (count > 0) {
    OB_Error error = BorderGrow(left, count);
    if (error) return error;
    // The comparison comes before the decrement, so the unsigned index visits the last point down
    // to start and stops correctly even when start is 0.
    for (OB_UInt32 i = right->num_points; i-- > start;)
      BorderAppend(left, right->points[i],
                   right->tags[i] & ~(OB_STROKE_TAG_BEGIN | OB_STROKE_TAG_END));
  }
  // The points now belong to border 0. Removing them here means that an open path yields one
  // contour on border 0 and none on border 1.
  right->num_points = start;
  right->start = -1;
  left->movable = 0;
  right->movable = 0;
  return 0;
}

// Starts the sub-path or joins the corner before a segment leaving at angle.
OB_Error SegmentStart(OB_Stroker stroker, OB_Angle angle) {
  // The first segment has no corner yet: its direction only fixes where the borders begin. Later
  // ones are joined around the current center, so this must run before the center moves to the
  // segment's end.
  if (stroker->first_point) return SubPathStart(stroker, angle);
  stroker->angle_out = angle;
  return ProcessCorner(stroker);
}

// ---- curve splitting --------------------------------------------------------------------

// Arcs on the stacks are stored end first: arc[0] end, arc[1..] controls, last start.
OB_Pos Half(OB_Pos a, OB_Pos b) { return static_cast<OB_Pos>((static_cast<OB_Int64>(a) + b) >> 1); }
// The sum is formed in 64 bits, so two large coordinates cannot overflow; odd sums round down.
OB_Vector Mid(OB_Vector a, OB_Vector b) { return {Half(a.x, b.x), Half(a.y, b.y)}; }

// Expands 3 points to 5 in place. The half nearer the start ends up at arc[2..4], so moving up by
// 2 processes it first and the pieces come out in drawing order. Start (0,0), control (50,100),
// end (100,0) splits at (50,50), with controls (25,50) and (75,50).
void ConicSplit(OB_Vector* arc) {
  arc[4] = arc[2];
  OB_Vector a = Mid(arc[2], arc[1]);
  OB_Vector b = Mid(arc[1], arc[0]);
  arc[3] = a;
  arc[1] = b;
  arc[2] = Mid(a, b);
}

// Expands 4 points to 7 in the same way; the halves share arc[3]. The old start is copied to
// arc[6] first because arc[3] is overwritten later.
void CubicSplit(OB_Vector* arc) {
  arc[6] = arc[3];
  OB_Vector p01 = Mid(arc[3], arc[2]);
  OB_Vector p12 = Mid(arc[2], arc[1]);
  OB_Vector p23 = Mid(arc[1], arc[0]);
  OB_Vector p012 = Mid(p01, p12);
  OB_Vector p123 = Mid(p12, p23);
  arc[5] = p01;
  arc[4] = p012;
  arc[3] = Mid(p012, p123);
  arc[2] = p123;
  arc[1] = p23;
}

// Directions of the pieces of a control polygon. A piece too short to have one
// takes that of its neighbour (the nearer non-degenerate piece); all short: 0.
void PolygonAngles(const OB_Vector* d, int n, OB_Angle* angles) {
  // Sized for a cubic's three pieces, so n must not exceed 3.
  bool point[3];
  bool any = false;
  for (int i = 0; i < n; i++) {
    point[i] = IsPoint(d[i]);
    if (!point[i]) any = true;
  }
  for (int i = 0; i < n; i++) {
    if (!any) {
      angles[i] = 0;
      continue;
    }
    int k = i;
    if (point[i]) {
      // The neighbour after the first piece, before the others, then the one beyond.
      int order[2] = {i == 0 ? 1 : i - 1, i == 0 ? 2 : (i == n - 1 ? i - 2 : i + 1)};
      // For three pieces, a short middle one tries piece 0, then 2, and a short last one tries 1,
      // then 0. With two pieces the second candidate falls outside the range and is rejected by
      // the bounds test.
      for (int j : order) {
        if (j >= 0 && j < n && !point[j]) {
          k = j;
          break;
        }
      }
    }
    angles[i] = AngleOf(d[k]);
  }
}

bool IsSmall(OB_Angle a, OB_Angle b) {
  OB_Angle diff = KZ_OB_Angle_Diff(a, b);
  return diff < kSmallTurn && diff > -kSmallTurn;
}

// A segment whose points all lie on the current point has no direction: drawing
// it at an arbitrary angle would add corners that are not there. It is skipped;
// a sub-path made only of such segments is drawn at angle 0 when it ends (a dot).
bool SkipZeroLength(OB_Stroker stroker, const OB_Vector* points, int n) {
  for (int i = 0; i < n; i++)
    if (!Equal(points[i], stroker->center)) return false;
  // Noted only while no segment has been drawn; once one has, a zero-length segment leaves no
  // trace.
  if (stroker->first_point) stroker->zero_length_start = 1;
  return true;
}

}  // namespace

// ---- exported functions ---------------------------------------------------------------------

OB_Error KZ_OB_Stroker_New(OB_Library library, OB_Stroker* astroker) {
  // The result is cleared before any check, so a failed call leaves the caller with null and not a
  // stale pointer.
  if (astroker) *astroker = nullptr;
  if (!library || !astroker) return OB_Err_Invalid_Argument;
  OB_Error error = 0;
  OB_Stroker stroker = ob::New<OB_StrokerRec>(library->memory, &error);
  if (error) return error;
  stroker->library = library;
  for (OB_StrokeBorderRec& border : stroker->borders) {
    border.memory = library->memory;
    // Index 0 is a valid start, so -1 is needed to say that no sub-path is open.
    border.start = -1;
  }
  *astroker = stroker;
  return 0;
}

void KZ_OB_Stroker_Set(OB_Stroker stroker, OB_Fixed radius, OB_Int32 line_cap, OB_Int32 line_join,
                       OB_Fixed miter_limit) {
  if (!stroker) return;
  stroker->radius = radius;
  stroker->line_cap = line_cap;
  stroker->line_join = line_join;
  stroker->miter_limit = miter_limit;
  // New settings discard the borders built so far, so a change of radius or style cannot be made
  // in the middle of a path.
  KZ_OB_Stroker_Rewind(stroker);
}

void KZ_OB_Stroker_Rewind(OB_Stroker stroker) {
  if (!stroker) return;
  BorderReset(&stroker->borders[0]);
  BorderReset(&stroker->borders[1]);
}

void KZ_OB_Stroker_Done(OB_Stroker stroker) {
  if (!stroker) return;
  // Fetched before the record is released, because it is reached through the record. The library
  // must therefore still exist when the stroker is released.
  OB_Memory memory = stroker->library->memory;
  for (OB_StrokeBorderRec& border : stroker->borders) {
    ob::Free(memory, border.points);
    ob::Free(memory, border.tags);
  }
  OB_Memory_Free(memory, stroker);
}

OB_Error KZ_OB_Stroker_BeginSubPath(OB_Stroker stroker, OB_Vector* to, OB_Bool open) {
  if (!stroker || !to) return OB_Err_Invalid_Argument;
  // Nothing goes onto the borders yet: their first points depend on the direction of the first
  // segment, which SegmentStart supplies.
  stroker->first_point = 1;
  stroker->zero_length_start = 0;
  stroker->subpath_open = open;
  stroker->center = *to;
  stroker->subpath_start = *to;
  return 0;
}

namespace {

// The border ends of a line from center to center at angle 0, just after the start.
OB_Error ZeroLengthLine(OB_Stroker stroker) {
  // Both ends are left movable for the caps to replace. With round caps on an open path the two
  // half circles that follow make a full dot.
  OB_Vector delta = Polar(stroker->radius, OB_ANGLE_PI2);
  OB_Error error = BorderLineTo(&stroker->borders[0], Add(stroker->center, delta), true);
  if (error) return error;
  error = BorderLineTo(&stroker->borders[1], Sub(stroker->center, delta), true);
  if (error) return error;
  stroker->angle_in = 0;
  stroker->zero_length_start = 0;
  return 0;
}

}  // namespace

OB_Error KZ_OB_Stroker_LineTo(OB_Stroker stroker, OB_Vector* to) {
  if (!stroker || !to) return OB_Err_Invalid_Argument;
  if (SkipZeroLength(stroker, to, 1)) return 0;
  OB_Angle angle = AngleOf(Sub(*to, stroker->center));
  OB_Error error = SegmentStart(stroker, angle);
  if (error) return error;
  OB_Vector delta = Polar(stroker->radius, angle + OB_ANGLE_PI2);
  // Movable, because the corner with the next segment may have to pull this end back or push it
  // out.
  error = BorderLineTo(&stroker->borders[0], Add(*to, delta), true);
  if (error) return error;
  error = BorderLineTo(&stroker->borders[1], Sub(*to, delta), true);
  if (error) return error;
  // Updated last: the corner handling above still needed the previous direction and the previous
  // end as its center.
  stroker->angle_in = angle;
  stroker->center = *to;
  return 0;
}

OB_Error KZ_OB_Stroker_ConicTo(OB_Stroker stroker, OB_Vector* control, OB_Vector* to) {
  if (!stroker || !control || !to) return OB_Err_Invalid_Argument;
  OB_Vector given[2] = {*control, *to};
  if (SkipZeroLength(stroker, given, 2)) return 0;
  OB_Vector stack[kConicStackLimit + 3];
  OB_Vector* arc = stack;
  // Stored end first, as ConicSplit expects; the curve starts at the current center.
  arc[0] = *to;
  arc[1] = *control;
  arc[2] = stroker->center;
  bool first_arc = true;
  OB_Angle angle_out = 0;
  while (arc >= stack) {
    OB_Vector d[2] = {Sub(arc[1], arc[2]), Sub(arc[0], arc[1])};
    OB_Angle angles[2];
    PolygonAngles(d, 2, angles);
    // When the stack is full the piece is offset as it is, however much it bends, so the loop
    // always ends.
    if (arc < stack + kConicStackLimit && !IsSmall(angles[0], angles[1])) {
      ConicSplit(arc);
      arc += 2;
      continue;
    }
    // Only the first piece is joined to what came before. The others continue in the direction
    // where the previous piece ended and need no corner.
    if (first_arc) {
      first_arc = false;
      OB_Error error = SegmentStart(stroker, angles[0]);
      if (error) return error;
    }
    OB_Angle theta = KZ_OB_Angle_Diff(angles[0], angles[1]) / 2;
    OB_Angle phi = angles[0] + theta;
    // Moving the control point radius / cos(theta) along the bisecting normal keeps both offset
    // tangents one radius from the originals. For a turn of 20 degrees the factor is 1 / cos(10),
    // about 1.015.
    OB_Fixed length = KZ_OB_DivFix(stroker->radius, KZ_OB_Cos(theta));
    for (int side = 0; side < 2; side++) {
      OB_Angle rotate = SideRotation(side);
      OB_Vector ctrl = Add(arc[1], Polar(length, phi + rotate));
      OB_Vector end = Add(arc[0], Polar(stroker->radius, angles[1] + rotate));
      OB_Error error = BorderConicTo(&stroker->borders[side], ctrl, end);
      if (error) return error;
    }
    angle_out = angles[1];
    arc -= 2;
  }
  stroker->angle_in = angle_out;
  stroker->center = *to;
  return 0;
}

OB_Error KZ_OB_Stroker_CubicTo(OB_Stroker stroker, OB_Vector* control1, OB_Vector* control2,
                               OB_Vector* to) {
  if (!stroker || !control1 || !control2 || !to) return OB_Err_Invalid_Argument;
  OB_Vector given[3] = {*control1, *control2, *to};
  if (SkipZeroLength(stroker, given, 3)) return 0;
  OB_Vector stack[kCubicStackLimit + 5];
  OB_Vector* arc = stack;
  arc[0] = *to;
  arc[1] = *control2;
  arc[2] = *control1;
  arc[3] = stroker->center;
  bool first_arc = true;
  OB_Angle angle_out = 0;
  while (arc >= stack) {
    OB_Vector d[3] = {Sub(arc[2], arc[3]), Sub(arc[1], arc[2]), Sub(arc[0], arc[1])};
    OB_Angle angles[3];
    PolygonAngles(d, 3, angles);
    // Both bends of the control polygon must be small; an S-shaped cubic is split even if its
    // first and last directions agree.
    if (arc < stack + kCubicStackLimit &&
        !(IsSmall(angles[0], angles[1]) && IsSmall(angles[1], angles[2]))) {
      CubicSplit(arc);
      arc += 3;
      continue;
    }
    if (first_arc) {
      first_arc = false;
      OB_Error error = SegmentStart(stroker, angles[0]);
      if (error) return error;
    }
    // Each control point is moved along the bisector of its own bend, by the same rule as the
    // single control of a conic.
    OB_Angle theta1 = KZ_OB_Angle_Diff(angles[0], angles[1]) / 2;
    OB_Angle phi1 = angles[0] + theta1;
    OB_Angle theta2 = KZ_OB_Angle_Diff(angles[1], angles[2]) / 2;
    OB_Angle phi2 = angles[1] + theta2;
    OB_Fixed length1 = KZ_OB_DivFix(stroker->radius, KZ_OB_Cos(theta1));
    OB_Fixed length2 = KZ_OB_DivFix(stroker->radius, KZ_OB_Cos(theta2));
    for (int side = 0; side < 2; side++) {
      OB_Angle rotate = SideRotation(side);
      OB_Vector ctrl1 = Add(arc[2], Polar(length1, phi1 + rotate));
      OB_Vector ctrl2 = Add(arc[1], Polar(length2, phi2 + rotate));
      OB_Vector end = Add(arc[0], Polar(stroker->radius, angles[2] + rotate));
      OB_Error error = BorderCubicTo(&stroker->borders[side], ctrl1, ctrl2, end);
      if (error) return error;
    }
    angle_out = angles[2];
    arc -= 3;
  }
  stroker->angle_in = angle_out;
  stroker->center = *to;
  return 0;
}

OB_Error KZ_OB_Stroker_EndSubPath(OB_Stroker stroker) {
  if (!stroker) return OB_Err_Invalid_Argument;
  OB_Error error;
  if (stroker->first_point) {
    // A sub-path without a segment has started nothing on the borders.
    if (!stroker->zero_length_start) return 0;
    // Only zero-length segments: a line of no length at angle 0.
    error = SubPathStart(stroker, 0);
    if (error) return error;
    error = ZeroLengthLine(stroker);
    if (error) return error;
  }
  // An open path becomes one contour: border 0 forward, the cap at the end, border 1 backward,
  // then the cap at the start. The order matters, as each step continues from border 0's last
  // point.
  if (stroker->subpath_open) {
    error = Cap(stroker, stroker->angle_in, 0);
    if (error) return error;
    error = AddReverseLeft(stroker);
    if (error) return error;
    // The second cap is drawn around the start and faces backwards, hence the half turn added to
    // the first direction.
    stroker->center = stroker->subpath_start;
    error = Cap(stroker, stroker->subpath_angle + OB_ANGLE_PI, 0);
    if (error) return error;
    BorderClose(&stroker->borders[0], false);
    return 0;
  }
  // A closing line is added only if the path has not already returned to its start.
  if (!Equal(stroker->center, stroker->subpath_start)) {
    error = KZ_OB_Stroker_LineTo(stroker, &stroker->subpath_start);
    if (error) return error;
  }
  // The last corner turns into the first segment's direction. Its result is the last point on each
  // border, which BorderClose then moves over the first.
  stroker->angle_out = stroker->subpath_angle;
  error = ProcessCorner(stroker);
  if (error) return error;
  // Reversing only border 0 makes the two contours of a closed path run in opposite directions.
  BorderClose(&stroker->borders[0], true);
  BorderClose(&stroker->borders[1], false);
  return 0;
}

OB_Error KZ_OB_Stroker_ParseOutline(OB_Stroker stroker, OB_Outline* outline, OB_Bool opened) {
  if (!stroker || !outline) return OB_Err_Invalid_Argument;
  if (!OB_Outline_IsWalkable(outline)) return OB_Err_Invalid_Outline;
  KZ_OB_Stroker_Rewind(stroker);

  OB_Int32 first = 0;
  for (OB_Int32 n = 0; n < outline->n_contours; n++) {
    OB_Int32 last = outline->contours[n];
    OB_Int32 contour_first = first;
    first = last + 1;
    // A contour of a single point is passed over and produces no stroke.
    if (last <= contour_first) continue;

    const OB_Vector* points = outline->points;
    const OB_Byte* tags = outline->tags;
    OB_Vector start = points[contour_first];
    OB_Int32 limit = last;
    OB_Int32 index = contour_first;
    int kind = OB_CURVE_TAG(tags[contour_first]);
    if (kind == OB_CURVE_TAG_CUBIC) return OB_Err_Invalid_Outline;
    if (kind == OB_CURVE_TAG_CONIC) {
      // A contour that begins with a conic control needs another start: the last point if it is on
      // the curve, which is then taken out of the walk, or else the midpoint of the two controls.
      // Controls at (0,0) and (10,0) give (5,0).
      if (OB_CURVE_TAG(tags[last]) == OB_CURVE_TAG_ON) {
        start = points[last];
        limit = last - 1;
      } else {
        start.x = static_cast<OB_Pos>((static_cast<OB_Int64>(start.x) + points[last].x) / 2);
        start.y = static_cast<OB_Pos>((static_cast<OB_Int64>(start.y) + points[last].y) / 2);
      }
      index--;  // the first point is then read as a control
    }

    OB_Error error = KZ_OB_Stroker_BeginSubPath(stroker, &start, opened);
    if (error) return error;

    while (index < limit) {
      index++;
      OB_Vector point = points[index];
      int tag = OB_CURVE_TAG(tags[index]);
      if (tag == OB_CURVE_TAG_ON) {
        error = KZ_OB_Stroker_LineTo(stroker, &point);
      } else if (tag == OB_CURVE_TAG_CONIC) {
        OB_Vector control = point;
        for (;;) {
          // The contour ends on a control, so the curve runs back to the start.
          if (index >= limit) {
            error = KZ_OB_Stroker_ConicTo(stroker, &control, &start);
            goto close;
          }
          index++;
          OB_Vector next = points[index];
          int next_tag = OB_CURVE_TAG(tags[index]);
          if (next_tag == OB_CURVE_TAG_ON) {
            error = KZ_OB_Stroker_ConicTo(stroker, &control, &next);
            break;
          }
          if (next_tag != OB_CURVE_TAG_CONIC) return OB_Err_Invalid_Outline;
          // Two conic controls in a row imply a point on the curve halfway between them; the
          // second then serves as the control of the next curve.
          OB_Vector middle = {static_cast<OB_Pos>((static_cast<OB_Int64>(control.x) + next.x) / 2),
                              static_cast<OB_Pos>((static_cast<OB_Int64>(control.y) + next.y) / 2)};
          error = KZ_OB_Stroker_ConicTo(stroker, &control, &middle);
          if (error) return error;
          control = next;
        }
      } else {
        if (index + 1 > limit || OB_CURVE_TAG(tags[index + 1]) != OB_CURVE_TAG_CUBIC)
          return OB_Err_Invalid_Outline;
        OB_Vector control1 = point;
        OB_Vector control2 = points[index + 1];
        // Skips both controls to the end point. If that lies past the limit, the contour ended on
        // its controls and the cubic returns to the start.
        index += 2;
        if (index <= limit) {
          OB_Vector to = points[index];
          error = KZ_OB_Stroker_CubicTo(stroker, &control1, &control2, &to);
        } else {
          error = KZ_OB_Stroker_CubicTo(stroker, &control1, &control2, &start);
          goto close;
        }
      }
      if (error) return error;
    }
  close:
    // Both jumps to the label arrive with the curve's result unchecked, so it is tested here
    // before the sub-path is ended.
    if (error) return error;
    error = KZ_OB_Stroker_EndSubPath(stroker);
    if (error) return error;
  }
  return 0;
}

OB_Error KZ_OB_Stroker_GetBorderCounts(OB_Stroker stroker, OB_StrokerBorder border,
                                       OB_UInt32* anum_points, OB_UInt32* anum_contours) {
  OB_UInt32 points = 0, contours = 0;
  OB_Error error = OB_Err_Invalid_Argument;
  if (stroker && (border == 0 || border == 1)) {
    // Counting also decides whether this border may be exported, so the call matters even to a
    // caller that ignores the numbers.
    BorderCount(&stroker->borders[border], &points, &contours);
    error = 0;
  }
  if (anum_points) *anum_points = points;
  if (anum_contours) *anum_contours = contours;
  return error;
}

OB_Error KZ_OB_Stroker_GetCounts(OB_Stroker stroker, OB_UInt32* anum_points,
                                 OB_UInt32* anum_contours) {
  OB_UInt32 points = 0, contours = 0;
  OB_Error error = OB_Err_Invalid_Argument;
  if (stroker) {
    OB_UInt32 p0, c0, p1, c1;
    BorderCount(&stroker->borders[0], &p0, &c0);
    BorderCount(&stroker->borders[1], &p1, &c1);
    points = p0 + p1;
    contours = c0 + c1;
    error = 0;
  }
  if (anum_points) *anum_points = points;
  if (anum_contours) *anum_contours = contours;
  return error;
}

void KZ_OB_Stroker_ExportBorder(OB_Stroker stroker, OB_StrokerBorder border, OB_Outline* outline) {
  if (!stroker || !outline || (border != 0 && border != 1)) return;
  OB_StrokeBorder b = &stroker->borders[border];
  // A border that was not counted since the last rewind, or was found unbalanced, is left out
  // without an error.
  if (b->valid) BorderExport(b, outline);
}

void KZ_OB_Stroker_Export(OB_Stroker stroker, OB_Outline* outline) {
  // The left border comes first and the right one is appended to it, so the outline needs room for
  // the totals of both.
  KZ_OB_Stroker_ExportBorder(stroker, OB_STROKER_BORDER_LEFT, outline);
  KZ_OB_Stroker_ExportBorder(stroker, OB_STROKER_BORDER_RIGHT, outline);
}

OB_StrokerBorder KZ_OB_Outline_GetInsideBorder(OB_Outline* outline) {
  // TrueType outlines have their filled area on the right of the drawing direction, which is where
  // border 1 lies.
  return KZ_OB_Outline_Get_Orientation(outline) == OB_ORIENTATION_TRUETYPE ? OB_STROKER_BORDER_RIGHT
                                                                           : OB_STROKER_BORDER_LEFT;
}

OB_StrokerBorder KZ_OB_Outline_GetOutsideBorder(OB_Outline* outline) {
  return KZ_OB_Outline_Get_Orientation(outline) == OB_ORIENTATION_TRUETYPE
             ? OB_STROKER_BORDER_LEFT
             : OB_STROKER_BORDER_RIGHT;
}

namespace {

// Strokes an outline glyph: both borders (border < 0) or the one given.
OB_Error StrokeGlyph(OB_Glyph* pglyph, OB_Stroker stroker, int which, bool inside,
                     OB_Bool destroy) {
  if (!pglyph || !*pglyph || (*pglyph)->glyph_class != &OB_OutlineGlyph_Class || !stroker)
    return OB_Err_Invalid_Argument;
  OB_Glyph glyph = *pglyph;
  OB_Glyph copy = nullptr;
  // The work is done on a copy, so the original glyph's outline is not altered whatever happens.
  OB_Error error = KZ_OB_Glyph_Copy(glyph, &copy);
  if (!error) {
    OB_Outline* outline = &reinterpret_cast<OB_OutlineGlyph>(copy)->outline;
    error = KZ_OB_Stroker_ParseOutline(stroker, outline, 0);
    if (!error) {
      OB_StrokerBorder border = OB_STROKER_BORDER_LEFT;
      if (which >= 0)
        border = inside ? KZ_OB_Outline_GetInsideBorder(outline)
                        : KZ_OB_Outline_GetOutsideBorder(outline);
      OB_UInt32 num_points = 0, num_contours = 0;
      if (which < 0)
        KZ_OB_Stroker_GetCounts(stroker, &num_points, &num_contours);
      else
        KZ_OB_Stroker_GetBorderCounts(stroker, border, &num_points, &num_contours);
      // The borders hold their own points, and the orientation has already been read, so the
      // copied outline can give way to one sized for the stroke.
      KZ_OB_Outline_Done(glyph->library, outline);
      if (num_points > kMaxOutlineCount || num_contours > kMaxOutlineCount) {
        error = OB_Err_Array_Too_Large;
      } else {
        error = KZ_OB_Outline_New(glyph->library, static_cast<OB_Int32>(num_points),
                                  static_cast<OB_Int32>(num_contours), outline);
      }
      if (!error) {
        // Exporting appends at these counts, so they must restart at zero although the arrays were
        // allocated at full size.
        outline->n_points = 0;
        outline->n_contours = 0;
        if (which < 0)
          KZ_OB_Stroker_Export(stroker, outline);
        else
          KZ_OB_Stroker_ExportBorder(stroker, border, outline);
      }
    }
  }
  if (error) {
    KZ_OB_Done_Glyph(copy);
    // When destroy is zero the original is not released, but *pglyph is cleared here and replaced
    // on success. A caller that wants to keep the original needs its own pointer to it.
    if (!destroy) *pglyph = nullptr;
    return error;
  }
  if (destroy) KZ_OB_Done_Glyph(glyph);
  *pglyph = copy;
  return 0;
}

}  // namespace

OB_Error KZ_OB_Glyph_Stroke(OB_Glyph* pglyph, OB_Stroker stroker, OB_Bool destroy) {
  // A negative selector takes both borders, and the inside argument is then not used.
  return StrokeGlyph(pglyph, stroker, -1, false, destroy);
}

OB_Error KZ_OB_Glyph_StrokeBorder(OB_Glyph* pglyph, OB_Stroker stroker, OB_Bool inside,
                                  OB_Bool destroy) {
  // Any selector of zero or more means a single border; which one follows from inside and the
  // outline's orientation.
  return StrokeGlyph(pglyph, stroker, 0, inside != 0, destroy);
}
