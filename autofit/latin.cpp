// Latin script: standard widths from the letter o, blue zones from sample
// letters, per-size scaling with the x-height snapped to the grid, segments,
// stems and serifs, edges, blue edges and the fitting of edges and stems.
#include <string.h>

#include "autofit/scripts.h"
#include "engine/build_config.h"
#include "engine/fixed_point_internal.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/outline.h"
#include "ombrel/synthesis.h"

namespace cfg = ombrel::build;

namespace {

// Character whose stems give the standard widths.
constexpr OB_UInt32 kWidthCharacter = 'o';
// Default standard width of a 2048-unit design.
constexpr OB_Int32 kDefaultStandardWidth = 50;
// Sample characters read per blue zone, at most.
constexpr OB_Int32 kMaxBlueCharacters = 12;
// Distance (font units) that leaves the flat top or bottom of a blue character.
constexpr OB_Int32 kBlueFlatDistance = 5;
// Pairing constants of a 2048-unit design.
constexpr OB_Int32 kPairLengthThreshold = 8;
// AF_Latin_Pair_Segments divides this by the overlap of two segments, so a short overlap costs
// more: unscaled, an overlap of 100 adds 60 to the score and one of 500 adds 12.
constexpr OB_Int32 kPairScoreConstant = 6000;
// Blue zones at most this tall (26.6) are active.
constexpr OB_Pos kMaxActiveBlueHeight = 48;
// Extra-light axes: standard width below this many 26.6 units.
constexpr OB_Pos kExtraLightWidth = 40;

// One measured zone: its sample characters as a zero-terminated string, and the flags that
// AF_Latin_Measure_Blues copies into the resulting blue zone.
struct BlueZoneDesc {
  const char* characters;
  OB_UInt32 flags;
};

// In measuring order: capital top and bottom, ascender, x-height, baseline, descender.
constexpr BlueZoneDesc kBlueZones[kAFLatinMaxBlues] = {
    {"THEZOCQS", AF_LATIN_BLUE_TOP},
    {"HEZLOCUS", 0},
    {"fijkdbh", AF_LATIN_BLUE_TOP},
    {"xzroesc", AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ADJUSTMENT},
    {"xzroesc", 0},
    {"pqgjy", 0},
};

// Tried in this order by AF_Latin_Setup_Metrics, which stops at the first encoding the face
// accepts.
constexpr OB_UInt32 kLatinEncodings[] = {OB_ENCODING_UNICODE, OB_ENCODING_APPLE_ROMAN,
                                         OB_ENCODING_ADOBE_STANDARD, OB_ENCODING_ADOBE_LATIN_1};

// Rounds to the nearest whole pixel of 64 units, halves upwards: 95 gives 64 and 96 gives 128. The
// mask also rounds negative values correctly, so -33 gives -64 and -32 gives 0.
inline OB_Pos PixRound(OB_Pos x) { return ob::WrapAdd(x, 32) & ~63; }
inline OB_Pos PixFloor(OB_Pos x) { return x & ~63; }
inline OB_Pos Abs(OB_Pos x) { return x < 0 ? ob::WrapNeg(x) : x; }

// Loads the glyph of a character unscaled into the face's slot; null when the
// character has no glyph, the load fails or the glyph has no points.
const OB_Outline* LoadUnscaled(OB_Face face, OB_UInt32 charcode) {
  OB_UInt32 glyph_index = KZ_OB_Get_Char_Index(face, charcode);
  if (glyph_index == 0) return nullptr;
  if (KZ_OB_Load_Glyph(face, glyph_index, OB_LOAD_NO_SCALE) != OB_Err_Ok) return nullptr;
  // The result points into the face's glyph slot, so a caller must finish with one outline before
  // loading the next character.
  const OB_Outline* outline = &face->glyph->outline;
  if (face->glyph->format != OB_GLYPH_FORMAT_OUTLINE || outline->n_points <= 0) return nullptr;
  return outline;
}

// Derives the per-axis defaults from the first measured width, so the widths must be counted and
// ordered beforehand. An axis without widths takes the scaled constant. The edge distance is a
// fifth of the width: 80 units give 16.
void SetDefaultWidths(AF_LatinMetrics metrics) {
  for (AF_LatinAxisRec& axis : metrics->axis) {
    axis.standard_width = axis.width_count > 0 ? axis.widths[0].org
                                               : AF_Scaled_Constant(metrics, kDefaultStandardWidth);
    axis.edge_distance_threshold = axis.standard_width / 5;
    axis.extra_light = 0;
  }
}

// Coordinates of a point along and across an axis's runs.
inline OB_Int32 AlongU(const AF_PointRec* p, AF_Dimension dim) {
  // Runs of the horizontal dimension go up or down, so fx says where such a run sits, while
  // AcrossV returns fy, the coordinate that changes from one end of the run to the other. The
  // vertical dimension swaps the two.
  return dim == AF_DIMENSION_HORZ ? p->fx : p->fy;
}
inline OB_Int32 AcrossV(const AF_PointRec* p, AF_Dimension dim) {
  return dim == AF_DIMENSION_HORZ ? p->fy : p->fx;
}

}  // namespace

// ---- metrics ----------------------------------------------------------------------------

void AF_Measure_Standard_Widths(AF_LatinMetrics metrics, OB_Face face, OB_UInt32 charcode) {
  // Cleared before anything can fail, so a missing glyph or a failed analysis leaves zero widths
  // and SetDefaultWidths falls back to the constant.
  for (AF_LatinAxisRec& axis : metrics->axis) axis.width_count = 0;

  const OB_Outline* outline = LoadUnscaled(face, charcode);
  if (outline) {
    // Analyse the outline in font units with a scratch record of unit scales.
    AF_LatinMetricsRec scratch;
    memset(&scratch, 0, sizeof(scratch));
    scratch.units_per_em = metrics->units_per_em;
    scratch.root.clazz = metrics->root.clazz;
    scratch.root.scaler.face = face;
    // 0x10000 is 1.0 in 16.16, so scaling changes nothing and distances between segments come out
    // in font units. The real metrics have no scale for a size yet, and the scratch record keeps
    // this analysis from writing to them.
    scratch.root.scaler.x_scale = scratch.root.scaler.y_scale = 0x10000;
    for (AF_LatinAxisRec& axis : scratch.axis) axis.scale = 0x10000;

    AF_GlyphHintsRec hints;
    AF_Hints_Setup(&hints, face->memory);
    AF_Hints_Attach_Metrics(&hints, &scratch.root);
    if (AF_Hints_Load_Outline(&hints, outline) == OB_Err_Ok) {
      for (int d = 0; d < AF_DIMENSION_MAX; d++) {
        AF_Dimension dim = static_cast<AF_Dimension>(d);
        // A failure in one dimension skips only that dimension, which then keeps a width count of
        // zero; the other is still measured.
        if (AF_Latin_Find_Segments(&hints, dim) != OB_Err_Ok) continue;
        AF_Latin_Pair_Segments(&hints, dim);
        AF_AxisHints axhints = &hints.axis[dim];
        AF_LatinAxis axis = &metrics->axis[dim];
        for (OB_Int32 i = 0; i < axhints->num_segments; i++) {
          AF_Segment seg = axhints->segments + i;
          AF_Segment link = seg->link;
          // Each stem once: from the segment that comes first.
          if (!link || link->link != seg || link <= seg) continue;
          if (axis->width_count >= kAFLatinMaxWidths) break;
          OB_Pos dist = static_cast<OB_Int32>(seg->pos) - link->pos;
          // Only the unscaled value is stored here, and AF_Latin_Rescale_Axis derives cur and fit
          // from it at each new scale. Segments at 100 and 180 give a width of 80.
          axis->widths[axis->width_count++].org = Abs(dist);
        }
        // The order matters beyond tidiness: SetDefaultWidths takes entry 0 as the standard width,
        // and AF_Latin_Stem_Width compares stems with that same entry.
        AF_Order_Widths(axis->width_count, axis->widths);
      }
    }
    AF_Hints_Release(&hints);
  }
  SetDefaultWidths(metrics);
}

