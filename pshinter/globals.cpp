// Global hint values: the standard widths of both dimensions and the four blue
// tables, built once from the private dictionary and scaled per size.
#include "pshinter/globals.h"

#include <stddef.h>

#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "engine/record_layout.h"

// The private dictionary is handed to hosts whole: its layout is pinned.
static_assert(sizeof(PS_PrivateRec) == 196);
static_assert(ob::Ascending<
              offsetof(PS_PrivateRec, unique_id), offsetof(PS_PrivateRec, lenIV),
              offsetof(PS_PrivateRec, num_blue_values), offsetof(PS_PrivateRec, blue_values),
              offsetof(PS_PrivateRec, family_other_blues), offsetof(PS_PrivateRec, blue_scale),
              offsetof(PS_PrivateRec, std_hw), offsetof(PS_PrivateRec, force_bold),
              offsetof(PS_PrivateRec, stem_snap_h), offsetof(PS_PrivateRec, stem_snap_v),
              offsetof(PS_PrivateRec, expansion_factor), offsetof(PS_PrivateRec, min_feature)>());
// Size and order alone would not notice two neighbouring fields trading bytes, so two inner
// offsets are fixed as well.
static_assert(offsetof(PS_PrivateRec, stem_snap_h) == 128 &&
              offsetof(PS_PrivateRec, expansion_factor) == 180);

