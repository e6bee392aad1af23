// CJK script: widths from one ideograph, segments whose wide stroke ends are
// resolved as serifs, edges grouped with their links, and stems placed by a
// sub-pixel offset rule; no blue zones and no advance adjustment.
#include <string.h>

#include "autofit/scripts.h"
#include "engine/build_config.h"
#include "engine/fixed_point_internal.h"
#include "ombrel/glyph_slot.h"

namespace cfg = ombrel::build;

namespace {

// The ideograph whose stems give the standard widths.
constexpr OB_UInt32 kWidthCharacter = 0x7530;
// Pairing length threshold of a 2048-unit design.
constexpr OB_Int32 kPairLengthThreshold = 8;
// Pairs farther apart than this (26.6) do not resolve serifs.
constexpr OB_Pos kPairDistanceThreshold = 3 * 64;
// Edge distance threshold at most (26.6).
constexpr OB_Pos kMaxEdgeDistance = 64 / 4;
// Light-mode stem shift limit (26.6).
constexpr OB_Pos kMaxLightShift = 14;

// Adding half a pixel and clearing the low six bits rounds to the nearest whole pixel, with halves
// going up: 95 gives 64, 96 gives 128, and -32 gives 0.
inline OB_Pos PixRound(OB_Pos x) { return ob::WrapAdd(x, 32) & ~63; }
inline OB_Pos Abs(OB_Pos x) { return x < 0 ? ob::WrapNeg(x) : x; }

OB_Fixed AxisScale(AF_GlyphHints hints, AF_Dimension dim) {
  return dim == AF_DIMENSION_HORZ ? hints->x_scale : hints->y_scale;
}

// Points of a segment from its first to its last, at most once round the outline.
template <class Visit>
void ForSegmentPoints(AF_GlyphHints hints, AF_Segment seg, Visit visit) {
  // Both ends are visited, so a segment whose first and last point coincide gets one visit. The
  // guard bounds the walk at num_points + 1 steps, so it ends even if last cannot be reached from
  // first.
  AF_Point p = seg->first;
  for (OB_Int32 guard = 0; guard <= hints->num_points; guard++) {
    visit(p);
    if (p == seg->last) break;
    p = p->next;
  }
}

// Whether the link's other segments all lie within the threshold of seg's link.
bool LinksAgree(AF_Edge edge, AF_Segment seg, OB_Pos threshold) {
  // A segment without a link agrees with any edge, and linkless segments already on the edge are
  // passed over below. Only two real links can disagree.
  if (!seg->link) return true;
  AF_Segment seg2 = edge->first;
  if (!seg2) return true;
  // The segments of an edge form a ring through edge_next, hence the stop on coming back to first.
  // Distances are in font units, and one equal to the threshold already counts as disagreement.
  do {
    if (seg2->link && Abs(static_cast<OB_Int32>(seg2->link->pos) - seg->link->pos) >= threshold)
      return false;
    seg2 = seg2->edge_next;
  } while (seg2 && seg2 != edge->first);
  return true;
}

// Unlinks every segment whose link is target and gives it a serif.
void UnlinkToSerif(AF_AxisHints axis, AF_Segment target, AF_Segment serif) {
  // The whole axis is scanned because links can be one-sided: several segments may name target as
  // their link, not only the one target points back to. The link held by target itself is left
  // alone.
  for (OB_Int32 i = 0; i < axis->num_segments; i++) {
    AF_Segment seg = axis->segments + i;
    if (seg->link == target) {
      seg->link = nullptr;
      seg->serif = serif;
    }
  }
}

}  // namespace

// ---- metrics ----------------------------------------------------------------------------