// Finds, for each zone, the extreme height of every sample letter and sorts it into flat or round.
// The median flat height becomes the reference and the median round height the overshoot, both in
// font units.
void AF_Latin_Measure_Blues(AF_LatinMetrics metrics, OB_Face face) {
  AF_LatinAxis axis = &metrics->axis[AF_DIMENSION_VERT];
  axis->blue_count = 0;
  for (const BlueZoneDesc& zone : kBlueZones) {
    const bool top = (zone.flags & AF_LATIN_BLUE_TOP) != 0;
    // Each sample character adds at most one value to one of the two arrays, so the loop bound of
    // kMaxBlueCharacters also keeps both within their size.
    OB_Pos flats[kMaxBlueCharacters], rounds[kMaxBlueCharacters];
    OB_Int32 num_flats = 0, num_rounds = 0;

    for (OB_Int32 c = 0; c < kMaxBlueCharacters && zone.characters[c]; c++) {
      const OB_Outline* outline = LoadUnscaled(face, static_cast<OB_Byte>(zone.characters[c]));
      if (!outline) continue;

      // The extreme point over the contours of more than one point.
      OB_Int32 best_point = -1, best_first = 0, best_last = 0;
      OB_Pos best_y = 0;
      OB_Int32 first = 0;
      for (OB_Int32 n = 0; n < outline->n_contours; n++) {
        const OB_Int32 last = outline->contours[n];
        if (last > first) {
          for (OB_Int32 pp = first; pp <= last; pp++) {
            const OB_Pos y = outline->points[pp].y;
            // The strict comparison keeps the first of several points at the same height. The test
            // for a negative index accepts the first point whatever its height, so zones wholly
            // below zero work too.
            if (best_point < 0 || (top ? y > best_y : y < best_y)) {
              best_point = pp;
              best_y = y;
              best_first = first;
              best_last = last;
            }
          }
        }
        first = last + 1;
      }

      bool round = false;
      if (best_point >= 0) {
        // The nearest points on both sides that leave the extreme by more than
        // the flat distance; the walk goes round the contour at most once.
        const OB_Int32 length = best_last - best_first + 1;
        // Steps from the extreme point in one direction, wrapping at the contour's ends, and
        // returns the first point more than kBlueFlatDistance away in height. With the extreme at
        // 700, a neighbour at 698 is passed over and one at 690 is returned. The result is -1 when
        // no point of the contour is that far away.
        auto leaves = [&](OB_Int32 step) -> OB_Int32 {
          OB_Int32 p = best_point;
          for (OB_Int32 k = 1; k < length; k++) {
            p += step;
            if (p < best_first) p = best_last;
            if (p > best_last) p = best_first;
            if (Abs(outline->points[p].y - best_y) > kBlueFlatDistance) return p;
          }
          return -1;
        };
        const OB_Int32 prev = leaves(-1), next = leaves(+1);
        // A control point on either side means that a curve leads away from the extreme, so the
        // letter counts as round; on-curve points on both sides make it flat.
        round = (prev >= 0 && OB_CURVE_TAG(outline->tags[prev]) != OB_CURVE_TAG_ON) ||
                (next >= 0 && OB_CURVE_TAG(outline->tags[next]) != OB_CURVE_TAG_ON);
      }
      if (round)
        rounds[num_rounds++] = best_y;
      else
        flats[num_flats++] = best_y;
    }

    // A zone without samples takes no entry, so the blues stay packed and an index into them need
    // not match the index in kBlueZones.
    if (num_flats == 0 && num_rounds == 0) continue;
    AF_Order_Values(num_flats, flats);
    AF_Order_Values(num_rounds, rounds);
    AF_LatinBlue blue = &axis->blues[axis->blue_count++];
    memset(blue, 0, sizeof(*blue));
    if (num_flats == 0) {
      // With one kind of sample only, reference and overshoot are the same height, so the zone has
      // no overshoot at any size.
      blue->ref.org = blue->shoot.org = rounds[num_rounds / 2];
    } else if (num_rounds == 0) {
      blue->ref.org = blue->shoot.org = flats[num_flats / 2];
    } else {
      blue->ref.org = flats[num_flats / 2];
      blue->shoot.org = rounds[num_rounds / 2];
    }
    // An overshoot on the wrong side of the reference: both take the average.
    if (blue->shoot.org != blue->ref.org) {
      // Overshoot must lie above the reference in a top zone and below it in a bottom zone. A top
      // zone with reference 700 and overshoot 690 breaks this, and both become 695.
      const bool under = blue->shoot.org < blue->ref.org;
      if (top == under) blue->ref.org = blue->shoot.org = (blue->ref.org + blue->shoot.org) / 2;
    }
    blue->flags = zone.flags;
  }
}

// Compares the unscaled advances of the digits and stops at the first difference. Digits without a
// glyph or with a failing advance are passed over, and if none can be read the flag is still set
// to 1.
void AF_Latin_Digits_Same_Width(AF_LatinMetrics metrics, OB_Face face) {
  if constexpr (cfg::kCurrent) {
    bool started = false, same = true;
    OB_Fixed advance = 0;
    for (OB_UInt32 code = '0'; code <= '9' && same; code++) {
      OB_UInt32 glyph_index = KZ_OB_Get_Char_Index(face, code);
      if (glyph_index == 0) continue;
      OB_Fixed a = 0;
      if (KZ_OB_Get_Advance(face, glyph_index,
                            OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING | OB_LOAD_IGNORE_TRANSFORM,
                            &a) != OB_Err_Ok)
        continue;
      if (started && a != advance) same = false;
      advance = a;
      started = true;
    }
    metrics->root.digits_have_same_width = same ? 1 : 0;
  }
}

