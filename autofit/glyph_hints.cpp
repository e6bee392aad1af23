// Glyph hints: reading an outline into points with directions, the growable
// segment and edge arrays, writing the outline back, and the edge, strong-point
// and weak-point passes.
#include "autofit/glyph_hints.h"

#include <string.h>

#include "autofit/scripts.h"
#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "engine/outline_internal.h"
#include "ombrel/outline.h"

namespace {

// Ratio of the long arm to the short arm above which a vector has a direction.
constexpr OB_Int64 kDirectionRatio = 14;
// Edge count up to which the strong-point pass searches linearly.
constexpr OB_Int32 kLinearSearchEdges = 8;

// New capacity of a full array: old + old / 4 + 4, cut at the limit.
OB_Error GrowCapacity(OB_Int32 current, OB_Int32 limit, OB_Int32* anew) {
  // Starting from nothing, the capacity goes 4, 9, 15 and so on. An array already at its limit
  // fails as if memory had run out.
  if (current >= limit) return OB_Err_Out_Of_Memory;
  OB_Int64 next = static_cast<OB_Int64>(current) + current / 4 + 4;
  if (next > limit) next = limit;
  *anew = static_cast<OB_Int32>(next);
  return OB_Err_Ok;
}

OB_UInt16 TouchFlag(AF_Dimension dim) {
  return dim == AF_DIMENSION_HORZ ? AF_FLAG_TOUCH_X : AF_FLAG_TOUCH_Y;
}

// In these two helpers v is a point's position before fitting and u the one after. The whole
// range, last included, takes over the movement of ref, which is itself already in place.
void ShiftRange(AF_Point first, AF_Point last, AF_Point ref) {
  OB_Pos delta = ob::WrapSub(ref->u, ref->v);
  if (delta == 0) return;
  for (AF_Point p = first; p <= last; p++)
    if (p != ref) p->u = ob::WrapAdd(p->v, delta);
}

void InterpolateRange(AF_Point first, AF_Point last, AF_Point ref1, AF_Point ref2) {
  // Neighbouring references have nothing between them, which arrives here as first lying after
  // last.
  if (first > last) return;
  const OB_Pos v1 = ref1->v, v2 = ref2->v;
  const OB_Pos d1 = ob::WrapSub(ref1->u, v1), d2 = ob::WrapSub(ref2->u, v2);
  // The lower and upper reference by initial position, with their shifts.
  const bool ascending = v1 <= v2;
  const OB_Pos lo = ascending ? v1 : v2, hi = ascending ? v2 : v1;
  const OB_Pos d_lo = ascending ? d1 : d2, d_hi = ascending ? d2 : d1;
  // Points outside the two references move with the nearer one, and points between are
  // interpolated. With 0 moved to 10 and 100 moved to 130, 50 goes to 70, -20 to -10 and 120 to
  // 150. If both references started at the same place, one of the first two cases takes every
  // point, so the division never sees zero.
  for (AF_Point p = first; p <= last; p++) {
    const OB_Pos v = p->v;
    if (v <= lo)
      p->u = ob::WrapAdd(v, d_lo);
    else if (v >= hi)
      p->u = ob::WrapAdd(v, d_hi);
    else
      p->u = ob::WrapAdd(ref1->u, KZ_OB_MulDiv(ob::WrapSub(v, v1), ob::WrapSub(ref2->u, ref1->u),
                                               ob::WrapSub(v2, v1)));
  }
}

}  // namespace

void AF_Hints_Setup(AF_GlyphHints hints, OB_Memory memory) {
  // Nothing is freed here, so a record that already owns arrays must go through AF_Hints_Release
  // first.
  memset(hints, 0, sizeof(*hints));
  hints->memory = memory;
}

void AF_Hints_Release(AF_GlyphHints hints) {
  OB_Memory memory = hints->memory;
  // A null memory marks hints that are already released, so a second call returns at once.
  if (!memory) return;
  for (AF_AxisHintsRec& axis : hints->axis) {
    ob::Free(memory, axis.segments);
    ob::Free(memory, axis.edges);
    axis.num_segments = axis.max_segments = 0;
    axis.num_edges = axis.max_edges = 0;
  }
  ob::Free(memory, hints->contours);
  hints->max_contours = hints->num_contours = 0;
  ob::Free(memory, hints->points);
  hints->max_points = hints->num_points = 0;
  hints->memory = nullptr;
}

