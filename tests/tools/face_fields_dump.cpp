// Prints the public face record of every face of a font file as the default
// modules open it, for tests/sfnt/legacy_face_crosscheck.py:
//   F index face_flags style_flags glyphs units_per_EM xMin yMin xMax yMax ascender
//     descender height max_advance_width max_advance_height underline_position
//     underline_thickness strikes charmaps active_charmap(-1 none)
//   N family style          (hex of the bytes, "-" for none)
//   Z strike width height size x_ppem y_ppem
//   E index open error
#include <stdio.h>

#include "ombrel/ombrel.h"

namespace {

void PrintHex(const char* s) {
  if (!s) {
    printf(" -");
    return;
  }
  printf(" ");
  if (!*s) printf("\"\"");
  for (; *s; s++) printf("%02x", static_cast<unsigned char>(*s));
}

void PrintFace(OB_Int32 index, OB_Face f) {
  OB_Int32 active = -1;
  for (OB_Int32 i = 0; i < f->num_charmaps; i++)
    if (f->charmaps[i] == f->charmap) active = i;
  printf("F %d %d %d %d %u %ld %ld %ld %ld %d %d %d %d %d %d %d %d %d %d\n", index, f->face_flags,
         f->style_flags, f->num_glyphs, f->units_per_EM, static_cast<long>(f->bbox.xMin),
         static_cast<long>(f->bbox.yMin), static_cast<long>(f->bbox.xMax),
         static_cast<long>(f->bbox.yMax), f->ascender, f->descender, f->height,
         f->max_advance_width, f->max_advance_height, f->underline_position, f->underline_thickness,
         f->num_fixed_sizes, f->num_charmaps, active);
  printf("N");
  PrintHex(f->family_name);
  PrintHex(f->style_name);
  printf("\n");
  for (OB_Int32 i = 0; i < f->num_fixed_sizes && f->available_sizes; i++) {
    const OB_Bitmap_Size& s = f->available_sizes[i];
    printf("Z %d %d %d %ld %ld %ld\n", i, s.width, s.height, static_cast<long>(s.size),
           static_cast<long>(s.x_ppem), static_cast<long>(s.y_ppem));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT\n", argv[0]);
    return 2;
  }
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) return 1;
  OB_Int32 count = 1;
  for (OB_Int32 i = 0; i < count; i++) {
    OB_Face face = nullptr;
    const OB_Error error = KZ_OB_New_Face(library, argv[1], i, &face);
    if (error) {
      printf("E %d open %d\n", i, error);
      break;
    }
    count = face->num_faces;
    PrintFace(i, face);
    KZ_OB_Done_Face(face);
  }
  KZ_OB_Done_Ombrel(library);
  return 0;
}