OB_Error AF_Latin_Setup_Metrics(AF_Script_Metrics root, OB_Face face) {
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(root);
  metrics->units_per_em = face->units_per_EM;
  // Trying the encodings changes the face's current charmap, which belongs to the caller, so it is
  // remembered here and put back once measuring is over.
  OB_CharMap saved = face->charmap;

  bool selected = false;
  for (OB_UInt32 encoding : kLatinEncodings) {
    if (KZ_OB_Select_Charmap(face, encoding) == OB_Err_Ok) {
      selected = true;
      break;
    }
  }
  if (selected) {
    AF_Measure_Standard_Widths(metrics, face, kWidthCharacter);
    AF_Latin_Measure_Blues(metrics, face);
    AF_Latin_Digits_Same_Width(metrics, face);
  } else {
    // This branch leaves the counts of widths and blues as they came in, so the record must arrive
    // with both at zero.
    SetDefaultWidths(metrics);
  }
  // Restored directly: a face may have had no selected map.
  face->charmap = saved;
  // Missing samples are no error: the metrics then hold default widths and fewer or no blue zones.
  return OB_Err_Ok;
}

// Brings one axis to a new size: it may adjust the vertical scale, stores scale and delta in the
// axis and in the root scaler, then recomputes widths and blue zones from their unscaled values.
void AF_Latin_Rescale_Axis(AF_LatinMetrics metrics, AF_Scaler scaler, AF_Dimension dim) {
  AF_LatinAxis axis = &metrics->axis[dim];
  OB_Fixed scale = dim == AF_DIMENSION_HORZ ? scaler->x_scale : scaler->y_scale;
  OB_Pos delta = dim == AF_DIMENSION_HORZ ? scaler->x_delta : scaler->y_delta;
  // The comparison is with the scale that was asked for, saved before the x-height adjustment
  // below. Were the adjusted one saved, a repeated call for the same size would miss this
  // shortcut.
  if (axis->org_scale == scale && axis->org_delta == delta) return;
  axis->org_scale = scale;
  axis->org_delta = delta;

  if (dim == AF_DIMENSION_VERT) {
    // Snap the x-height overshoot to the pixel grid by nudging the scale.
    for (OB_Int32 n = 0; n < axis->blue_count; n++) {
      const AF_LatinBlueRec& blue = axis->blues[n];
      if (!(blue.flags & AF_LATIN_BLUE_ADJUSTMENT)) continue;
      const OB_Pos scaled = ob::MulFix(blue.shoot.org, scale);
      // Adding 40 before cutting to whole pixels rounds up from a fraction of 24, so x-heights
      // grow more readily than they shrink. A height of 600 becomes 640 and the scale grows by
      // 640/600, while 590 drops to 576.
      const OB_Pos fitted = PixFloor(ob::WrapAdd(scaled, 40));
      // A zone that rounds to nothing keeps the scale: it must never become 0.
      if (fitted != scaled && fitted != 0) scale = KZ_OB_MulDiv(scale, fitted, scaled);
      // Only the first zone with the adjustment flag may change the scale, since a second change
      // would undo the fit of the first.
      break;
    }
  }

  axis->scale = scale;
  axis->delta = delta;
  if (dim == AF_DIMENSION_HORZ) {
    metrics->root.scaler.x_scale = scale;
    metrics->root.scaler.x_delta = delta;
  } else {
    metrics->root.scaler.y_scale = scale;
    metrics->root.scaler.y_delta = delta;
  }

  // Widths are distances, so they take the scale but not the delta; the blue zones below are
  // positions and take both.
  for (OB_Int32 n = 0; n < axis->width_count; n++)
    axis->widths[n].cur = axis->widths[n].fit = ob::MulFix(axis->widths[n].org, scale);
  // A standard width under 40 units, five eighths of a pixel, marks the axis as extra light, and
  // AF_Latin_Stem_Width then returns its stems unchanged.
  axis->extra_light = ob::MulFix(axis->standard_width, scale) < kExtraLightWidth ? 1 : 0;

  if (dim == AF_DIMENSION_VERT) {
    for (OB_Int32 n = 0; n < axis->blue_count; n++) {
      AF_LatinBlue blue = &axis->blues[n];
      blue->ref.cur = blue->ref.fit = ob::WrapAdd(ob::MulFix(blue->ref.org, scale), delta);
      blue->shoot.cur = blue->shoot.fit = ob::WrapAdd(ob::MulFix(blue->shoot.org, scale), delta);
      // The flag is cleared at every size because a zone that was active at a small size can be
      // too tall at a larger one.
      blue->flags &= ~AF_LATIN_BLUE_ACTIVE;
      const OB_Pos height = Abs(ob::MulFix(ob::WrapSub(blue->ref.org, blue->shoot.org), scale));
      if (height > kMaxActiveBlueHeight) continue;
      // The height test above has already limited this to 48. An overshoot below 32 is suppressed
      // to 0, one from 32 to 47 becomes half a pixel, and one of 48 becomes a full pixel.
      OB_Pos d = Abs(ob::MulFix(ob::WrapSub(blue->shoot.org, blue->ref.org), scale));
      if (d < 32)
        d = 0;
      else if (d < 64)
        d = 32 + ((d - 16) & ~31);
      else
        d = PixRound(d);
      // The reference goes to the pixel grid and the overshoot is placed relative to it, not
      // rounded by itself. A reference at 650 becomes 640; an overshoot at 690 is 40 away, which
      // counts as 32, so it lands at 672.
      blue->ref.fit = PixRound(blue->ref.cur);
      blue->shoot.fit = blue->shoot.org >= blue->ref.org ? ob::WrapAdd(blue->ref.fit, d)
                                                         : ob::WrapSub(blue->ref.fit, d);
      blue->flags |= AF_LATIN_BLUE_ACTIVE;
    }
  }
}

void AF_Latin_Rescale(AF_Script_Metrics root, AF_Scaler scaler) {
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(root);
  // Mode and face are copied before the axes are rescaled because either axis call may return
  // early when the scale is unchanged, and AF_Latin_Prepare_Hints reads both fields.
  metrics->root.scaler.render_mode = scaler->render_mode;
  metrics->root.scaler.face = scaler->face;
  AF_Latin_Rescale_Axis(metrics, scaler, AF_DIMENSION_HORZ);
  AF_Latin_Rescale_Axis(metrics, scaler, AF_DIMENSION_VERT);
}

// ---- glyph analysis ---------------------------------------------------------------------

