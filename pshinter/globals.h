// Global hint values of a face at one size: standard widths and blue zones from
// the private dictionary, scaled on every change of scale.
#ifndef OMBREL_PSHINTER_GLOBALS_H
#define OMBREL_PSHINTER_GLOBALS_H

#include "pshinter/pshinter.h"

OB_Error PSH_Globals_Make(OB_Memory memory, const PS_PrivateRec* priv, PSH_Globals* aglobals);
// Rescales what a changed scale or delta affects; always 0.
OB_Error PSH_Globals_Rescale(PSH_Globals globals, OB_Fixed x_scale, OB_Fixed y_scale,
                             OB_Pos x_delta, OB_Pos y_delta);
void PSH_Globals_Dispose(PSH_Globals globals);  // null ignored

// Aligns a horizontal stem (top and bottom in font units) to the blue zones.
void PSH_Blues_Snap(const PSH_Blues* blues, OB_Int32 stem_top, OB_Int32 stem_bottom,
                    PSH_Alignment* alignment);

void PSH_Globals_Ops_Fill(PSH_Globals_Ops* ops);

#endif
