// Glyph loader (placeholder until the glyph loader lands).
#include "engine/obobjs.h"

OB_Error OB_GlyphLoader_New(OB_Memory, OB_GlyphLoader* aloader) {
  *aloader = nullptr;
  return 0;
}
void OB_GlyphLoader_Done(OB_GlyphLoader) {}
