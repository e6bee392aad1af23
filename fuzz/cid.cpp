// Arbitrary bytes opened as a CID-keyed Type 1 font by the "t1cid" driver alone: the first glyphs
// loaded unscaled, without recursion, scaled and hinted, and rendered; the PostScript and CID
// queries and the glyph names asked.
#include <stddef.h>
#include <stdint.h>

#include "engine/module_classes.h"
#include "fuzz/postscript_face.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  postscript_face::FuzzWithDriver(data, size, &CID_Driver_Class.root, "t1cid");
  return 0;
}
