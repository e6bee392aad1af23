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

namespace ob {

// A contour whose first tag has this bit carries, in bits 5-7 of that tag, the
// drop-out mode of the mono scan converter from this contour on.
inline constexpr OB_Byte kTagHasDropoutMode = 0x4;
inline constexpr int kTagDropoutModeShift = 5;

// Drop-out modes of the mono scan converter; 3, 6 and 7 act as kDropoutNone.
enum DropoutMode : OB_Int32 {
  kDropoutSimple = 0,         // the pixel left of the pair
  kDropoutSimpleNoStubs = 1,  // the same, stubs left out
  kDropoutNone = 2,           // no drop-out control
  kDropoutSmart = 4,          // the pixel nearest the pair's centre
  kDropoutSmartNoStubs = 5,   // the same, stubs left out
};
// Added to kDropoutSimple or kDropoutSmart: stubs are left out.
inline constexpr OB_Int32 kDropoutNoStubs = 1;
// Bits of a value that hold the mode.
inline constexpr OB_Int32 kDropoutModeMask = 7;

}  // namespace ob

#endif
