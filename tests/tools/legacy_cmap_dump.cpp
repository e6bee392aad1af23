// Prints the legacy level's character maps of a font file, one line a record:
//   MAP index platform encoding format language
//   ERR error            the map's arrays could not be built
//   C code glyph         every code 0..0xFFFF that maps to a non-zero glyph
// tests/sfnt/legacy_cmap_crosscheck.py reads the same subtables with fontTools.
#include <stdio.h>

#include "sfnt/legacy_loader.h"
#include "sfnt/sfnt_test_face.h"
#include "support/test_memory.h"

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
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face.root());
  const SFNT_Legacy_Loader_Interface* sfnt = SFNT_Legacy_Interface(sface);
  for (OB_Int32 i = 0; i < sface->root.num_charmaps; i++) {
    auto* map = reinterpret_cast<SFNT_Legacy_CharMap>(sface->root.charmaps[i]);
    printf("MAP %d %u %u %u %u\n", i, map->cmap.charmap.platform_id, map->cmap.charmap.encoding_id,
           map->format, map->language);
    error = sfnt->load_charmap(sface, map, sface->root.stream);
    if (error) {
      printf("ERR %d\n", error);
      continue;
    }
    for (OB_UInt32 code = 0; code <= 0xFFFF; code++) {
      const OB_UInt32 glyph = map->map(map, code);
      if (glyph) printf("C %u %u\n", code, glyph);
    }
  }
  printf("END\n");
  return 0;
}
