// Fitting and loading of the legacy auto-hinter: stem and serif widths, edge
// alignment, point alignment (edge, strong and weak points), the recursive
// glyph load with composites, and the "autohinter" module class.
#include <string.h>

#include "autohint/autohint.h"
#include "engine/face_internal.h"
#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "ombrel/fixed_point.h"
#include "ombrel/outline.h"

#if OMBREL_LEVEL_LEGACY

namespace {

// The two edge-hinting switches: process-wide by design, written from the load
// flags on every hinted load (bit 17 no horizontal edges, bit 18 no vertical
// edges) and read by the edge alignment of that load. They are the library's
// only mutable global state; loading is single-threaded.
bool g_no_horz_edges = false;
// Both switches keep their values after a load, so the accessors report the last outline piece
// hinted. A composite writes them once per outline component, with the same flags each time.
bool g_no_vert_edges = false;

// Standard widths catch stems closer than this and move them at most kSnapMove.
constexpr OB_Pos kSnapRange = 98;
constexpr OB_Pos kSnapMove = 33;
constexpr OB_Pos kPixel = 64;
// Width rule for vertical stems (26.6).
constexpr OB_Pos kThinStem = 48;
// Averages a thin stem with one full pixel: a width of 20 becomes (20 + 64) / 2 = 42, and 47
// becomes 55.
constexpr OB_Pos kThinStemAdd = 64;
constexpr OB_Pos kMidStem = 128;
// Added before cutting to whole pixels, so the step lies at 86: 85 + 42 = 127 gives 64, while 86 +
// 42 = 128 gives 128.
constexpr OB_Pos kMidStemAdd = 42;
// Rounds up only from three quarters of a pixel: 111 + 16 = 127 gives 64, 112 + 16 = 128 gives
// 128. The serif rule uses it too.
constexpr OB_Pos kHeightRoundAdd = 16;
// Serif rule.
constexpr OB_Pos kShortSerif = 32;
// Lengths of 0 to 32 become 16 to 32: 10 gives (10 + 33) / 2 = 21, and 32 stays 32.
constexpr OB_Pos kShortSerifAdd = 33;

// Load flags of the hinter's own loads: unscaled, no recursion by the driver.
constexpr OB_Int32 kOwnLoadFlags = OB_LOAD_NO_SCALE | OB_LOAD_NO_RECURSE;

// Component flags of composite glyphs.
enum : OB_UInt32 {
  // When this bit is clear, the two arguments are point indices to be matched, not an offset.
  kSubArgsAreXY = 0x2,
  kSubTransformed = 0x08 | 0x40 | 0x80,  // a scale, x/y scales or a 2x2 matrix
  kSubUseMyMetrics = 0x200,
};

// 26.6 rounding to whole pixels, halves upward: 32 gives 64, -32 gives 0 and -33 gives -64. The
// addition wraps instead of overflowing.
inline OB_Pos PixRound(OB_Pos x) { return ob::WrapAdd(x, 32) & ~63; }
inline OB_Pos PixFloor(OB_Pos x) { return x & ~63; }
inline OB_Pos PixCeil(OB_Pos x) { return ob::WrapAdd(x, 63) & ~63; }

// Each axis has its own bit, so a point placed by the y pass still counts as untouched in the x
// pass.
inline OB_UInt32 TouchFlag(OB_Int32 dim) {
  return dim == kOAH_DimX ? kOAH_PointTouchX : kOAH_PointTouchY;
}

// Places `stem` from `base` at the fitted stem width, keeping the side.
void AlignStemEdge(const OAH_HinterRec* hinter, OB_Int32 dim, const OAH_Edge& base,
                   OAH_Edge& stem) {
  // The difference is taken in 64 bits because two 32-bit positions can lie further apart than
  // OB_Pos holds. The width rule needs a length of at least 0, so the sign is set aside here and
  // applied again when the edge is placed.
  const OB_Int64 dist = static_cast<OB_Int64>(stem.opos) - base.opos;
  const OB_Int64 magnitude = dist < 0 ? -dist : dist;
  const OB_Pos width =
      OAH_Hinter_StemWidth(hinter->globals, hinter->flags, dim,
                           magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<OB_Pos>(magnitude));
  stem.pos = dist < 0 ? ob::WrapSub(base.pos, width) : ob::WrapAdd(base.pos, width);
}

// Places a serif edge from its base edge.
void AlignSerifEdge(const OAH_Edge& base, OAH_Edge& serif) {
  const OB_Int64 dist = static_cast<OB_Int64>(serif.opos) - base.opos;
  OB_Int64 magnitude = dist < 0 ? -dist : dist;
  // The length is adjusted only against a base that is already fitted; otherwise the scaled
  // distance is kept. Lengths from 33 to 64 also pass unchanged, while 100 becomes (100 + 16) &
  // ~63 = 64.
  if (base.flags & kOAH_EdgeDone) {
    if (magnitude > kPixel)
      magnitude = (magnitude + kHeightRoundAdd) & ~static_cast<OB_Int64>(63);
    else if (magnitude <= kShortSerif)
      magnitude = (magnitude + kShortSerifAdd) / 2;
  }
  const OB_Pos d = magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<OB_Pos>(magnitude);
  serif.pos = dist < 0 ? ob::WrapSub(base.pos, d) : ob::WrapAdd(base.pos, d);
}

// An edge placed relative to the anchor, or rounded when there is none yet
// (then it becomes the anchor).
void PlaceFromAnchor(OAH_Edge* edges, OB_Int32 e, OB_Int32* anchor) {
  OAH_Edge& edge = edges[e];
  if (*anchor >= 0) {
    // The distance to the anchor is rounded, not the position, so spacing is in whole pixels. With
    // the anchor moved from 70 to 64, an edge at 200 lies 130 away, which rounds to 128, and lands
    // on 192.
    const OAH_Edge& a = edges[*anchor];
    edge.pos = ob::WrapAdd(a.pos, PixRound(ob::WrapSub(edge.opos, a.opos)));
  } else {
    edge.pos = PixRound(edge.opos);
    *anchor = e;
  }
}

// Interpolates the untouched points strictly between ref1 and ref2 (ring order)
// from the two references, as the TrueType IUP rule does.
void InterpolateRun(OAH_Point* points, OB_Int32 ref1, OB_Int32 ref2, OB_Int32 limit) {
  // u holds original and v fitted coordinates. Ring order says nothing about which reference is
  // lower, so the pairs are swapped together until u1 <= u2.
  OB_Pos u1 = points[ref1].u, u2 = points[ref2].u;
  OB_Pos v1 = points[ref1].v, v2 = points[ref2].v;
  if (u1 > u2) {
    OB_Pos t = u1;
    u1 = u2;
    u2 = t;
    t = v1;
    v1 = v2;
    v2 = t;
  }
  const OB_Pos d1 = ob::WrapSub(v1, u1), d2 = ob::WrapSub(v2, u2);
  // The guard ends the walk after limit steps even if ref2 is not met in the ring.
  for (OB_Int32 i = points[ref1].next, guard = 0; i != ref2 && guard < limit;
       i = points[i].next, guard++) {
    OAH_Point& p = points[i];
    // Points at or outside the references shift with the nearer one. These two tests also take
    // every point when u1 equals u2, so the division below always has a positive divisor. Between
    // references 0 to 0 and 100 to 128, a point at 50 goes to 64.
    if (p.u <= u1)
      p.v = ob::WrapAdd(p.u, d1);
    else if (p.u >= u2)
      p.v = ob::WrapAdd(p.u, d2);
    else
      p.v = ob::WrapAdd(
          v1, KZ_OB_MulDiv(ob::WrapSub(p.u, u1), ob::WrapSub(v2, v1), ob::WrapSub(u2, u1)));
  }
}

// Gives every point of a segment the fitted position of the segment's edge and marks it touched.
// This must run first: the strong pass skips these points and the weak pass takes them as
// references. A point shared by segments of two edges ends on the later edge.
void AlignEdgePoints(OAH_Outline outline, OB_Int32 dim) {
  const OAH_Edge* edges = outline->edges[dim];
  const OAH_Segment* segments = outline->segments[dim];
  const OB_UInt32 touch = TouchFlag(dim);
  for (OB_Int32 e = 0; e < outline->num_edges[dim]; e++) {
    const OAH_Edge& edge = edges[e];
    for (OB_Int32 s = edge.first, sguard = 0; s >= 0 && sguard < outline->num_segments[dim];
         s = segments[s].edge_next, sguard++) {
      const OAH_Segment& seg = segments[s];
      // The end test comes after the point is placed, so the last point is included and a segment
      // of a single point works. Following next lets a segment run across the end of its contour.
      for (OB_Int32 i = seg.first, guard = 0; guard <= outline->num_points;
           i = outline->points[i].next, guard++) {
        OAH_Point& p = outline->points[i];
        if (dim == kOAH_DimX)
          p.ox = edge.pos;
        else
          p.oy = edge.pos;
        p.flags |= touch;
        if (i == seg.last) break;
      }
    }
  }
}

// Places the untouched points that are not weak, directly from the edges and without regard to
// contour neighbours. Comparisons use font units, and the edges must be in ascending fpos order
// for both the end tests and the binary search.
void AlignStrongPoints(OAH_Outline outline, OB_Int32 dim) {
  const OB_Int32 n = outline->num_edges[dim];
  if (n == 0) return;  // nothing to align to: the weak pass sees no touched point
  const OAH_Edge* edges = outline->edges[dim];
  const OAH_Edge& first = edges[0];
  const OAH_Edge& last = edges[n - 1];
  const OB_UInt32 touch = TouchFlag(dim);
  for (OB_Int32 i = 0; i < outline->num_points; i++) {
    OAH_Point& p = outline->points[i];
    if (p.flags & (touch | kOAH_PointWeak)) continue;
    const OB_Pos fu = dim == kOAH_DimX ? p.fx : p.fy;
    const OB_Pos u = dim == kOAH_DimX ? p.x : p.y;
    OB_Pos fitted;
    // Below the first edge or above the last, the point takes that edge's shift and so keeps its
    // scaled distance from it.
    if (fu <= first.fpos) {
      fitted = ob::WrapAdd(u, ob::WrapSub(first.pos, first.opos));
    } else if (fu >= last.fpos) {
      fitted = ob::WrapAdd(u, ob::WrapSub(last.pos, last.opos));
    } else {
      // The first edge at or above the point; the one before it lies below.
      OB_Int32 lo = 0, hi = n - 1;
      // The tests above leave fu strictly between the first and last fpos, so the search ends with
      // lo at 1 or more and edges[lo - 1] exists. For fpos 0, 100, 700 and fu 300, mid is 1, lo
      // becomes 2 and the search stops.
      while (lo < hi) {
        const OB_Int32 mid = lo + (hi - lo) / 2;
        if (edges[mid].fpos >= fu)
          hi = mid;
        else
          lo = mid + 1;
      }
      const OAH_Edge& after = edges[lo];
      if (after.fpos == fu) {
        fitted = after.pos;
      } else {
        const OAH_Edge& before = edges[lo - 1];
        // Interpolates in font units between two different edges, so the divisor is positive. With
        // fpos 100 at 64 and fpos 700 at 448, fu 300 gives 64 + 200 * 384 / 600 = 192.
        fitted = ob::WrapAdd(before.pos, KZ_OB_MulDiv(ob::WrapSub(fu, before.fpos),
                                                      ob::WrapSub(after.pos, before.pos),
                                                      ob::WrapSub(after.fpos, before.fpos)));
      }
    }
    if (dim == kOAH_DimX)
      p.ox = fitted;
    else
      p.oy = fitted;
    // Marked so that the weak pass uses this point as a reference as well.
    p.flags |= touch;
  }
}

// Moves the points still untouched, contour by contour, from the touched points around them. It
// relies on the touch flags left by the edge and strong passes for the same axis.
void AlignWeakPoints(OAH_Outline outline, OB_Int32 dim) {
  OAH_Point* points = outline->points;
  const OB_UInt32 touch = TouchFlag(dim);
  for (OB_Int32 i = 0; i < outline->num_points; i++) {
    OAH_Point& p = points[i];
    p.u = dim == kOAH_DimX ? p.x : p.y;
    p.v = dim == kOAH_DimX ? p.ox : p.oy;
  }
  for (OB_Int32 c = 0; c < outline->num_contours; c++) {
    // The contours array has one entry more than there are contours, the point count, so the last
    // contour needs no special case. An empty contour gives last = first - 1 and is skipped below.
    const OB_Int32 first = outline->contours[c], last = outline->contours[c + 1] - 1;
    const OB_Int32 n = last - first + 1;
    OB_Int32 start = -1, touched = 0;
    for (OB_Int32 i = first; i <= last; i++) {
      if (points[i].flags & touch) {
        if (start < 0) start = i;
        touched++;
      }
    }
    // Without a reference the contour keeps the fitted coordinates it already has.
    if (start < 0) continue;
    // Handled apart because a walk from the only touched point would come back to itself, leaving
    // no second reference.
    if (touched == 1) {
      // One reference: the whole contour moves with it.
      const OB_Pos d = ob::WrapSub(points[start].v, points[start].u);
      for (OB_Int32 i = first; i <= last; i++)
        if (i != start) points[i].v = ob::WrapAdd(points[i].u, d);
    } else {
      OB_Int32 ref1 = start;
      // One run per touched point closes the ring. With points 2, 5 and 9 touched, the runs are 2
      // to 5, 5 to 9 and 9 back to 2.
      for (OB_Int32 k = 0; k < touched; k++) {
        OB_Int32 ref2 = points[ref1].next;
        for (OB_Int32 guard = 0; !(points[ref2].flags & touch) && guard < n; guard++)
          ref2 = points[ref2].next;
        if (points[ref1].next != ref2) InterpolateRun(points, ref1, ref2, n);
        ref1 = ref2;
      }
    }
    // Touched points still carry their own fitted value in v, so writing the whole contour back
    // leaves them as they were.
    for (OB_Int32 i = first; i <= last; i++) {
      if (dim == kOAH_DimX)
        points[i].ox = points[i].v;
      else
        points[i].oy = points[i].v;
    }
  }
}

// The cast depends on the base module being the first member of OAH_ModuleRec.
OAH_Hinter HinterOf(OB_Module module) { return reinterpret_cast<OAH_ModuleRec*>(module)->hinter; }

}  // namespace