OB_Error AF_Latin_Find_Segments(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  OB_Memory memory = hints->memory;
  const OB_Int8 run_dir = dim == AF_DIMENSION_HORZ ? AF_DIR_UP : AF_DIR_RIGHT;
  auto on_run = [run_dir](const AF_PointRec* p) {
    return p->out_dir == run_dir || p->out_dir == -run_dir;
  };
  axis->num_segments = 0;

  for (OB_Int32 c = 0; c < hints->num_contours; c++) {
    AF_Point start = hints->contours[c];
    const OB_Int32 length = static_cast<OB_Int32>(AF_Contour_Last(hints, c) - start) + 1;
    if (length <= 1) continue;

    // Begin at the start of a run, never in its middle (at most once round).
    if (on_run(start) && on_run(start->prev)) {
      // The step count is bounded because on a contour whose points all lie on runs the walk back
      // would otherwise never end.
      for (OB_Int32 k = 1; k < length && on_run(start->prev); k++) start = start->prev;
    }

    AF_Segment segment = nullptr;
    OB_Int32 min_u = 0, max_u = 0;
    AF_Point point = start;
    // One step more than there are points, so the starting point is seen again and can close a
    // segment that reaches round to it. That last visit never opens a new segment.
    for (OB_Int32 k = 0; k <= length; k++, point = point->next) {
      const bool end = k == length;
      if (segment) {
        const OB_Int32 u = AlongU(point, dim);
        if (u < min_u) min_u = u;
        if (u > max_u) max_u = u;
        // The point where the direction changes still belongs to the segment as its last point. As
        // the open test follows below, the same point can also start a segment in the opposite
        // direction.
        if (point->out_dir != segment->dir || end) {
          segment->last = point;
          // A run need not be perfectly straight, so its position is the middle of the coordinates
          // it covers: 100 to 103 gives 101.
          segment->pos = static_cast<OB_Int16>((min_u + max_u) >> 1);
          if ((segment->first->flags | point->flags) & AF_FLAG_CONTROL)
            segment->flags |= AF_EDGE_ROUND;
          const OB_Int32 v1 = AcrossV(segment->first, dim), v2 = AcrossV(point, dim);
          segment->min_coord = static_cast<OB_Int16>(v1 < v2 ? v1 : v2);
          segment->max_coord = static_cast<OB_Int16>(v1 < v2 ? v2 : v1);
          segment->height = static_cast<OB_Int16>(segment->max_coord - segment->min_coord);
          segment = nullptr;
        }
      }
      if (end) break;
      if (!segment && on_run(point)) {
        OB_Error error = AF_Axis_Add_Segment(axis, memory, &segment);
        if (error) return error;
        // AF_Axis_Add_Segment hands out an uninitialised record, so link, serif, edge and flags
        // would hold stale values without this.
        memset(segment, 0, sizeof(*segment));
        segment->dir = point->out_dir;
        // A high starting score, so that any pairing with a lower one replaces it in
        // AF_Latin_Pair_Segments; a segment that finds none keeps a null link.
        segment->score = 32000;
        segment->first = segment->last = point;
        segment->contour = hints->contours[c];
        min_u = max_u = AlongU(point, dim);
      }
    }
  }

  // Segments grow by half of the rise of the points just outside them.
  for (OB_Int32 i = 0; i < axis->num_segments; i++) {
    AF_Segment seg = axis->segments + i;
    AF_Point first = seg->first, last = seg->last;
    if (first == last) continue;
    const OB_Int32 fv = AcrossV(first, dim), lv = AcrossV(last, dim);
    const OB_Int32 pv = AcrossV(first->prev, dim), nv = AcrossV(last->next, dim);
    OB_Int32 min_coord = seg->min_coord, max_coord = seg->max_coord;
    // The neighbours count only where they continue the segment's own direction. A segment from 0
    // to 100 with neighbours at -20 and 130 grows to -10 and 115. This lengthens overlaps when
    // segments are paired.
    if (fv < lv) {
      if (pv < fv) min_coord -= (fv - pv) / 2;
      if (nv > lv) max_coord += (nv - lv) / 2;
    } else {
      if (pv > fv) max_coord += (pv - fv) / 2;
      if (nv < lv) min_coord -= (lv - nv) / 2;
    }
    // The sums are made in 32 bits and limited before being stored in 16-bit fields; the height
    // needs its own limit, as the two extremes together span 65535.
    if (min_coord < -32768) min_coord = -32768;
    if (max_coord > 32767) max_coord = 32767;
    seg->min_coord = static_cast<OB_Int16>(min_coord);
    seg->max_coord = static_cast<OB_Int16>(max_coord);
    const OB_Int32 height = max_coord - min_coord;
    seg->height = static_cast<OB_Int16>(height > 32767 ? 32767 : height);
  }
  return OB_Err_Ok;
}

// Gives each segment the opposite segment with the lowest score, made up of the distance between
// them and a penalty for short overlap. Links found this way need not be mutual, and the second
// loop sorts out those that are not.
void AF_Latin_Pair_Segments(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(hints->metrics);
  OB_Int32 len_threshold = metrics ? AF_Scaled_Constant(metrics, kPairLengthThreshold) : 1;
  // A threshold of at least 1 also guarantees that the overlap used as a divisor below is never
  // zero.
  if (len_threshold == 0) len_threshold = 1;
  const OB_Int32 len_score = metrics ? AF_Scaled_Constant(metrics, kPairScoreConstant) : 0;
  AF_Segment segments = axis->segments;
  const OB_Int32 count = axis->num_segments;

  for (OB_Int32 i = 0; i < count; i++) {
    AF_Segment s1 = segments + i;
    if (s1->dir != axis->major_dir || s1->first == s1->last) continue;
    for (OB_Int32 j = 0; j < count; j++) {
      AF_Segment s2 = segments + j;
      // The partner must run the other way and lie further along the axis. Since the first segment
      // always has the major direction, each pair is scored just once.
      if (s2->dir != -s1->dir || s2->pos <= s1->pos) continue;
      const OB_Int32 max = s1->max_coord < s2->max_coord ? s1->max_coord : s2->max_coord;
      const OB_Int32 min = s1->min_coord > s2->min_coord ? s1->min_coord : s2->min_coord;
      const OB_Int32 overlap = max - min;
      if (overlap < len_threshold) continue;
      // With a 2048-unit design and constants taken unscaled, stems 80 apart that overlap by 300
      // score 80 + 20 = 100. A closer partner overlapping by only 50 would need to be nearer than
      // 0, as its penalty alone is 120.
      const OB_Int32 score = (s2->pos - s1->pos) + len_score / overlap;
      if (score < s1->score) {
        s1->score = score;
        s1->link = s2;
      }
      if (score < s2->score) {
        s2->score = score;
        s2->link = s1;
      }
    }
  }

  // A one-sided link becomes a serif of the partner's stem.
  for (OB_Int32 i = 0; i < count; i++) {
    AF_Segment seg = segments + i;
    AF_Segment link = seg->link;
    // If a third segment links to the second, but the second is paired with the first, the third
    // loses its link and records the first as its serif base.
    if (link && link->link != seg) {
      seg->link = nullptr;
      seg->serif = link->link;
    }
  }
}

