// Arbitrary bytes opened as a Type 42 font by the "type42" driver alone (the "truetype"
// driver reads the sfnt data it assembles): the first glyphs loaded unscaled, without
// recursion, scaled and hinted, and rendered; the PostScript and CID queries and
// the glyph names asked.
#include <stddef.h>
#include <stdint.h>

#include "engine/module_classes.h"
#include "fuzz/postscript_face.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  postscript_face::FuzzWithDriver(data, size, &T42_Driver_Class.root, "type42");
  return 0;
}
