// Hint fitting. Each dimension is fitted on its own: the stems are placed on the
// grid (blue zones, parent stems, standard widths), the points on stem edges and
// in blue zones follow them, and every other point is interpolated.
#include "pshinter/fitting.h"

#include <algorithm>

#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "engine/outline_internal.h"
#include "pshinter/globals.h"
#include "pshinter/recorder.h"

namespace {

// ---- values ------------------------------------------------------------------------------

constexpr OB_Pos kPixel = 64;
constexpr OB_Pos kHalfPixel = 32;
constexpr OB_Fixed kOne = 0x10000;
// A stem of at least this scaled width (and at most a pixel) is made one pixel wide.
constexpr OB_Pos kThinStem = 32;
// Quantized widths: the standard width attracts within this distance, and gives
// at least kMinStandardWidth; below kQuantizeLimit the fraction is snapped.
constexpr OB_Pos kStandardWidthReach = 40;
// This lower bound acts before the fraction is snapped: a standard width of 30 attracts a stem of
// 68, which becomes 48 and then 54.
constexpr OB_Pos kMinStandardWidth = 48;
constexpr OB_Pos kQuantizeLimit = 192;
// Within a pixel, fractions from 10 to 31 fall to 10 and those from 32 to 53 rise to 54; the ones
// below 10 or from 54 upwards stay as they are.
constexpr OB_Pos kFractionLow = 10;
constexpr OB_Pos kFractionHigh = 54;
// The search distance for points on stem edges is at most this many font units.
constexpr OB_Int32 kMaxEdgeThreshold = 30;
// Sorting the strong points needs no allocation up to this many.
constexpr OB_UInt32 kFixedStrongPoints = 16;
// The x scale gives up a fiftieth when the y scale is reduced.
constexpr OB_Fixed kXScaleReduction = 50;

// Point flags.
constexpr OB_Byte kPointOff = 1;
constexpr OB_Byte kPointSmooth = 2;
// This and the two flags above live in FitPoint::flags, which LoadPoints leaves alone, so they
// carry over from the x pass to the y pass.
constexpr OB_Byte kPointInflection = 4;
// Point flags of the dimension being fitted.
constexpr OB_UInt32 kPointStrong = 16;
// The point's cur_u is settled for this dimension; InterpolateOtherPoints uses such points as
// anchors and moves just the rest.
constexpr OB_UInt32 kPointFitted = 32;
constexpr OB_UInt32 kPointExtremum = 64;
// Sign of an extremum: v increases through the point (positive) or decreases (negative).
// SearchStrongPoints uses it as a substitute for a missing segment direction.
constexpr OB_UInt32 kPointPositive = 128;
constexpr OB_UInt32 kPointNegative = 256;
// The point lies on the org_pos edge of its stem and takes cur_pos; with kPointEdgeMax it lies on
// the far edge and takes cur_pos + cur_len. A hinted point with neither flag is placed relative to
// the stem.
constexpr OB_UInt32 kPointEdgeMin = 512;
constexpr OB_UInt32 kPointEdgeMax = 1024;
// Tag bits of the points a dimension made strong.
constexpr OB_Byte kTagStrongX = 32;
constexpr OB_Byte kTagStrongY = 64;

// Stem flags (the first two as recorded).
constexpr OB_UInt32 kHintActive = 4;
constexpr OB_UInt32 kHintFitted = 8;

// Directions of a segment.
constexpr OB_Int8 kDirRight = 2;
// Opposite directions are negatives of each other, which is what Parallel and the test against
// -major rely on.
constexpr OB_Int8 kDirLeft = -2;
constexpr OB_Int8 kDirUp = -1;
constexpr OB_Int8 kDirDown = 1;
// Neither 4 nor -4 equals a real direction, so a point without a direction is never parallel to
// one.
constexpr OB_Int8 kDirNone = 4;
// The direction of the minimum edge of a stem: down for vertical stems (x),
// right for horizontal ones (y), as outer contours run counter-clockwise.
constexpr OB_Int8 kMajorDir[kPshDimensionCount] = {kDirDown, kDirRight};

// Saturates instead of wrapping, so that a huge distance keeps its sign when it is narrowed for
// the 32-bit fixed-point calls.
OB_Int32 Clamp32(OB_Int64 v) {
  if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
  return static_cast<OB_Int32>(v);
}
OB_Int32 Diff(OB_Int32 a, OB_Int32 b) { return Clamp32(static_cast<OB_Int64>(a) - b); }
OB_Pos Add(OB_Pos a, OB_Pos b) { return ob::WrapAdd(a, b); }
OB_Pos Sub(OB_Pos a, OB_Pos b) { return ob::WrapSub(a, b); }
// Halves go up, for negative values too: 32 gives 64, 31 gives 0, -32 gives 0 and -33 gives -64.
OB_Pos Round(OB_Pos v) { return ob::WrapAdd(v, kHalfPixel) & ~(kPixel - 1); }
// Masking rounds towards minus infinity, so -1 gives -64 and not 0.
OB_Pos Floor(OB_Pos v) { return v & ~(kPixel - 1); }
OB_Int64 Abs64(OB_Int64 v) { return v < 0 ? -v : v; }

// A vector counts as horizontal or vertical if its larger component is more than 12 times the
// smaller. (100, 8) is right since 96 < 100, while (100, 9) has no direction since 108 is not. A
// zero vector fails both tests and yields kDirNone, as repeated points do.
OB_Int8 Direction(OB_Int64 dx, OB_Int64 dy) {
  const OB_Int64 ax = Abs64(dx), ay = Abs64(dy);
  if (12 * ay < ax) return dx >= 0 ? kDirRight : kDirLeft;
  if (12 * ax < ay) return dy >= 0 ? kDirUp : kDirDown;
  return kDirNone;
}

bool Parallel(OB_Int8 a, OB_Int8 b) { return a == b || a == -b; }

// ---- records -----------------------------------------------------------------------------

struct FitHint {
  // The org_ fields are in font units as recorded, the cur_ fields are scaled and fitted in 1/64
  // pixel.
  OB_Int32 org_pos;
  OB_Int32 org_len;
  OB_Pos cur_pos;
  OB_Pos cur_len;
  OB_UInt32 flags;
  // Set once by RecordHint. AlignHint reads the parent's cur_ fields, so the parent must have been
  // placed earlier in the same pass.
  FitHint* parent;
  OB_UInt32 order;
};

// The stems of one dimension. The three arrays are owned and released by FreeGlyph; `order` and
// `active` point into `hints`, so that array must not move. num_active counts the entries of
// `order` while InitHintTable runs, and the entries of `active` once ActivateMask has been called.
struct FitHintTable {
  OB_UInt32 num_hints;
  OB_UInt32 num_active;
  FitHint* hints;
  FitHint** order;   // recording order: every stem after its parent
  FitHint** active;  // the active stems, sorted by unfitted position
  // Borrowed from the recorder, which has to outlive the fitting.
  const PSH_Mask_List* masks;
};

struct FitContour;

// One outline point, linked into a ring with the others of its contour. Links, `flags` and
// directions are computed once by InitGlyph from the unfitted outline; `flags2`, `hint` and the
// coordinates are reloaded for each dimension.
struct FitPoint {
  FitPoint* prev;
  FitPoint* next;
  FitContour* contour;
  OB_Byte flags;
  OB_Int8 dir_in;
  OB_Int8 dir_out;
  OB_UInt32 flags2;
  // The stem that places this point, or null. It may be set without an edge flag, for a point that
  // merely lies within the stem.
  FitHint* hint;
  // u is the coordinate being fitted and v the other one: x and y in the x pass, y and x in the y
  // pass.
  OB_Pos org_u;
  OB_Pos org_v;
  // Holds the unfitted value until one of the placing steps replaces it with a position in 1/64
  // pixel; SavePoints writes it back.
  OB_Pos cur_u;
  FitPoint* before;  // scratch of the extremum search
};

struct FitContour {
  FitPoint* start;
  OB_UInt32 count;
};

// Working state of a single PSH_Fit_Outline call. It owns the points, contours and hint arrays,
// and borrows the outline and the globals.
struct FitGlyph {
  FitPoint* points;
  FitContour* contours;
  OB_UInt32 num_points;
  OB_UInt32 num_contours;
  OB_Memory memory;
  OB_Outline* outline;
  PSH_Globals globals;
  FitHintTable tables[kPshDimensionCount];
  bool do_hints[kPshDimensionCount];
  bool do_snapping[kPshDimensionCount];
  bool do_stem_adjust;
};

// Also runs after a failed InitGlyph. The glyph starts zeroed, so arrays that were not reached are
// null here.
void FreeGlyph(FitGlyph* glyph) {
  OB_Memory memory = glyph->memory;
  for (FitHintTable& table : glyph->tables) {
    ob::Free(memory, table.hints);
    ob::Free(memory, table.order);
    ob::Free(memory, table.active);
  }
  ob::Free(memory, glyph->points);
  ob::Free(memory, glyph->contours);
}

// ---- hint tables ------------------------------------------------------------------------

bool Overlap(const FitHint* a, const FitHint* b) {
  // The ranges are closed, so stems that just touch count as overlapping: 0 to 20 and 20 to 40 do.
  // The sums are 64-bit because position plus length may exceed 32 bits.
  return static_cast<OB_Int64>(a->org_pos) + a->org_len >= b->org_pos &&
         static_cast<OB_Int64>(b->org_pos) + b->org_len >= a->org_pos;
}

// Appends a stem to the recording order, with the first recorded stem it overlaps
// as its parent.
void RecordHint(FitHintTable* table, FitHint* hint) {
  // A stem found in several masks is recorded at its first appearance; the active flag marks it as
  // done.
  if (hint->flags & kHintActive) return;
  hint->flags |= kHintActive;
  hint->parent = nullptr;
  // The search covers stems recorded earlier and `hint` is not yet among them, so a stem cannot
  // become its own parent and the parent links form no cycle.
  for (OB_UInt32 i = 0; i < table->num_active; i++) {
    if (Overlap(table->order[i], hint)) {
      hint->parent = table->order[i];
      break;
    }
  }
  hint->order = table->num_active;
  table->order[table->num_active++] = hint;
}

OB_Error InitHintTable(FitHintTable* table, const PSH_Record_Dimension& dim, OB_Memory memory) {
  const OB_UInt32 count = dim.hints.count;
  // Set before the return for an empty dimension, because FindStrongPoints dereferences the mask
  // list even when there are no stems.
  table->masks = &dim.masks;
  if (count == 0) return OB_Err_Ok;
  // Bounds the byte size of the arrays, and with it makes the cast of the count to a signed 32-bit
  // value lossless.
  if (count > 0x7FFFFFF0u / sizeof(FitHint)) return OB_Err_Array_Too_Large;
  const OB_Int32 n = static_cast<OB_Int32>(count);
  OB_Error error = 0;
  table->hints = ob::NewArray<FitHint>(memory, n, &error);
  if (!error) table->order = ob::NewArray<FitHint*>(memory, n, &error);
  if (!error) table->active = ob::NewArray<FitHint*>(memory, n, &error);
  // Arrays already allocated stay in the table; PSH_Fit_Outline releases them through FreeGlyph.
  if (error) return error;
  table->num_hints = count;
  for (OB_UInt32 i = 0; i < count; i++) {
    table->hints[i].org_pos = dim.hints.hints[i].pos;
    table->hints[i].org_len = dim.hints.hints[i].len;
    // Just the ghost bits are taken over. The active bit must start clear, or RecordHint would
    // skip the stem and leave a gap in `order`.
    table->hints[i].flags = dim.hints.hints[i].flags & (PSH_HINT_GHOST | PSH_HINT_GHOST_BOTTOM);
  }
  // Mask order decides parenthood: stems of the first mask are recorded first and become the
  // parents of overlapping stems from later masks.
  for (OB_UInt32 m = 0; m < dim.masks.count; m++) {
    const PSH_Mask& mask = dim.masks.masks[m];
    // Bits beyond the number of recorded stems are ignored, since they would index past the array.
    for (OB_UInt32 i = 0; i < mask.num_bits && i < count; i++)
      if (PSH_Mask_Has(&mask, i)) RecordHint(table, &table->hints[i]);
  }
  // Stems that no mask mentions are recorded last. After this `order` holds num_hints entries,
  // which AlignHints counts on.
  if (table->num_active < count)
    for (OB_UInt32 i = 0; i < count; i++) RecordHint(table, &table->hints[i]);
  return OB_Err_Ok;
}

// Makes the stems of a mask the active list, sorted by unfitted position (equal
// positions in index order).
void ActivateMask(FitHintTable* table, const PSH_Mask& mask) {
  for (OB_UInt32 i = 0; i < table->num_hints; i++) table->hints[i].flags &= ~kHintActive;
  // From here on num_active is the length of `active`; `order` and the parents keep what
  // InitHintTable stored, so switching masks does not affect stem placement.
  table->num_active = 0;
  for (OB_UInt32 i = 0; i < mask.num_bits && i < table->num_hints; i++) {
    if (!PSH_Mask_Has(&mask, i)) continue;
    table->hints[i].flags |= kHintActive;
    table->active[table->num_active++] = &table->hints[i];
  }
  std::sort(table->active, table->active + table->num_active,
            [](const FitHint* a, const FitHint* b) {
              // std::sort is not stable, so the address within the one `hints` array breaks ties
              // and makes the order definite.
              return a->org_pos != b->org_pos ? a->org_pos < b->org_pos : a < b;
            });
}

// ---- stem alignment -----------------------------------------------------------------------

OB_Pos SnapSideDelta(OB_Pos pos, OB_Pos len) {
  // Returns the shift that puts the nearer edge on the grid, leaving the width unchanged. With pos
  // 70 and len 50 the low edge needs -6 (to 64) and the high edge, at 120, needs +8 (to 128), so
  // the result is -6. A tie goes to the low edge.
  const OB_Pos d1 = Round(pos) - pos;
  const OB_Pos end = Add(pos, len);
  const OB_Pos d2 = Round(end) - end;
  return Abs64(d1) <= Abs64(d2) ? d1 : d2;
}

OB_Pos QuantizeLength(OB_Pos len, const PSH_Dimension& dim) {
  if (len <= kPixel) return kPixel;
  // Without standard widths the value is 0. As len is above 64 here, it is then out of reach and
  // attracts nothing.
  const OB_Pos standard = dim.stdw.count ? dim.stdw.widths[0].cur : 0;
  if (Abs64(static_cast<OB_Int64>(len) - standard) < kStandardWidthReach)
    len = standard < kMinStandardWidth ? kMinStandardWidth : standard;
  if (len < kQuantizeLimit) {
    OB_Pos fraction = len & (kPixel - 1);
    if (fraction >= kFractionLow && fraction < kHalfPixel)
      fraction = kFractionLow;
    else if (fraction >= kHalfPixel && fraction < kFractionHigh)
      fraction = kFractionHigh;
    // With a standard width of 100, a stem of 130 is first drawn to 100; its fraction of 36
    // becomes 54, giving 64 + 54 = 118.
    return Floor(len) + fraction;
  }
  // From three pixels upwards the width is a whole number of pixels: 200 gives 192.
  return Round(len);
}

// Places a stem whose parent (if any) is already placed.
void AlignHint(FitGlyph* glyph, OB_UInt32 dimension, FitHint* hint) {
  const PSH_Dimension& dim = glyph->globals->dimension[dimension];
  // pos and len start as the plain scaled stem. The cases below adjust them, and the snapping step
  // at the end goes on from the adjusted values.
  OB_Pos pos = Add(ob::MulFix(hint->org_pos, dim.scale), dim.delta);
  OB_Pos len = ob::MulFix(hint->org_len, dim.scale);
  hint->flags |= kHintFitted;
  if (!glyph->do_hints[dimension]) {
    hint->cur_pos = pos;
    hint->cur_len = len;
    return;
  }

  // Zeroed, so that vertical stems, for which no blue zone is looked up, reach the default case
  // unless the kind is filled in.
  PSH_Alignment align{};
  if (dimension == kPshDimensionY)
    PSH_Blues_Snap(&glyph->globals->blues,
                   Clamp32(static_cast<OB_Int64>(hint->org_pos) + hint->org_len), hint->org_pos,
                   &align);
  switch (align.kind) {
    case PSH_BLUE_ALIGN_TOP:
      // The top edge is fixed by the zone, so the stem hangs down from it by its scaled length.
      hint->cur_pos = Sub(align.align_top, len);
      hint->cur_len = len;
      break;
    case PSH_BLUE_ALIGN_BOTTOM:
      hint->cur_pos = align.align_bottom;
      hint->cur_len = len;
      break;
    case PSH_BLUE_ALIGN_TOP | PSH_BLUE_ALIGN_BOTTOM:
      hint->cur_pos = align.align_bottom;
      // Both edges are fixed by zones. The width follows from them, and neither stem adjustment
      // nor snapping changes it.
      hint->cur_len = Sub(align.align_top, align.align_bottom);
      break;
    default: {
      if (const FitHint* parent = hint->parent) {
        const OB_Int64 parent_org_center = parent->org_pos + parent->org_len / 2;
        const OB_Pos parent_cur_center = Add(parent->cur_pos, parent->cur_len / 2);
        const OB_Int64 org_center = hint->org_pos + hint->org_len / 2;
        // Keeps the scaled distance between the two centers but measures it from the parent's
        // fitted center, so a child moves along with its parent. Subtracting half the length turns
        // the center back into a position.
        pos = Add(
            Add(parent_cur_center, ob::MulFix(Clamp32(org_center - parent_org_center), dim.scale)),
            -(len / 2));
      }
      if (glyph->do_stem_adjust) {
        if (len <= kPixel) {
          if (len >= kThinStem) {
            // One pixel wide, on the pixel that holds the stem's center.
            pos = Floor(Add(pos, len / 2));
            // For pos 50 and len 40 the center is 70, so the stem becomes the pixel from 64 to
            // 128.
            len = kPixel;
          } else if (len > 0) {
            // Very thin: onto the grid line nearer to one of its edges.
            const OB_Pos low = Round(pos), high = Round(Add(pos, len));
            pos = Abs64(static_cast<OB_Int64>(low) - pos) <=
                          Abs64(static_cast<OB_Int64>(high) - Add(pos, len))
                      ? low
                      : high;
          } else {
            pos = Round(pos);
          }
        } else {
          len = QuantizeLength(len, dim);
        }
      }
      // A stem just put on the grid gets a shift of 0 here. For the others, whose width need not
      // be whole pixels, one edge ends up on a grid line.
      hint->cur_pos = Add(pos, SnapSideDelta(pos, len));
      hint->cur_len = len;
      break;
    }
  }

  if (glyph->do_snapping[dimension]) {
    // Snapping modes need whole pixels, and at least one: 50 gives 64 and 170 gives 192. This
    // repeats the placement above with the new length.
    len = len < kPixel ? kPixel : Round(len);
    switch (align.kind) {
      case PSH_BLUE_ALIGN_TOP:
        hint->cur_pos = Sub(align.align_top, len);
        hint->cur_len = len;
        break;
      case PSH_BLUE_ALIGN_BOTTOM:
        // The position set from the bottom zone still holds, so just the length changes.
        hint->cur_len = len;
        break;
      case PSH_BLUE_ALIGN_TOP | PSH_BLUE_ALIGN_BOTTOM:
        break;
      default: {
        hint->cur_len = len;
        // An odd pixel count centers on a pixel's middle, an even one on an edge.
        const OB_Pos center = Add(pos, len / 2);
        // The kPixel bit of a whole-pixel length tells odd from even. With the center at 100,
        // three pixels (192) center on 96 and span 0 to 192, while two pixels (128) center on 128
        // and span 64 to 192.
        const OB_Pos snapped = (len & kPixel) ? Floor(center) + kHalfPixel : Round(center);
        hint->cur_pos = snapped - len / 2;
        break;
      }
    }
  }
}

void AlignHints(FitGlyph* glyph, OB_UInt32 dimension) {
  FitHintTable& table = glyph->tables[dimension];
  // Covers the stems of the whole table, whichever mask was last active, since points may later
  // attach to a stem from any mask.
  for (OB_UInt32 i = 0; i < table.num_hints; i++) table.hints[i].flags &= ~kHintFitted;
  // The recording order puts every parent before its children.
  for (OB_UInt32 i = 0; i < table.num_hints; i++) AlignHint(glyph, dimension, table.order[i]);
}

// ---- points ------------------------------------------------------------------------------

bool SamePosition(const FitPoint* a, const FitPoint* b) {
  return a->org_u == b->org_u && a->org_v == b->org_v;
}

void LoadPoints(FitGlyph* glyph, OB_UInt32 dimension) {
  const OB_Vector* vec = glyph->outline->points;
  for (OB_UInt32 i = 0; i < glyph->num_points; i++) {
    FitPoint& p = glyph->points[i];
    // Reads the outline as it stands. In the y pass org_v is therefore the x already fitted and
    // stored by SavePoints, while org_u is still unfitted.
    p.org_u = dimension == kPshDimensionX ? vec[i].x : vec[i].y;
    p.org_v = dimension == kPshDimensionX ? vec[i].y : vec[i].x;
    p.cur_u = p.org_u;
    // Clearing flags2 and the stem drops the results of the previous dimension; `flags` is
    // deliberately not touched here because inflections are computed once.
    p.flags2 = 0;
    p.hint = nullptr;
  }
}

void SavePoints(FitGlyph* glyph, OB_UInt32 dimension) {
  OB_Vector* vec = glyph->outline->points;
  OB_Byte* tags = glyph->outline->tags;
  const OB_Byte strong = dimension == kPshDimensionX ? kTagStrongX : kTagStrongY;
  for (OB_UInt32 i = 0; i < glyph->num_points; i++) {
    const FitPoint& p = glyph->points[i];
    (dimension == kPshDimensionX ? vec[i].x : vec[i].y) = p.cur_u;
    // Bits are added and not cleared, so a point that is strong in both dimensions ends up with
    // both tags.
    if (p.flags2 & kPointStrong) tags[i] |= strong;
  }
}

OB_Int32 TurnSign(const FitPoint* a, const FitPoint* b, const FitPoint* c) {
  // Sign of the turn at b on the way from a to c, and 0 for a straight run. Callers compare signs
  // with each other, so it does not matter which axis is u.
  const OB_Int32 t =
      OB_Turn_Direction(ob::WrapSub(b->org_u, a->org_u), ob::WrapSub(b->org_v, a->org_v),
                        ob::WrapSub(c->org_u, b->org_u), ob::WrapSub(c->org_v, b->org_v));
  return t > 0 ? 1 : t < 0 ? -1 : 0;
}

// Marks the points of the stretches where a contour's turn changes sign: between
// two corners turning opposite ways lies an inflection. Straight runs and
// repeated points are passed over; the walk goes twice round, so that the
// stretch across the contour's start is seen too.
void MarkInflections(FitContour* contour) {
  // A closed contour of three points or fewer cannot turn both ways.
  if (contour->count < 4) return;
  FitPoint* a = contour->start;
  FitPoint* b = a->next;
  OB_UInt32 k = 1;
  // Finds a first segment of nonzero length, as a zero vector has no turn.
  while (k < contour->count && SamePosition(a, b)) {
    b = b->next;
    k++;
  }
  if (k >= contour->count) return;  // every point at one place

  OB_Int32 last_sign = 0;
  FitPoint* last_corner = nullptr;
  for (OB_UInt32 step = 0; step < 2 * contour->count; step++) {
    FitPoint* c = b->next;
    if (SamePosition(b, c)) {
      // A repeated point moves b on while a stays, so the next turn is still measured from a real
      // segment.
      b = c;
      continue;
    }
    const OB_Int32 sign = TurnSign(a, b, c);
    if (sign != 0) {
      if (last_corner && sign != last_sign) {
        // Marks from the last corner through the current one, both included. With turns +, +, 0, -
        // the second, third and fourth points are marked.
        for (FitPoint* p = last_corner;; p = p->next) {
          p->flags |= kPointInflection;
          if (p == b) break;
        }
      }
      last_sign = sign;
      last_corner = b;
    }
    // Also done for straight points: a and b advance, but last_corner stays at the last real turn.
    a = b;
    b = c;
  }
}

void ComputeExtrema(FitGlyph* glyph) {
  for (OB_UInt32 c = 0; c < glyph->num_contours; c++) {
    FitContour& contour = glyph->contours[c];
    const OB_UInt32 count = contour.count;
    // Start where a run of equal u begins.
    FitPoint* start = contour.start;
    OB_UInt32 k = 0;
    // Starting inside a run would split it in two, and each half would see a neighbor with equal u
    // and miss the extremum.
    while (k < count && start->prev->org_u == start->org_u) {
      start = start->next;
      k++;
    }
    if (k >= count) continue;  // one u throughout
    FitPoint* first = start;
    for (OB_UInt32 visited = 0; visited < count;) {
      FitPoint* last = first;
      OB_UInt32 run = 1;
      while (run < count && last->next->org_u == first->org_u) {
        last = last->next;
        run++;
      }
      const OB_Pos u = first->org_u;
      const OB_Pos before = first->prev->org_u, after = last->next->org_u;
      // A flat run is judged as a whole by the points on either side. For u values 10, 50, 50, 20
      // the run of 50s has 10 and 20 beside it, so both its points are extrema.
      if ((before < u && after < u) || (before > u && after > u)) {
        for (FitPoint* p = first;; p = p->next) {
          p->flags2 |= kPointExtremum;
          if (p == last) break;
        }
      }
      visited += run;
      first = last->next;
    }

    // The sign of each extremum: how v runs through it, from the nearest points
    // before and after with another v. `before` is filled going forwards from a
    // point that starts a run of equal v, `after` found going backwards likewise.
    start = contour.start;
    k = 0;
    while (k < count && start->prev->org_v == start->org_v) {
      start = start->next;
      k++;
    }
    // Extrema of such a contour keep their mark but get no sign.
    if (k >= count) continue;  // one v throughout
    FitPoint* p = start;
    for (OB_UInt32 i = 0; i < count; i++, p = p->next)
      p->before = p->prev->org_v != p->org_v ? p->prev : p->prev->before;
    // Going backwards from the last point of a run of equal v.
    FitPoint* end = start->prev;
    FitPoint* after = nullptr;
    p = end;
    for (OB_UInt32 i = 0; i < count; i++, p = p->prev) {
      // Within a run of equal v the value found for the next point is carried backwards, so p sees
      // the first different v after the run.
      after = p->next->org_v != p->org_v ? p->next : after;
      if (!(p->flags2 & kPointExtremum) || !after || !p->before) continue;
      const OB_Pos v = p->org_v, vb = p->before->org_v, va = after->org_v;
      if (vb < v && v < va)
        p->flags2 |= kPointPositive;
      else if (vb > v && v > va)
        p->flags2 |= kPointNegative;
    }
  }
}

// ---- strong points -------------------------------------------------------------------------

void Attach(FitPoint* p, FitHint* hint, OB_UInt32 flags) {
  p->hint = hint;
  p->flags2 |= flags;
}

FitHint* FindEdge(const FitHintTable& table, OB_Pos u, OB_Int32 threshold, bool max_edge) {
  // The active list is sorted by org_pos, so when several stems lie within reach the one with the
  // lowest position is taken, even if another edge is nearer. The distance must be strictly below
  // the threshold.
  for (OB_UInt32 i = 0; i < table.num_active; i++) {
    FitHint* hint = table.active[i];
    const OB_Int64 edge =
        max_edge ? static_cast<OB_Int64>(hint->org_pos) + hint->org_len : hint->org_pos;
    if (Abs64(u - edge) < threshold) return hint;
  }
  return nullptr;
}

void SearchStrongPoints(FitGlyph* glyph, OB_UInt32 dimension, OB_UInt32 first, OB_UInt32 limit,
                        OB_Int32 threshold) {
  const FitHintTable& table = glyph->tables[dimension];
  const OB_Int8 major = kMajorDir[dimension];
  // The signs stand for the major direction. In y, the major direction is right and v is x, so v
  // increases; in x, it is down and v is y, so v decreases.
  const OB_UInt32 min_sign = dimension == kPshDimensionY ? kPointPositive : kPointNegative;
  const OB_UInt32 max_sign = dimension == kPshDimensionY ? kPointNegative : kPointPositive;
  for (OB_UInt32 i = first; i < limit; i++) {
    FitPoint* p = &glyph->points[i];
    // Lets the searches be layered: what a later mask's range has attached is kept when the first
    // mask is searched over all points.
    if (p->flags2 & kPointStrong) continue;
    OB_Int8 dir = kDirNone;
    if (Parallel(p->dir_in, major))
      dir = p->dir_in;
    else if (Parallel(p->dir_out, major))
      dir = p->dir_out;

    // A point on a segment along the stems belongs to one edge according to its direction. If no
    // such edge is near, it gets no stem here, even if it is an extremum.
    if (dir == major) {
      if (FitHint* hint = FindEdge(table, p->org_u, threshold, false))
        Attach(p, hint, kPointStrong | kPointEdgeMin);
    } else if (dir == -major) {
      if (FitHint* hint = FindEdge(table, p->org_u, threshold, true))
        Attach(p, hint, kPointStrong | kPointEdgeMax);
    } else if (p->flags2 & kPointExtremum) {
      FitHint* hint = nullptr;
      if (p->flags2 & min_sign) {
        if ((hint = FindEdge(table, p->org_u, threshold, false)))
          Attach(p, hint, kPointStrong | kPointEdgeMin);
      } else if (p->flags2 & max_sign) {
        if ((hint = FindEdge(table, p->org_u, threshold, true)))
          Attach(p, hint, kPointStrong | kPointEdgeMax);
      }
      if (!hint) {
        for (OB_UInt32 h = 0; h < table.num_active; h++) {
          FitHint* stem = table.active[h];
          if (p->org_u >= stem->org_pos &&
              p->org_u <= static_cast<OB_Int64>(stem->org_pos) + stem->org_len) {
            // No edge flag and not strong yet, so the search with the first mask may still replace
            // this stem. FindStrongPoints marks the point strong at the end.
            p->hint = stem;
            break;
          }
        }
      }
    }
  }
}

void FindStrongPoints(FitGlyph* glyph, OB_UInt32 dimension) {
  FitHintTable& table = glyph->tables[dimension];
  const OB_Fixed scale = glyph->globals->dimension[dimension].scale;
  // Half a pixel converted to font units: a scale of 2.0 (0x20000) gives 16, and a scale of 1.0
  // gives 32, which the cap lowers to 30.
  OB_Int32 threshold = KZ_OB_DivFix(kHalfPixel, scale);
  if (threshold > kMaxEdgeThreshold) threshold = kMaxEdgeThreshold;
  const PSH_Mask_List& masks = *table.masks;
  const OB_UInt32 n = glyph->num_points;
  if (table.num_hints && masks.count) {
    if (masks.count >= 2) {
      // Each later mask serves the points from the previous mask's end up to its own. Ends are cut
      // to the point count, so an end beyond it cannot index past the array.
      OB_UInt32 first = std::min(masks.masks[0].end_point, n);
      for (OB_UInt32 m = 1; m < masks.count; m++) {
        const OB_UInt32 limit = std::min(masks.masks[m].end_point, n);
        if (limit > first) {
          ActivateMask(&table, masks.masks[m]);
          SearchStrongPoints(glyph, dimension, first, limit, threshold);
        }
        first = limit;
      }
    }
    // The first mask is searched last and over the whole glyph. It serves the points before its
    // own end and picks up those the later masks left unattached.
    ActivateMask(&table, masks.masks[0]);
    SearchStrongPoints(glyph, dimension, 0, n, threshold);
  }
  for (OB_UInt32 i = 0; i < n; i++)
    if (glyph->points[i].hint) glyph->points[i].flags2 |= kPointStrong;
}

// Flat points inside the blue zones take the zones' scaled edges.
void FindBluePoints(FitGlyph* glyph) {
  const PSH_Blues& blues = glyph->globals->blues;
  const OB_Int64 fuzz = blues.blue_fuzz, threshold = blues.blue_threshold;
  const bool no_overshoots = blues.no_overshoots != 0;
  for (OB_UInt32 i = 0; i < glyph->num_points; i++) {
    FitPoint* p = &glyph->points[i];
    // Stems take precedence over zones. The points handled below therefore have no stem, and
    // PlaceStrongPoints leaves their cur_u alone.
    if (p->flags2 & kPointStrong) continue;
    if (!Parallel(p->dir_in, kDirRight) && !Parallel(p->dir_out, kDirRight)) continue;
    const OB_Int64 u = p->org_u;
    for (OB_UInt32 z = 0; z < blues.normal_top.count; z++) {
      const PSH_Blue_Zone& zone = blues.normal_top.zones[z];
      const OB_Int64 d = u - zone.org_bottom;
      // Leaving the loop here relies on the top zones being listed from low to high: a point below
      // this zone is below the following ones too. The bottom zones are walked from the last one
      // down for the mirrored reason.
      if (d < -fuzz) break;
      // With a zone bottom of 500 and a threshold of 7, a point at 505 is flattened onto the
      // zone's bottom edge, while one at 510 keeps its overshoot unless overshoots are switched
      // off.
      if (u <= zone.org_top + fuzz && (no_overshoots || d <= threshold)) {
        p->cur_u = zone.cur_bottom;
        p->flags2 |= kPointStrong | kPointFitted;
      }
    }
    for (OB_UInt32 z = blues.normal_bottom.count; z-- > 0;) {
      const PSH_Blue_Zone& zone = blues.normal_bottom.zones[z];
      const OB_Int64 d = zone.org_top - u;
      if (d < -fuzz) break;
      if (u >= zone.org_bottom - fuzz && (no_overshoots || d < threshold)) {
        p->cur_u = zone.cur_top;
        p->flags2 |= kPointStrong | kPointFitted;
      }
    }
  }
}

// ---- interpolation -------------------------------------------------------------------------

void PlaceStrongPoints(FitGlyph* glyph, OB_UInt32 dimension) {
  const OB_Fixed scale = glyph->globals->dimension[dimension].scale;
  for (OB_UInt32 i = 0; i < glyph->num_points; i++) {
    FitPoint* p = &glyph->points[i];
    const FitHint* hint = p->hint;
    if (!hint) continue;
    if (p->flags2 & kPointEdgeMin) {
      p->cur_u = hint->cur_pos;
    } else if (p->flags2 & kPointEdgeMax) {
      p->cur_u = Add(hint->cur_pos, hint->cur_len);
    } else {
      // Beyond the edges the point keeps its scaled distance to the nearer edge. Inside, it keeps
      // its proportion of the width: 10 units into a stem of 40 that was fitted to 64 with length
      // 128 gives 64 + 10 * 128 / 40 = 96.
      const OB_Int32 delta = Diff(p->org_u, hint->org_pos);
      if (delta <= 0)
        p->cur_u = Add(hint->cur_pos, ob::MulFix(delta, scale));
      else if (delta >= hint->org_len)
        p->cur_u =
            Add(Add(hint->cur_pos, hint->cur_len), ob::MulFix(Diff(delta, hint->org_len), scale));
      else if (hint->org_len > 0)
        p->cur_u = Add(hint->cur_pos, KZ_OB_MulDiv(delta, hint->cur_len, hint->org_len));
      else
        p->cur_u = hint->cur_pos;
    }
    p->flags2 |= kPointFitted;
  }
}

// The two points must differ in org_u, as that difference is the divisor. With 100 at 128 and 200
// at 320, u = 150 gives 128 + 50 * 192 / 100 = 224.
OB_Pos Interpolate(const FitPoint* a, const FitPoint* b, OB_Pos u) {
  return Add(a->cur_u,
             KZ_OB_MulDiv(Diff(u, a->org_u), Diff(b->cur_u, a->cur_u), Diff(b->org_u, a->org_u)));
}

void InterpolateNormalPoints(FitGlyph* glyph, OB_UInt32 dimension) {
  const OB_Fixed scale = glyph->globals->dimension[dimension].scale;
  OB_UInt32 num_strong = 0;
  for (OB_UInt32 i = 0; i < glyph->num_points; i++)
    if (glyph->points[i].flags2 & kPointStrong) num_strong++;
  // With no strong point there is nothing to measure from, so InterpolateOtherPoints scales the
  // contours instead.
  if (num_strong == 0) return;

  FitPoint* fixed[kFixedStrongPoints];
  FitPoint** strong = fixed;
  if (num_strong > kFixedStrongPoints) {
    OB_Error error = 0;
    strong = ob::NewArray<FitPoint*>(glyph->memory, static_cast<OB_Int32>(num_strong), &error);
    if (error) return;  // the other points' pass still places every point
  }
  OB_UInt32 n = 0;
  for (OB_UInt32 i = 0; i < glyph->num_points; i++)
    if (glyph->points[i].flags2 & kPointStrong) strong[n++] = &glyph->points[i];
  // By unfitted u; equal values keep the points' order.
  std::sort(strong, strong + n, [](const FitPoint* a, const FitPoint* b) {
    return a->org_u != b->org_u ? a->org_u < b->org_u : a < b;
  });

  for (OB_UInt32 i = 0; i < glyph->num_points; i++) {
    FitPoint* p = &glyph->points[i];
    if (p->flags2 & kPointStrong) continue;
    if (p->flags & kPointSmooth) {
      const bool turning = (p->flags2 & kPointExtremum) || (p->flags & kPointInflection);
      // Other smooth points wait for InterpolateOtherPoints, which moves them with their neighbors
      // on the contour. A smooth point is taken here if it has one clear direction and is an
      // extremum or inflection.
      if (p->dir_in != p->dir_out || p->dir_in == kDirNone || !turning) continue;
      // This lasts beyond the current dimension: in the y pass the point is no longer treated as
      // smooth.
      p->flags &= ~kPointSmooth;
    }
    const OB_Pos u = p->org_u;
    const FitPoint* lowest = strong[0];
    const FitPoint* highest = strong[n - 1];
    if (u < lowest->org_u) {
      // Outside the range of strong points there is no second anchor, so the distance to the
      // outermost one is scaled plainly.
      p->cur_u = Add(lowest->cur_u, ob::MulFix(Diff(u, lowest->org_u), scale));
    } else if (u > highest->org_u) {
      p->cur_u = Add(highest->cur_u, ob::MulFix(Diff(u, highest->org_u), scale));
    } else {
      // Finds the first strong point at or above u. One exists because u is at most the highest;
      // and if it is not equal to u it cannot be strong[0], because u is at least the lowest, so
      // at[-1] is valid.
      FitPoint* const* at = std::lower_bound(
          strong, strong + n, u, [](const FitPoint* s, OB_Pos value) { return s->org_u < value; });
      if ((*at)->org_u == u)
        p->cur_u = (*at)->cur_u;
      else
        p->cur_u = Interpolate(at[-1], at[0], u);
    }
    p->flags2 |= kPointFitted;
  }
  if (strong != fixed) OB_Memory_Free(glyph->memory, strong);
}

// Points between two fitted points of their contour follow them; contours with
// fewer than two fitted points are scaled and moved as their fitted point (or
// the previous such contour) says.
void InterpolateOtherPoints(FitGlyph* glyph, OB_UInt32 dimension) {
  const PSH_Dimension& dim = glyph->globals->dimension[dimension];
  // Lives across contours, so a contour without a fitted point moves with the last contour that
  // had exactly one; before that, the dimension's own delta applies.
  OB_Pos offset = dim.delta;
  for (OB_UInt32 c = 0; c < glyph->num_contours; c++) {
    FitContour& contour = glyph->contours[c];
    FitPoint* first_fitted = nullptr;
    OB_UInt32 num_fitted = 0;
    FitPoint* p = contour.start;
    for (OB_UInt32 i = 0; i < contour.count; i++, p = p->next) {
      if (!(p->flags2 & kPointFitted)) continue;
      if (!first_fitted) first_fitted = p;
      num_fitted++;
    }
    if (num_fitted < 2) {
      // The shift that carries the plainly scaled point to its fitted place. The rest of the
      // contour gets the same shift and keeps its shape.
      if (num_fitted == 1)
        offset = ob::WrapSub(first_fitted->cur_u, ob::MulFix(first_fitted->org_u, dim.scale));
      p = contour.start;
      for (OB_UInt32 i = 0; i < contour.count; i++, p = p->next)
        if (!(p->flags2 & kPointFitted)) p->cur_u = Add(ob::MulFix(p->org_u, dim.scale), offset);
      continue;
    }
    // Walks the ring from one fitted point to the next and ends back at the first, so the stretch
    // across the contour's start is included.
    FitPoint* a = first_fitted;
    do {
      FitPoint* b = a->next;
      while (!(b->flags2 & kPointFitted)) b = b->next;
      if (b != a->next) {
        // Ordered by unfitted u and not by contour order, so the span is not negative and the
        // tests below work in either direction.
        const FitPoint* lo = a->org_u <= b->org_u ? a : b;
        const FitPoint* hi = lo == a ? b : a;
        const OB_Int32 span = Diff(hi->org_u, lo->org_u);
        // When both anchors share one u there is nothing to divide by. The factor is then applied
        // to a distance of 0 alone, so its value has no effect.
        const OB_Fixed scale_ab = span == 0 ? kOne : KZ_OB_DivFix(Diff(hi->cur_u, lo->cur_u), span);
        for (FitPoint* q = a->next; q != b; q = q->next) {
          const OB_Pos u = q->org_u;
          if (u < lo->org_u)
            q->cur_u = Add(lo->cur_u, ob::MulFix(Diff(u, lo->org_u), dim.scale));
          else if (u > hi->org_u)
            q->cur_u = Add(hi->cur_u, ob::MulFix(Diff(u, hi->org_u), dim.scale));
          else
            q->cur_u = Add(lo->cur_u, ob::MulFix(Diff(u, lo->org_u), scale_ab));
        }
      }
      a = b;
    } while (a != first_fitted);
  }
}

// ---- the glyph ---------------------------------------------------------------------------

OB_Error InitGlyph(FitGlyph* glyph, const PSH_HintRecorder* recorder) {
  const OB_Outline* outline = glyph->outline;
  OB_Error error = 0;
  glyph->points = ob::NewArray<FitPoint>(glyph->memory, outline->n_points, &error);
  if (!error)
    glyph->contours = ob::NewArray<FitContour>(glyph->memory, outline->n_contours, &error);
  if (error) return error;
  glyph->num_points = static_cast<OB_UInt32>(outline->n_points);
  glyph->num_contours = static_cast<OB_UInt32>(outline->n_contours);

  OB_UInt32 first = 0;
  for (OB_UInt32 c = 0; c < glyph->num_contours; c++) {
    const OB_UInt32 last = static_cast<OB_UInt32>(outline->contours[c]);
    FitContour& contour = glyph->contours[c];
    contour.start = &glyph->points[first];
    // A contour entry is the index of its last point, and the next contour begins right after it:
    // ends 3 and 7 give two contours of four points.
    contour.count = last - first + 1;
    for (OB_UInt32 i = first; i <= last; i++) {
      FitPoint& p = glyph->points[i];
      p.prev = &glyph->points[i == first ? last : i - 1];
      p.next = &glyph->points[i == last ? first : i + 1];
      p.contour = &contour;
    }
    first = last + 1;
  }

  const OB_Vector* vec = outline->points;
  for (OB_UInt32 i = 0; i < glyph->num_points; i++) {
    FitPoint& p = glyph->points[i];
    const OB_Vector& prev = vec[p.prev - glyph->points];
    const OB_Vector& next = vec[p.next - glyph->points];
    // Directions use the outline's own x and y, not u and v, so one computation serves both
    // dimensions. The differences are 64-bit because two 32-bit coordinates can lie further apart
    // than 32 bits hold.
    const OB_Int64 in_x = static_cast<OB_Int64>(vec[i].x) - prev.x;
    const OB_Int64 in_y = static_cast<OB_Int64>(vec[i].y) - prev.y;
    const OB_Int64 out_x = static_cast<OB_Int64>(next.x) - vec[i].x;
    const OB_Int64 out_y = static_cast<OB_Int64>(next.y) - vec[i].y;
    p.dir_in = Direction(in_x, in_y);
    p.dir_out = Direction(out_x, out_y);
    if (!(outline->tags[i] & 1)) {
      // Control points count as smooth, so InterpolateNormalPoints passes them over unless they
      // have one clear direction and turn there.
      p.flags = kPointOff | kPointSmooth;
    } else if (p.dir_in == p.dir_out &&
               (p.dir_in != kDirNone ||
                OB_Turn_IsFlat(Clamp32(in_x), Clamp32(in_y), Clamp32(out_x), Clamp32(out_y)))) {
      p.flags = kPointSmooth;
    }
  }

  // MarkInflections reads org_u and org_v, so some dimension has to be loaded first; the main loop
  // loads x again.
  LoadPoints(glyph, kPshDimensionX);
  for (OB_UInt32 c = 0; c < glyph->num_contours; c++) MarkInflections(&glyph->contours[c]);

  for (OB_UInt32 d = 0; d < kPshDimensionCount; d++) {
    error = InitHintTable(&glyph->tables[d], recorder->dimension[d], glyph->memory);
    if (error) return error;
  }
  return OB_Err_Ok;
}

}  // namespace

