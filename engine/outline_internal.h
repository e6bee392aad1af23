// Internal outline helpers shared by the outline tools, the scan converters and
// the stroker.
#ifndef OMBREL_ENGINE_OUTLINE_INTERNAL_H
#define OMBREL_ENGINE_OUTLINE_INTERNAL_H

#include "ombrel/errors.h"
#include "ombrel/outline.h"

// True when the outline's contours can be followed without leaving its arrays:
// no contours at all, or contours that pass KZ_OB_Outline_Check with non-null
// arrays. Operations that walk contours refuse others with OB_Err_Invalid_Outline.
bool OB_Outline_IsWalkable(const OB_Outline* outline);

#endif