// Gathers segments of equal direction and nearly equal position into edges, then derives each
// edge's links and flags from its segments. AF_Latin_Pair_Segments must have run, because links
// and serifs are read here.
OB_Error AF_Latin_Build_Edges(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(hints->metrics);
  const OB_Fixed scale = dim == AF_DIMENSION_HORZ ? hints->x_scale : hints->y_scale;
  axis->num_edges = 0;

  // One pixel converted back to font units. It uses the vertical scale although the axis is
  // horizontal, because these segments extend vertically. At a scale of 0.5 the minimum is 128
  // units; the vertical axis has no minimum.
  const OB_Pos segment_length_threshold =
      dim == AF_DIMENSION_HORZ ? KZ_OB_DivFix(64, hints->y_scale) : 0;
  OB_Pos edge_distance_threshold =
      ob::MulFix(metrics ? metrics->axis[dim].edge_distance_threshold : 0, scale);
  // The merging distance is limited to a quarter of a pixel, then returned to font units for
  // comparison with fpos. At a scale of 0.5, 60 units scale to 30, are limited to 16 and come back
  // as 32.
  if (edge_distance_threshold > 64 / 4) edge_distance_threshold = 64 / 4;
  edge_distance_threshold = KZ_OB_DivFix(edge_distance_threshold, scale);

  for (OB_Int32 i = 0; i < axis->num_segments; i++) {
    AF_Segment seg = axis->segments + i;
    seg->edge = nullptr;
    seg->edge_next = nullptr;
    if (seg->height < segment_length_threshold) continue;
    // A serif segment needs one and a half times the minimum height: where the threshold is 128,
    // anything below 192 is left without an edge. Later code must therefore expect a null edge.
    if (seg->serif && static_cast<OB_Int64>(2) * seg->height <
                          static_cast<OB_Int64>(3) * segment_length_threshold)
      continue;

    AF_Edge found = nullptr;
    for (OB_Int32 e = 0; e < axis->num_edges; e++) {
      AF_Edge edge = axis->edges + e;
      if (edge->dir != seg->dir) continue;
      // The first edge close enough is taken, not the nearest. The comparison is strict, so a
      // threshold of zero keeps even segments at the same position on separate edges.
      if (Abs(static_cast<OB_Int32>(seg->pos) - edge->fpos) < edge_distance_threshold) {
        found = edge;
        break;
      }
    }
    if (!found) {
      // Insertion keeps the edges in position order and may shift existing records, so no edge
      // pointer is stored in a segment until AF_Edges_Compute_Properties runs after the last
      // insertion.
      OB_Error error = AF_Axis_Add_Edge(axis, seg->pos, seg->dir, hints->memory, &found);
      if (error) return error;
      found->first = found->last = seg;
      seg->edge_next = seg;
      found->opos = found->pos = ob::MulFix(seg->pos, scale);
    } else {
      // Appends to the circular list: the new segment points to the first and the old last one to
      // the new.
      seg->edge_next = found->first;
      found->last->edge_next = seg;
      found->last = seg;
    }
  }

  AF_Edges_Compute_Properties(axis);
  return OB_Err_Ok;
}

void AF_Edges_Compute_Properties(AF_AxisHints axis) {
  AF_Edge edges = axis->edges;
  for (OB_Int32 e = 0; e < axis->num_edges; e++) {
    AF_Segment seg = edges[e].first;
    if (!seg) continue;
    // This pass has to finish for all edges before the next one starts, since that one follows
    // links to segments of other edges and reads their edge pointers.
    do {
      seg->edge = edges + e;
      seg = seg->edge_next;
    } while (seg && seg != edges[e].first);
  }

  for (OB_Int32 e = 0; e < axis->num_edges; e++) {
    AF_Edge edge = edges + e;
    OB_Int32 is_round = 0, is_straight = 0;
    AF_Segment seg = edge->first;
    if (!seg) continue;
    do {
      if (seg->flags & AF_EDGE_ROUND)
        is_round++;
      else
        is_straight++;
      const bool is_serif = seg->serif && seg->serif->edge && seg->serif->edge != edge;
      if ((seg->link && seg->link->edge) || is_serif) {
        AF_Segment seg2 = is_serif ? seg->serif : seg->link;
        AF_Edge edge2 = is_serif ? edge->serif : edge->link;
        // Where several segments suggest different partners, the closer one wins. If the edge at
        // 100 already has a partner at 200, a segment at 100 linked to one at 180 replaces it, as
        // 80 is less than 100.
        if (edge2) {
          const OB_Int32 edge_delta = Abs(static_cast<OB_Int32>(edge->fpos) - edge2->fpos);
          const OB_Int32 seg_delta = Abs(static_cast<OB_Int32>(seg->pos) - seg2->pos);
          if (seg_delta < edge_delta) edge2 = seg2->edge;
        } else {
          edge2 = seg2->edge;
        }
        if (is_serif) {
          edge->serif = edge2;
          // The flag goes on the edge that carries the serif, not on the serif edge itself;
          // AF_Latin_Stem_Width reads it to leave such vertical stems alone when they are under
          // three pixels.
          edge2->flags |= AF_EDGE_SERIF;
        } else {
          edge->link = edge2;
        }
      }
      seg = seg->edge_next;
    } while (seg && seg != edge->first);

    // A tie counts as round: two round and two straight segments make a round edge.
    if (is_round > 0 && is_round >= is_straight) edge->flags |= AF_EDGE_ROUND;
    // An edge with a real stem partner is fitted as a stem, so link takes precedence over serif.
    if (edge->serif && edge->link) edge->serif = nullptr;
  }
}

OB_Error AF_Latin_Analyse_Axis(AF_GlyphHints hints, AF_Dimension dim) {
  OB_Error error = AF_Latin_Find_Segments(hints, dim);
  if (error) return error;
  AF_Latin_Pair_Segments(hints, dim);
  return AF_Latin_Build_Edges(hints, dim);
}

void AF_Latin_Mark_Blue_Edges(AF_GlyphHints hints, AF_LatinMetrics metrics) {
  AF_AxisHints axis = &hints->axis[AF_DIMENSION_VERT];
  AF_LatinAxis latin = &metrics->axis[AF_DIMENSION_VERT];
  const OB_Fixed scale = latin->scale;
  for (OB_Int32 e = 0; e < axis->num_edges; e++) {
    AF_Edge edge = axis->edges + e;
    AF_Width best_blue = nullptr;
    // The search starts at a fortieth of the em, 51 units of 2048, but at most half a pixel, so an
    // edge farther than that from every active zone ends with a null blue_edge.
    OB_Pos best_dist = ob::MulFix(static_cast<OB_Int32>(metrics->units_per_em / 40), scale);
    if (best_dist > 64 / 2) best_dist = 64 / 2;

    for (OB_Int32 n = 0; n < latin->blue_count; n++) {
      AF_LatinBlue blue = &latin->blues[n];
      if (!(blue->flags & AF_LATIN_BLUE_ACTIVE)) continue;
      const bool is_top = (blue->flags & AF_LATIN_BLUE_TOP) != 0;
      const bool is_major = edge->dir == axis->major_dir;
      // Top zones accept only edges against the major direction and bottom zones only edges along
      // it, which keeps the inner edge of a stroke from catching the zone meant for its outer
      // edge.
      if (is_top == is_major) continue;
      OB_Pos dist = ob::MulFix(Abs(ob::WrapSub(edge->fpos, blue->ref.org)), scale);
      if (dist < best_dist) {
        best_dist = dist;
        best_blue = &blue->ref;
      }
      if ((edge->flags & AF_EDGE_ROUND) && dist != 0) {
        const bool under_ref = edge->fpos < blue->ref.org;
        // The overshoot height is tried only for round edges lying beyond the reference, above it
        // in a top zone or below it in a bottom one, and is chosen only if strictly nearer than
        // the best so far.
        if (is_top != under_ref) {
          dist = ob::MulFix(Abs(ob::WrapSub(edge->fpos, blue->shoot.org)), scale);
          if (dist < best_dist) {
            best_dist = dist;
            best_blue = &blue->shoot;
          }
        }
      }
    }
    edge->blue_edge = best_blue;
  }
}

