// Prints the glyph names of a font for tests/sfnt/post_names_crosscheck.py: a
// first line "F face_flags num_glyphs", then per glyph "index name first", where
// first is KZ_OB_Get_Name_Index of that name (E and the error when the name query
// fails).
#include <stdio.h>

#include "ombrel/ombrel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT\n", argv[0]);
    return 2;
  }
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) return 1;
  OB_Face face = nullptr;
  OB_Error error = KZ_OB_New_Face(library, argv[1], 0, &face);
  if (error) {
    printf("E open %d\n", error);
    KZ_OB_Done_Ombrel(library);
    return 1;
  }
  printf("F %ld %ld\n", static_cast<long>(face->face_flags), static_cast<long>(face->num_glyphs));
  for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
    char name[256];
    error = KZ_OB_Get_Glyph_Name(face, static_cast<OB_UInt32>(g), name, sizeof name);
    if (error)
      printf("%ld E%d\n", static_cast<long>(g), error);
    else
      printf("%ld %s %u\n", static_cast<long>(g), name, KZ_OB_Get_Name_Index(face, name));
  }
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
  return 0;
}
