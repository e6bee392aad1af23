// Per-face globals of the legacy auto-hinter: standard stem widths measured on
// the letter "o", five blue zones measured on reference strings, and their
// values scaled to the active size.
#include <string.h>

#include "autohint/autohint.h"
#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "ombrel/fixed_point.h"

#if OMBREL_LEVEL_LEGACY

namespace {

constexpr OB_UInt32 kStemChar = 'o';
// Reference strings of the five zones, in zone order.
constexpr const char* kBlueStrings[kOAH_BlueCount] = {"THEZOCQS", "HEZLOCUS", "xzroesc", "xzroesc",
                                                      "pqgjy"};
// Points within this many font units of an extremum belong to its flat or round.
constexpr OB_Pos kBlueFlatTolerance = 5;
// The first width when no stem was measured, and the divisor of the threshold.
constexpr OB_Pos kNoStemWidth = 32000;
constexpr OB_Pos kDefaultStemWidth = 50;
constexpr OB_Pos kEdgeThresholdDivisor = 5;
// Scaled overshoots: below this they vanish, at or above kFullPixel they round,
// between they become a half or a whole pixel.
constexpr OB_Pos kOvershootMin = 32;
constexpr OB_Pos kOvershootHalf = 48;
constexpr OB_Pos kFullPixel = 64;
constexpr OB_Pos kHalfPixel = 32;

inline OB_Pos PixRound(OB_Pos x) { return ob::WrapAdd(x, 32) & ~63; }

// Insertion sort of a short list.
void SortPositions(OB_Pos* values, OB_Int32 count) {
  for (OB_Int32 i = 1; i < count; i++) {
    const OB_Pos v = values[i];
    OB_Int32 j = i;
    for (; j > 0 && values[j - 1] > v; j--) values[j] = values[j - 1];
    values[j] = v;
  }
}

// Restores the face's character map as it was before a lookup changed it.
void RestoreCharmap(OB_Face face, OB_CharMap previous) {
  if (face->charmap == previous) return;
  if (previous)
    KZ_OB_Set_Charmap(face, previous);
  else
    face->charmap = nullptr;
}

// Stem lengths of the mutual links of one axis, at most kOAH_MaxWidths.
OB_Int32 CollectStems(const OAH_OutlineRec* outline, OB_Int32 dim, OB_Pos* out) {
  const OAH_Segment* segments = outline->segments[dim];
  OB_Int32 count = 0;
  for (OB_Int32 i = 0; i < outline->num_segments[dim] && count < kOAH_MaxWidths; i++) {
    const OAH_Segment& s = segments[i];
    if (s.link <= i || segments[s.link].link != i) continue;
    const OB_Int64 d = static_cast<OB_Int64>(segments[s.link].pos) - s.pos;
    out[count++] = static_cast<OB_Pos>(d < 0 ? -d : d);
  }
  SortPositions(out, count);
  return count;
}

// Measures one blue-zone character: its extreme y and whether the extremum is
// flat (both neighbours beyond the tolerance are on-curve points).
bool MeasureBlueChar(const OB_Outline& outline, bool top, OB_Pos* extremum, bool* flat) {
  const OB_Int32 n_points = outline.n_points;
  if (n_points <= 0 || outline.n_contours <= 0) return false;
  OB_Int32 best = 0;
  for (OB_Int32 i = 1; i < n_points; i++) {
    const OB_Pos y = outline.points[i].y;
    if (top ? y > outline.points[best].y : y < outline.points[best].y) best = i;
  }
  // The contour holding the extremum.
  OB_Int32 first = 0, last = -1;
  for (OB_Int32 c = 0; c < outline.n_contours; c++) {
    last = outline.contours[c];
    if (best <= last) break;
    first = last + 1;
  }
  if (best < first || best > last || last >= n_points) return false;
  const OB_Int32 n = last - first + 1;
  const OB_Pos y0 = outline.points[best].y;
  auto differs = [&](OB_Int32 i) {
    const OB_Int64 d = static_cast<OB_Int64>(outline.points[i].y) - y0;
    return (d < 0 ? -d : d) > kBlueFlatTolerance;
  };
  // Walk each way to the first point off the extremum's level; the walks stop
  // after one turn of the contour (a contour entirely within the tolerance
  // counts as flat).
  OB_Int32 before = -1, after = -1;
  for (OB_Int32 k = 1, i = best; k < n; k++) {
    i = i == first ? last : i - 1;
    if (differs(i)) {
      before = i;
      break;
    }
  }
  for (OB_Int32 k = 1, i = best; k < n; k++) {
    i = i == last ? first : i + 1;
    if (differs(i)) {
      after = i;
      break;
    }
  }
  *extremum = y0;
  if (before < 0 || after < 0) {
    *flat = true;
    return true;
  }
  *flat = OB_CURVE_TAG(outline.tags[before]) == OB_CURVE_TAG_ON &&
          OB_CURVE_TAG(outline.tags[after]) == OB_CURVE_TAG_ON;
  return true;
}

}  // namespace