OB_Error AF_CJK_Setup_Metrics(AF_Script_Metrics root, OB_Face face) {
  // The cast relies on the size entry in af_cjk_script_class, which makes the allocated block
  // large enough for a latin metrics record. Without a Unicode map no width is measured, yet the
  // call still succeeds.
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(root);
  metrics->units_per_em = face->units_per_EM;
  OB_CharMap saved = face->charmap;
  if (KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE) == OB_Err_Ok) {
    AF_Measure_Standard_Widths(metrics, face, kWidthCharacter);
    AF_Latin_Digits_Same_Width(metrics, face);
  }
  // Restored directly: a face may have had no selected map.
  face->charmap = saved;
  return OB_Err_Ok;
}

void AF_CJK_Rescale_Axis(AF_LatinMetrics metrics, AF_Scaler scaler, AF_Dimension dim) {
  AF_LatinAxis axis = &metrics->axis[dim];
  axis->scale = dim == AF_DIMENSION_HORZ ? scaler->x_scale : scaler->y_scale;
  axis->delta = dim == AF_DIMENSION_HORZ ? scaler->x_delta : scaler->y_delta;
}

void AF_CJK_Rescale(AF_Script_Metrics root, AF_Scaler scaler) {
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(root);
  // This copy is what AF_CJK_Prepare_Hints and AF_Hints_Load_Outline later read their scales and
  // deltas from, so rescaling has to come before hinting at a new size.
  metrics->root.scaler = *scaler;
  AF_CJK_Rescale_Axis(metrics, scaler, AF_DIMENSION_HORZ);
  AF_CJK_Rescale_Axis(metrics, scaler, AF_DIMENSION_VERT);
}

OB_Error AF_CJK_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics root) {
  // Attaching must come first. It overwrites scaler_flags with the flags of the metrics, and would
  // wipe out the no-advance flag added at the end.
  AF_Hints_Attach_Metrics(hints, root);
  hints->x_scale = root->scaler.x_scale;
  hints->x_delta = root->scaler.x_delta;
  hints->y_scale = root->scaler.y_scale;
  hints->y_delta = root->scaler.y_delta;

  const OB_UInt32 mode = root->scaler.render_mode;
  OB_UInt32 other = 0;
  // Mono snaps stems on both axes, LCD only on the horizontal axis, and vertical LCD only on the
  // vertical one.
  if (mode == OB_RENDER_MODE_MONO || mode == OB_RENDER_MODE_LCD) other |= AF_LATIN_HINTS_HORZ_SNAP;
  if (mode == OB_RENDER_MODE_MONO || mode == OB_RENDER_MODE_LCD_V)
    other |= AF_LATIN_HINTS_VERT_SNAP;
  // Light mode sets none of these flags, so AF_CJK_Stem_Width returns widths untouched, and
  // AF_CJK_Place_Stem uses lower thresholds and limits its shift.
  if (mode != OB_RENDER_MODE_LIGHT) other |= AF_LATIN_HINTS_STEM_ADJUST;
  if (mode == OB_RENDER_MODE_MONO) other |= AF_LATIN_HINTS_MONO;
  hints->other_flags = other;
  // Side bearings are only rounded.
  hints->scaler_flags |= AF_SCALER_FLAG_NO_ADVANCE;
  return OB_Err_Ok;
}

// ---- glyph analysis ---------------------------------------------------------------------

OB_Error AF_CJK_Find_Segments(AF_GlyphHints hints, AF_Dimension dim) {
  // The latin finder supplies the segments, and only their round flag is decided anew here, by a
  // rule that looks at neighbouring points.
  OB_Error error = AF_Latin_Find_Segments(hints, dim);
  if (error) return error;
  AF_AxisHints axis = &hints->axis[dim];
  for (OB_Int32 i = 0; i < axis->num_segments; i++) {
    AF_Segment seg = axis->segments + i;
    // Round unless two consecutive points along it are both on the curve.
    bool round = true;
    // The points on, off, on leave the segment round, while on, on, off make it flat. A segment of
    // one point has no pair to test and stays round.
    AF_Point previous = nullptr;
    ForSegmentPoints(hints, seg, [&](AF_Point p) {
      if (previous && !(previous->flags & AF_FLAG_CONTROL) && !(p->flags & AF_FLAG_CONTROL))
        round = false;
      previous = p;
    });
    if (round)
      seg->flags |= AF_EDGE_ROUND;
    else
      seg->flags &= static_cast<OB_Byte>(~AF_EDGE_ROUND);
  }
  return OB_Err_Ok;
}