OB_Error PSH_Fit_Outline(PSH_HintRecorder* recorder, OB_Outline* outline, PSH_Globals globals,
                         OB_UInt32 render_mode) {
  // An empty outline succeeds before the other arguments are checked, so it needs neither a
  // recorder nor globals.
  if (!outline || outline->n_points <= 0 || outline->n_contours <= 0) return OB_Err_Ok;
  if (!recorder || !globals) return OB_Err_Invalid_Argument;
  if (!OB_Outline_IsWalkable(outline)) return OB_Err_Invalid_Outline;

  // Value-initialized, so the array pointers are null and the counts 0 when FreeGlyph runs after
  // an early failure.
  FitGlyph glyph{};
  glyph.memory = globals->memory;
  glyph.outline = outline;
  glyph.globals = globals;
  glyph.do_hints[kPshDimensionX] = glyph.do_hints[kPshDimensionY] = true;
  glyph.do_snapping[kPshDimensionX] =
      render_mode == OB_RENDER_MODE_MONO || render_mode == OB_RENDER_MODE_LCD;
  glyph.do_snapping[kPshDimensionY] =
      render_mode == OB_RENDER_MODE_MONO || render_mode == OB_RENDER_MODE_LCD_V;
  // In light mode stems keep their scaled widths, apart from those fixed by two blue zones, and
  // just one edge is moved onto the grid.
  glyph.do_stem_adjust = render_mode != OB_RENDER_MODE_LIGHT;

  OB_Error error = InitGlyph(&glyph, recorder);
  // The globals have not been rescaled at this point, so there are no scales to put back.
  if (error) {
    FreeGlyph(&glyph);
    return error;
  }

  // Put the first top zone's reference (the x-height) on a pixel.
  const OB_Fixed x_scale = globals->dimension[kPshDimensionX].scale;
  const OB_Fixed y_scale = globals->dimension[kPshDimensionY].scale;
  const OB_Pos x_delta = globals->dimension[kPshDimensionX].delta;
  const OB_Pos y_delta = globals->dimension[kPshDimensionY].delta;
  const OB_Pos scaled = ob::MulFix(globals->blues.normal_top.zones[0].org_ref, y_scale);
  const OB_Pos fitted = Round(scaled);
  // A reference below half a pixel rounds to 0 and is left alone, since it would scale the glyph
  // to nothing. A nonzero fitted value also means that `scaled` is nonzero, so it can be a
  // divisor.
  const bool rescaled = fitted != 0 && fitted != scaled;
  if (rescaled) {
    OB_Fixed adjusted_x = x_scale;
    // Rounding 340 down to 320 takes a fiftieth off the x scale; rounding 360 up to 384 leaves it
    // as it was.
    if (fitted < scaled) adjusted_x -= adjusted_x / kXScaleReduction;
    PSH_Globals_Rescale(globals, adjusted_x, KZ_OB_MulDiv(y_scale, fitted, scaled), 0, 0);
  }

  for (OB_UInt32 d = 0; d < kPshDimensionCount; d++) {
    // The order of the steps matters. Stems are placed before points copy their positions, blue
    // zones come after the stem search because they skip strong points, and both interpolations
    // need the strong points in place. Saving comes last, as the next dimension reloads the
    // outline.
    LoadPoints(&glyph, d);
    ComputeExtrema(&glyph);
    AlignHints(&glyph, d);
    FindStrongPoints(&glyph, d);
    if (d == kPshDimensionY) FindBluePoints(&glyph);
    PlaceStrongPoints(&glyph, d);
    InterpolateNormalPoints(&glyph, d);
    InterpolateOtherPoints(&glyph, d);
    SavePoints(&glyph, d);
    // Back to the size's own scales after each dimension: the adjustment serves
    // the first only. The deltas come back too, so that the next glyph is fitted
    // as this one was.
    if (rescaled) PSH_Globals_Rescale(globals, x_scale, y_scale, x_delta, y_delta);
  }

  FreeGlyph(&glyph);
  return OB_Err_Ok;
}
