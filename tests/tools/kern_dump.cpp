// Answers kerning queries for tests/sfnt/kern_crosscheck.py: reads "left right"
// glyph pairs from stdin and prints "left right value" (unscaled, font units) for
// each, after a first line "F face_flags".
#include <stdio.h>

#include "ombrel/ombrel.h"
#include "tests/tools/opened_face.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT < pairs\n", argv[0]);
    return 2;
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();
  OB_Error error = 0;
  printf("F %ld\n", static_cast<long>(face->face_flags));
  unsigned left, right;
  while (scanf("%u %u", &left, &right) == 2) {
    OB_Vector v = {0, 0};
    error = KZ_OB_Get_Kerning(face, left, right, OB_KERNING_UNSCALED, &v);
    if (error)
      printf("%u %u E%d\n", left, right, error);
    else
      printf("%u %u %ld\n", left, right, static_cast<long>(v.x));
  }
  return 0;
}