// Works in three passes: each segment picks its best opposite partner, stems enclosing other stems
// are turned into serifs or break the inner link, and links that are not returned are dropped or
// turned into serifs. The later passes depend on score and length as left by the first.
void AF_CJK_Pair_Segments(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(hints->metrics);
  const OB_Int32 len_threshold = metrics ? AF_Scaled_Constant(metrics, kPairLengthThreshold) : 0;
  // Scores are distances in font units, so the three-pixel limit is converted by dividing by the
  // scale. At a scale of 0.375, 192 becomes 512 units.
  const OB_Pos dist_threshold = KZ_OB_DivFix(kPairDistanceThreshold, AxisScale(hints, dim));
  AF_Segment segments = axis->segments;
  const OB_Int32 count = axis->num_segments;

  // Takes other as link of seg when it scores clearly better.
  auto consider = [](AF_Segment seg, AF_Segment other, OB_Int64 dist, OB_Int32 overlap) {
    // A candidate below 7/8 of the present score wins outright, and one between 7/8 and 9/8 wins
    // only with a longer overlap. With a score of 100, a distance of 80 wins, 110 needs the longer
    // overlap, and 113 is refused. The products are 64-bit so they cannot overflow.
    if (dist * 8 < static_cast<OB_Int64>(seg->score) * 9 &&
        (dist * 8 < static_cast<OB_Int64>(seg->score) * 7 || seg->length < overlap)) {
      seg->score = static_cast<OB_Int32>(dist);
      // From here on, length holds the overlap with the chosen link, which the serif pass compares
      // between stems.
      seg->length = overlap;
      seg->link = other;
    }
  };

  for (OB_Int32 i = 0; i < count; i++) {
    AF_Segment s1 = segments + i;
    // Only segments in the major direction start a pair, and the partner must run the opposite way
    // at the same or a higher position. Each pair is therefore met once, and both sides are scored
    // from it.
    if (s1->dir != axis->major_dir || s1->first == s1->last) continue;
    for (OB_Int32 j = 0; j < count; j++) {
      AF_Segment s2 = segments + j;
      if (s2 == s1 || s2->dir != -s1->dir || s2->pos < s1->pos) continue;
      const OB_Int32 max = s1->max_coord < s2->max_coord ? s1->max_coord : s2->max_coord;
      const OB_Int32 min = s1->min_coord > s2->min_coord ? s1->min_coord : s2->min_coord;
      // Ranges that do not meet give a negative overlap: 0 to 100 against 150 to 300 gives 100 -
      // 150 = -50.
      const OB_Int32 overlap = max - min;
      if (overlap < len_threshold) continue;
      const OB_Int64 dist = static_cast<OB_Int64>(s2->pos) - s1->pos;
      consider(s1, s2, dist, overlap);
      // The two sides are judged separately, so s2 may keep a better partner while s1 takes s2.
      // The last loop deals with such one-sided links.
      consider(s2, s1, dist, overlap);
    }
  }

  // Wide stroke ends around a narrower stem are its serifs.
  for (OB_Int32 i = 0; i < count; i++) {
    AF_Segment s1 = segments + i;
    AF_Segment l1 = s1->link;
    // Only mutual links count as stems here, and each is handled once, from its lower side.
    if (!l1 || l1->link != s1 || l1->pos <= s1->pos) continue;
    if (s1->score >= dist_threshold) continue;
    for (OB_Int32 j = 0; j < count; j++) {
      AF_Segment s2 = segments + j;
      if (s2 == s1 || s2->pos > s1->pos) continue;
      AF_Segment l2 = s2->link;
      // s2 and l2 must be a mutual pair that encloses s1 and l1. Below, a pair at the very same
      // positions is ignored, as is one that is no wider than the inner stem or at least four
      // times as wide.
      if (!l2 || l2->link != s2 || l2->pos < l1->pos) continue;
      if (s1->pos == s2->pos && l1->pos == l2->pos) continue;
      if (s2->score <= s1->score || static_cast<OB_Int64>(s2->score) >= 4ll * s1->score) continue;
      // An inner overlap of 300 against an outer one of 100 makes the outer ends serifs, while 299
      // breaks the inner link instead. Each outer segment is tied to the inner side next to it: l2
      // to l1, and s2 to s1.
      if (static_cast<OB_Int64>(s1->length) >= 3ll * s2->length) {
        UnlinkToSerif(axis, s2, l1);
        UnlinkToSerif(axis, l2, s1);
      } else {
        s1->link = l1->link = nullptr;
        // s1 no longer has a link, so there is no inner stem left to compare with further
        // segments.
        break;
      }
    }
  }

  for (OB_Int32 i = 0; i < count; i++) {
    AF_Segment seg = segments + i;
    AF_Segment link = seg->link;
    if (!link) continue;
    link->num_linked++;
    // The link prefers another partner, so seg cannot form a stem with it. It becomes a serif of
    // that partner if the link's own stem is narrow or seg is less than four times as far away.
    // Otherwise it ends with neither, and the count is taken back. link->link may already be null,
    // which leaves the serif null too.
    if (link->link != seg) {
      seg->link = nullptr;
      if (link->score < dist_threshold || static_cast<OB_Int64>(seg->score) < 4ll * link->score)
        seg->serif = link->link;
      else
        link->num_linked--;
    }
  }
}

