// Indic script: the CJK routines, for the Indic block of ranges.
#include "autofit/scripts.h"

// Each entry point forwards its arguments unchanged to the matching CJK routine and returns its
// result, and the class record ties these wrappers to the Indic range table.
OB_Error AF_Indic_Setup_Metrics(AF_Script_Metrics metrics, OB_Face face) {
  return AF_CJK_Setup_Metrics(metrics, face);
}

void AF_Indic_Rescale(AF_Script_Metrics metrics, AF_Scaler scaler) {
  AF_CJK_Rescale(metrics, scaler);
}

OB_Error AF_Indic_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics metrics) {
  return AF_CJK_Prepare_Hints(hints, metrics);
}

OB_Error AF_Indic_Fit_Glyph(AF_GlyphHints hints, OB_Outline* outline, AF_Script_Metrics metrics) {
  return AF_CJK_Fit_Glyph(hints, outline, metrics);
}

const AF_Script_UniRangeRec af_indic_uniranges[] = {{0x0900, 0x0DFF}, {0, 0}};

// The size given is that of AF_LatinMetricsRec, so whatever the CJK routines keep in the metrics
// must fit that record.
const AF_Script_ClassRec af_indic_script_class = {
    AF_SCRIPT_INDIC,        af_indic_uniranges, static_cast<OB_Int32>(sizeof(AF_LatinMetricsRec)),
    AF_Indic_Setup_Metrics, AF_Indic_Rescale,   nullptr,
    AF_Indic_Prepare_Hints, AF_Indic_Fit_Glyph,
};
