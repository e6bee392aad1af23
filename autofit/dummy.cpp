// The dummy script: glyphs it serves are left as loaded.
#include "autofit/scripts.h"

OB_Error AF_Dummy_Prepare_Hints(AF_GlyphHints hints, AF_Script_Metrics metrics) {
  AF_Hints_Attach_Metrics(hints, metrics);
  return OB_Err_Ok;
}

OB_Error AF_Dummy_Fit_Glyph(AF_GlyphHints /*hints*/, OB_Outline* /*outline*/,
                            AF_Script_Metrics /*metrics*/) {
  return OB_Err_Ok;
}

const AF_Script_ClassRec af_dummy_script_class = {
    AF_SCRIPT_NONE,
    nullptr,
    static_cast<OB_Int32>(sizeof(AF_Script_MetricsRec)),
    nullptr,
    nullptr,
    nullptr,
    AF_Dummy_Prepare_Hints,
    AF_Dummy_Fit_Glyph,
};