OB_Error AF_CJK_Build_Edges(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(hints->metrics);
  const OB_Fixed scale = AxisScale(hints, dim);
  axis->num_edges = 0;

  // The threshold is in font units and is cut to a quarter pixel at the present scale: at 0.375,
  // 16 becomes 43 units. Without metrics it is 0, no distance is below it, and every segment gets
  // its own edge.
  OB_Pos threshold = metrics ? metrics->axis[dim].edge_distance_threshold : 0;
  if (ob::MulFix(threshold, scale) > kMaxEdgeDistance)
    threshold = KZ_OB_DivFix(kMaxEdgeDistance, scale);

  for (OB_Int32 i = 0; i < axis->num_segments; i++) {
    AF_Segment seg = axis->segments + i;
    seg->edge = nullptr;
    seg->edge_next = nullptr;
    AF_Edge found = nullptr;
    // Starting from the threshold means an edge must be strictly nearer than it. Of two equally
    // near edges, the one earlier in the array is kept.
    OB_Pos best = threshold;
    for (OB_Int32 e = 0; e < axis->num_edges; e++) {
      AF_Edge edge = axis->edges + e;
      if (edge->dir != seg->dir) continue;
      const OB_Pos dist = Abs(static_cast<OB_Int32>(seg->pos) - edge->fpos);
      if (dist < best && LinksAgree(edge, seg, threshold)) {
        best = dist;
        found = edge;
      }
    }
    if (!found) {
      // Adding an edge can move the whole array or shift its later entries, so any AF_Edge
      // obtained before this call is stale. That is why seg->edge is not filled in during this
      // loop.
      OB_Error error = AF_Axis_Add_Edge(axis, seg->pos, seg->dir, hints->memory, &found);
      if (error) return error;
      found->first = found->last = seg;
      seg->edge_next = seg;
      found->opos = found->pos = ob::MulFix(seg->pos, scale);
    } else {
      // The new segment goes in at the tail: it points to first, and then the old last points to
      // it, which keeps the ring closed.
      seg->edge_next = found->first;
      found->last->edge_next = seg;
      found->last = seg;
    }
  }
  // This has to wait until every edge is in place, because the array no longer moves after the
  // loop.
  AF_Edges_Compute_Properties(axis);
  return OB_Err_Ok;
}

