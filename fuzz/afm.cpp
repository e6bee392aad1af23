// Feeds arbitrary bytes as an AFM file to the AFM reader, with a name-to-glyph
// callback, and checks the kerning pairs it keeps are sorted. The text sits in a
// block of exactly its size, so that a read past it shows under the address
// sanitizer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "psaux/psaux_internal.h"

namespace {

OB_Int32 GlyphIndex(const char* name, OB_UInt32 length, void*) {
  OB_UInt32 hash = 0;
  for (OB_UInt32 i = 0; i < length; i++) hash = hash * 31 + static_cast<OB_Byte>(name[i]);
  return static_cast<OB_Int32>(hash % 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_host::ExactCopy copy(data, size);
  if (!copy.ok()) return 0;
  const OB_Byte* text = copy.data();
  PS_AFM_Parser parser = {};
  PS_MetricsFile metrics = {};
  if (PS_AFM_Funcs.begin(&parser, fuzz_host::Memory(), text, text + size) == 0) {
    parser.metrics = &metrics;
    parser.get_index = GlyphIndex;
    PS_AFM_Funcs.read_metrics(&parser);
    PS_AFM_Funcs.finish(&parser);
  }
  for (OB_UInt32 i = 1; i < metrics.NumKernPair; i++) {
    const PS_KernPairEntry& a = metrics.KernPairs[i - 1];
    const PS_KernPairEntry& b = metrics.KernPairs[i];
    if (((a.index1 << 16) | a.index2) > ((b.index1 << 16) | b.index2)) abort();
  }
  free(metrics.KernPairs);
  free(metrics.TrackKerns);
  return 0;
}
