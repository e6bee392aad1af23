// 64-bit helpers of the legacy level beside the exports of ombrel/legacy.h.
#ifndef OMBREL_LEGACY_WORD64_INTERNAL_H
#define OMBREL_LEGACY_WORD64_INTERNAL_H

#include "ombrel/legacy.h"

// result := a - b with borrow.
void OB_Sub64(const OB_Word64* a, const OB_Word64* b, OB_Word64* result);

// The legacy level's products and quotients, built on the routines above.
OB_Int32 OB_Legacy_MulDiv(OB_Int32 a, OB_Int32 b, OB_Int32 c);
OB_Int32 OB_Legacy_MulFix(OB_Int32 a, OB_Int32 b);
OB_Int32 OB_Legacy_DivFix(OB_Int32 a, OB_Int32 b);

#endif