bool OAH_Switch_NoHorzEdges() { return g_no_horz_edges; }
bool OAH_Switch_NoVertEdges() { return g_no_vert_edges; }

// Pulls a width toward the nearest standard width. On a tie the earlier entry wins, and an empty
// list returns the width unchanged.
OB_Pos OAH_Snap_Width(const OB_Pos* widths, OB_Int32 count, OB_Pos width) {
  OB_Int64 best_dist = -1;
  OB_Pos reference = width;
  for (OB_Int32 i = 0; i < count; i++) {
    const OB_Int64 d = static_cast<OB_Int64>(width) - widths[i];
    const OB_Int64 ad = d < 0 ? -d : d;
    if (best_dist < 0 || ad < best_dist) {
      best_dist = ad;
      reference = widths[i];
    }
  }
  // The nearest width has effect only below a distance of 98. Width 100 with standard 190 is 90
  // away and moves by the limit to 133; with standard 120 it lands on 120; with standard 198 it
  // stays 100.
  if (best_dist < 0 || best_dist >= kSnapRange) return width;
  const OB_Int64 w = width;
  if (w < reference)
    return w + kSnapMove < reference ? static_cast<OB_Pos>(w + kSnapMove) : reference;
  return w - kSnapMove > reference ? static_cast<OB_Pos>(w - kSnapMove) : reference;
}

