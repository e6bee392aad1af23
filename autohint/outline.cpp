// The analysis outline of the legacy auto-hinter: points with their directions
// and angles, segments (runs of points along an axis), their stem links, edges
// (segments grouped by position) and the blue zones of horizontal edges.
#include <string.h>

#include "autohint/autohint.h"
#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "ombrel/fixed_point.h"

#if OMBREL_LEVEL_LEGACY

namespace {

// A vector is horizontal (vertical) when its other component times this is
// still smaller than its own.
constexpr OB_Int64 kDirectionRatio = 12;

// Angle units: a half turn is 256, a quarter turn 128, an eighth 64.
constexpr OB_Int32 kHalfTurn = 256;
constexpr OB_Int32 kQuarterTurn = 128;
constexpr OB_Int32 kFullTurn = 2 * kHalfTurn;
// In and out angles closer than this make a point weak.
constexpr OB_Int32 kWeakAngle = 2;

// Arctangent of the first octant: entry k = round(256 / pi * atan(k / 128)),
// k = 0..128, so that the quotient smaller / larger scaled by 128 indexes it and
// an eighth turn (atan 1) is 64.
constexpr OB_Int32 kAtanBits = 7;
constexpr OB_Int32 kAtanTable[(1 << kAtanBits) + 1] = {
    0,  1,  1,  2,  3,  3,  4,  4,  5,  6,  6,  7,  8,  8,  9,  10, 10, 11, 11, 12, 13, 13,
    14, 14, 15, 16, 16, 17, 18, 18, 19, 19, 20, 21, 21, 22, 22, 23, 24, 24, 25, 25, 26, 26,
    27, 28, 28, 29, 29, 30, 30, 31, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37, 38, 38,
    39, 39, 40, 40, 41, 41, 42, 42, 43, 43, 44, 44, 45, 45, 46, 46, 46, 47, 47, 48, 48, 49,
    49, 50, 50, 50, 51, 51, 52, 52, 52, 53, 53, 54, 54, 54, 55, 55, 56, 56, 56, 57, 57, 57,
    58, 58, 59, 59, 59, 60, 60, 60, 61, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64};

// Growth steps of the point and contour arrays.
constexpr OB_Int32 kPointStep = 8;
constexpr OB_Int32 kContourStep = 4;

// Largest edge grouping distance (26.6).
constexpr OB_Pos kMaxEdgeDistance = 16;
// Blue zones catch edges within units per EM over this (and at most 16, 26.6).
constexpr OB_Int32 kBlueDistanceDivisor = 40;
constexpr OB_Pos kMaxBlueDistance = 16;

enum { kOrientationClockwise = 1, kOrientationCounterClockwise = 2 };

inline OB_Int32 RoundUp(OB_Int32 n, OB_Int32 step) {
  return static_cast<OB_Int32>((static_cast<OB_Int64>(n) + step - 1) / step * step);
}

inline OB_Int64 Abs64(OB_Int64 v) { return v < 0 ? -v : v; }

// Coordinate of a point along an axis (font units).
inline OB_Pos AxisCoord(const OAH_Point& p, OB_Int32 dim) { return dim == kOAH_DimX ? p.fx : p.fy; }
// Coordinate across the axis.
inline OB_Pos CrossCoord(const OAH_Point& p, OB_Int32 dim) {
  return dim == kOAH_DimX ? p.fy : p.fx;
}

// The major direction of the segments of an axis (vertical runs for x).
inline OB_Int32 MajorDir(const OAH_OutlineRec* outline, OB_Int32 dim) {
  return dim == kOAH_DimX ? outline->vert_major_dir : outline->horz_major_dir;
}

// Grows the analysis arrays to n_points points and n_contours contours.
OB_Error Reserve(OAH_Outline outline, OB_Int32 n_points, OB_Int32 n_contours) {
  OB_Memory memory = outline->memory;
  OB_Error error = OB_Err_Ok;
  if (n_points > outline->max_points) {
    const OB_Int32 max = RoundUp(n_points, kPointStep);
    error = ob::Resize(memory, outline->points, outline->max_points, max);
    if (error) return error;
    outline->max_points = max;
  }
  if (n_contours + 1 > outline->max_contours) {
    const OB_Int32 max = RoundUp(n_contours + 1, kContourStep);
    error = ob::Resize(memory, outline->contours, outline->max_contours, max);
    if (error) return error;
    outline->max_contours = max;
  }
  // Each point opens at most one segment; the x axis adds two per contour.
  const OB_Int64 need = static_cast<OB_Int64>(n_points) + 2 * static_cast<OB_Int64>(n_contours);
  if (need > outline->max_segments) {
    const OB_Int32 max = RoundUp(static_cast<OB_Int32>(need), kPointStep);
    // The four arrays share one capacity: after a failure they are all
    // dropped (they hold nothing between glyphs) so that it stays true.
    for (int d = 0; d < 2 && !error; d++) {
      error = ob::Resize(memory, outline->segments[d], outline->max_segments, max);
      if (!error) error = ob::Resize(memory, outline->edges[d], outline->max_segments, max);
    }
    if (error) {
      for (int d = 0; d < 2; d++) {
        ob::Free(memory, outline->segments[d]);
        ob::Free(memory, outline->edges[d]);
      }
      outline->max_segments = 0;
      return error;
    }
    outline->max_segments = max;
  }
  return OB_Err_Ok;
}

// Sign of the turn at a point: > 0 to the left, < 0 to the right.
OB_Int64 TurnAtPoint(const OAH_OutlineRec* outline, OB_Int32 index) {
  const OAH_Point& p = outline->points[index];
  const OAH_Point& prev = outline->points[p.prev];
  const OAH_Point& next = outline->points[p.next];
  const OB_Int64 ax = static_cast<OB_Int64>(p.fx) - prev.fx,
                 ay = static_cast<OB_Int64>(p.fy) - prev.fy;
  const OB_Int64 bx = static_cast<OB_Int64>(next.fx) - p.fx,
                 by = static_cast<OB_Int64>(next.fy) - p.fy;
  // The coordinates are font units (16-bit in every format), the products fit.
  const OB_Int64 cross = ax * by - ay * bx;
  return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

}  // namespace

OB_Int32 OAH_Vector_Direction(OB_Pos dx, OB_Pos dy) {
  const OB_Int64 ax = Abs64(dx), ay = Abs64(dy);
  if (kDirectionRatio * ay < ax) return dx > 0 ? kOAH_DirRight : kOAH_DirLeft;
  if (kDirectionRatio * ax < ay) return dy > 0 ? kOAH_DirUp : kOAH_DirDown;
  return kOAH_DirNone;
}

OB_Int32 OAH_Vector_Angle(OB_Pos dx, OB_Pos dy) {
  if (dx == 0 && dy == 0) return 0;
  const OB_Int64 ax = Abs64(dx), ay = Abs64(dy);
  OB_Int32 angle;
  if (ax >= ay)
    angle = kAtanTable[(ay << kAtanBits) / ax];
  else
    angle = kQuarterTurn - kAtanTable[(ax << kAtanBits) / ay];
  if (dx < 0) angle = kHalfTurn - angle;
  if (dy < 0) angle = -angle;
  return angle;
}

OB_Error OAH_Outline_New(OB_Memory memory, OAH_Outline* aoutline) {
  OB_Error error = OB_Err_Ok;
  OAH_Outline outline = ob::New<OAH_OutlineRec>(memory, &error);
  if (error) return error;
  outline->memory = memory;
  *aoutline = outline;
  return OB_Err_Ok;
}

void OAH_Outline_Done(OAH_Outline outline) {
  if (!outline) return;
  OB_Memory memory = outline->memory;
  for (int d = 0; d < 2; d++) {
    ob::Free(memory, outline->segments[d]);
    ob::Free(memory, outline->edges[d]);
  }
  ob::Free(memory, outline->points);
  ob::Free(memory, outline->contours);
  OB_Memory_Free(memory, outline);
}

OB_Int32 OAH_Outline_GetOrientation(OAH_Outline outline) {
  const OB_Int32 n = outline->num_points;
  if (n <= 0) return kOrientationClockwise;
  OB_Int32 extremes[4] = {0, 0, 0, 0};  // minimum x, minimum y, maximum x, maximum y
  for (OB_Int32 i = 1; i < n; i++) {
    const OAH_Point& p = outline->points[i];
    if (p.fx < outline->points[extremes[0]].fx) extremes[0] = i;
    if (p.fy < outline->points[extremes[1]].fy) extremes[1] = i;
    if (p.fx > outline->points[extremes[2]].fx) extremes[2] = i;
    if (p.fy > outline->points[extremes[3]].fy) extremes[3] = i;
  }
  for (OB_Int32 index : extremes) {
    const OB_Int64 turn = TurnAtPoint(outline, index);
    if (turn > 0) return kOrientationCounterClockwise;
    if (turn < 0) return kOrientationClockwise;
  }
  return kOrientationClockwise;
}

OB_Error OAH_Outline_LoadFromGlyph(OAH_Outline outline, OB_GlyphSlot slot, OB_Fixed x_scale,
                                   OB_Fixed y_scale) {
  if (!slot || slot->format != OB_GLYPH_FORMAT_OUTLINE) return OB_Err_Invalid_Argument;
  const OB_Outline& source = slot->outline;
  const OB_Int32 n_points = source.n_points > 0 ? source.n_points : 0;
  const OB_Int32 n_contours = source.n_contours > 0 ? source.n_contours : 0;
  if ((n_points > 0 && (!source.points || !source.tags)) || (n_contours > 0 && !source.contours))
    return OB_Err_Invalid_Outline;

  outline->num_points = 0;
  outline->num_contours = 0;
  for (int d = 0; d < 2; d++) outline->num_segments[d] = outline->num_edges[d] = 0;
  outline->x_scale = x_scale;
  outline->y_scale = y_scale;

  OB_Error error = Reserve(outline, n_points, n_contours);
  if (error) return error;

  // Contour starts; the ends must rise within the point count (the core's
  // outline check guarantees it for a driver's glyph; checked again here).
  OB_Int32 start = 0;
  for (OB_Int32 c = 0; c < n_contours; c++) {
    const OB_Int32 end = source.contours[c];
    if (end < start || end >= n_points) return OB_Err_Invalid_Outline;
    outline->contours[c] = start;
    start = end + 1;
  }
  outline->contours[n_contours] = n_points;
  if (n_contours > 0 && start != n_points) return OB_Err_Invalid_Outline;
  if (n_contours == 0 && n_points > 0) return OB_Err_Invalid_Outline;

  for (OB_Int32 i = 0; i < n_points; i++) {
    OAH_Point& p = outline->points[i];
    memset(&p, 0, sizeof(p));
    p.fx = source.points[i].x;
    p.fy = source.points[i].y;
    p.x = p.ox = KZ_OB_MulFix(p.fx, x_scale);
    p.y = p.oy = KZ_OB_MulFix(p.fy, y_scale);
    const OB_Byte tag = OB_CURVE_TAG(source.tags[i]);
    if (tag == OB_CURVE_TAG_CONIC)
      p.flags = kOAH_PointConic;
    else if (tag == OB_CURVE_TAG_CUBIC)
      p.flags = kOAH_PointCubic;
  }
  for (OB_Int32 c = 0; c < n_contours; c++) {
    const OB_Int32 first = outline->contours[c], last = outline->contours[c + 1] - 1;
    for (OB_Int32 i = first; i <= last; i++) {
      outline->points[i].prev = i == first ? last : i - 1;
      outline->points[i].next = i == last ? first : i + 1;
    }
  }
  outline->num_points = n_points;
  outline->num_contours = n_contours;

  if (OAH_Outline_GetOrientation(outline) == kOrientationCounterClockwise) {
    outline->vert_major_dir = kOAH_DirDown;
    outline->horz_major_dir = kOAH_DirRight;
  } else {
    outline->vert_major_dir = kOAH_DirUp;
    outline->horz_major_dir = kOAH_DirLeft;
  }

  for (OB_Int32 i = 0; i < n_points; i++) {
    OAH_Point& p = outline->points[i];
    const OAH_Point& prev = outline->points[p.prev];
    const OAH_Point& next = outline->points[p.next];
    const OB_Pos in_x = ob::WrapSub(p.fx, prev.fx), in_y = ob::WrapSub(p.fy, prev.fy);
    const OB_Pos out_x = ob::WrapSub(next.fx, p.fx), out_y = ob::WrapSub(next.fy, p.fy);
    p.in_dir = OAH_Vector_Direction(in_x, in_y);
    p.out_dir = OAH_Vector_Direction(out_x, out_y);
    p.in_angle = OAH_Vector_Angle(in_x, in_y);
    p.out_angle = OAH_Vector_Angle(out_x, out_y);
    OB_Int32 delta = p.out_angle - p.in_angle;
    if (delta > kHalfTurn) delta -= kFullTurn;
    if (delta <= -kHalfTurn) delta += kFullTurn;
    if (delta > -kWeakAngle && delta < kWeakAngle) p.flags |= kOAH_PointWeak;
  }
  return OB_Err_Ok;
}

namespace {

// Opens a segment at a point of the current axis.
OAH_Segment& OpenSegment(OAH_Outline outline, OB_Int32 dim, OB_Int32 index, OB_Int32 dir) {
  OAH_Segment& s = outline->segments[dim][outline->num_segments[dim]++];
  s.flags = 0;
  s.dir = dir;
  s.first = s.last = index;
  s.link = s.serif = s.edge = s.edge_next = -1;
  return s;
}

// Position, extent and round flag of a segment from its points.
void FinishSegment(OAH_Outline outline, OB_Int32 dim, OAH_Segment& s) {
  const OAH_Point* points = outline->points;
  OB_Pos min_u = AxisCoord(points[s.first], dim), max_u = min_u;
  OB_Pos min_v = CrossCoord(points[s.first], dim), max_v = min_v;
  OB_Int32 i = s.first;
  for (OB_Int32 guard = 0; guard <= outline->num_points; guard++) {
    const OAH_Point& p = points[i];
    const OB_Pos u = AxisCoord(p, dim), v = CrossCoord(p, dim);
    if (u < min_u) min_u = u;
    if (u > max_u) max_u = u;
    if (v < min_v) min_v = v;
    if (v > max_v) max_v = v;
    if (p.flags & (kOAH_PointConic | kOAH_PointCubic)) s.flags |= kOAH_Round;
    outline->points[i].flags |= kOAH_PointInSegment;
    if (i == s.last) break;
    i = p.next;
  }
  s.pos = static_cast<OB_Pos>((static_cast<OB_Int64>(min_u) + max_u) / 2);
  s.min_coord = min_v;
  s.max_coord = max_v;
}

}  // namespace

void OAH_Outline_BuildSegments(OAH_Outline outline, OB_Int32 dim) {
  outline->num_segments[dim] = 0;
  const OB_Int32 major = MajorDir(outline, dim);
  OAH_Point* points = outline->points;
  for (OB_Int32 i = 0; i < outline->num_points; i++) points[i].flags &= ~kOAH_PointInSegment;

  for (OB_Int32 c = 0; c < outline->num_contours; c++) {
    const OB_Int32 first = outline->contours[c], last = outline->contours[c + 1] - 1;
    const OB_Int32 n = last - first + 1;
    if (n < 2) continue;
    // Start the walk where the direction changes, so that no run is cut at the
    // contour's first point; a contour running one way only has no segment.
    OB_Int32 start = -1;
    for (OB_Int32 i = first; i <= last; i++) {
      if (points[points[i].prev].out_dir != points[i].out_dir) {
        start = i;
        break;
      }
    }
    if (start < 0) continue;

    OAH_Segment* open = nullptr;
    OB_Int32 index = start;
    for (OB_Int32 k = 0; k < n; k++, index = points[index].next) {
      const OB_Int32 dir = points[index].out_dir;
      if (open && dir == open->dir) {
        open->last = points[index].next;
        continue;
      }
      if (open) FinishSegment(outline, dim, *open);
      open = nullptr;
      if (dir == major || dir == -major) {
        open = &OpenSegment(outline, dim, index, dir);
        open->last = points[index].next;
      }
    }
    if (open) FinishSegment(outline, dim, *open);

    if (dim != kOAH_DimX) continue;
    // The points of minimum and maximum x of the contour each add a segment
    // unless a run already holds them; its direction is the contour's there.
    OB_Int32 min_i = first, max_i = first;
    for (OB_Int32 i = first + 1; i <= last; i++) {
      if (points[i].fx < points[min_i].fx) min_i = i;
      if (points[i].fx > points[max_i].fx) max_i = i;
    }
    const OB_Int32 extremes[2] = {min_i, max_i};
    for (int e = 0; e < 2; e++) {
      if (e == 1 && max_i == min_i) break;
      const OB_Int32 i = extremes[e];
      if (points[i].flags & kOAH_PointInSegment) continue;
      const OB_Pos dy = ob::WrapSub(points[points[i].next].fy, points[points[i].prev].fy);
      if (dy == 0) continue;
      OAH_Segment& s = OpenSegment(outline, dim, i, dy > 0 ? kOAH_DirUp : kOAH_DirDown);
      FinishSegment(outline, dim, s);
    }
  }
}

void OAH_Outline_LinkSegments(OAH_Outline outline, OB_Int32 dim) {
  OAH_Segment* segments = outline->segments[dim];
  const OB_Int32 count = outline->num_segments[dim];
  const OB_Int32 major = MajorDir(outline, dim);

  for (OB_Int32 i = 0; i < count; i++) {
    OAH_Segment& s1 = segments[i];
    s1.link = s1.serif = -1;
    const OB_Int64 len1 = static_cast<OB_Int64>(s1.max_coord) - s1.min_coord;
    OB_Int64 best = -1;
    for (OB_Int32 j = 0; j < count; j++) {
      const OAH_Segment& s2 = segments[j];
      if (s2.dir != -s1.dir) continue;
      // A segment running the major way has its stem partner above it.
      const OB_Int64 dist = static_cast<OB_Int64>(s2.pos) - s1.pos;
      if (s1.dir == major ? dist <= 0 : dist >= 0) continue;
      const OB_Int64 lo = s1.min_coord > s2.min_coord ? s1.min_coord : s2.min_coord;
      const OB_Int64 hi = s1.max_coord < s2.max_coord ? s1.max_coord : s2.max_coord;
      const OB_Int64 overlap4 = 4 * (hi - lo);
      const OB_Int64 len2 = static_cast<OB_Int64>(s2.max_coord) - s2.min_coord;
      if (overlap4 < len1 || overlap4 < len2) continue;
      const OB_Int64 d = Abs64(dist);
      if (best < 0 || d < best) {
        best = d;
        s1.link = j;
      }
    }
  }
  // A partner that does not link back is a serif.
  for (OB_Int32 i = 0; i < count; i++) {
    OAH_Segment& s = segments[i];
    if (s.link >= 0 && segments[s.link].link != i) {
      s.serif = s.link;
      s.link = -1;
    }
  }
}

void OAH_Outline_BuildEdges(OAH_Outline outline, OB_Int32 dim) {
  OAH_Segment* segments = outline->segments[dim];
  OAH_Edge* edges = outline->edges[dim];
  const OB_Int32 num_segments = outline->num_segments[dim];
  const OB_Fixed scale = dim == kOAH_DimX ? outline->x_scale : outline->y_scale;
  const OB_Int32 major = MajorDir(outline, dim);
  OB_Pos threshold = KZ_OB_MulFix(outline->edge_distance_threshold, scale);
  if (threshold > kMaxEdgeDistance) threshold = kMaxEdgeDistance;

  OB_Int32 num_edges = 0;
  for (OB_Int32 i = 0; i < num_segments; i++) {
    OAH_Segment& seg = segments[i];
    OB_Int32 found = -1;
    for (OB_Int32 e = 0; e < num_edges; e++) {
      const OB_Pos d = KZ_OB_MulFix(ob::WrapSub(seg.pos, edges[e].fpos), scale);
      if ((d < 0 ? -static_cast<OB_Int64>(d) : d) < threshold) {
        found = e;
        break;
      }
    }
    if (found < 0) {
      // A new edge, kept in order of position.
      OB_Int32 at = num_edges;
      while (at > 0 && edges[at - 1].fpos > seg.pos) at--;
      memmove(edges + at + 1, edges + at, static_cast<size_t>(num_edges - at) * sizeof(OAH_Edge));
      num_edges++;
      OAH_Edge& edge = edges[at];
      memset(&edge, 0, sizeof(edge));
      edge.fpos = seg.pos;
      edge.first = i;
      edge.link = edge.serif = edge.blue = -1;
      seg.edge_next = -1;
    } else {
      // Append to the edge's list, keeping segment order.
      OB_Int32 tail = edges[found].first;
      for (OB_Int32 guard = 0; guard < num_segments && segments[tail].edge_next >= 0; guard++)
        tail = segments[tail].edge_next;
      segments[tail].edge_next = i;
      seg.edge_next = -1;
    }
  }
  outline->num_edges[dim] = num_edges;

  for (OB_Int32 e = 0; e < num_edges; e++) {
    for (OB_Int32 s = edges[e].first, guard = 0; s >= 0 && guard < num_segments;
         s = segments[s].edge_next, guard++)
      segments[s].edge = e;
  }

  for (OB_Int32 e = 0; e < num_edges; e++) {
    OAH_Edge& edge = edges[e];
    edge.opos = edge.pos = KZ_OB_MulFix(edge.fpos, scale);
    OB_Int64 ups = 0, downs = 0;
    bool all_round = true;
    OB_Int64 link_dist = -1, serif_dist = -1;
    for (OB_Int32 s = edge.first, guard = 0; s >= 0 && guard < num_segments;
         s = segments[s].edge_next, guard++) {
      const OAH_Segment& seg = segments[s];
      const OB_Int64 len = static_cast<OB_Int64>(seg.max_coord) - seg.min_coord;
      if (seg.dir == major)
        ups += len;
      else if (seg.dir == -major)
        downs += len;
      if (!(seg.flags & kOAH_Round)) all_round = false;
      if (seg.link >= 0) {
        const OB_Int32 other = segments[seg.link].edge;
        const OB_Int64 d = Abs64(static_cast<OB_Int64>(edges[other].fpos) - edge.fpos);
        if (link_dist < 0 || d < link_dist) {
          link_dist = d;
          edge.link = other;
        }
      }
      if (seg.serif >= 0) {
        const OB_Int32 other = segments[seg.serif].edge;
        const OB_Int64 d = Abs64(static_cast<OB_Int64>(edges[other].fpos) - edge.fpos);
        if (serif_dist < 0 || d < serif_dist) {
          serif_dist = d;
          edge.serif = other;
        }
      }
    }
    edge.dir = ups > downs ? major : ups < downs ? -major : 0;
    if (all_round) edge.flags |= kOAH_Round;
    // An edge linked to itself (all its segments' partners grouped with it)
    // is no stem.
    if (edge.link == e) edge.link = -1;
    if (edge.serif == e) edge.serif = -1;
    if (edge.link >= 0) edge.serif = -1;
  }
}

void OAH_Outline_Analyse(OAH_Outline outline) {
  for (OB_Int32 dim = kOAH_DimX; dim <= kOAH_DimY; dim++) {
    OAH_Outline_BuildSegments(outline, dim);
    OAH_Outline_LinkSegments(outline, dim);
    OAH_Outline_BuildEdges(outline, dim);
  }
}

void OAH_Outline_ComputeBlueEdges(OAH_Outline outline, OAH_Globals globals,
                                  OB_UInt16 units_per_em) {
  OB_Pos threshold = KZ_OB_MulFix(units_per_em / kBlueDistanceDivisor, outline->y_scale);
  if (threshold > kMaxBlueDistance) threshold = kMaxBlueDistance;
  const OAH_Design& design = globals->design;
  OAH_Edge* edges = outline->edges[kOAH_DimY];
  for (OB_Int32 e = 0; e < outline->num_edges[kOAH_DimY]; e++) {
    OAH_Edge& edge = edges[e];
    edge.blue = -1;
    edge.blue_scaled = 0;
    OB_Int64 best = -1;
    for (OB_Int32 zone = 0; zone < kOAH_BlueCount; zone++) {
      const OB_Pos ref = design.blue_refs[zone];
      if (ref == kOAH_NoBlue && design.blue_shoots[zone] == kOAH_NoBlue) continue;
      const bool top = OAH_Blue_IsTop(zone);
      // Tops of stems run against the major horizontal direction, bottoms with it.
      const OB_Int32 wanted = top ? -outline->horz_major_dir : outline->horz_major_dir;
      if (edge.dir != wanted) continue;
      const OB_Int64 d = Abs64(static_cast<OB_Int64>(edge.fpos) - ref);
      if (d > 0x7FFFFFFF) continue;
      if (KZ_OB_MulFix(static_cast<OB_Int32>(d), outline->y_scale) >= threshold) continue;
      if (best >= 0 && d >= best) continue;
      best = d;
      edge.blue = zone;
      edge.blue_is_shoot = 0;
      // A round edge beyond the reference may take the overshoot when nearer.
      const OB_Pos shoot = design.blue_shoots[zone];
      const bool beyond = top ? edge.fpos > ref : edge.fpos < ref;
      if ((edge.flags & kOAH_Round) && beyond &&
          Abs64(static_cast<OB_Int64>(edge.fpos) - shoot) < d)
        edge.blue_is_shoot = 1;
    }
  }
}

void OAH_Outline_ScaleBlueEdges(OAH_Outline outline, OAH_Globals globals) {
  OAH_Edge* edges = outline->edges[kOAH_DimY];
  for (OB_Int32 e = 0; e < outline->num_edges[kOAH_DimY]; e++) {
    OAH_Edge& edge = edges[e];
    if (edge.blue < 0) continue;
    edge.blue_value = edge.blue_is_shoot ? globals->scaled.blue_shoots[edge.blue]
                                         : globals->scaled.blue_refs[edge.blue];
    edge.blue_scaled = 1;
  }
}

#endif  // OMBREL_LEVEL_LEGACY
