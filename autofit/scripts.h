// Script classes of the auto-fitter: the scaler, the metrics root every script's
// metrics begin with, the class records, and the entry points of the dummy,
// latin, CJK and indic scripts.
#ifndef OMBREL_AUTOFIT_SCRIPTS_H
#define OMBREL_AUTOFIT_SCRIPTS_H

#include "autofit/glyph_hints.h"
#include "ombrel/face.h"

// Script ids (also the index of their metrics in the face globals).
enum AF_Script : OB_UInt32 {
  AF_SCRIPT_NONE = 0,
  AF_SCRIPT_LATIN = 1,
  AF_SCRIPT_CJK = 2,
  AF_SCRIPT_INDIC = 3,
  AF_SCRIPT_MAX = 4
};

struct AF_ScalerRec {
  OB_Face face;
  OB_Fixed x_scale;
  OB_Fixed y_scale;
  OB_Pos x_delta;
  OB_Pos y_delta;
  OB_UInt32 render_mode;  // target mode of the load flags
  OB_UInt32 flags;        // AF_SCALER_FLAG_*
};
typedef AF_ScalerRec* AF_Scaler;

struct AF_Script_ClassRec;

struct AF_Script_MetricsRec {
  const AF_Script_ClassRec* clazz;
  AF_ScalerRec scaler;
  OB_Bool digits_have_same_width;
};
typedef AF_Script_MetricsRec* AF_Script_Metrics;

// One range of code points, inclusive; a list ends with {0, 0}.
struct AF_Script_UniRangeRec {
  OB_UInt32 first;
  OB_UInt32 last;
};

typedef OB_Error (*AF_Script_InitMetricsFunc)(AF_Script_Metrics metrics, OB_Face face);
typedef void (*AF_Script_ScaleMetricsFunc)(AF_Script_Metrics metrics, AF_Scaler scaler);
typedef void (*AF_Script_DoneMetricsFunc)(AF_Script_Metrics metrics);
typedef OB_Error (*AF_Script_InitHintsFunc)(AF_GlyphHints hints, AF_Script_Metrics metrics);
typedef OB_Error (*AF_Script_ApplyHintsFunc)(AF_GlyphHints hints, OB_Outline* outline,
                                             AF_Script_Metrics metrics);

struct AF_Script_ClassRec {
  OB_UInt32 script;
  const AF_Script_UniRangeRec* script_uni_ranges;
  OB_Int32 script_metrics_size;
  AF_Script_InitMetricsFunc script_metrics_init;
  AF_Script_ScaleMetricsFunc script_metrics_scale;
  AF_Script_DoneMetricsFunc script_metrics_done;
  AF_Script_InitHintsFunc script_hints_init;
  AF_Script_ApplyHintsFunc script_hints_apply;
};
typedef const AF_Script_ClassRec* AF_Script_Class;

// The classes in coverage order, ended by null (dummy, latin, CJK and, at the
// current level, indic).
extern const AF_Script_Class* const af_script_class_list;

extern const AF_Script_ClassRec af_dummy_script_class;
extern const AF_Script_ClassRec af_latin_script_class;
extern const AF_Script_ClassRec af_cjk_script_class;
extern const AF_Script_ClassRec af_indic_script_class;

OB_Error AF_Dummy_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics metrics);
OB_Error AF_Dummy_Fit_Glyph(AF_GlyphHints hints, OB_Outline* outline, AF_Script_Metrics metrics);

// ---- latin ------------------------------------------------------------------------

inline constexpr OB_Int32 kAFLatinMaxWidths = 16;
inline constexpr OB_Int32 kAFLatinMaxBlues = 6;

// Blue zone flags.
enum : OB_UInt32 {
  AF_LATIN_BLUE_ACTIVE = 0x1,
  AF_LATIN_BLUE_TOP = 0x2,
  AF_LATIN_BLUE_ADJUSTMENT = 0x4
};

// Hint flags of a glyph (the hints' other flags).
enum : OB_UInt32 {
  AF_LATIN_HINTS_HORZ_SNAP = 0x1,
  AF_LATIN_HINTS_VERT_SNAP = 0x2,
  AF_LATIN_HINTS_STEM_ADJUST = 0x4,
  AF_LATIN_HINTS_MONO = 0x8
};

struct AF_LatinBlueRec {
  AF_WidthRec ref;
  AF_WidthRec shoot;
  OB_UInt32 flags;
};
typedef AF_LatinBlueRec* AF_LatinBlue;

struct AF_LatinAxisRec {
  OB_Fixed scale;
  OB_Pos delta;
  OB_Int32 width_count;
  AF_WidthRec widths[kAFLatinMaxWidths];
  OB_Pos edge_distance_threshold;
  OB_Pos standard_width;
  OB_Bool extra_light;
  OB_Int32 blue_count;
  AF_LatinBlueRec blues[kAFLatinMaxBlues];
  OB_Fixed org_scale;  // last requested scale and delta
  OB_Pos org_delta;
};
typedef AF_LatinAxisRec* AF_LatinAxis;

