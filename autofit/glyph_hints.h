// Glyph hints: the working copy of one outline that the script hinters analyse
// and move (points with their directions, segments, edges), and the passes that
// carry fitted edge positions to every point.
#ifndef OMBREL_AUTOFIT_GLYPH_HINTS_H
#define OMBREL_AUTOFIT_GLYPH_HINTS_H

#include "ombrel/errors.h"
#include "ombrel/module.h"

struct AF_Script_MetricsRec;

// Directions of a vector or a segment.
enum AF_Direction : OB_Int8 {
  AF_DIR_RIGHT = 1,
  AF_DIR_LEFT = -1,
  AF_DIR_UP = 2,
  AF_DIR_DOWN = -2,
  AF_DIR_NONE = 4
};

// Point flags.
enum : OB_UInt16 {
  AF_FLAG_CONIC = 0x1,
  AF_FLAG_CUBIC = 0x2,
  AF_FLAG_CONTROL = AF_FLAG_CONIC | AF_FLAG_CUBIC,
  AF_FLAG_TOUCH_X = 0x40,
  AF_FLAG_TOUCH_Y = 0x80,
  AF_FLAG_WEAK_INTERPOLATION = 0x100,
  AF_FLAG_INFLECTION = 0x200
};

// Edge (and segment) flags.
enum : OB_Byte { AF_EDGE_ROUND = 0x1, AF_EDGE_SERIF = 0x2, AF_EDGE_DONE = 0x4 };

// Scaler flags: axes or advances left alone.
enum : OB_UInt32 {
  AF_SCALER_FLAG_NO_HORIZONTAL = 0x1,
  AF_SCALER_FLAG_NO_VERTICAL = 0x2,
  AF_SCALER_FLAG_NO_ADVANCE = 0x4
};

// Axis indices.
enum AF_Dimension { AF_DIMENSION_HORZ = 0, AF_DIMENSION_VERT = 1, AF_DIMENSION_MAX = 2 };

// A measured width or position: font units, scaled, fitted.
struct AF_WidthRec {
  OB_Pos org;  // unscaled value (font units)
  OB_Pos cur;  // scaled value
  OB_Pos fit;  // fitted value (26.6)
};
typedef AF_WidthRec* AF_Width;

struct AF_PointRec;
typedef AF_PointRec* AF_Point;
struct AF_SegmentRec;
typedef AF_SegmentRec* AF_Segment;
struct AF_EdgeRec;
typedef AF_EdgeRec* AF_Edge;

struct AF_PointRec {
  OB_UInt16 flags;
  OB_Int8 in_dir;
  OB_Int8 out_dir;
  OB_Pos ox, oy;    // initial scaled position
  OB_Int16 fx, fy;  // unscaled position
  OB_Pos x, y;      // current position
  OB_Pos u, v;      // working values of the weak-point pass
  AF_Point next;
  AF_Point prev;
};

struct AF_SegmentRec {
  OB_Byte flags;
  OB_Int8 dir;
  OB_Int16 pos;  // font units along the axis
  OB_Int16 min_coord;
  OB_Int16 max_coord;
  OB_Int16 height;
  AF_Edge edge;
  AF_Segment edge_next;  // next segment of the same edge (circular)
  AF_Segment link;       // facing segment of a stem
  AF_Segment serif;      // segment this one is a serif of
  OB_Int32 num_linked;
  OB_Int32 score;
  OB_Int32 length;
  AF_Point first;
  AF_Point last;
  AF_Point contour;
};

struct AF_EdgeRec {
  OB_Int16 fpos;  // unscaled position
  OB_Pos opos;    // initial scaled position
  OB_Pos pos;     // fitted position
  OB_Byte flags;
  OB_Int8 dir;
  OB_Fixed scale;  // interpolation scale to the next edge, 0 until computed
  AF_Width blue_edge;
  AF_Edge link;
  AF_Edge serif;
  OB_Int16 num_linked;
  OB_Int32 score;
  AF_Segment first;
  AF_Segment last;
};

struct AF_AxisHintsRec {
  OB_Int32 num_segments;
  OB_Int32 max_segments;
  AF_Segment segments;
  OB_Int8 major_dir;
  OB_Int32 num_edges;
  OB_Int32 max_edges;
  AF_Edge edges;  // sorted by unscaled position
};
typedef AF_AxisHintsRec* AF_AxisHints;

struct AF_GlyphHintsRec {
  OB_Memory memory;
  OB_Fixed x_scale;
  OB_Pos x_delta;
  OB_Fixed y_scale;
  OB_Pos y_delta;
  OB_Int32 max_points;
  OB_Int32 num_points;
  AF_Point points;
  OB_Int32 max_contours;
  OB_Int32 num_contours;
  AF_Point* contours;  // first point of each contour
  AF_AxisHintsRec axis[AF_DIMENSION_MAX];
  OB_UInt32 scaler_flags;
  OB_UInt32 other_flags;  // script-specific hint flags
  AF_Script_MetricsRec* metrics;
  OB_Pos xmin_delta;  // always 0
  OB_Pos xmax_delta;  // always 0
};
typedef AF_GlyphHintsRec* AF_GlyphHints;

// Capacity limits: the largest counts whose byte size fits a signed 32-bit size.
inline constexpr OB_Int32 kAFMaxSegments =
    static_cast<OB_Int32>(0x7FFFFFFF / sizeof(AF_SegmentRec));
inline constexpr OB_Int32 kAFMaxEdges = static_cast<OB_Int32>(0x7FFFFFFF / sizeof(AF_EdgeRec));

void AF_Hints_Setup(AF_GlyphHints hints, OB_Memory memory);
void AF_Hints_Release(AF_GlyphHints hints);
void AF_Hints_Attach_Metrics(AF_GlyphHints hints, AF_Script_MetricsRec* metrics);
OB_Error AF_Hints_Load_Outline(AF_GlyphHints hints, const OB_Outline* outline);
void AF_Hints_Store_Outline(AF_GlyphHints hints, OB_Outline* outline);

// Next (uninitialised) segment record of the axis.
OB_Error AF_Axis_Add_Segment(AF_AxisHints axis, OB_Memory memory, AF_Segment* asegment);
// Zero-filled edge inserted in position order.
OB_Error AF_Axis_Add_Edge(AF_AxisHints axis, OB_Int32 fpos, OB_Int8 dir, OB_Memory memory,
                          AF_Edge* aedge);

OB_Int8 AF_Classify_Direction(OB_Pos dx, OB_Pos dy);

void AF_Hints_Align_Edge_Points(AF_GlyphHints hints, AF_Dimension dim);
void AF_Hints_Snap_Strong_Points(AF_GlyphHints hints, AF_Dimension dim);
void AF_Hints_Smooth_Weak_Points(AF_GlyphHints hints, AF_Dimension dim);

void AF_Order_Values(OB_Int32 count, OB_Pos* values);
void AF_Order_Widths(OB_Int32 count, AF_WidthRec* widths);

// Last point of the contour that starts at contours[index].
inline AF_Point AF_Contour_Last(AF_GlyphHints hints, OB_Int32 index) {
  return index + 1 < hints->num_contours ? hints->contours[index + 1] - 1
                                         : hints->points + hints->num_points - 1;
}

#endif
