// The "autohinter" module of the legacy deliverable: a Latin-only hinter that
// measures one set of global metrics per face (stem widths from "o", five blue
// zones), loads every glyph unscaled and scales and fits it itself.
//
//   globals.cpp   the per-face globals: stem widths, blue zones, scaling
//   outline.cpp   the analysis outline: points, segments, links, edges, blue edges
//   hinter.cpp    edge and point alignment, the recursive load, the module class
#ifndef OMBREL_AUTOHINT_AUTOHINT_H
#define OMBREL_AUTOHINT_AUTOHINT_H

#include "engine/build_config.h"
#include "engine/glyph_loader.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/module.h"

#if OMBREL_LEVEL_LEGACY

// Hinter creation failure: the generic failure (1) of this level's numbering.
inline constexpr OB_Error kOAH_Err_Cannot_Create = OB_Err_Cannot_Open_Resource;

inline constexpr OB_Int32 kOAH_MaxWidths = 12;  // stem widths kept per axis
inline constexpr OB_Int32 kOAH_BlueCount = 5;   // blue zones
inline constexpr OB_Int32 kOAH_BlueChars = 12;  // reference characters used per zone
inline constexpr OB_Pos kOAH_NoBlue = -10000;   // zone without any reference glyph
// Nesting of composite glyphs the recursive load accepts.
inline constexpr OB_Int32 kOAH_MaxCompositeDepth = 16;

// Blue zones in their fixed order; zones 0 and 2 are top zones.
enum OAH_Blue : OB_Int32 {
  kOAH_BlueCapitalTop = 0,
  kOAH_BlueCapitalBottom = 1,
  kOAH_BlueSmallTop = 2,
  kOAH_BlueSmallBottom = 3,
  kOAH_BlueSmallDescender = 4,
};
inline bool OAH_Blue_IsTop(OB_Int32 zone) {
  return zone == kOAH_BlueCapitalTop || zone == kOAH_BlueSmallTop;
}

// Directions of a vector (OAH_Vector_Direction).
enum OAH_Direction : OB_Int32 {
  kOAH_DirRight = 1,
  kOAH_DirLeft = -1,
  kOAH_DirUp = 2,
  kOAH_DirDown = -2,
  kOAH_DirNone = 4,
};

// Point flags.
enum : OB_UInt32 {
  kOAH_PointConic = 0x1,
  kOAH_PointCubic = 0x2,
  kOAH_PointTouchX = 0x40,
  kOAH_PointTouchY = 0x80,
  kOAH_PointWeak = 0x100,
  kOAH_PointInSegment = 0x200,  // already part of a segment of the current axis
};

// Segment and edge flags.
enum : OB_UInt32 {
  kOAH_Round = 0x1,
  kOAH_EdgeDone = 0x4,
};

// Hinter flag bit 0: the stricter width rule for vertical stems.
inline constexpr OB_UInt32 kOAH_HinterStrictWidths = 0x1;

// Load-flag bits of the two process-wide switches.
inline constexpr OB_Int32 kOAH_LoadNoHorzEdges = 0x20000;  // bit 17: no y pass, no blue edges
inline constexpr OB_Int32 kOAH_LoadNoVertEdges = 0x40000;  // bit 18: no x pass

// Axes of the analysis: 0 holds vertical stems (x positions, the widths), 1
// horizontal stems (y positions, the heights).
enum OAH_Dimension : OB_Int32 { kOAH_DimX = 0, kOAH_DimY = 1 };

// The design values of a face (font units); get_global_hints copies them out.
struct OAH_Design {
  OB_Int32 num_widths;
  OB_Int32 num_heights;
  OB_Pos widths[kOAH_MaxWidths];   // vertical stems
  OB_Pos heights[kOAH_MaxWidths];  // horizontal stems
  OB_Pos blue_refs[kOAH_BlueCount];
  OB_Pos blue_shoots[kOAH_BlueCount];
};
static_assert(sizeof(OAH_Design) == 144, "the global hints block is 144 bytes");

// Per-face globals, kept in the face's auto-hint slot and freed through
// OAH_Globals_Free. The memory object is kept so that the finalizer can free.
struct OAH_GlobalsRec {
  OB_Face face;
  OB_Memory memory;
  OAH_Design design;
  OAH_Design scaled;  // 26.6 pixels
  OB_Fixed x_scale;
  OB_Fixed y_scale;
};
typedef OAH_GlobalsRec* OAH_Globals;
static_assert(sizeof(void*) != 4 || sizeof(OAH_GlobalsRec) == 304,
              "the globals record is 304 bytes in the 32-bit deliverable");

struct OAH_Point {
  OB_UInt32 flags;
  OB_Pos x, y;    // scaled (26.6)
  OB_Pos fx, fy;  // font units
  OB_Pos ox, oy;  // fitted
  OB_Pos u, v;    // original and fitted coordinate along the axis being aligned
  OB_Int32 in_dir, out_dir;
  OB_Int32 in_angle, out_angle;
  OB_Int32 next, prev;  // indices within the ring of the point's contour
};

struct OAH_Segment {
  OB_UInt32 flags;
  OB_Int32 dir;
  OB_Pos pos;        // font units along the axis
  OB_Pos min_coord;  // extent across the axis
  OB_Pos max_coord;
  OB_Int32 first, last;  // points, first to last along the contour
  OB_Int32 link;         // stem partner, -1 for none
  OB_Int32 serif;        // partner that does not link back, -1 for none
  OB_Int32 edge;         // edge the segment belongs to
  OB_Int32 edge_next;    // next segment of the same edge, -1 at the end
};

