/* Ombrel: what only the 32-bit legacy deliverable exports: 64-bit integers built
 * from 32-bit words, the per-driver extension registry and the sample wrapper
 * class. The other deliverables have none of it. */
#ifndef OMBREL_OMBREL_LEGACY_H
#define OMBREL_OMBREL_LEGACY_H

#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/module.h"
#include "ombrel/types.h"

OB_BEGIN_HEADER

/* high x 2^32 + low, two's complement. */
typedef struct OB_Word64_ {
  OB_UInt32 low;
  OB_Int32 high;
} OB_Word64;

OB_EXPORT void OB_Add64(OB_Word64* a, OB_Word64* b, OB_Word64* result);
OB_EXPORT void OB_MulTo64(OB_Int32 a, OB_Int32 b, OB_Word64* result);
/* Quotient of x by y; x is replaced by its magnitude. Quotients that do not fit
 * (and a zero divisor) give +-0x7FFFFFFF. */
OB_EXPORT OB_Int32 OB_Div64by32(OB_Word64* x, OB_Int32 y);
/* Integer square root; x <= 0 gives 0. */
OB_EXPORT OB_Int32 OB_Sqrt64(OB_Word64* x);
/* Position of the highest set bit (0..63); -1 for zero. */
OB_EXPORT OB_Int32 OB_Word64_TopBit(const OB_Word64* x);

typedef OB_Error (*OB_Extension_Initializer)(void* ext, OB_Face face);
typedef void (*OB_Extension_Finalizer)(void* ext, OB_Face face);

typedef struct OB_Extension_Class_ {
  const char* id;
  OB_Int32 size;
  OB_Extension_Initializer init;
  OB_Extension_Finalizer finalize;
  void* interface_;
  OB_Int32 offset;
} OB_Extension_Class;

#define OB_MAX_EXTENSIONS 8

typedef struct OB_Extension_Registry_ {
  OB_Int32 num_extensions;
  OB_Int32 cur_offset;
  OB_Extension_Class classes[OB_MAX_EXTENSIONS];
} OB_Extension_Registry;

OB_EXPORT OB_Error OB_Register_Extension(OB_Driver driver, OB_Extension_Class* clazz);
OB_EXPORT void* OB_Get_Extension(OB_Face face, const char* extension_id,
                                 void** extension_interface);

/* Emboldens the slot's outline into the given one (same points and contours or
 * more): the strength is units per EM / 60 scaled to the slot's size; with an
 * advance, it grows by four strengths, rounded down to whole pixels. A null
 * slot or outline, or a target smaller than the slot's outline, gives
 * OB_Err_Invalid_Argument. */
OB_EXPORT OB_Error OB_Outline_Embolden(OB_GlyphSlot slot, OB_Outline* outline, OB_Pos* advance);
/* Shears the outline like an oblique style (x += 0.375 y). */
OB_EXPORT void OB_Outline_Oblique(OB_GlyphSlot slot, OB_Outline* outline);

/* The sample function (42) and variable (initially 0). */
OB_EXPORT OB_Int32 fnOmbrel(void);
OB_EXPORT extern OB_Int32 nOmbrel;

OB_END_HEADER

#ifdef __cplusplus
/* The sample class; its members have C++ linkage. */
class OB_EXPORT COmbrel {
 public:
  COmbrel();
  COmbrel& operator=(const COmbrel& other);
  OB_Int32 value;
};
#endif

#endif