OB_Error AF_CJK_Analyse_Axis(AF_GlyphHints hints, AF_Dimension dim) {
  OB_Error error = AF_CJK_Find_Segments(hints, dim);
  if (error) return error;
  // Pairing must precede edge building, since LinksAgree decides by the segment links whether a
  // segment may join an edge.
  AF_CJK_Pair_Segments(hints, dim);
  return AF_CJK_Build_Edges(hints, dim);
}

// ---- fitting ------------------------------------------------------------------------------

OB_Pos AF_CJK_Stem_Width(AF_GlyphHints hints, AF_Dimension dim, OB_Pos width) {
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(hints->metrics);
  AF_LatinAxis axis = &metrics->axis[dim];
  const OB_UInt32 flags = hints->other_flags;
  if (!(flags & AF_LATIN_HINTS_STEM_ADJUST)) return width;

  // The rules work on the magnitude, and the sign is put back at the end, so a stem measured
  // downwards gets the same width as one measured upwards.
  const bool negative = width < 0;
  OB_Pos dist = Abs(width);
  const bool vertical = dim == AF_DIMENSION_VERT;
  const bool strong =
      vertical ? (flags & AF_LATIN_HINTS_VERT_SNAP) != 0 : (flags & AF_LATIN_HINTS_HORZ_SNAP) != 0;
  if (strong) {
    const OB_Pos snapped = AF_Width_Snap(axis->widths, axis->width_count, dist);
    // Vertical stems are at least one pixel and round up only from three quarters: 111 gives 64,
    // 112 gives 128. Horizontal mono stems round at the half. Other horizontal stems below 48 go
    // halfway to a pixel (30 gives 47), from 48 to 127 they become 64 up to 105 and 128 from 106,
    // and wider ones round at the half.
    if (vertical)
      dist = snapped < 64 ? 64 : ob::WrapAdd(snapped, 16) & ~63;
    else if (flags & AF_LATIN_HINTS_MONO)
      dist = snapped < 64 ? 64 : PixRound(snapped);
    else if (snapped < 48)
      dist = (snapped + 64) / 2;
    else if (snapped < 128)
      dist = (snapped + 22) & ~63;
    else
      dist = PixRound(snapped);
  } else if (axis->width_count > 0 && Abs(ob::WrapSub(dist, axis->widths[0].cur)) < 40) {
    // Any stem less than 40/64 pixel from the first standard width takes that width, so that
    // similar stems come out equal, with a floor of three quarters of a pixel.
    dist = axis->widths[0].cur;
    if (dist < 48) dist = 48;
  } else if (dist < 54) {
    // Thin stems are widened by half of what they lack to 54: 30 becomes 42.
    dist += (54 - dist) / 2;
  } else if (dist < 3 * 64) {
    // Only the two middle bands of the fraction move, away from the half pixel: 80 (64 + 16)
    // becomes 74, and 110 (64 + 46) becomes 118. Other fractions, and stems of three pixels or
    // more, stay as they are.
    const OB_Pos fraction = dist & 63;
    if (fraction >= 10 && fraction < 22)
      dist = (dist & ~63) + 10;
    else if (fraction >= 42 && fraction < 54)
      dist = (dist & ~63) + 54;
  }
  return negative ? ob::WrapNeg(dist) : dist;
}

void AF_CJK_Place_Linked_Edge(AF_GlyphHints hints, AF_Dimension dim, AF_Edge base, AF_Edge stem) {
  // The base stays put and must already have its final position. The width carries the sign of the
  // original offset, so stem remains on its own side of base.
  stem->pos =
      ob::WrapAdd(base->pos, AF_CJK_Stem_Width(hints, dim, ob::WrapSub(stem->opos, base->opos)));
}