struct OAH_Edge {
  OB_UInt32 flags;
  OB_Int32 dir;
  OB_Pos fpos;     // font units
  OB_Pos opos;     // scaled
  OB_Pos pos;      // fitted
  OB_Int32 first;  // first segment
  OB_Int32 link;   // stem partner edge, -1 for none
  OB_Int32 serif;  // serif base edge, -1 for none
  OB_Int32 blue;   // blue zone, -1 for none
  OB_Bool blue_is_shoot;
  OB_Bool blue_scaled;  // blue_value holds the zone's fitted value
  OB_Pos blue_value;
};

struct OAH_OutlineRec {
  OB_Memory memory;
  OB_Int32 horz_major_dir;
  OB_Int32 vert_major_dir;
  OB_Fixed x_scale;
  OB_Fixed y_scale;
  OB_Pos edge_distance_threshold;  // font units

  OB_Int32 max_points, num_points;
  OAH_Point* points;
  OB_Int32 max_contours, num_contours;
  OB_Int32* contours;  // first point of each contour, then the point count

  OB_Int32 max_segments;  // capacity of each axis's segments and edges
  OAH_Segment* segments[2];
  OB_Int32 num_segments[2];
  OAH_Edge* edges[2];
  OB_Int32 num_edges[2];
};
typedef OAH_OutlineRec* OAH_Outline;

struct OAH_HinterRec {
  OB_Memory memory;
  OB_UInt32 flags;
  OAH_Outline outline;
  OAH_Globals globals;
  OB_Face face;
  OB_GlyphLoader loader;
  OB_Bool transformed;
  OB_Vector trans_delta;
  OB_Matrix trans_matrix;
  // Metrics of the glyph being loaded (26.6).
  OB_Pos advance;
  OB_Pos left_shift;
};
typedef OAH_HinterRec* OAH_Hinter;

// The module record: the base module, then its hinter.
struct OAH_ModuleRec {
  OB_ModuleRec root;
  OAH_Hinter hinter;
};

// ---- vectors ----
OB_Int32 OAH_Vector_Direction(OB_Pos dx, OB_Pos dy);
// Angle of a vector, 256 units for a half turn, in (-256, 256].
OB_Int32 OAH_Vector_Angle(OB_Pos dx, OB_Pos dy);

// ---- analysis outline ----
OB_Error OAH_Outline_New(OB_Memory memory, OAH_Outline* aoutline);
void OAH_Outline_Done(OAH_Outline outline);  // null ignored
// Points and directions of a slot's unscaled outline; 6 for a non-outline glyph.
OB_Error OAH_Outline_LoadFromGlyph(OAH_Outline outline, OB_GlyphSlot slot, OB_Fixed x_scale,
                                   OB_Fixed y_scale);
// 1 clockwise, 2 counter-clockwise (or no turn found: 1).
OB_Int32 OAH_Outline_GetOrientation(OAH_Outline outline);
void OAH_Outline_BuildSegments(OAH_Outline outline, OB_Int32 dim);
void OAH_Outline_LinkSegments(OAH_Outline outline, OB_Int32 dim);
void OAH_Outline_BuildEdges(OAH_Outline outline, OB_Int32 dim);
// Segments, links and edges of both axes.
void OAH_Outline_Analyse(OAH_Outline outline);
void OAH_Outline_ComputeBlueEdges(OAH_Outline outline, OAH_Globals globals, OB_UInt16 units_per_em);
void OAH_Outline_ScaleBlueEdges(OAH_Outline outline, OAH_Globals globals);

// ---- globals ----
// Edge distance threshold from the design widths: the smallest first width of
// the two lists (50 when both are empty) over 5.
OB_Pos OAH_Design_EdgeThreshold(const OAH_Design& design);
// Creates globals (from `design` when given, else computed through `outline`).
OB_Error OAH_Globals_New(OB_Face face, OAH_Outline outline, const OAH_Design* design,
                         OAH_Globals* aglobals);
void OAH_Globals_Free(void* object);  // the face's finalizer
OB_Error OAH_Globals_ComputeStemWidths(OAH_Globals globals, OAH_Outline outline);
OB_Error OAH_Globals_ComputeBlueZones(OAH_Globals globals);
void OAH_Globals_Scale(OAH_Globals globals, OB_Fixed x_scale, OB_Fixed y_scale);

// ---- fitting ----
OB_Pos OAH_Snap_Width(const OB_Pos* widths, OB_Int32 count, OB_Pos width);
// Fitted length of a stem of scaled length `dist` (>= 0) along `dim`.
OB_Pos OAH_Hinter_StemWidth(const OAH_GlobalsRec* globals, OB_UInt32 hinter_flags, OB_Int32 dim,
                            OB_Pos dist);
void OAH_Hinter_AlignEdges(OAH_Hinter hinter, OB_Int32 dim);
void OAH_Hinter_AlignAll(OAH_Hinter hinter);

OB_Error OAH_Hinter_LoadGlyph(OB_Module module, OB_GlyphSlot slot, OB_Size size,
                              OB_UInt32 glyph_index, OB_Int32 load_flags);

// The process-wide edge-hinting switches, as the last hinted load set them.
bool OAH_Switch_NoHorzEdges();
bool OAH_Switch_NoVertEdges();

#endif  // OMBREL_LEVEL_LEGACY

#endif