namespace {

constexpr OB_Pos kPixel = 64;
constexpr OB_Pos kHalfPixel = 32;
// A snap width within this distance (26.6) of the standard width takes its value.
constexpr OB_Pos kWidthSnapDistance = 128;
// Below this scale, scale x 125 cannot overflow 32 bits.
constexpr OB_Fixed kOvershootProductLimit = 0x20C49BA;

// Brings a 64-bit intermediate back to 32 bits by saturating instead of wrapping. The lower bound
// is written as a subtraction because 0x80000000 does not fit a signed 32-bit literal.
OB_Int32 Clamp32(OB_Int64 v) {
  if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
  return static_cast<OB_Int32>(v);
}

// Adds half a pixel and clears the six fraction bits, so halves go up: 95 gives 64, 96 gives 128,
// -32 gives 0 and -33 gives -64.
OB_Pos RoundPixel(OB_Pos v) { return static_cast<OB_Pos>(ob::WrapAdd(v, kHalfPixel) & ~63); }

// ---- building --------------------------------------------------------------------------

// Adds a zone to a table kept sorted by reference; a reference already present
// keeps one zone, with the delta that reaches further.
void InsertZone(PSH_Blue_Table* table, OB_Int32 ref, OB_Int32 delta) {
  OB_UInt32 at = 0;
  while (at < table->count && table->zones[at].org_ref < ref) at++;
  if (at < table->count && table->zones[at].org_ref == ref) {
    PSH_Blue_Zone& zone = table->zones[at];
    // The sign of the new delta picks the direction: for a bottom zone -20 replaces -15, for a top
    // zone 20 replaces 15.
    if (delta < 0 ? delta < zone.org_delta : delta > zone.org_delta) zone.org_delta = delta;
    return;
  }
  // A full table drops the new zone without an error. The test comes after the duplicate check, so
  // a known reference can still extend its zone.
  if (table->count >= kPshMaxBlueZones) return;
  // Runs from the end down so that no zone is overwritten before it has been copied. The slot at
  // the insertion point then still holds its old zone, hence the reset that follows.
  for (OB_UInt32 i = table->count; i > at; i--) table->zones[i] = table->zones[i - 1];
  table->zones[at] = PSH_Blue_Zone{};
  table->zones[at].org_ref = ref;
  table->zones[at].org_delta = delta;
  table->count++;
}

// Pairs of values as zones: the first pair of the blues and every pair of the
// others are bottom zones, the other pairs of the blues top zones.
void InsertZones(PSH_Blue_Table* top, PSH_Blue_Table* bottom, OB_UInt32 count,
                 const OB_Int16* values, bool others) {
  // An odd last value has no partner and is ignored. With blues -15, 0, 700, 715 the first pair
  // gives a bottom zone at 0 with delta -15, the second a top zone at 700 with delta 15.
  for (OB_UInt32 i = 0; i + 1 < count; i += 2) {
    const OB_Int32 first = values[i], second = values[i + 1];
    if (others || i == 0)
      InsertZone(bottom, second, first - second);
    else
      InsertZone(top, first, second - first);
  }
}

// Zone extents: a top zone reaches up, at most to the next zone's reference; a
// bottom zone reaches down.
void SetExtents(PSH_Blue_Table* table, bool top) {
  for (OB_UInt32 i = 0; i < table->count; i++) {
    PSH_Blue_Zone& zone = table->zones[i];
    const bool has_next = i + 1 < table->count;
    if (top) {
      // Relies on the ascending order kept by InsertZone. Top zones at 700 and 710, the first with
      // delta 15, leave room for 10, so the first one ends at 710.
      if (has_next) {
        const OB_Int32 room = table->zones[i + 1].org_ref - zone.org_ref;
        if (room < zone.org_delta) zone.org_delta = room;
      }
      zone.org_bottom = zone.org_ref;
      zone.org_top = zone.org_ref + zone.org_delta;
    } else {
      if (has_next) {
        const OB_Int32 room = zone.org_ref - table->zones[i + 1].org_ref;
        if (room > zone.org_delta) zone.org_delta = room;
      }
      zone.org_top = zone.org_ref;
      zone.org_bottom = zone.org_ref + zone.org_delta;
    }
  }
}

// Widens the zones by the fuzz; two zones closer than twice the fuzz meet in the
// middle of their gap.
void ApplyFuzz(PSH_Blue_Table* table, OB_Int32 fuzz) {
  // An empty table has no first zone, and count - 1 below would wrap around.
  if (table->count == 0) return;
  PSH_Blue_Zone* zones = table->zones;
  zones[0].org_bottom = Clamp32(static_cast<OB_Int64>(zones[0].org_bottom) - fuzz);
  for (OB_UInt32 i = 0; i + 1 < table->count; i++) {
    const OB_Int64 gap = static_cast<OB_Int64>(zones[i + 1].org_bottom) - zones[i].org_top;
    // The gap is negative when zones overlap, and they then meet in the middle too. With fuzz 1, a
    // gap of 10 moves each edge by 1, while a gap of -4 puts both edges 2 below the lower zone's
    // top.
    if (gap < 2 * static_cast<OB_Int64>(fuzz)) {
      zones[i].org_top = zones[i + 1].org_bottom = Clamp32(zones[i].org_top + gap / 2);
    } else {
      zones[i].org_top = Clamp32(static_cast<OB_Int64>(zones[i].org_top) + fuzz);
      zones[i + 1].org_bottom = Clamp32(static_cast<OB_Int64>(zones[i + 1].org_bottom) - fuzz);
    }
  }
  PSH_Blue_Zone& last = zones[table->count - 1];
  last.org_top = Clamp32(static_cast<OB_Int64>(last.org_top) + fuzz);
}

// The order of steps matters: extents are limited by the neighbouring zone, so every pair must be
// inserted first, and the fuzz widens finished extents. The other blues join the same bottom table
// as the first pair of the blues.
void BuildBlues(PSH_Blue_Table* top, PSH_Blue_Table* bottom, OB_UInt32 count, const OB_Int16* blues,
                OB_UInt32 count_others, const OB_Int16* other_blues, OB_Int32 fuzz) {
  top->count = 0;
  bottom->count = 0;
  InsertZones(top, bottom, count, blues, false);
  InsertZones(top, bottom, count_others, other_blues, true);
  SetExtents(top, true);
  SetExtents(bottom, false);
  ApplyFuzz(top, fuzz);
  ApplyFuzz(bottom, fuzz);
}

// Slot 0 holds the standard width and the snap widths follow, so the count is one more than the
// number of snaps. ScaleWidths depends on this layout.
void SetWidths(PSH_Widths* widths, OB_UInt16 standard, OB_UInt32 count, const OB_Int16* snaps) {
  if (count > PS_PRIVATE_MAX_STEM_SNAPS) count = PS_PRIVATE_MAX_STEM_SNAPS;
  widths->widths[0].org = standard;
  for (OB_UInt32 i = 0; i < count; i++) widths->widths[i + 1].org = snaps[i];
  widths->count = count + 1;
}

// ---- scaling -------------------------------------------------------------------------

void ScaleWidths(PSH_Dimension* dim) {
  PSH_Widths& stdw = dim->stdw;
  if (stdw.count == 0) return;
  PSH_Width& standard = stdw.widths[0];
  // A width is a length, so only the scale applies; the dimension's delta is left out.
  standard.cur = ob::MulFix(standard.org, dim->scale);
  standard.fit = RoundPixel(standard.cur);
  for (OB_UInt32 i = 1; i < stdw.count && i < kPshMaxWidths; i++) {
    PSH_Width& width = stdw.widths[i];
    width.cur = ob::MulFix(width.org, dim->scale);
    // Comparing before rounding gives near widths the same fit. With a standard of 100, a width of
    // 220 is 120 away, becomes 100 and is fitted to 128 like the standard.
    const OB_Int64 d = static_cast<OB_Int64>(width.cur) - standard.cur;
    if (d >= -kWidthSnapDistance && d <= kWidthSnapDistance) width.cur = standard.cur;
    width.fit = RoundPixel(width.cur);
  }
}

// The largest n in 1..shift with MulFix(n, scale) <= 32, 0 when none. For a
// non-negative scale MulFix(n, scale) = (n x scale + 0x8000) >> 16 grows with n,
// so the bound is n x scale < 33 x 0x10000 - 0x8000.
OB_Int32 BlueThreshold(OB_Int32 shift, OB_Fixed scale) {
  if (shift <= 0) return 0;
  if (scale <= 0) return shift;  // every product is at most 0
  const OB_Int64 limit = (static_cast<OB_Int64>(kHalfPixel + 1) << 16) - 0x8000;
  // Subtracting 1 turns the strict bound into an inclusive one for the division. At scale 0x60000
  // this is 2129919 / 393216 = 5: five units scale to 30, six would give 36. A shift of 7 is thus
  // cut to 5.
  const OB_Int64 largest = (limit - 1) / scale;
  return largest < shift ? static_cast<OB_Int32>(largest) : shift;
}

void ScaleZones(PSH_Blue_Table* table, OB_Fixed scale, OB_Pos delta) {
  for (OB_UInt32 i = 0; i < table->count; i++) {
    PSH_Blue_Zone& zone = table->zones[i];
    zone.cur_top = ob::WrapAdd(ob::MulFix(zone.org_top, scale), delta);
    zone.cur_bottom = ob::WrapAdd(ob::MulFix(zone.org_bottom, scale), delta);
    // Only the reference is put on the pixel grid, since stems are aligned to it; the edges stay
    // unrounded. At scale 0x10000 with delta 0, a reference of 700 becomes 704.
    zone.cur_ref = RoundPixel(ob::WrapAdd(ob::MulFix(zone.org_ref, scale), delta));
    zone.cur_delta = ob::MulFix(zone.org_delta, scale);
  }
}

// A family zone less than a pixel from a normal zone lends it its scaled values.
void TakeFamilyZones(PSH_Blue_Table* normal, const PSH_Blue_Table* family, OB_Fixed scale) {
  for (OB_UInt32 i = 0; i < normal->count; i++) {
    PSH_Blue_Zone& zone = normal->zones[i];
    for (OB_UInt32 j = 0; j < family->count; j++) {
      const PSH_Blue_Zone& other = family->zones[j];
      const OB_Int64 d = static_cast<OB_Int64>(zone.org_ref) - other.org_ref;
      // The distance is measured in scaled units, so the same two zones can match at a small size
      // and part at a larger one. The first family zone in range wins. Only scaled values are
      // copied, so PSH_Blues_Snap still tests stems against the normal zone's own extents.
      if (ob::MulFix(Clamp32(d < 0 ? -d : d), scale) < kPixel) {
        zone.cur_ref = other.cur_ref;
        zone.cur_delta = other.cur_delta;
        zone.cur_bottom = other.cur_bottom;
        zone.cur_top = other.cur_top;
        break;
      }
    }
  }
}

void ScaleBlues(PSH_Blues* blues, OB_Fixed scale, OB_Pos delta) {
  // Computed in 64 bits because eight times the blue scale may not fit 32. The comparison is
  // strict: with a blue scale of 1000 the limit is 8000, so scale 63 (7875) suppresses overshoots
  // and scale 64 (8000) does not.
  const OB_Int64 limit = static_cast<OB_Int64>(blues->blue_scale) * 8;
  if (scale < kOvershootProductLimit)
    blues->no_overshoots = static_cast<OB_Int64>(scale) * 125 < limit;
  else
    blues->no_overshoots = scale < limit / 125;
  blues->blue_threshold = BlueThreshold(blues->blue_shift, scale);
  ScaleZones(&blues->normal_top, scale, delta);
  ScaleZones(&blues->normal_bottom, scale, delta);
  ScaleZones(&blues->family_top, scale, delta);
  ScaleZones(&blues->family_bottom, scale, delta);
  // Must follow the scaling of all four tables: it reads the family's scaled values and overwrites
  // those of the normal zones.
  TakeFamilyZones(&blues->normal_top, &blues->family_top, scale);
  TakeFamilyZones(&blues->normal_bottom, &blues->family_bottom, scale);
}

}  // namespace