OB_Pos OAH_Design_EdgeThreshold(const OAH_Design& design) {
  OB_Pos smallest = kNoStemWidth;
  if (design.num_heights > 0 && design.heights[0] < smallest) smallest = design.heights[0];
  if (design.num_widths > 0 && design.widths[0] < smallest) smallest = design.widths[0];
  if (smallest == kNoStemWidth) smallest = kDefaultStemWidth;
  return smallest / kEdgeThresholdDivisor;
}

OB_Error OAH_Globals_ComputeStemWidths(OAH_Globals globals, OAH_Outline outline) {
  OAH_Design& design = globals->design;
  design.num_widths = design.num_heights = 0;
  OB_Face face = globals->face;
  if (!face->charmap) return OB_Err_Ok;
  const OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, kStemChar);
  if (glyph == 0) return OB_Err_Ok;
  OB_Error error = KZ_OB_Load_Glyph(face, glyph, OB_LOAD_NO_SCALE);
  if (error) return error;
  error = OAH_Outline_LoadFromGlyph(outline, face->glyph, 0x10000, 0x10000);
  if (error) return error;
  for (OB_Int32 dim = kOAH_DimX; dim <= kOAH_DimY; dim++) {
    OAH_Outline_BuildSegments(outline, dim);
    OAH_Outline_LinkSegments(outline, dim);
  }
  design.num_heights = CollectStems(outline, kOAH_DimY, design.heights);
  design.num_widths = CollectStems(outline, kOAH_DimX, design.widths);
  return OB_Err_Ok;
}

OB_Error OAH_Globals_ComputeBlueZones(OAH_Globals globals) {
  OB_Face face = globals->face;
  OB_CharMap previous = face->charmap;
  OB_Error error = KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE);
  if (error) {
    RestoreCharmap(face, previous);
    return error;
  }
  OAH_Design& design = globals->design;
  for (OB_Int32 zone = 0; zone < kOAH_BlueCount; zone++) {
    const bool top = OAH_Blue_IsTop(zone);
    OB_Pos flats[kOAH_BlueChars], rounds[kOAH_BlueChars];
    OB_Int32 num_flats = 0, num_rounds = 0;
    const char* p = kBlueStrings[zone];
    for (OB_Int32 n = 0; n < kOAH_BlueChars && p[n]; n++) {
      const OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, static_cast<unsigned char>(p[n]));
      if (glyph == 0) continue;
      // A glyph that does not load is passed over, but a lack of memory ends
      // the measurement: skipping would store globals that differ by chance.
      error = KZ_OB_Load_Glyph(face, glyph, OB_LOAD_NO_SCALE);
      if (error == OB_Err_Out_Of_Memory) {
        RestoreCharmap(face, previous);
        return error;
      }
      if (error) continue;
      if (face->glyph->format != OB_GLYPH_FORMAT_OUTLINE) continue;
      OB_Pos extremum = 0;
      bool flat = false;
      if (!MeasureBlueChar(face->glyph->outline, top, &extremum, &flat)) continue;
      if (flat)
        flats[num_flats++] = extremum;
      else
        rounds[num_rounds++] = extremum;
    }
    SortPositions(flats, num_flats);
    SortPositions(rounds, num_rounds);
    OB_Pos ref = kOAH_NoBlue, shoot = kOAH_NoBlue;
    if (num_flats > 0 && num_rounds > 0) {
      ref = flats[num_flats / 2];
      shoot = rounds[num_rounds / 2];
    } else if (num_flats > 0) {
      ref = shoot = flats[num_flats / 2];
    } else if (num_rounds > 0) {
      ref = shoot = rounds[num_rounds / 2];
    }
    // An overshoot on the wrong side of its reference: both take the mean.
    if (ref != shoot && (top ? shoot < ref : shoot > ref))
      ref = shoot = static_cast<OB_Pos>((static_cast<OB_Int64>(ref) + shoot) / 2);
    design.blue_refs[zone] = ref;
    design.blue_shoots[zone] = shoot;
  }
  RestoreCharmap(face, previous);
  return OB_Err_Ok;
}

