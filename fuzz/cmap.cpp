// Feeds arbitrary bytes as a 'cmap' table: every subtable that passes its check
// becomes a map, which is then looked up, enumerated and, for variation sequences,
// queried. The bytes are copied into a block of exactly their size, so that any
// read past the table shows under the address sanitizer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/face_internal.h"
#include "fuzz/fuzz_host.h"
#include "ombrel/module.h"
#include "sfnt/cmap.h"

namespace {

// Small maps are walked whole, larger ones part of the way (a walk of an unsorted
// format-4 table costs a segment scan per code, which would slow the run down).
constexpr int kMaxSteps = 0x1000;

OB_UInt32 Probe(const uint8_t* data, size_t size, size_t i) {
  // Codes taken from the input reach the ranges the tables describe.
  if (size < 4) return static_cast<OB_UInt32>(i);
  size_t at = (i * 7) % (size - 3);
  return (static_cast<OB_UInt32>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 |
          data[at + 3]) >>
         (i % 3 == 0   ? 0
          : i % 3 == 1 ? 8
                       : 16);
}

void Exercise(OB_CMap map, OB_CMap unicode, const uint8_t* data, size_t size) {
  const OB_CMap_ClassRec* c = map->clazz;
  static const OB_UInt32 kEdges[] = {0,        1,          0xFF,       0x100,
                                     0xFFFE,   0xFFFF,     0x10000,    0x10FFFF,
                                     0x110000, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
  for (OB_UInt32 code : kEdges) {
    (void)c->char_index(map, code);
    OB_UInt32 next = code;
    (void)c->char_next(map, &next);
  }
  for (size_t i = 0; i < 64; i++) (void)c->char_index(map, Probe(data, size, i));

  // Enumeration: codes must ascend, and each glyph must be the one the lookup gives.
  OB_UInt32 code = 0;
  for (int step = 0; step < kMaxSteps; step++) {
    OB_UInt32 previous = code;
    OB_UInt32 glyph = c->char_next(map, &code);
    if (!glyph) break;
    if (code <= previous || c->char_index(map, code) != glyph) abort();
  }
  // Restarting in the middle leaves the iterators of formats 4, 12 and 13.
  for (size_t i = 0; i < 16; i++) {
    OB_UInt32 from = Probe(data, size, i + 64);
    OB_UInt32 next = from;
    if (c->char_next(map, &next) && next <= from) abort();
  }

  if (!c->variant_list) return;
  OB_Memory memory = fuzz_host::Memory();
  const OB_UInt32* selectors = c->variant_list(map, memory);
  // Every list shares the map's result array: copy the selectors out first.
  OB_UInt32 copy[64];
  int n = 0;
  for (; selectors && n < 64 && selectors[n]; n++) copy[n] = selectors[n];
  for (int s = 0; s < n; s++) {
    const OB_UInt32* chars = c->variantchar_list(map, memory, copy[s]);
    for (int k = 0; chars && k < 256 && chars[k]; k++) {
      (void)c->char_var_index(map, unicode, chars[k], copy[s]);
      (void)c->char_var_default(map, chars[k], copy[s]);
    }
  }
  for (size_t i = 0; i < 16; i++) {
    OB_UInt32 probe = Probe(data, size, i);
    OB_UInt32 selector = n ? copy[i % n] : probe;
    (void)c->char_var_index(map, unicode, probe & 0x1FFFFF, selector);
    (void)c->char_var_default(map, probe & 0x1FFFFF, selector);
    (void)c->charvariant_list(map, memory, probe & 0x1FFFFF);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  uint8_t* table = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(table, data, size);

  OB_FaceRec face;
  memset(&face, 0, sizeof face);
  face.memory = fuzz_host::Memory();
  (void)SFNT_CMap_BuildFromTable(&face, table, static_cast<OB_UInt32>(size), 0xFFFF);

  OB_CMap unicode = nullptr;
  for (OB_Int32 i = 0; i < face.num_charmaps; i++) {
    OB_CMap map = reinterpret_cast<OB_CMap>(face.charmaps[i]);
    SFNT_CMap_Info info = {0, -1};
    SFNT_Service_CMap_Info(face.charmaps[i], &info);
    if (info.format != 14 && !unicode) unicode = map;
  }
  for (OB_Int32 i = 0; i < face.num_charmaps; i++)
    Exercise(reinterpret_cast<OB_CMap>(face.charmaps[i]), unicode, table, size);

  OB_Face_FreeCharmaps(&face, fuzz_host::Memory());
  free(table);
  return 0;
}