// Clears the result before the remaining checks, so a failed call leaves a null handle whenever
// the result pointer itself is valid. On success the caller owns the globals and releases them
// with PSH_Globals_Dispose.
OB_Error PSH_Globals_Make(OB_Memory memory, const PS_PrivateRec* priv, PSH_Globals* aglobals) {
  if (!aglobals) return OB_Err_Invalid_Argument;
  *aglobals = nullptr;
  if (!memory || !priv) return OB_Err_Invalid_Argument;
  OB_Error error = 0;
  PSH_Globals globals = ob::New<PSH_FontGlobals>(memory, &error);
  if (error) return error;
  globals->memory = memory;

  // Horizontal stems are measured along y, so their widths go to the Y dimension and the vertical
  // ones to X.
  SetWidths(&globals->dimension[kPshDimensionY].stdw, priv->std_hw, priv->num_stem_snap_h,
            priv->stem_snap_h);
  SetWidths(&globals->dimension[kPshDimensionX].stdw, priv->std_vw, priv->num_stem_snap_v,
            priv->stem_snap_v);

  // The counts come from the dictionary as bytes and may exceed its arrays; capping them keeps the
  // reads in bounds.
  auto capped = [](OB_Byte count, OB_UInt32 capacity) {
    return count < capacity ? static_cast<OB_UInt32>(count) : capacity;
  };
  PSH_Blues& blues = globals->blues;
  BuildBlues(&blues.normal_top, &blues.normal_bottom,
             capped(priv->num_blue_values, PS_PRIVATE_MAX_BLUE_VALUES), priv->blue_values,
             capped(priv->num_other_blues, PS_PRIVATE_MAX_OTHER_BLUES), priv->other_blues,
             priv->blue_fuzz);
  BuildBlues(&blues.family_top, &blues.family_bottom,
             capped(priv->num_family_blues, PS_PRIVATE_MAX_BLUE_VALUES), priv->family_blues,
             capped(priv->num_family_other_blues, PS_PRIVATE_MAX_OTHER_BLUES),
             priv->family_other_blues, priv->blue_fuzz);
  blues.blue_scale = priv->blue_scale;
  blues.blue_shift = priv->blue_shift;
  blues.blue_fuzz = priv->blue_fuzz;
  // Scales and deltas stay 0, so that the first rescale computes everything.
  *aglobals = globals;
  return OB_Err_Ok;
}