void AF_Hints_Attach_Metrics(AF_GlyphHints hints, AF_Script_MetricsRec* metrics) {
  hints->metrics = metrics;
  hints->scaler_flags = metrics ? metrics->scaler.flags : 0;
}

OB_Int8 AF_Classify_Direction(OB_Pos dx, OB_Pos dy) {
  OB_Int8 dir;
  OB_Int64 long_arm, short_arm;
  const OB_Int64 x = dx, y = dy;
  // The two diagonals split the plane into four sectors, which pick the main direction and the
  // long arm. The values are 64-bit, so the negations and the product below cannot overflow.
  if (y >= x) {
    if (y >= -x) {
      dir = AF_DIR_UP, long_arm = y, short_arm = x;
    } else {
      dir = AF_DIR_LEFT, long_arm = x, short_arm = y;
    }
  } else if (y >= -x) {
    dir = AF_DIR_RIGHT, long_arm = x, short_arm = y;
  } else {
    dir = AF_DIR_DOWN, long_arm = y, short_arm = x;
  }
  if (long_arm < 0) long_arm = -long_arm;
  if (short_arm < 0) short_arm = -short_arm;
  // The long arm must be more than 14 times the short one: (100, 7) counts as right because 100 >
  // 98, while (100, 8) has no direction. Neither has a zero vector, since 0 is not greater than 0.
  return long_arm > kDirectionRatio * short_arm ? dir : static_cast<OB_Int8>(AF_DIR_NONE);
}

OB_Error AF_Hints_Load_Outline(AF_GlyphHints hints, const OB_Outline* outline) {
  OB_Memory memory = hints->memory;
  // The counts are cleared before the outline is checked, so a rejected one leaves empty hints and
  // not those of the previous glyph. The arrays keep their capacity for reuse.
  for (AF_AxisHintsRec& axis : hints->axis) {
    axis.num_segments = 0;
    axis.num_edges = 0;
  }
  hints->xmin_delta = hints->xmax_delta = 0;
  hints->num_points = hints->num_contours = 0;
  if (!OB_Outline_IsWalkable(outline)) return OB_Err_Invalid_Outline;

  const OB_Int32 n_points = outline->n_points > 0 ? outline->n_points : 0;
  const OB_Int32 n_contours = outline->n_contours > 0 ? outline->n_contours : 0;
  if (hints->max_contours < n_contours) {
    // Rounded up to a multiple of four, so 5 contours reserve 8.
    OB_Int32 capacity = (n_contours + 3) & ~3;
    OB_Error error = ob::Resize(memory, hints->contours, hints->max_contours, capacity);
    if (error) return error;
    hints->max_contours = capacity;
  }
  if (hints->max_points < n_points + 2) {
    // Gives a multiple of eight with room for at least n_points + 2: 10 points reserve 16.
    OB_Int32 capacity = (n_points + 11) & ~7;
    OB_Error error = ob::Resize(memory, hints->points, hints->max_points, capacity);
    if (error) return error;
    hints->max_points = capacity;
  }
  hints->num_points = n_points;
  hints->num_contours = n_contours;

  hints->axis[AF_DIMENSION_HORZ].major_dir = AF_DIR_UP;
  hints->axis[AF_DIMENSION_VERT].major_dir = AF_DIR_LEFT;
  // The major directions flip with the orientation of the outline. AF_CJK_Pair_Segments takes
  // segments in the major direction as the lower side of a stem, so a wrong choice would pair the
  // gaps between strokes instead.
  if (n_points > 0 && KZ_OB_Outline_Get_Orientation(const_cast<OB_Outline*>(outline)) ==
                          OB_ORIENTATION_POSTSCRIPT) {
    hints->axis[AF_DIMENSION_HORZ].major_dir = AF_DIR_DOWN;
    hints->axis[AF_DIMENSION_VERT].major_dir = AF_DIR_RIGHT;
  }

  if (hints->metrics) {
    const AF_ScalerRec& scaler = hints->metrics->scaler;
    hints->x_scale = scaler.x_scale;
    hints->y_scale = scaler.y_scale;
    hints->x_delta = scaler.x_delta;
    hints->y_delta = scaler.y_delta;
  }
  if (n_points == 0) return OB_Err_Ok;

  AF_Point points = hints->points;
  for (OB_Int32 i = 0; i < n_points; i++) {
    AF_Point p = points + i;
    // The outline has to come in font units, because scaling happens here. fx and fy keep the
    // design position, ox and oy the scaled one, and x and y start equal to it and are what the
    // fitting passes move.
    p->fx = static_cast<OB_Int16>(outline->points[i].x);
    p->fy = static_cast<OB_Int16>(outline->points[i].y);
    p->ox = p->x = ob::WrapAdd(ob::MulFix(p->fx, hints->x_scale), hints->x_delta);
    p->oy = p->y = ob::WrapAdd(ob::MulFix(p->fy, hints->y_scale), hints->y_delta);
    p->u = p->v = 0;
    p->in_dir = p->out_dir = AF_DIR_NONE;
    switch (OB_CURVE_TAG(outline->tags[i])) {
      case OB_CURVE_TAG_CONIC:
        p->flags = AF_FLAG_CONIC;
        break;
      case OB_CURVE_TAG_CUBIC:
        p->flags = AF_FLAG_CUBIC;
        break;
      default:
        p->flags = 0;
    }
  }

  // Contour links: the last point of a contour leads back to its first.
  OB_Int32 start = 0;
  for (OB_Int32 c = 0; c < n_contours; c++) {
    // contours holds the index of each contour's last point, so the next contour starts one after
    // it. A contour of one point is linked to itself in both directions.
    const OB_Int32 end = outline->contours[c];
    hints->contours[c] = points + start;
    for (OB_Int32 i = start; i <= end; i++) {
      points[i].prev = points + (i == start ? end : i - 1);
      points[i].next = points + (i == end ? start : i + 1);
    }
    start = end + 1;
  }

  // Directions in font units, and the weak points.
  for (OB_Int32 i = 0; i < n_points; i++) {
    AF_Point p = points + i;
    // Font units are used so that the directions do not depend on the size being rendered.
    const OB_Pos in_x = p->fx - p->prev->fx, in_y = p->fy - p->prev->fy;
    const OB_Pos out_x = p->next->fx - p->fx, out_y = p->next->fy - p->fy;
    p->in_dir = AF_Classify_Direction(in_x, in_y);
    p->out_dir = AF_Classify_Direction(out_x, out_y);
    bool weak = (p->flags & AF_FLAG_CONTROL) != 0;
    // Equal directions on both sides mean that the point lies inside a straight run. Two slanted
    // vectors, both without a direction, count only when the turn between them is flat.
    if (!weak && p->in_dir == p->out_dir)
      weak = p->out_dir != AF_DIR_NONE || OB_Turn_IsFlat(in_x, in_y, out_x, out_y);
    // Opposite directions are negatives of each other, so this catches a point where the outline
    // doubles straight back.
    if (!weak && p->in_dir != AF_DIR_NONE && p->out_dir == -p->in_dir) weak = true;
    if (weak) p->flags |= AF_FLAG_WEAK_INTERPOLATION;
  }
  return OB_Err_Ok;
}