OB_Error AF_Latin_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics root) {
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(root);
  AF_Hints_Attach_Metrics(hints, root);
  // The scales come from the axes, after the x-height adjustment, so edges and blue zones are
  // scaled alike. AF_Latin_Rescale must therefore have run for the wanted size.
  hints->x_scale = metrics->axis[AF_DIMENSION_HORZ].scale;
  hints->x_delta = metrics->axis[AF_DIMENSION_HORZ].delta;
  hints->y_scale = metrics->axis[AF_DIMENSION_VERT].scale;
  hints->y_delta = metrics->axis[AF_DIMENSION_VERT].delta;

  const OB_UInt32 mode = root->scaler.render_mode;
  OB_UInt32 other = 0;
  if (mode == OB_RENDER_MODE_MONO || mode == OB_RENDER_MODE_LCD) other |= AF_LATIN_HINTS_HORZ_SNAP;
  if (mode == OB_RENDER_MODE_MONO || mode == OB_RENDER_MODE_LCD_V)
    other |= AF_LATIN_HINTS_VERT_SNAP;
  if (mode != OB_RENDER_MODE_LIGHT) other |= AF_LATIN_HINTS_STEM_ADJUST;
  if (mode == OB_RENDER_MODE_MONO) other |= AF_LATIN_HINTS_MONO;
  hints->other_flags = other;

  OB_UInt32 scaler_flags = hints->scaler_flags;
  OB_Face face = root->scaler.face;
  // Light mode and italic faces skip the horizontal axis altogether. Flags already set in the
  // hints are kept, and a null face is allowed.
  if (mode == OB_RENDER_MODE_LIGHT || (face && (face->style_flags & OB_STYLE_FLAG_ITALIC)))
    scaler_flags |= AF_SCALER_FLAG_NO_HORIZONTAL;
  hints->scaler_flags = scaler_flags;
  return OB_Err_Ok;
}

// ---- fitting ------------------------------------------------------------------------------

OB_Pos AF_Width_Snap(const AF_WidthRec* widths, OB_Int32 count, OB_Pos width) {
  // Only standard widths closer than 98 units, about a pixel and a half, are considered; with none
  // that near, the reference stays the width itself and the result is unchanged.
  OB_Pos best = 64 + 32 + 2;
  OB_Pos reference = width;
  for (OB_Int32 n = 0; n < count; n++) {
    const OB_Pos dist = Abs(ob::WrapSub(width, widths[n].cur));
    if (dist < best) {
      best = dist;
      reference = widths[n].cur;
    }
  }
  // The width moves to the reference only while it is within 48 units of the rounded reference. A
  // width of 70 with a standard of 60, which rounds to 64, becomes 60 because 70 is below 112.
  const OB_Pos scaled = PixRound(reference);
  if (width >= reference) {
    if (width < ob::WrapAdd(scaled, 48)) width = reference;
  } else if (width > ob::WrapSub(scaled, 48)) {
    width = reference;
  }
  return width;
}

// Turns an original stem width into a fitted one. Snapping modes use the standard widths and
// mostly whole pixels, the others a gentler adjustment. The sign is taken off first and restored
// at the end, because the linked edge may lie on either side.
OB_Pos AF_Latin_Stem_Width(AF_GlyphHints hints, AF_Dimension dim, OB_Pos width, OB_Byte base_flags,
                           OB_Byte stem_flags) {
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(hints->metrics);
  AF_LatinAxis axis = &metrics->axis[dim];
  const OB_UInt32 flags = hints->other_flags;
  if (!(flags & AF_LATIN_HINTS_STEM_ADJUST) || axis->extra_light) return width;

  const bool negative = width < 0;
  OB_Pos dist = Abs(width);
  const bool vertical = dim == AF_DIMENSION_VERT;
  const bool strong =
      vertical ? (flags & AF_LATIN_HINTS_VERT_SNAP) != 0 : (flags & AF_LATIN_HINTS_HORZ_SNAP) != 0;
  if (strong) {
    const OB_Pos snapped = AF_Width_Snap(axis->widths, axis->width_count, dist);
    if (vertical) {
      // At least one full pixel, and beyond that a fraction must reach 48 to round up: 111 gives
      // 64, 112 gives 128.
      dist = snapped < 64 ? 64 : ob::WrapAdd(snapped, 16) & ~63;
    } else if (flags & AF_LATIN_HINTS_MONO) {
      dist = snapped < 64 ? 64 : PixRound(snapped);
    } else if (snapped < 48) {
      dist = (snapped + 64) / 2;
    } else if (snapped < 128) {
      // The whole-pixel value is used only if it changes the stem by less than a quarter pixel. 70
      // becomes 64 and 115 becomes 128, but 100 stays 100.
      const OB_Pos r = (snapped + 22) & ~63;
      if (Abs(r - dist) < 16)
        dist = r;
      else if (dist < 48)
        dist = (dist + 64) / 2;
    } else {
      dist = PixRound(snapped);
    }
  } else {
    if (vertical && (stem_flags & AF_EDGE_SERIF) && dist < 3 * 64) return width;
    if (base_flags & AF_EDGE_ROUND) {
      if (dist < 80) dist = 64;
    } else if (dist < 56) {
      dist = 56;
    }
    // Stems within 40 units of the standard width all take that width, so they look equal, but
    // never less than three quarters of a pixel.
    if (axis->width_count > 0 && Abs(ob::WrapSub(dist, axis->widths[0].cur)) < 40) {
      dist = axis->widths[0].cur;
      if (dist < 48) dist = 48;
    } else if (dist < 3 * 64) {
      // Below three pixels the fraction is pushed away from blurry middle values: 84 has a
      // fraction of 20 and becomes 74, 100 has 36 and becomes 118, while 70 and 120 stay as they
      // are.
      const OB_Pos fraction = dist & 63;
      dist &= ~63;
      if (fraction < 10)
        dist += fraction;
      else if (fraction < 32)
        dist += 10;
      else if (fraction < 54)
        dist += 54;
      else
        dist += fraction;
    } else {
      dist = PixRound(dist);
    }
  }
  return negative ? ob::WrapNeg(dist) : dist;
}

// Moves only the stem edge, and reads the base's fitted position, so the base must be placed
// first.
void AF_Latin_Place_Linked_Edge(AF_GlyphHints hints, AF_Dimension dim, AF_Edge base, AF_Edge stem) {
  const OB_Pos dist = ob::WrapSub(stem->opos, base->opos);
  stem->pos =
      ob::WrapAdd(base->pos, AF_Latin_Stem_Width(hints, dim, dist, base->flags, stem->flags));
}

void AF_Place_Serif_Edge(AF_GlyphHints /*hints*/, AF_Edge base, AF_Edge serif) {
  // Keeps the original distance to the base without any fitting of the width.
  serif->pos = ob::WrapAdd(base->pos, ob::WrapSub(serif->opos, base->opos));
}

