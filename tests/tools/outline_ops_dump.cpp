// Prints what the outline operations make of every glyph of a font, for
// tests/engine/check_outline_ops.py: the segments KZ_OB_Outline_Decompose walks,
// the exact and control boxes, the orientation before and after reversal, and the
// components a load without recursion reports.
//   outline_ops_dump FONT
// Glyphs are loaded unscaled (font units) and walked with shift 1, so that the
// implied on-curve points between two conic controls come out exact.
//   G <index> M x y|L x y|Q cx cy x y|C c1x c1y c2x c2y x y ...
//   B <index> xMin yMin xMax yMax (exact box) xMin yMin xMax yMax (control box)
//   O <index> <orientation> <orientation once reversed>
//   S <index> <format> [glyph,flags,arg1,arg2,xx,xy,yx,yy ...] end
#include <stdio.h>

#include "ombrel/ombrel.h"
#include "ombrel/outline.h"
#include "tests/tools/opened_face.h"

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

void DumpOutline(OB_Face face, OB_Int32 i) {
  OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), OB_LOAD_NO_SCALE);
  if (error) {
    printf("G %d err=%d\n", i, error);
    return;
  }
  OB_Outline* outline = &face->glyph->outline;
  const OB_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 1, 0};
  printf("G %d", i);
  error = KZ_OB_Outline_Decompose(outline, &funcs, stdout);
  printf(error ? " err=%d\n" : "\n", error);

  OB_BBox box = {0, 0, 0, 0}, cbox;
  error = KZ_OB_Outline_Get_BBox(outline, &box);
  KZ_OB_Outline_Get_CBox(outline, &cbox);
  printf("B %d %d %d %d %d %d %d %d %d%s\n", i, box.xMin, box.yMin, box.xMax, box.yMax, cbox.xMin,
         cbox.yMin, cbox.xMax, cbox.yMax, error ? " err" : "");

  const OB_Orientation orientation = KZ_OB_Outline_Get_Orientation(outline);
  KZ_OB_Outline_Reverse(outline);
  printf("O %d %d %d\n", i, orientation, KZ_OB_Outline_Get_Orientation(outline));
}

// Without recursion a composite comes back as its list of components.
void DumpComponents(OB_Face face, OB_Int32 i) {
  OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), OB_LOAD_NO_RECURSE);
  if (error) {
    printf("S %d err=%d\n", i, error);
    return;
  }
  const OB_UInt32 format = face->glyph->format;
  printf("S %d %c%c%c%c", i, static_cast<char>(format >> 24), static_cast<char>(format >> 16),
         static_cast<char>(format >> 8), static_cast<char>(format));
  for (OB_UInt32 k = 0;; k++) {
    OB_Int32 index, arg1, arg2;
    OB_UInt32 flags;
    OB_Matrix m;
    if (KZ_OB_Get_SubGlyph_Info(face->glyph, k, &index, &flags, &arg1, &arg2, &m)) {
      printf(k == face->glyph->num_subglyphs ? " end\n" : " err\n");
      return;
    }
    printf(" %d,%u,%d,%d,%d,%d,%d,%d", index, flags, arg1, arg2, m.xx, m.xy, m.yx, m.yy);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT\n", argv[0]);
    return 2;
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();
  printf("F glyphs=%d\n", face->num_glyphs);
  for (OB_Int32 i = 0; i < face->num_glyphs; i++) {
    DumpOutline(face, i);
    DumpComponents(face, i);
  }
  return 0;
}