void OAH_Globals_Scale(OAH_Globals globals, OB_Fixed x_scale, OB_Fixed y_scale) {
  const OAH_Design& design = globals->design;
  OAH_Design& scaled = globals->scaled;
  scaled = design;
  for (OB_Int32 i = 0; i < design.num_widths; i++)
    scaled.widths[i] = KZ_OB_MulFix(design.widths[i], x_scale);
  for (OB_Int32 i = 0; i < design.num_heights; i++)
    scaled.heights[i] = KZ_OB_MulFix(design.heights[i], y_scale);
  for (OB_Int32 zone = 0; zone < kOAH_BlueCount; zone++) {
    const OB_Pos ref = design.blue_refs[zone], shoot = design.blue_shoots[zone];
    const OB_Pos fitted = PixRound(KZ_OB_MulFix(ref, y_scale));
    const OB_Int64 delta = static_cast<OB_Int64>(shoot) - ref;
    const OB_Int64 magnitude = delta < 0 ? -delta : delta;
    OB_Pos d = magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<OB_Pos>(magnitude);
    d = KZ_OB_MulFix(d, y_scale);
    if (d < kOvershootMin)
      d = 0;
    else if (d >= kFullPixel)
      d = PixRound(d);
    else if (d < kOvershootHalf)
      d = kHalfPixel;
    else
      d = kFullPixel;
    scaled.blue_refs[zone] = fitted;
    scaled.blue_shoots[zone] = delta < 0 ? ob::WrapSub(fitted, d) : ob::WrapAdd(fitted, d);
  }
  globals->x_scale = x_scale;
  globals->y_scale = y_scale;
}

OB_Error OAH_Globals_New(OB_Face face, OAH_Outline outline, const OAH_Design* design,
                         OAH_Globals* aglobals) {
  *aglobals = nullptr;
  OB_Memory memory = face->memory;
  OB_Error error = OB_Err_Ok;
  OAH_Globals globals = ob::New<OAH_GlobalsRec>(memory, &error);
  if (error) return error;
  globals->face = face;
  globals->memory = memory;
  if (design) {
    globals->design = *design;
  } else {
    error = OAH_Globals_ComputeStemWidths(globals, outline);
    if (!error) error = OAH_Globals_ComputeBlueZones(globals);
    if (error) {
      OB_Memory_Free(memory, globals);
      return error;
    }
  }
  // Replace whatever the slot held (only this module fills it at this level).
  if (face->autohint.data && face->autohint.finalizer)
    face->autohint.finalizer(face->autohint.data);
  face->autohint.data = globals;
  face->autohint.finalizer = OAH_Globals_Free;
  *aglobals = globals;
  return OB_Err_Ok;
}

void OAH_Globals_Free(void* object) {
  if (!object) return;
  OAH_Globals globals = static_cast<OAH_Globals>(object);
  OB_Memory_Free(globals->memory, globals);
}

#endif  // OMBREL_LEVEL_LEGACY
