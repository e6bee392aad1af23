// Prints what the outline operations make of every glyph of a font, for
// tests/engine/check_outline_ops.py: the segments KZ_OB_Outline_Decompose walks,
// the exact and control boxes, and the orientation before and after reversal.
//   outline_ops_dump FONT
// Glyphs are loaded unscaled (font units) and walked with shift 1, so that the
// implied on-curve points between two conic controls come out exact.
//   G <index> M x y|L x y|Q cx cy x y|C c1x c1y c2x c2y x y ...
//   B <index> xMin yMin xMax yMax (exact box) xMin yMin xMax yMax (control box)
//   O <index> <orientation> <orientation once reversed>
#include <stdio.h>

#include "ombrel/ombrel.h"
#include "ombrel/oboutline.h"

namespace {

int MoveTo(const OB_Vector* to, void* user) {
  fprintf(static_cast<FILE*>(user), " M %d %d", to->x, to->y);
  return 0;
}
int LineTo(const OB_Vector* to, void* user) {
  fprintf(static_cast<FILE*>(user), " L %d %d", to->x, to->y);
  return 0;
}
int ConicTo(const OB_Vector* c, const OB_Vector* to, void* user) {
  fprintf(static_cast<FILE*>(user), " Q %d %d %d %d", c->x, c->y, to->x, to->y);
  return 0;
}
int CubicTo(const OB_Vector* c1, const OB_Vector* c2, const OB_Vector* to, void* user) {
  fprintf(static_cast<FILE*>(user), " C %d %d %d %d %d %d", c1->x, c1->y, c2->x, c2->y, to->x,
          to->y);
  return 0;
}

}  // namespace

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
  const OB_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 1, 0};
  printf("F glyphs=%d\n", face->num_glyphs);
  for (OB_Int32 i = 0; i < face->num_glyphs; i++) {
    error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), OB_LOAD_NO_SCALE);
    if (error) {
      printf("G %d err=%d\n", i, error);
      continue;
    }
    printf("G %d", i);
    error = KZ_OB_Outline_Decompose(&face->glyph->outline, &funcs, stdout);
    printf(error ? " err=%d\n" : "\n", error);
    OB_BBox box = {0, 0, 0, 0}, cbox;
    error = KZ_OB_Outline_Get_BBox(&face->glyph->outline, &box);
    KZ_OB_Outline_Get_CBox(&face->glyph->outline, &cbox);
    printf("B %d %d %d %d %d %d %d %d %d%s\n", i, box.xMin, box.yMin, box.xMax, box.yMax,
           cbox.xMin, cbox.yMin, cbox.xMax, cbox.yMax, error ? " err" : "");
    const OB_Orientation orientation = KZ_OB_Outline_Get_Orientation(&face->glyph->outline);
    KZ_OB_Outline_Reverse(&face->glyph->outline);
    printf("O %d %d %d\n", i, orientation, KZ_OB_Outline_Get_Orientation(&face->glyph->outline));
  }
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
  return 0;
}
