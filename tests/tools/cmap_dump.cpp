// Prints every character map the engine builds for a font file, one line a record:
//   MAP index platform encoding format language
//   C code glyph         every mapped code, enumerated with first/next
//   BAD code lookup next  a code whose lookup disagrees with the enumeration
//   VS selector, then D code (default) or N code glyph (non-default)
// tests/sfnt/cmap_crosscheck.py reads the same subtables with fontTools and compares.
#include <inttypes.h>
#include <stdio.h>

#include <map>
#include <vector>

#include "sfnt/cmap.h"
#include "sfnt/sfnt_test_face.h"
#include "support/test_memory.h"

namespace {

void DumpVariants(OB_CMap vs, OB_CMap unicode, OB_Memory memory) {
  // Every list lives in the map's result array: copy each out before the next query.
  std::vector<OB_UInt32> selectors;
  for (const OB_UInt32* s = vs->clazz->variant_list(vs, memory); s && *s; s++)
    selectors.push_back(*s);
  for (OB_UInt32 selector : selectors) {
    printf("VS %u\n", selector);
    std::vector<OB_UInt32> codes;
    for (const OB_UInt32* c = vs->clazz->variantchar_list(vs, memory, selector); c && *c; c++)
      codes.push_back(*c);
    for (OB_UInt32 code : codes) {
      if (vs->clazz->char_var_default(vs, code, selector) == 1)
        printf("D %u\n", code);
      else
        printf("N %u %u\n", code, vs->clazz->char_var_index(vs, unicode, code, selector));
    }
  }
}

void DumpMap(OB_Face face, int index, OB_CMap unicode, OB_Memory memory) {
  OB_CharMap charmap = face->charmaps[index];
  OB_CMap cmap = reinterpret_cast<OB_CMap>(charmap);
  SFNT_CMap_Info info = {0, -1};
  SFNT_Service_CMap_Info(charmap, &info);
  printf("MAP %d %u %u %d %u\n", index, charmap->platform_id, charmap->encoding_id, info.format,
         info.language);
  if (info.format == 14) {
    DumpVariants(cmap, unicode, memory);
    return;
  }

  // Enumeration, as a host walks a map.
  face->charmap = charmap;
  std::map<OB_UInt32, OB_UInt32> listed;
  OB_UInt32 glyph = 0;
  OB_UInt32 code = KZ_OB_Get_First_Char(face, &glyph);
  while (glyph) {
    printf("C %u %u\n", code, glyph);
    listed[code] = glyph;
    code = KZ_OB_Get_Next_Char(face, code, &glyph);
  }

  // Every code of the format's range, looked up one by one.
  OB_UInt32 last = info.format == 0 || info.format == 2 || info.format == 4 || info.format == 6
                       ? 0xFFFF
                       : 0x10FFFF;
  if (!listed.empty() && listed.rbegin()->first > last) last = listed.rbegin()->first;
  for (OB_UInt64 c = 0; c <= last; c++) {
    OB_UInt32 looked = KZ_OB_Get_Char_Index(face, static_cast<OB_UInt32>(c));
    auto it = listed.find(static_cast<OB_UInt32>(c));
    OB_UInt32 expected = it == listed.end() ? 0 : it->second;
    if (looked != expected) printf("BAD %" PRIu64 " %u %u\n", c, looked, expected);
  }
  face->charmap = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s font-file\n", argv[0]);
    return 2;
  }
  obtest::TestLibrary lib;
  if (sfnttest::AddModules(lib.library)) return 3;
  sfnttest::Face face(lib.library);
  OB_Error error = face.OpenFile(argv[1], 0);
  if (error) {
    printf("face error %d\n", error);
    return 1;
  }
  OB_Face root = face.root();
  OB_CMap unicode = nullptr;
  for (OB_Int32 i = 0; i < root->num_charmaps; i++) {
    SFNT_CMap_Info info = {0, -1};
    SFNT_Service_CMap_Info(root->charmaps[i], &info);
    if (info.format != 14 && root->charmaps[i]->encoding == OB_ENCODING_UNICODE)
      unicode = reinterpret_cast<OB_CMap>(root->charmaps[i]);
  }
  for (OB_Int32 i = 0; i < root->num_charmaps; i++) DumpMap(root, i, unicode, root->memory);
  printf("END\n");
  return 0;
}
