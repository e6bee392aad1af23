// Hint fitting: moves a glyph outline's points so that its recorded stems fall on
// the pixel grid, one dimension after the other.
#ifndef OMBREL_PSHINTER_FITTING_H
#define OMBREL_PSHINTER_FITTING_H

#include "pshinter/pshinter.h"

// The outline comes in font units and leaves in 26.6 pixels at the globals'
// scales. An outline with no point or no contour is left alone (0); one whose
// contours do not fit its points is refused with OB_Err_Invalid_Outline. On an
// allocation failure the outline is left as it was.
OB_Error PSH_Fit_Outline(PSH_HintRecorder* recorder, OB_Outline* outline, PSH_Globals globals,
                         OB_UInt32 render_mode);

#endif