OB_Pos AF_CJK_Place_Stem(AF_GlyphHints hints, AF_Edge edge, AF_Edge link, OB_Pos anchor_shift,
                         AF_Dimension dim) {
  const OB_UInt32 flags = hints->other_flags;
  const bool vertical = dim == AF_DIMENSION_VERT;
  // At 64 the stem rules aim for exact grid lines. The lower light-mode values, lowest for stems
  // round on both sides, accept an edge that is merely close to one.
  OB_Pos threshold = 64;
  if (!(flags & AF_LATIN_HINTS_STEM_ADJUST)) {
    const bool both_round = (edge->flags & AF_EDGE_ROUND) && (link->flags & AF_EDGE_ROUND);
    threshold = both_round ? (vertical ? 55 : 49) : (vertical ? 61 : 59);
  }

  const OB_Pos cur = AF_CJK_Stem_Width(hints, dim, ob::WrapSub(link->opos, edge->opos));
  // The sum is taken in 64 bits so that two large positions cannot overflow. The fitted width is
  // then centred on this point, not hung from one edge.
  const OB_Pos centre = static_cast<OB_Pos>((static_cast<OB_Int64>(edge->opos) + link->opos) / 2);
  OB_Pos p1 = ob::WrapSub(ob::WrapAdd(centre, anchor_shift), cur / 2);
  const OB_Pos p2 = ob::WrapAdd(p1, cur);
  // d is how far an end lies above the grid line below it, and u how far it is from the next one
  // up.
  const OB_Pos d1 = p1 & 63, d2 = p2 & 63;
  const OB_Pos u1 = 64 - d1, u2 = 64 - d2;
  OB_Pos shift = 0;

  if (d1 == 0 || d2 == 0) {
    shift = 0;
  } else if (cur <= threshold) {
    // If d2 is less than the width, a grid line cuts through this narrow stem, and it is moved off
    // the line by the shorter way. With width 40 from 50 to 90, u1 is 14 and d2 is 26, so it
    // shifts up by 14 to 64..104.
    if (d2 < cur) shift = u1 <= d2 ? u1 : -d2;
  } else if (threshold < 64 &&
             (d1 >= threshold || u1 >= threshold || d2 >= threshold || u2 >= threshold)) {
    // In light mode a wider stem is left alone once either end is near a grid line: with a
    // threshold of 59, within 5/64 pixel.
    shift = 0;
  } else {
    OB_Pos off = cur & 63;
    bool keep = false;
    if (off < 32) {
      // With a small remainder, the stem stays if the parts sticking out past its whole pixels add
      // up to just that remainder. Width 74 from 60 to 134 sticks out by 4 and 6, which makes 10.
      keep = u1 <= off || d2 <= off;
    } else {
      off = 64 - threshold;
    }
    if (!keep) {
      // Each end offers its shorter move, down or up, and the smaller of the two is used. With
      // threshold 64, width 100 and ends 20 and 120, the lower end offers -20 and the upper +8, so
      // the stem moves to 28..128. On a tie the lower end decides.
      const OB_Pos a = threshold - u1;
      OB_Pos b = u1 - off;
      OB_Pos c = threshold - d2;
      const OB_Pos e = d2 - off;
      if (a <= b) b = -a;
      if (e <= c) c = -e;
      shift = Abs(b) <= Abs(c) ? b : c;
    }
  }
  if (!(flags & AF_LATIN_HINTS_STEM_ADJUST)) {
    // The limit is applied after the choice, so a light-mode stem may stop short of the grid line
    // it was heading for.
    if (shift > kMaxLightShift) shift = kMaxLightShift;
    if (shift < -kMaxLightShift) shift = -kMaxLightShift;
  }

  p1 = ob::WrapAdd(p1, shift);
  if (edge->opos <= link->opos) {
    edge->pos = p1;
    link->pos = ob::WrapAdd(p1, cur);
  } else {
    link->pos = p1;
    edge->pos = ob::WrapAdd(p1, cur);
  }
  return shift;
}