void AF_Hints_Store_Outline(AF_GlyphHints hints, OB_Outline* outline) {
  // The smaller count is used so that neither the hints nor the outline is read or written past
  // its end.
  const OB_Int32 n = hints->num_points < outline->n_points ? hints->num_points : outline->n_points;
  for (OB_Int32 i = 0; i < n; i++) {
    const AF_PointRec& p = hints->points[i];
    outline->points[i].x = p.x;
    outline->points[i].y = p.y;
    // The tag is written whole from the point's flags, so only the curve type survives in it.
    if (p.flags & AF_FLAG_CONIC)
      outline->tags[i] = OB_CURVE_TAG_CONIC;
    else if (p.flags & AF_FLAG_CUBIC)
      outline->tags[i] = OB_CURVE_TAG_CUBIC;
    else
      outline->tags[i] = OB_CURVE_TAG_ON;
  }
}

OB_Error AF_Axis_Add_Segment(AF_AxisHints axis, OB_Memory memory, AF_Segment* asegment) {
  // Growing may move the array, so segment pointers taken earlier become stale. Unlike a new edge,
  // a new segment is not cleared here and may hold values from an earlier glyph, so the caller has
  // to set its fields.
  if (axis->num_segments >= axis->max_segments) {
    OB_Int32 capacity;
    OB_Error error = GrowCapacity(axis->max_segments, kAFMaxSegments, &capacity);
    if (!error) error = ob::Resize(memory, axis->segments, axis->max_segments, capacity);
    if (error) return error;
    axis->max_segments = capacity;
  }
  *asegment = axis->segments + axis->num_segments++;
  return OB_Err_Ok;
}