OB_Error PSH_Globals_Rescale(PSH_Globals globals, OB_Fixed x_scale, OB_Fixed y_scale,
                             OB_Pos x_delta, OB_Pos y_delta) {
  if (!globals) return OB_Err_Ok;
  PSH_Dimension& x = globals->dimension[kPshDimensionX];
  // Scaling is redone only when the scale or delta differs from the stored pair, so repeated calls
  // at one size cost little. New globals rescaled with scale 0 and delta 0 therefore compute
  // nothing.
  if (x.scale != x_scale || x.delta != x_delta) {
    x.scale = x_scale;
    x.delta = x_delta;
    ScaleWidths(&x);
  }
  PSH_Dimension& y = globals->dimension[kPshDimensionY];
  if (y.scale != y_scale || y.delta != y_delta) {
    y.scale = y_scale;
    y.delta = y_delta;
    ScaleWidths(&y);
    // Blue zones are heights, so they depend on the y scale and delta alone; a change in x leaves
    // them untouched.
    ScaleBlues(&globals->blues, y_scale, y_delta);
  }
  return OB_Err_Ok;
}

void PSH_Globals_Dispose(PSH_Globals globals) {
  if (!globals) return;
  globals->dimension[kPshDimensionX].stdw.count = 0;
  globals->dimension[kPshDimensionY].stdw.count = 0;
  globals->blues.normal_top.count = 0;
  globals->blues.normal_bottom.count = 0;
  globals->blues.family_top.count = 0;
  globals->blues.family_bottom.count = 0;
  // PSH_Globals_Make allocates a single block, so one free with the memory object stored in it
  // releases the tables as well.
  OB_Memory_Free(globals->memory, globals);
}