struct AF_LatinMetricsRec {
  AF_Script_MetricsRec root;
  OB_UInt32 units_per_em;
  AF_LatinAxisRec axis[AF_DIMENSION_MAX];
};
typedef AF_LatinMetricsRec* AF_LatinMetrics;

OB_Error AF_Latin_Setup_Metrics(AF_Script_Metrics metrics, OB_Face face);
void AF_Measure_Standard_Widths(AF_LatinMetrics metrics, OB_Face face, OB_UInt32 charcode);
void AF_Latin_Measure_Blues(AF_LatinMetrics metrics, OB_Face face);
void AF_Latin_Digits_Same_Width(AF_LatinMetrics metrics, OB_Face face);
void AF_Latin_Rescale(AF_Script_Metrics metrics, AF_Scaler scaler);
void AF_Latin_Rescale_Axis(AF_LatinMetrics metrics, AF_Scaler scaler, AF_Dimension dim);
OB_Error AF_Latin_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics metrics);
OB_Error AF_Latin_Fit_Glyph(AF_GlyphHints hints, OB_Outline* outline, AF_Script_Metrics metrics);

OB_Error AF_Latin_Find_Segments(AF_GlyphHints hints, AF_Dimension dim);
void AF_Latin_Pair_Segments(AF_GlyphHints hints, AF_Dimension dim);
OB_Error AF_Latin_Build_Edges(AF_GlyphHints hints, AF_Dimension dim);
OB_Error AF_Latin_Analyse_Axis(AF_GlyphHints hints, AF_Dimension dim);
// Each segment's edge, and each edge's round flag, link and serif from its segments.
void AF_Edges_Compute_Properties(AF_AxisHints axis);
void AF_Latin_Mark_Blue_Edges(AF_GlyphHints hints, AF_LatinMetrics metrics);

OB_Pos AF_Width_Snap(const AF_WidthRec* widths, OB_Int32 count, OB_Pos width);
OB_Pos AF_Latin_Stem_Width(AF_GlyphHints hints, AF_Dimension dim, OB_Pos width, OB_Byte base_flags,
                           OB_Byte stem_flags);
void AF_Latin_Place_Linked_Edge(AF_GlyphHints hints, AF_Dimension dim, AF_Edge base, AF_Edge stem);
void AF_Place_Serif_Edge(AF_GlyphHints hints, AF_Edge base, AF_Edge serif);
void AF_Latin_Fit_Edges(AF_GlyphHints hints, AF_Dimension dim);
// Equal spacing of the three stems of a lowercase m (6 or 12 edges), optionally
// only when each of the three edges links the edge right after it.
void AF_Symmetric_Stems(AF_AxisHints axis, bool require_adjacent_links);

// A font-unit constant of a 2048-unit design, for this face's units per EM.
inline OB_Int32 AF_Scaled_Constant(const AF_LatinMetricsRec* metrics, OB_Int32 value) {
  return static_cast<OB_Int32>(static_cast<OB_Int64>(value) * metrics->units_per_em / 2048);
}

// ---- CJK and indic ----------------------------------------------------------------------

OB_Error AF_CJK_Setup_Metrics(AF_Script_Metrics metrics, OB_Face face);
void AF_CJK_Rescale(AF_Script_Metrics metrics, AF_Scaler scaler);
void AF_CJK_Rescale_Axis(AF_LatinMetrics metrics, AF_Scaler scaler, AF_Dimension dim);
OB_Error AF_CJK_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics metrics);
OB_Error AF_CJK_Fit_Glyph(AF_GlyphHints hints, OB_Outline* outline, AF_Script_Metrics metrics);

OB_Error AF_CJK_Find_Segments(AF_GlyphHints hints, AF_Dimension dim);
void AF_CJK_Pair_Segments(AF_GlyphHints hints, AF_Dimension dim);
OB_Error AF_CJK_Build_Edges(AF_GlyphHints hints, AF_Dimension dim);
OB_Error AF_CJK_Analyse_Axis(AF_GlyphHints hints, AF_Dimension dim);
OB_Pos AF_CJK_Stem_Width(AF_GlyphHints hints, AF_Dimension dim, OB_Pos width);
void AF_CJK_Place_Linked_Edge(AF_GlyphHints hints, AF_Dimension dim, AF_Edge base, AF_Edge stem);
OB_Pos AF_CJK_Place_Stem(AF_GlyphHints hints, AF_Edge edge, AF_Edge link, OB_Pos anchor_shift,
                         AF_Dimension dim);
void AF_CJK_Fit_Edges(AF_GlyphHints hints, AF_Dimension dim);
void AF_CJK_Align_Edge_Points(AF_GlyphHints hints, AF_Dimension dim);

OB_Error AF_Indic_Setup_Metrics(AF_Script_Metrics metrics, OB_Face face);
void AF_Indic_Rescale(AF_Script_Metrics metrics, AF_Scaler scaler);
OB_Error AF_Indic_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics metrics);
OB_Error AF_Indic_Fit_Glyph(AF_GlyphHints hints, OB_Outline* outline, AF_Script_Metrics metrics);

#endif