void AF_CJK_Fit_Edges(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  AF_Edge edges = axis->edges;
  AF_Edge limit = edges + axis->num_edges;
  OB_Int32 skipped = 0;
  OB_Pos anchor_shift = 0;
  bool have_anchor = false;

  for (AF_Edge edge = edges; edge < limit; edge++) {
    // An edge may already have been placed as the partner of an earlier one.
    if (edge->flags & AF_EDGE_DONE) continue;
    AF_Edge edge2 = edge->link;
    if (!edge2) {
      skipped++;
      continue;
    }
    // The partner was passed earlier in this loop, so it keeps its position and only this edge
    // moves.
    if (edge2 < edge) {
      AF_CJK_Place_Linked_Edge(hints, dim, edge2, edge);
      edge->flags |= AF_EDGE_DONE;
      continue;
    }
    if (dim == AF_DIMENSION_HORZ && !have_anchor) {
      // The shift of the first stem becomes the starting offset of all later horizontal stems, so
      // they move along with it before their own adjustment. Vertical stems start from their own
      // scaled centre.
      anchor_shift = AF_CJK_Place_Stem(hints, edge, edge2, 0, dim);
      have_anchor = true;
    } else {
      AF_CJK_Place_Stem(hints, edge, edge2, dim == AF_DIMENSION_HORZ ? anchor_shift : 0, dim);
    }
    edge->flags |= AF_EDGE_DONE;
    edge2->flags |= AF_EDGE_DONE;
  }

  // This comes before the serifs and leftover edges are placed, because those take their positions
  // from the stem edges.
  if (dim == AF_DIMENSION_HORZ) AF_Symmetric_Stems(axis, true);

  if (!skipped) return;
  // Serif edges go first, so that the last loop can use them as placed neighbours.
  for (AF_Edge edge = edges; edge < limit; edge++) {
    if ((edge->flags & AF_EDGE_DONE) || !edge->serif) continue;
    AF_Place_Serif_Edge(hints, edge->serif, edge);
    edge->flags |= AF_EDGE_DONE;
  }
  for (AF_Edge edge = edges; edge < limit; edge++) {
    if (edge->flags & AF_EDGE_DONE) continue;
    AF_Edge before = nullptr, after = nullptr;
    for (AF_Edge e = edge - 1; e >= edges; e--)
      if (e->flags & AF_EDGE_DONE) {
        before = e;
        break;
      }
    for (AF_Edge e = edge + 1; e < limit; e++)
      if (e->flags & AF_EDGE_DONE) {
        after = e;
        break;
      }
    if (before && after) {
      // Equal font positions would make the divisor zero. Otherwise the edge keeps its proportion:
      // between 100 at 64 and 300 at 192, an edge at 150 lands on 64 + 50 * 128 / 200 = 96.
      if (after->fpos == before->fpos)
        edge->pos = before->pos;
      else
        edge->pos = ob::WrapAdd(before->pos,
                                KZ_OB_MulDiv(static_cast<OB_Int32>(edge->fpos) - before->fpos,
                                             ob::WrapSub(after->pos, before->pos),
                                             static_cast<OB_Int32>(after->fpos) - before->fpos));
    } else if (before) {
      AF_Place_Serif_Edge(hints, before, edge);
    } else if (after) {
      AF_Place_Serif_Edge(hints, after, edge);
    }
  }
}

