// Validates the OpenType layout tables of a font with the "otvalid" module and
// prints the result; with an output folder it also writes each returned table
// there as TAG.bin (tests/otvalid/otvalid_crosscheck.py reads both).
//   otvalid_dump FONT FLAGS [OUTDIR]
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "engine/module_classes.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "tools/opened_face.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: otvalid_dump FONT FLAGS [OUTDIR]\n");
    return 2;
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 0;
  if (KZ_OB_Add_Module(opened.library(), &OTV_Module_Class)) {
    printf("E add_module\n");
    return 1;
  }
  OB_UInt32 flags = static_cast<OB_UInt32>(strtoul(argv[2], nullptr, 0));
  OB_Byte* tables[5] = {};
  OB_Error error = KZ_OB_OpenType_Validate(opened.face(), flags, &tables[0], &tables[1], &tables[2],
                                           &tables[3], &tables[4]);
  printf("result %d\n", error);
  const char* tags[5] = {"BASE", "GDEF", "GPOS", "GSUB", "JSTF"};
  for (int i = 0; i < 5; i++) {
    if (!tables[i]) continue;
    OB_UInt32 length = 0;
    KZ_OB_Load_Sfnt_Table(opened.face(),
                          OB_UInt32(tags[i][0]) << 24 | OB_UInt32(tags[i][1]) << 16 |
                              OB_UInt32(tags[i][2]) << 8 | OB_UInt32(tags[i][3]),
                          0, nullptr, &length);
    printf("table %s %u\n", tags[i], length);
    if (argc > 3) {
      std::string path = std::string(argv[3]) + "/" + tags[i] + ".bin";
      FILE* out = fopen(path.c_str(), "wb");
      if (out) {
        fwrite(tables[i], 1, length, out);
        fclose(out);
      }
    }
    KZ_OB_OpenType_Free(opened.face(), tables[i]);
  }
  return 0;
}