OB_Error AF_Axis_Add_Edge(AF_AxisHints axis, OB_Int32 fpos, OB_Int8 dir, OB_Memory memory,
                          AF_Edge* aedge) {
  if (axis->num_edges >= axis->max_edges) {
    OB_Int32 capacity;
    OB_Error error = GrowCapacity(axis->max_edges, kAFMaxEdges, &capacity);
    if (!error) error = ob::Resize(memory, axis->edges, axis->max_edges, capacity);
    if (error) return error;
    axis->max_edges = capacity;
  }
  // After every smaller position; among equal ones, the major direction goes last.
  OB_Int32 index = axis->num_edges;
  // Walks back from the end to keep the edges sorted. With edges at 10 and 20, a new one at 20
  // goes last if it has the major direction, and between the two otherwise.
  while (index > 0) {
    const AF_EdgeRec& before = axis->edges[index - 1];
    if (before.fpos < fpos) break;
    if (before.fpos == fpos && dir == axis->major_dir) break;
    index--;
  }
  AF_Edge edge = axis->edges + index;
  // Every edge from index on moves up one place, so a pointer to one of them now refers to its
  // predecessor.
  memmove(edge + 1, edge, sizeof(AF_EdgeRec) * static_cast<size_t>(axis->num_edges - index));
  axis->num_edges++;
  // The slot still holds a copy of the edge that was moved up. Clearing it also resets the cached
  // scale, which AF_Hints_Snap_Strong_Points reads as not yet computed.
  memset(edge, 0, sizeof(*edge));
  edge->fpos = static_cast<OB_Int16>(fpos);
  edge->dir = dir;
  *aedge = edge;
  return OB_Err_Ok;
}

void AF_Hints_Align_Edge_Points(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  const OB_UInt16 touch = TouchFlag(dim);
  for (OB_Int32 s = 0; s < axis->num_segments; s++) {
    AF_Segment seg = axis->segments + s;
    AF_Edge edge = seg->edge;
    // Segments that joined no edge keep their points, which the later passes then place.
    if (!edge) continue;
    // The segment runs along its contour from first to last.
    AF_Point p = seg->first;
    // The count bounds the walk round the contour should last not be met.
    for (OB_Int32 guard = 0; guard <= hints->num_points; guard++) {
      if (dim == AF_DIMENSION_HORZ)
        p->x = edge->pos;
      else
        p->y = edge->pos;
      p->flags |= touch;
      if (p == seg->last) break;
      p = p->next;
    }
  }
}

void AF_Hints_Snap_Strong_Points(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  const OB_Int32 num_edges = axis->num_edges;
  // Without edges there is nothing to measure from, and the points keep their scaled positions.
  if (num_edges <= 0) return;
  AF_Edge edges = axis->edges;
  AF_Edge first = edges, last = edges + num_edges - 1;
  const OB_UInt16 touch = TouchFlag(dim);

  for (OB_Int32 i = 0; i < hints->num_points; i++) {
    AF_Point point = hints->points + i;
    if (point->flags & touch) continue;
    // Weak points are left to AF_Hints_Smooth_Weak_Points, except those marked as inflections,
    // which are placed here.
    if ((point->flags & AF_FLAG_WEAK_INTERPOLATION) && !(point->flags & AF_FLAG_INFLECTION))
      continue;
    // Edges are compared in font units, where they are sorted. The scaled position serves only to
    // carry an offset past the outermost edges.
    const OB_Pos u = dim == AF_DIMENSION_HORZ ? point->fx : point->fy;
    const OB_Pos ou = dim == AF_DIMENSION_HORZ ? point->ox : point->oy;
    OB_Pos pos;
    // Outside the edges a point keeps its scaled distance to the nearest one: with the first edge
    // moved from 70 to 64, a point at 50 goes to 44.
    if (u <= first->fpos) {
      pos = ob::WrapSub(first->pos, ob::WrapSub(first->opos, ou));
    } else if (u >= last->fpos) {
      pos = ob::WrapAdd(last->pos, ob::WrapSub(ou, last->opos));
    } else {
      // The first edge at or after u (there is one: u is below the last edge).
      OB_Int32 index;
      if (num_edges <= kLinearSearchEdges) {
        index = 0;
        while (edges[index].fpos < u) index++;
      } else {
        // Finds the same edge as the linear search: the first whose position is not below u.
        OB_Int32 lo = 0, hi = num_edges;
        while (lo < hi) {
          OB_Int32 mid = lo + (hi - lo) / 2;
          if (edges[mid].fpos < u)
            lo = mid + 1;
          else
            hi = mid;
        }
        index = lo;
      }
      AF_Edge after = edges + index;
      if (after->fpos == u) {
        pos = after->pos;
      } else {
        AF_Edge before = after - 1;
        // The scale of the gap is computed once and kept in its lower edge, so edge positions must
        // be final before this pass. The divisor is not zero, because u lies strictly between the
        // two edges. With 100 at 64 and 300 at 192 the scale is 0.64, and u = 150 lands on 96.
        if (before->scale == 0)
          before->scale = KZ_OB_DivFix(ob::WrapSub(after->pos, before->pos),
                                       static_cast<OB_Int32>(after->fpos) - before->fpos);
        pos = ob::WrapAdd(before->pos, ob::MulFix(u - before->fpos, before->scale));
      }
    }
    if (dim == AF_DIMENSION_HORZ)
      point->x = pos;
    else
      point->y = pos;
    point->flags |= touch;
  }
}