OB_Pos OAH_Hinter_StemWidth(const OAH_GlobalsRec* globals, OB_UInt32 hinter_flags, OB_Int32 dim,
                            OB_Pos dist) {
  const OAH_Design& scaled = globals->scaled;
  // Heights of horizontal stems always come out as whole pixels and at least one. The snap to the
  // standard heights comes first, so the rounding sees the standardised value.
  if (dim == kOAH_DimY) {
    dist = OAH_Snap_Width(scaled.heights, scaled.num_heights, dist);
    return dist < kPixel ? kPixel : ob::WrapAdd(dist, kHeightRoundAdd) & ~63;
  }
  dist = OAH_Snap_Width(scaled.widths, scaled.num_widths, dist);
  if (hinter_flags & kOAH_HinterStrictWidths) return dist < kPixel ? kPixel : PixRound(dist);
  // Without the strict flag, vertical stems below 48 stay narrower than a pixel, those from 48 to
  // 127 become one or two whole pixels, and wider ones keep their snapped width unrounded.
  if (dist < kThinStem) return (dist + kThinStemAdd) / 2;
  if (dist < kMidStem) return (dist + kMidStemAdd) & ~63;
  return dist;
}

// Fits the edges of one axis in three passes, from the most to the least constrained: blue edges,
// stems, then serifs and lone edges. kOAH_EdgeDone keeps a later pass from placing an edge again,
// and the anchor carries the pixel grid from one pass to the next. Neighbour checks by index rely
// on edges ordered by position.
void OAH_Hinter_AlignEdges(OAH_Hinter hinter, OB_Int32 dim) {
  OAH_Outline outline = hinter->outline;
  OAH_Edge* edges = outline->edges[dim];
  const OB_Int32 n = outline->num_edges[dim];
  OB_Int32 anchor = -1;

  // 1. Blue edges and their stem partners (horizontal edges only).
  if (dim == kOAH_DimY) {
    for (OB_Int32 e = 0; e < n; e++) {
      OAH_Edge& edge = edges[e];
      OB_Int32 edge1 = -1, edge2 = edge.link;
      // edge1 becomes the edge on the blue zone and edge2 its stem partner, whichever of the two
      // the loop is visiting.
      if (edge.blue_scaled) {
        edge1 = e;
      } else if (edge2 >= 0 && edges[edge2].blue_scaled) {
        edge1 = edge2;
        edge2 = e;
      }
      if (edge1 < 0) continue;
      edges[edge1].pos = edges[edge1].blue_value;
      edges[edge1].flags |= kOAH_EdgeDone;
      // When both edges of a stem lie on blue zones, each takes its own zone value and the width
      // rule is not applied. Otherwise the partner follows at the fitted stem width.
      if (edge2 >= 0 && !edges[edge2].blue_scaled) {
        AlignStemEdge(hinter, dim, edges[edge1], edges[edge2]);
        edges[edge2].flags |= kOAH_EdgeDone;
      }
      // Only the first stem or edge found here becomes the anchor. It may be the partner rather
      // than the blue edge, since the index is that of the visited edge.
      if (anchor < 0) anchor = e;
    }
  }

  // 2. Stems.
  OB_Int32 num_serifs = 0;
  for (OB_Int32 e = 0; e < n; e++) {
    OAH_Edge& edge = edges[e];
    if (edge.flags & kOAH_EdgeDone) continue;
    const OB_Int32 e2 = edge.link;
    // Edges without a stem partner wait for the third pass, which can then hold them between
    // fitted stems.
    if (e2 < 0) {
      num_serifs++;
      continue;
    }
    OAH_Edge& partner = edges[e2];
    // A partner earlier in the list has had its turn, so only this edge is placed, measured from
    // the partner.
    if (partner.blue_scaled || e2 < e) {
      AlignStemEdge(hinter, dim, partner, edge);
      edge.flags |= kOAH_EdgeDone;
      continue;
    }
    PlaceFromAnchor(edges, e, &anchor);
    bool raised = false;
    // Rounding can carry an edge below the one before it; it is raised to that position to keep
    // the order.
    if (e > 0 && edge.pos < edges[e - 1].pos) {
      edge.pos = edges[e - 1].pos;
      raised = true;
    }
    edge.flags |= kOAH_EdgeDone;
    AlignStemEdge(hinter, dim, edge, partner);
    partner.flags |= kOAH_EdgeDone;
    // The partner must not pass a following edge that is already fixed, such as a blue one. With
    // the partner at 200 and the next edge at 192, both stem edges move down by 8 and the width is
    // kept. If the first edge was raised it stays, and the stem gets narrower instead.
    if (e2 + 1 < n && (edges[e2 + 1].flags & kOAH_EdgeDone) && partner.pos > edges[e2 + 1].pos) {
      const OB_Pos diff = ob::WrapSub(partner.pos, edges[e2 + 1].pos);
      partner.pos = ob::WrapSub(partner.pos, diff);
      if (!raised) edge.pos = ob::WrapSub(edge.pos, diff);
    }
  }

  // 3. Serifs and lone edges, held between their fitted neighbours.
  if (num_serifs == 0) return;
  for (OB_Int32 e = 0; e < n; e++) {
    OAH_Edge& edge = edges[e];
    if (edge.flags & kOAH_EdgeDone) continue;
    if (edge.serif >= 0)
      AlignSerifEdge(edges[edge.serif], edge);
    else
      PlaceFromAnchor(edges, e, &anchor);
    if (e > 0 && (edges[e - 1].flags & kOAH_EdgeDone) && edge.pos < edges[e - 1].pos)
      edge.pos = edges[e - 1].pos;
    // This limit is applied after the lower one, so the upper neighbour decides if both apply.
    if (e + 1 < n && (edges[e + 1].flags & kOAH_EdgeDone) && edge.pos > edges[e + 1].pos)
      edge.pos = edges[e + 1].pos;
    edge.flags |= kOAH_EdgeDone;
  }
}

