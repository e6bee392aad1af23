// Glyph slots (placeholder until glyph slots land).
#include "engine/obobjs.h"
#include "ombrel/oberrors.h"

OB_Error OB_GlyphSlot_Create(OB_Face, OB_GlyphSlot* aslot) {
  if (aslot) *aslot = nullptr;
  return OB_Err_Unimplemented_Feature;
}
void OB_GlyphSlot_Destroy(OB_GlyphSlot) {}