namespace {

// Offsets around the rounded centre of a narrow stem (below and above).
void CentreOffsets(OB_Pos cur_len, OB_Pos* u_off, OB_Pos* d_off) {
  if (cur_len <= 64) {
    *u_off = *d_off = 32;
  } else {
    *u_off = 38;
    *d_off = 26;
  }
}

// The centre of a narrow stem placed at the nearer of two offsets from the
// rounded original centre.
OB_Pos PlaceCentre(OB_Pos centre, OB_Pos cur_len) {
  OB_Pos u_off, d_off;
  CentreOffsets(cur_len, &u_off, &d_off);
  const OB_Pos rounded = PixRound(centre);
  // A stem 60 wide centred at 100 has candidates 96 and 160 around the rounded 128. The first is
  // nearer, so the stem later spans 66 to 126, inside one pixel. On a tie the upper candidate is
  // used.
  const OB_Pos error1 = Abs(ob::WrapSub(centre, ob::WrapSub(rounded, u_off)));
  const OB_Pos error2 = Abs(ob::WrapSub(centre, ob::WrapAdd(rounded, d_off)));
  return error1 < error2 ? ob::WrapSub(rounded, u_off) : ob::WrapAdd(rounded, d_off);
}

// Symmetric stems of a lowercase m: the third stem keeps the first spacing.
template <class Check>
void EqualiseStems(AF_AxisHints axis, Check links_ok) {
  AF_Edge edges = axis->edges;
  const OB_Int32 n = axis->num_edges;
  // Six edges stand for three plain stems and twelve for three stems with serifs; other counts are
  // left alone. The indices rely on the edges being sorted by position.
  if (n != 6 && n != 12) return;
  AF_Edge e1 = n == 6 ? edges : edges + 1;
  AF_Edge e2 = n == 6 ? edges + 2 : edges + 5;
  AF_Edge e3 = n == 6 ? edges + 4 : edges + 9;
  if (!links_ok(e1, e2, e3)) return;
  const OB_Pos d1 = ob::WrapSub(e2->opos, e1->opos), d2 = ob::WrapSub(e3->opos, e2->opos);
  // The original spacings must agree to within an eighth of a pixel, otherwise the stems were not
  // evenly spaced to begin with.
  if (Abs(ob::WrapSub(d1, d2)) >= 8) return;
  // With fitted stems at 64, 320 and 600, even spacing puts the third at 576, so it moves back by
  // 24 together with its linked edge and, in the twelve-edge case, its outer serif edges.
  const OB_Pos delta = ob::WrapSub(e3->pos, ob::WrapSub(ob::WrapAdd(e2->pos, e2->pos), e1->pos));
  e3->pos = ob::WrapSub(e3->pos, delta);
  if (e3->link) e3->link->pos = ob::WrapSub(e3->link->pos, delta);
  if (n == 12) {
    edges[8].pos = ob::WrapSub(edges[8].pos, delta);
    edges[11].pos = ob::WrapSub(edges[11].pos, delta);
  }
  e3->flags |= AF_EDGE_DONE;
  if (e3->link) e3->link->flags |= AF_EDGE_DONE;
}

}  // namespace

void AF_Symmetric_Stems(AF_AxisHints axis, bool require_adjacent_links) {
  EqualiseStems(axis, [require_adjacent_links](AF_Edge e1, AF_Edge e2, AF_Edge e3) {
    if (!require_adjacent_links) return true;
    return e1->link == e1 + 1 && e2->link == e2 + 1 && e3->link == e3 + 1;
  });
}

// Places edges in order of importance: blue edges first, then stems relative to an anchor, then
// serifs and single edges. The done flag stops a later stage from moving what an earlier one
// placed.
void AF_Latin_Fit_Edges(AF_GlyphHints hints, AF_Dimension dim) {
  AF_AxisHints axis = &hints->axis[dim];
  AF_Edge edges = axis->edges;
  AF_Edge limit = edges + axis->num_edges;
  AF_Edge anchor = nullptr;
  OB_Int32 has_serifs = 0;

  if (dim == AF_DIMENSION_VERT) {
    for (AF_Edge edge = edges; edge < limit; edge++) {
      if (edge->flags & AF_EDGE_DONE) continue;
      AF_Width blue = edge->blue_edge;
      AF_Edge edge1 = nullptr, edge2 = edge->link;
      if (blue) {
        edge1 = edge;
      } else if (edge2 && edge2->blue_edge) {
        // This edge has no zone but its partner does, so the roles are swapped and the partner
        // becomes the base from which this edge is placed.
        blue = edge2->blue_edge;
        edge1 = edge2;
        edge2 = edge;
      }
      if (!edge1) continue;
      edge1->pos = blue->fit;
      edge1->flags |= AF_EDGE_DONE;
      // A partner with its own blue zone is not placed from here, as it takes its position from
      // that zone.
      if (edge2 && !edge2->blue_edge) {
        AF_Latin_Place_Linked_Edge(hints, dim, edge1, edge2);
        edge2->flags |= AF_EDGE_DONE;
      }
      if (!anchor) anchor = edge;
    }
  }

  for (AF_Edge edge = edges; edge < limit; edge++) {
    if (edge->flags & AF_EDGE_DONE) continue;
    AF_Edge edge2 = edge->link;
    if (!edge2) {
      // Edges without a partner wait for the last loop, when the stems they are placed against
      // already have their positions.
      has_serifs++;
      continue;
    }
    if (edge2->blue_edge) {
      AF_Latin_Place_Linked_Edge(hints, dim, edge2, edge);
      edge->flags |= AF_EDGE_DONE;
      continue;
    }

    const OB_Pos org_len = ob::WrapSub(edge2->opos, edge->opos);
    const OB_Pos cur_len = AF_Latin_Stem_Width(hints, dim, org_len, edge->flags, edge2->flags);
    if (!anchor) {
      if (cur_len < 96) {
        const OB_Pos centre = PlaceCentre(ob::WrapAdd(edge->opos, org_len / 2), cur_len);
        edge->pos = ob::WrapSub(centre, cur_len / 2);
        edge2->pos = ob::WrapAdd(edge->pos, cur_len);
      } else {
        // Stems of a pixel and a half or more start on a pixel boundary; narrower ones are placed
        // by their centre instead.
        edge->pos = PixRound(edge->opos);
      }
      anchor = edge;
      edge->flags |= AF_EDGE_DONE;
      AF_Latin_Place_Linked_Edge(hints, dim, edge, edge2);
    } else {
      // The original position is moved by as much as the anchor was, so later stems keep their
      // distance from the first one before being aligned.
      const OB_Pos org_pos = ob::WrapAdd(edge->opos, ob::WrapSub(anchor->pos, anchor->opos));
      const OB_Pos org_center = ob::WrapAdd(org_pos, org_len / 2);
      if (edge2->flags & AF_EDGE_DONE) {
        // The length is signed, so subtracting it puts the edge on its own side of the finished
        // partner: with the partner at 64 and a length of -60 it lands at 124.
        edge->pos = ob::WrapSub(edge2->pos, cur_len);
      } else if (cur_len < 96) {
        const OB_Pos centre = PlaceCentre(org_center, cur_len);
        edge->pos = ob::WrapSub(centre, cur_len / 2);
        edge2->pos = ob::WrapAdd(centre, cur_len / 2);
      } else {
        // Tries aligning the lower or the upper edge to the grid and keeps whichever disturbs the
        // centre less. From 70 to 170 with a fitted width of 118, the first puts the centre at 123
        // and the second at 133; the original is 120, so the stem starts at 64.
        const OB_Pos pos1 = PixRound(org_pos);
        const OB_Pos delta1 = Abs(ob::WrapSub(ob::WrapAdd(pos1, cur_len / 2), org_center));
        const OB_Pos pos2 = ob::WrapSub(PixRound(ob::WrapAdd(org_pos, org_len)), cur_len);
        const OB_Pos delta2 = Abs(ob::WrapSub(ob::WrapAdd(pos2, cur_len / 2), org_center));
        edge->pos = delta1 < delta2 ? pos1 : pos2;
        edge2->pos = ob::WrapAdd(edge->pos, cur_len);
      }
      edge->flags |= AF_EDGE_DONE;
      edge2->flags |= AF_EDGE_DONE;
      // Rounding must not let an edge fall below its predecessor, which would turn the shape
      // between them inside out.
      if (edge > edges && edge->pos < edge[-1].pos) edge->pos = edge[-1].pos;
    }
  }

  if (dim == AF_DIMENSION_HORZ) AF_Symmetric_Stems(axis, false);

  if (has_serifs || !anchor) {
    for (AF_Edge edge = edges; edge < limit; edge++) {
      if (edge->flags & AF_EDGE_DONE) continue;
      // Stands for no serif base: being over the limit of 80 units tested next, it sends the edge
      // on to the other cases.
      OB_Pos delta = 1000;
      if (edge->serif) delta = Abs(ob::WrapSub(edge->serif->opos, edge->opos));
      if (delta < 64 + 16) {
        AF_Place_Serif_Edge(hints, edge->serif, edge);
      } else if (!anchor) {
        // Reached when no stem or blue edge was placed; the first such edge is rounded and serves
        // as anchor for the rest.
        edge->pos = PixRound(edge->opos);
        anchor = edge;
      } else {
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
          // Equal original positions would make the divisor zero. Otherwise the edge keeps its
          // relative place: between 100 and 300, now fitted at 128 and 320, an edge at 150 goes to
          // 176.
          if (after->opos == before->opos)
            edge->pos = before->pos;
          else
            edge->pos =
                ob::WrapAdd(before->pos, KZ_OB_MulDiv(ob::WrapSub(edge->opos, before->opos),
                                                      ob::WrapSub(after->pos, before->pos),
                                                      ob::WrapSub(after->opos, before->opos)));
        } else {
          // With a finished edge on one side at most, the distance from the anchor is rounded to
          // half pixels: 40 becomes 32 and 50 becomes 64.
          edge->pos = ob::WrapAdd(anchor->pos,
                                  ob::WrapAdd(ob::WrapSub(edge->opos, anchor->opos), 16) & ~31);
        }
      }
      edge->flags |= AF_EDGE_DONE;
      if (edge > edges && edge->pos < edge[-1].pos) edge->pos = edge[-1].pos;
      // The upper neighbour is a limit only once it is done, since until then its position is
      // still provisional.
      if (edge + 1 < limit && (edge[1].flags & AF_EDGE_DONE) && edge->pos > edge[1].pos)
        edge->pos = edge[1].pos;
    }
  }
}