// Takes stem edges in font units and returns scaled, rounded references, so the globals must have
// been rescaled first. An align field is written only when its flag is set in kind; callers must
// test the flag before reading it.
void PSH_Blues_Snap(const PSH_Blues* blues, OB_Int32 stem_top, OB_Int32 stem_bottom,
                    PSH_Alignment* alignment) {
  alignment->kind = PSH_BLUE_ALIGN_NONE;
  const OB_Int64 fuzz = blues->blue_fuzz;
  const OB_Int64 threshold = blues->blue_threshold;
  const bool no_overshoots = blues->no_overshoots != 0;

  const PSH_Blue_Table& top = blues->normal_top;
  for (OB_UInt32 i = 0; i < top.count; i++) {
    const PSH_Blue_Zone& zone = top.zones[i];
    const OB_Int64 d = static_cast<OB_Int64>(stem_top) - zone.org_bottom;
    // Zones ascend, so a stem top below this zone lies below all later ones too.
    if (d < -fuzz) break;
    if (stem_top <= zone.org_top + fuzz) {
      // With fuzz 1, a zone from 700 to 715 has edges 699 and 716. At threshold 7 a stem top of
      // 705 is 6 away and aligns; 710 is 11 away and keeps its overshoot unless overshoots are
      // suppressed.
      if (no_overshoots || d <= threshold) {
        alignment->kind |= PSH_BLUE_ALIGN_TOP;
        alignment->align_top = zone.cur_ref;
      }
      break;
    }
  }

  const PSH_Blue_Table& bottom = blues->normal_bottom;
  // Walks from the highest zone down, so the early exit mirrors the top case: a stem bottom above
  // this zone is above all remaining ones. The decrement inside the test lets the unsigned index
  // stop at 0.
  for (OB_UInt32 i = bottom.count; i-- > 0;) {
    const PSH_Blue_Zone& zone = bottom.zones[i];
    const OB_Int64 d = static_cast<OB_Int64>(zone.org_top) - stem_bottom;
    if (d < -fuzz) break;
    if (stem_bottom >= zone.org_bottom - fuzz) {
      // For a zone from -15 to 0 with fuzz 1 the top edge is 1. At threshold 7 a stem bottom of -5
      // is 6 away and aligns, while -6 is 7 away and does not.
      if (no_overshoots || d < threshold) {
        alignment->kind |= PSH_BLUE_ALIGN_BOTTOM;
        alignment->align_bottom = zone.cur_ref;
      }
      break;
    }
  }
}

void PSH_Globals_Ops_Fill(PSH_Globals_Ops* ops) {
  ops->make = PSH_Globals_Make;
  ops->rescale = PSH_Globals_Rescale;
  ops->dispose = PSH_Globals_Dispose;
}