void AF_CJK_Align_Edge_Points(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  const bool horizontal = dim == AF_DIMENSION_HORZ;
  const bool strong = horizontal ? (hints->other_flags & AF_LATIN_HINTS_HORZ_SNAP) != 0
                                 : (hints->other_flags & AF_LATIN_HINTS_VERT_SNAP) != 0;
  const OB_UInt16 touch = horizontal ? AF_FLAG_TOUCH_X : AF_FLAG_TOUCH_Y;
  for (OB_Int32 e = 0; e < axis->num_edges; e++) {
    AF_Edge edge = axis->edges + e;
    // With snapping on, all points of the edge land exactly on it. Otherwise they move by the same
    // amount and keep their small differences: for an edge moved from 70 to 64, a point at 72 goes
    // to 66.
    const OB_Pos shift = ob::WrapSub(edge->pos, edge->opos);
    AF_Segment seg = edge->first;
    if (!seg) continue;
    do {
      ForSegmentPoints(hints, seg, [&](AF_Point p) {
        if (horizontal)
          p->x = strong ? edge->pos : ob::WrapAdd(p->ox, shift);
        else
          p->y = strong ? edge->pos : ob::WrapAdd(p->oy, shift);
        // The touch flag makes the strong-point pass skip this point and gives the weak-point pass
        // an anchor.
        p->flags |= touch;
      });
      seg = seg->edge_next;
    } while (seg && seg != edge->first);
  }
}

OB_Error AF_CJK_Fit_Glyph(AF_GlyphHints hints, OB_Outline* outline, AF_Script_Metrics /*metrics*/) {
  // The outline is written only by the final store, so an error on the way leaves its points as
  // they were.
  OB_Error error = AF_Hints_Load_Outline(hints, outline);
  if (error) return error;
  const bool horizontal = !(hints->scaler_flags & AF_SCALER_FLAG_NO_HORIZONTAL);
  const bool vertical = !(hints->scaler_flags & AF_SCALER_FLAG_NO_VERTICAL);
  if (horizontal) {
    error = AF_CJK_Analyse_Axis(hints, AF_DIMENSION_HORZ);
    if (error) return error;
  }
  if (vertical) {
    error = AF_CJK_Analyse_Axis(hints, AF_DIMENSION_VERT);
    if (error) return error;
  }
  for (int d = 0; d < AF_DIMENSION_MAX; d++) {
    AF_Dimension dim = static_cast<AF_Dimension>(d);
    if (dim == AF_DIMENSION_HORZ ? !horizontal : !vertical) continue;
    // The order is fixed: edges get positions, their points follow, strong points are placed
    // between the edges, and weak points are interpolated from whatever has been touched by then.
    AF_CJK_Fit_Edges(hints, dim);
    AF_CJK_Align_Edge_Points(hints, dim);
    AF_Hints_Snap_Strong_Points(hints, dim);
    AF_Hints_Smooth_Weak_Points(hints, dim);
  }
  AF_Hints_Store_Outline(hints, outline);
  return OB_Err_Ok;
}

// Both ends of a range are inclusive, and the pair of zeros ends the table for
// AF_Globals_Map_Scripts.
const AF_Script_UniRangeRec af_cjk_uniranges[] = {
    {0x2E80, 0x2EFF},   {0x2F00, 0x2FDF},   {0x3000, 0x303F},
    {0x3040, 0x309F},   {0x30A0, 0x30FF},   {0x3100, 0x312F},
    {0x3130, 0x318F},   {0x31A0, 0x31BF},   {0x31C0, 0x31EF},
    {0x31F0, 0x31FF},   {0x3200, 0x32FF},   {0x3300, 0x33FF},
    {0x3400, 0x4DBF},   {0x4DC0, 0x4DFF},   {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFFEF},
    {0x20000, 0x2A6DF}, {0x2F800, 0x2FA1F}, {0, 0}};

const AF_Script_ClassRec af_cjk_script_class = {
    AF_SCRIPT_CJK,        af_cjk_uniranges, static_cast<OB_Int32>(sizeof(AF_LatinMetricsRec)),
    AF_CJK_Setup_Metrics, AF_CJK_Rescale,   nullptr,
    AF_CJK_Prepare_Hints, AF_CJK_Fit_Glyph,
};