// Runs the whole sequence for one glyph and needs the scales and flags that AF_Latin_Prepare_Hints
// sets. Each error return comes before AF_Hints_Store_Outline, so a failed analysis never writes
// hinted points back.
OB_Error AF_Latin_Fit_Glyph(AF_GlyphHints hints, OB_Outline* outline, AF_Script_Metrics root) {
  AF_LatinMetrics metrics = reinterpret_cast<AF_LatinMetrics>(root);
  OB_Error error = AF_Hints_Load_Outline(hints, outline);
  if (error) return error;
  const bool horizontal = !(hints->scaler_flags & AF_SCALER_FLAG_NO_HORIZONTAL);
  const bool vertical = !(hints->scaler_flags & AF_SCALER_FLAG_NO_VERTICAL);
  if (horizontal) {
    error = AF_Latin_Analyse_Axis(hints, AF_DIMENSION_HORZ);
    if (error) return error;
  }
  if (vertical) {
    error = AF_Latin_Analyse_Axis(hints, AF_DIMENSION_VERT);
    if (error) return error;
    // Has to follow the edge building and precede the fitting, which reads blue_edge to decide
    // what to place first.
    AF_Latin_Mark_Blue_Edges(hints, metrics);
  }
  for (int d = 0; d < AF_DIMENSION_MAX; d++) {
    AF_Dimension dim = static_cast<AF_Dimension>(d);
    if (dim == AF_DIMENSION_HORZ ? !horizontal : !vertical) continue;
    // The edges need their final positions before the three point passes can carry them over to
    // the outline's points.
    AF_Latin_Fit_Edges(hints, dim);
    AF_Hints_Align_Edge_Points(hints, dim);
    AF_Hints_Snap_Strong_Points(hints, dim);
    AF_Hints_Smooth_Weak_Points(hints, dim);
  }
  AF_Hints_Store_Outline(hints, outline);
  return OB_Err_Ok;
}

// The list ends with a {0, 0} entry, so new ranges go before it.
const AF_Script_UniRangeRec af_latin_uniranges[] = {
    {0x0020, 0x007F}, {0x00A0, 0x00FF},   {0x0100, 0x017F},
    {0x0180, 0x024F}, {0x0250, 0x02AF},   {0x02B0, 0x02FF},
    {0x0300, 0x036F}, {0x0370, 0x03FF},   {0x0400, 0x04FF},
    {0x0500, 0x052F}, {0x1D00, 0x1D7F},   {0x1D80, 0x1DBF},
    {0x1DC0, 0x1DFF}, {0x1E00, 0x1EFF},   {0x1F00, 0x1FFF},
    {0x2000, 0x206F}, {0x2070, 0x209F},   {0x20A0, 0x20CF},
    {0x2150, 0x218F}, {0x2460, 0x24FF},   {0x2C60, 0x2C7F},
    {0x2DE0, 0x2DFF}, {0xA640, 0xA69F},   {0xA720, 0xA7FF},
    {0xFB00, 0xFB06}, {0x1D400, 0x1D7FF}, {0, 0}};

// The older level covers only basic Latin and Latin-1.
const AF_Script_UniRangeRec af_latin_uniranges_older[] = {
    {0x0020, 0x007F}, {0x00A0, 0x00FF}, {0, 0}};

// The size must be that of AF_LatinMetricsRec because the routines listed here cast the generic
// metrics pointer to that type.
const AF_Script_ClassRec af_latin_script_class = {
    AF_SCRIPT_LATIN,
    cfg::kCurrent ? af_latin_uniranges : af_latin_uniranges_older,
    static_cast<OB_Int32>(sizeof(AF_LatinMetricsRec)),
    AF_Latin_Setup_Metrics,
    AF_Latin_Rescale,
    nullptr,
    AF_Latin_Prepare_Hints,
    AF_Latin_Fit_Glyph,
};