// Within an axis the order is fixed: each pass reads the touch flags set by the one before. The
// axes do not affect each other, as each has its own coordinates and touch bit.
void OAH_Hinter_AlignAll(OAH_Hinter hinter) {
  OAH_Outline outline = hinter->outline;
  for (OB_Int32 dim = kOAH_DimY; dim >= kOAH_DimX; dim--) {
    AlignEdgePoints(outline, dim);
    AlignStrongPoints(outline, dim);
    AlignWeakPoints(outline, dim);
  }
}

namespace {

// Hints one outline piece: copied into the hinter's loader, analysed, fitted.
OB_Error LoadOutlinePiece(OAH_Hinter hinter, OB_GlyphSlot slot, OB_Int32 load_flags) {
  OB_GlyphLoader gloader = hinter->loader;
  OB_Outline* source = &slot->outline;
  OAH_Globals globals = hinter->globals;
  if (hinter->transformed && (hinter->trans_delta.x != 0 || hinter->trans_delta.y != 0))
    KZ_OB_Outline_Translate(source, hinter->trans_delta.x, hinter->trans_delta.y);

  const OB_Int32 n_points = source->n_points > 0 ? source->n_points : 0;
  const OB_Int32 n_contours = source->n_contours > 0 ? source->n_contours : 0;
  OB_Error error = OB_GlyphLoader_Reserve_Points(gloader, static_cast<OB_UInt32>(n_points),
                                                 static_cast<OB_UInt32>(n_contours));
  if (error) return error;
  OB_Outline& current = gloader->current.outline;
  // An empty outline may have null arrays, and memcpy requires valid pointers even for a size of
  // zero.
  if (n_points > 0) {
    memcpy(current.points, source->points, static_cast<size_t>(n_points) * sizeof(OB_Vector));
    memcpy(current.tags, source->tags, static_cast<size_t>(n_points));
  }
  if (n_contours > 0)
    memcpy(current.contours, source->contours, static_cast<size_t>(n_contours) * sizeof(OB_Int16));
  current.n_points = static_cast<OB_Int16>(n_points);
  current.n_contours = static_cast<OB_Int16>(n_contours);
  current.flags = source->flags;

  hinter->advance = KZ_OB_MulFix(slot->metrics.horiAdvance, globals->x_scale);

  OAH_Outline outline = hinter->outline;
  // The analysis reads the slot's unscaled outline, not the copy above. The copy supplies tags and
  // contours, and its points are replaced by the fitted ones further down. An error returns before
  // the commit, so a failed piece is not added to the base.
  error = OAH_Outline_LoadFromGlyph(outline, slot, globals->x_scale, globals->y_scale);
  if (error) return error;
  OAH_Outline_Analyse(outline);
  if (!(load_flags & kOAH_LoadNoHorzEdges)) {
    OAH_Outline_ComputeBlueEdges(outline, globals, hinter->face->units_per_EM);
    OAH_Outline_ScaleBlueEdges(outline, globals);
  }
  g_no_horz_edges = (load_flags & kOAH_LoadNoHorzEdges) != 0;
  g_no_vert_edges = (load_flags & kOAH_LoadNoVertEdges) != 0;
  if (!g_no_horz_edges) OAH_Hinter_AlignEdges(hinter, kOAH_DimY);
  if (!g_no_vert_edges) OAH_Hinter_AlignEdges(hinter, kOAH_DimX);
  OAH_Hinter_AlignAll(hinter);

  // Points are matched by index, so the analysis outline must keep the slot's point order.
  for (OB_Int32 i = 0; i < n_points; i++)
    current.points[i] = {outline->points[i].ox, outline->points[i].oy};

  const OB_Int32 nx = outline->num_edges[kOAH_DimX];
  if (nx > 0) {
    const OAH_Edge& first = outline->edges[kOAH_DimX][0];
    const OAH_Edge& last = outline->edges[kOAH_DimX][nx - 1];
    // Records how far fitting moved the first vertical edge, in whole pixels, and lets the advance
    // follow the last one. If the first edge goes from 70 to 128, the shift is 58, rounded to 64.
    // If the last goes from 500 to 512, an advance of 600 becomes 612, rounded to 640.
    hinter->left_shift = PixRound(ob::WrapSub(first.pos, first.opos));
    hinter->advance = PixRound(ob::WrapAdd(hinter->advance, ob::WrapSub(last.pos, last.opos)));
  } else {
    // No vertical edge: nothing moved horizontally.
    hinter->left_shift = 0;
    hinter->advance = PixRound(hinter->advance);
  }
  // The commit appends the piece to the loader's base, where a calling composite finds it by the
  // growth of n_points.
  OB_GlyphLoader_Commit_Current(gloader);
  return OB_Err_Ok;
}

// Declared ahead because this function and LoadComposite call each other.
OB_Error LoadRecursive(OAH_Hinter hinter, OB_UInt32 glyph_index, OB_Int32 load_flags,
                       OB_Int32 depth);

// Loads the components of a composite and places them.
OB_Error LoadComposite(OAH_Hinter hinter, OB_GlyphSlot slot, OB_Int32 load_flags, OB_Int32 depth) {
  OB_GlyphLoader gloader = hinter->loader;
  OAH_Globals globals = hinter->globals;
  const OB_UInt32 num_subglyphs = slot->num_subglyphs;
  if (num_subglyphs > 0 && !slot->subglyphs) return OB_Err_Invalid_Composite;

  // The composite's own metrics, which components restore unless one lends its own.
  hinter->advance = KZ_OB_MulFix(slot->metrics.horiAdvance, globals->x_scale);
  hinter->left_shift = 0;
  // Components are loaded into this same slot and overwrite its metrics, so the composite's values
  // are saved before the first one.
  const OB_Glyph_Metrics metrics = slot->metrics;
  const OB_Fixed linear_h = slot->linearHoriAdvance, linear_v = slot->linearVertAdvance;

  OB_Error error = OB_GlyphLoader_Reserve_SubGlyphs(gloader, num_subglyphs);
  if (error) return error;
  if (num_subglyphs > 0)
    memcpy(gloader->current.subglyphs, slot->subglyphs, num_subglyphs * sizeof(OB_SubGlyphRec));
  gloader->current.num_subglyphs = num_subglyphs;
  // Both positions are taken before anything is added: first_sub finds this composite's records
  // among those of outer levels, and num_base_points is where its own points begin.
  const OB_UInt32 first_sub = gloader->base.num_subglyphs;
  const OB_Int32 num_base_points = gloader->base.outline.n_points;
  OB_GlyphLoader_Commit_Current(gloader);

  for (OB_UInt32 nn = 0; nn < num_subglyphs; nn++) {
    // Nested composites add records and may move the array: copy this one.
    const OB_SubGlyphRec sub = gloader->base.subglyphs[first_sub + nn];
    // Saved for each component, so that after one which lends its metrics, the next ones restore
    // the lent values and not the composite's original ones.
    const OB_Pos advance = hinter->advance, left_shift = hinter->left_shift;
    const OB_Int32 num_points = gloader->base.outline.n_points;

    error = LoadRecursive(hinter, static_cast<OB_UInt32>(sub.index), load_flags, depth + 1);
    if (error) return error;
    if (!(sub.flags & kSubUseMyMetrics)) {
      hinter->advance = advance;
      hinter->left_shift = left_shift;
      slot->metrics = metrics;
      slot->linearHoriAdvance = linear_h;
      slot->linearVertAdvance = linear_v;
    }

    const OB_Int32 num_new_points = gloader->base.outline.n_points - num_points;
    // A view of just the new component's points inside the base: transforming or translating it
    // changes them in place and leaves earlier components alone.
    OB_Outline added = {};
    added.n_points = static_cast<OB_Int16>(num_new_points);
    added.points = gloader->base.outline.points + num_points;
    // The matrix comes before the offset, so the offset itself is not scaled or turned.
    if (sub.flags & kSubTransformed) KZ_OB_Outline_Transform(&added, &sub.transform);

    OB_Pos x, y;
    if (sub.flags & kSubArgsAreXY) {
      // Whole-pixel offsets keep the component's fitted edges on the grid: a scaled offset of 50
      // becomes 64.
      x = PixRound(KZ_OB_MulFix(sub.arg1, globals->x_scale));
      y = PixRound(KZ_OB_MulFix(sub.arg2, globals->y_scale));
    } else {
      // Matched points: one of the composite so far onto one of the new piece;
      // an index at or above either count is refused.
      const OB_Int32 parent_points = num_points - num_base_points;
      // arg1 counts from the start of this composite, not of the base. With 30 points before the
      // composite and 42 before this component, arg1 may be 0 to 11.
      if (sub.arg1 < 0 || sub.arg1 >= parent_points || sub.arg2 < 0 || sub.arg2 >= num_new_points)
        return OB_Err_Invalid_Composite;
      const OB_Vector& p1 = gloader->base.outline.points[num_base_points + sub.arg1];
      const OB_Vector& p2 = gloader->base.outline.points[num_points + sub.arg2];
      x = ob::WrapSub(p1.x, p2.x);
      y = ob::WrapSub(p1.y, p2.y);
    }
    if (x != 0 || y != 0) KZ_OB_Outline_Translate(&added, x, y);
  }
  return OB_Err_Ok;
}

// The requested glyph has depth 0, so components down to depth 16 are loaded and depth 17 is
// refused.
OB_Error LoadRecursive(OAH_Hinter hinter, OB_UInt32 glyph_index, OB_Int32 load_flags,
                       OB_Int32 depth) {
  // Composites nest only this deep: a glyph that contains itself ends here.
  if (depth > kOAH_MaxCompositeDepth) return OB_Err_Invalid_Composite;
  OB_Face face = hinter->face;
  OB_GlyphSlot slot = face->glyph;
  // The caller's flags include no-recurse, so a composite arrives as a list of components that
  // LoadComposite can hint one at a time.
  OB_Error error = KZ_OB_Load_Glyph(face, glyph_index, load_flags);
  if (error) return error;

  if (slot->format == OB_GLYPH_FORMAT_COMPOSITE)
    return LoadComposite(hinter, slot, load_flags, depth);
  if (slot->format == OB_GLYPH_FORMAT_OUTLINE) return LoadOutlinePiece(hinter, slot, load_flags);
  return OB_Err_Unimplemented_Feature;
}

// Binds the hinter to a face: its globals are created when the face has none.
// The face's own slot is read on every load, so a cached pointer never outlives
// the globals it names.
OB_Error BindFace(OAH_Hinter hinter, OB_Face face) {
  // The finalizer identifies the data as this module's record; without that test the cast could be
  // applied to a foreign object.
  if (face->autohint.data && face->autohint.finalizer == OAH_Globals_Free) {
    hinter->face = face;
    hinter->globals = static_cast<OAH_Globals>(face->autohint.data);
    return OB_Err_Ok;
  }
  // Cleared first, so that a failed measurement leaves the hinter bound to no face rather than to
  // the previous one.
  hinter->face = nullptr;
  hinter->globals = nullptr;
  OAH_Globals globals = nullptr;
  // Measuring loads reference glyphs into the face's own slot, so the slot's previous content is
  // lost when globals are created.
  OB_Error error = OAH_Globals_New(face, hinter->outline, nullptr, &globals);
  if (error) return error;
  hinter->face = face;
  hinter->globals = globals;
  return OB_Err_Ok;
}

OB_Error OAH_Hinter_New(OB_Memory memory, OAH_Hinter* ahinter) {
  OB_Error error = OB_Err_Ok;
  OAH_Hinter hinter = ob::New<OAH_HinterRec>(memory, &error);
  if (error) return error;
  hinter->memory = memory;
  error = OAH_Outline_New(memory, &hinter->outline);
  if (!error) error = OB_GlyphLoader_Create(memory, &hinter->loader);
  if (!error) error = OB_GlyphLoader_Enable_Extra_Points(hinter->loader);
  if (error) {
    OB_GlyphLoader_Destroy(hinter->loader);
    OAH_Outline_Done(hinter->outline);
    OB_Memory_Free(memory, hinter);
    return error;
  }
  *ahinter = hinter;
  return OB_Err_Ok;
}

// Frees what the hinter owns: its loader, its analysis outline and itself. The
// globals belong to their faces, which free them through the finalizer.
void OAH_Hinter_Done(OAH_Hinter hinter) {
  if (!hinter) return;
  OB_GlyphLoader_Destroy(hinter->loader);
  OAH_Outline_Done(hinter->outline);
  hinter->face = nullptr;
  hinter->globals = nullptr;
  OB_Memory_Free(hinter->memory, hinter);
}

OB_Error OAH_Module_Init(OB_Module module) {
  OAH_ModuleRec* rec = reinterpret_cast<OAH_ModuleRec*>(module);
  // Set before creation, so a teardown after a failed setup finds null and does nothing.
  rec->hinter = nullptr;
  OAH_Hinter hinter = nullptr;
  if (OAH_Hinter_New(module->memory, &hinter) != OB_Err_Ok) return kOAH_Err_Cannot_Create;
  rec->hinter = hinter;
  return OB_Err_Ok;
}

void OAH_Module_Done(OB_Module module) {
  OAH_ModuleRec* rec = reinterpret_cast<OAH_ModuleRec*>(module);
  OAH_Hinter_Done(rec->hinter);
  rec->hinter = nullptr;
}

void OAH_Interface_ResetFace(OB_Module module, OB_Face face) {
  if (!face) return;
  OAH_Hinter hinter = module ? HinterOf(module) : nullptr;
  // The binding is dropped before the finalizer frees the globals, so the hinter keeps no pointer
  // to freed memory. With the face's slot emptied below, the next load measures the face again.
  if (hinter && hinter->face == face) {
    hinter->face = nullptr;
    hinter->globals = nullptr;
  }
  if (face->autohint.data && face->autohint.finalizer)
    face->autohint.finalizer(face->autohint.data);
  face->autohint.data = nullptr;
  face->autohint.finalizer = nullptr;
}

void OAH_Interface_GetGlobalHints(OB_Module module, OB_Face face, void** global_hints,
                                  OB_Int32* global_len) {
  // Both outputs are cleared first because the function returns no error: a null pointer with
  // length 0 is the only sign of failure.
  if (global_hints) *global_hints = nullptr;
  if (global_len) *global_len = 0;
  if (!module || !face || !global_hints || !global_len) return;
  OAH_Hinter hinter = HinterOf(module);
  if (!hinter) return;
  OB_Error error = OB_Err_Ok;
  // The caller receives its own copy, which stays valid after the face's globals are freed and is
  // given back through OAH_Interface_DoneGlobalHints. That function frees it with the same memory
  // object.
  OAH_Design* copy = ob::New<OAH_Design>(hinter->memory, &error);
  if (error) return;
  error = BindFace(hinter, face);
  if (error) {
    OB_Memory_Free(hinter->memory, copy);
    return;
  }
  *copy = hinter->globals->design;
  *global_hints = copy;
  *global_len = static_cast<OB_Int32>(sizeof(OAH_Design));
}

void OAH_Interface_DoneGlobalHints(OB_Module module, void* global) {
  if (!module || !global) return;
  OAH_Hinter hinter = HinterOf(module);
  if (hinter) OB_Memory_Free(hinter->memory, global);
}

const OB_AutoHinter_Interface kOAH_Interface = {
    .reset_face = OAH_Interface_ResetFace,
    .get_global_hints = OAH_Interface_GetGlobalHints,
    .done_global_hints = OAH_Interface_DoneGlobalHints,
    .load_glyph = OAH_Hinter_LoadGlyph,
};

}  // namespace