void AF_Hints_Smooth_Weak_Points(AF_GlyphHints hints, AF_Dimension dim) {
  const OB_UInt16 touch = TouchFlag(dim);
  AF_Point points = hints->points;
  const OB_Int32 n_points = hints->num_points;
  for (OB_Int32 i = 0; i < n_points; i++) {
    AF_Point p = points + i;
    // u starts as the current position and v as the scaled one before fitting, so the helpers work
    // the same on both axes.
    if (dim == AF_DIMENSION_HORZ) {
      p->u = p->x;
      p->v = p->ox;
    } else {
      p->u = p->y;
      p->v = p->oy;
    }
  }

  for (OB_Int32 c = 0; c < hints->num_contours; c++) {
    AF_Point start = hints->contours[c];
    AF_Point end = AF_Contour_Last(hints, c);
    AF_Point point = start;
    while (point <= end && !(point->flags & touch)) point++;
    // A contour without a touched point offers no reference and keeps its positions.
    if (point > end) continue;

    AF_Point first_touched = point;
    AF_Point last_touched = point;
    point++;
    while (point <= end) {
      // Skip a run of touched points, then find the next touched one.
      while (point <= end && (point->flags & touch)) last_touched = point++;
      if (point > end) break;
      while (point <= end && !(point->flags & touch)) point++;
      if (point > end) break;
      // Only the untouched points strictly between two touched ones are handed over, so the
      // references themselves do not move.
      InterpolateRange(last_touched + 1, point - 1, last_touched, point);
    }

    // With a single touched point there is nothing to interpolate between, so the whole contour
    // moves along with it.
    if (last_touched == first_touched) {
      ShiftRange(start, end, first_touched);
    } else {
      // The contour is closed, so the gap from the last touched point round to the first is filled
      // in two pieces. With points 0 to 7 and 2 and 5 touched, the loop handles 3 and 4, and these
      // calls 6 and 7, then 0 and 1. Either piece may be empty.
      InterpolateRange(last_touched + 1, end, last_touched, first_touched);
      InterpolateRange(start, first_touched - 1, last_touched, first_touched);
    }
  }

  // Touched points are copied back too, but their u is still the position they came with.
  for (OB_Int32 i = 0; i < n_points; i++) {
    if (dim == AF_DIMENSION_HORZ)
      points[i].x = points[i].u;
    else
      points[i].y = points[i].u;
  }
}

void AF_Order_Values(OB_Int32 count, OB_Pos* values) {
  // An insertion sort in ascending order, which leaves equal values in their order and does
  // nothing for fewer than two.
  for (OB_Int32 i = 1; i < count; i++) {
    for (OB_Int32 j = i; j > 0 && values[j] < values[j - 1]; j--) {
      OB_Pos t = values[j];
      values[j] = values[j - 1];
      values[j - 1] = t;
    }
  }
}

void AF_Order_Widths(OB_Int32 count, AF_WidthRec* widths) {
  for (OB_Int32 i = 1; i < count; i++) {
    // The order is by the unscaled width alone, and whole records are swapped so that the other
    // fields stay with it.
    for (OB_Int32 j = i; j > 0 && widths[j].org < widths[j - 1].org; j--) {
      AF_WidthRec t = widths[j];
      widths[j] = widths[j - 1];
      widths[j - 1] = t;
    }
  }
}