OB_Error OAH_Hinter_LoadGlyph(OB_Module module, OB_GlyphSlot slot, OB_Size size,
                              OB_UInt32 glyph_index, OB_Int32 load_flags) {
  if (!module || !slot || !size || !size->face) return OB_Err_Invalid_Argument;
  OAH_Hinter hinter = HinterOf(module);
  if (!hinter) return OB_Err_Invalid_Argument;
  OB_Face face = size->face;
  // The recursive load writes to face->glyph, so any other slot would not receive the glyph data
  // and metrics read below.
  if (face->glyph != slot) return OB_Err_Invalid_Argument;

  OB_Error error = BindFace(hinter, face);
  if (error) return error;
  OAH_Globals globals = hinter->globals;
  const OB_Size_Metrics& metrics = size->metrics;
  // The scaled values are cached per face for one size, so alternating between sizes rescales on
  // each change.
  if (metrics.x_scale != globals->x_scale || metrics.y_scale != globals->y_scale)
    OAH_Globals_Scale(globals, metrics.x_scale, metrics.y_scale);
  // Set on every load because the analysis outline is shared by all faces. A smallest standard
  // stem of 60 font units gives 12.
  hinter->outline->edge_distance_threshold = OAH_Design_EdgeThreshold(globals->design);

  OB_GlyphLoader_Restart(hinter->loader);
  const OB_Face_InternalRec* internal = face->internal;
  hinter->transformed = internal && internal->transform_flags != 0;
  if (hinter->transformed) {
    hinter->trans_matrix = internal->transform_matrix;
    hinter->trans_delta = internal->transform_delta;
    OB_Matrix inverse = hinter->trans_matrix;
    if (KZ_OB_Matrix_Invert(&inverse) == OB_Err_Ok)
      KZ_OB_Vector_Transform(&hinter->trans_delta, &inverse);
  }
  hinter->advance = hinter->left_shift = 0;

  // The caller's bits are kept, so the two edge switches reach each outline piece. The added flags
  // deliver font units, which the hinter scales itself.
  const OB_Int32 flags = load_flags | kOwnLoadFlags;
  error = LoadRecursive(hinter, glyph_index, flags, 0);
  if (error) return error;

  // Depth 0: the finished outline and its metrics.
  OB_GlyphLoader gloader = hinter->loader;
  OB_Outline* outline = &gloader->base.outline;
  // The matrix is applied after fitting, so stems are aligned in the untransformed glyph.
  if (hinter->transformed) KZ_OB_Outline_Transform(outline, &hinter->trans_matrix);
  if (hinter->left_shift != 0) KZ_OB_Outline_Translate(outline, ob::WrapNeg(hinter->left_shift), 0);

  OB_BBox box;
  KZ_OB_Outline_Get_CBox(outline, &box);
  // The box grows outward to whole pixels: xMin -5 becomes -64 and xMax 130 becomes 192, a width
  // of 256.
  box.xMin = PixFloor(box.xMin);
  box.yMin = PixFloor(box.yMin);
  box.xMax = PixCeil(box.xMax);
  box.yMax = PixCeil(box.yMax);
  OB_Glyph_Metrics& m = slot->metrics;
  m.width = ob::WrapSub(box.xMax, box.xMin);
  m.height = ob::WrapSub(box.yMax, box.yMin);
  m.horiBearingX = box.xMin;
  m.horiBearingY = box.yMax;
  // The outline was moved left by left_shift, so the advance is reduced by the same amount: 640
  // with a shift of 64 gives 576.
  m.horiAdvance = ob::WrapSub(hinter->advance, hinter->left_shift);
  // The vertical advance is still in font units after the unscaled load, so it is scaled here.
  m.vertAdvance = PixRound(KZ_OB_MulFix(m.vertAdvance, globals->y_scale));

  OB_GlyphLoader slot_loader = slot->internal ? slot->internal->loader : nullptr;
  if (!slot_loader) return OB_Err_Invalid_Argument;
  OB_GlyphLoader_Restart(slot_loader);
  // The hinter's loader is restarted on the next load, so the slot needs its own copy.
  // slot->outline is then set to the arrays of the slot's loader.
  error = OB_GlyphLoader_Copy_Base(slot_loader, gloader);
  if (error) return error;
  slot->outline = slot_loader->base.outline;
  slot->format = OB_GLYPH_FORMAT_OUTLINE;
  // The components are already merged into one outline, so no component records are left in the
  // slot.
  slot->num_subglyphs = 0;
  slot->subglyphs = nullptr;
  return OB_Err_Ok;
}

// A const object at namespace scope has internal linkage by default; extern makes the class
// visible to other source files.
extern const OB_Module_Class OAH_Module_Class = {
    .module_flags = OB_MODULE_HINTER,
    .module_size = static_cast<OB_Int32>(sizeof(OAH_ModuleRec)),
    .module_name = "autohinter",
    .module_version = 0x10000,
    .module_requires = 0x20000,
    .module_interface = &kOAH_Interface,
    .module_init = OAH_Module_Init,
    .module_done = OAH_Module_Done,
    .get_interface = nullptr,
};

#endif  // OMBREL_LEVEL_LEGACY
