// Prints what the auto-fitter measures on a face: the script byte of every
// glyph, and for the latin, CJK and indic classes the standard widths of both
// axes, the blue zones and the digits flag.
//
// usage: autofit_metrics_dump FONT
// output: "F upem=U glyphs=N", "G " followed by one hex byte per glyph, then per
// class "M script=S digits=D" with "W axis=A std=W threshold=T widths..." for
// both axes and "B ref=R shoot=O flags=F" per blue zone.
#include <stdio.h>

#include "autofit/loader.h"
#include "engine/module_classes.h"
#include "ombrel/ombrel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT\n", argv[0]);
    return 2;
  }
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) return 1;
  OB_Face face = nullptr;
  if (KZ_OB_New_Face(library, argv[1], 0, &face) || KZ_OB_Set_Pixel_Sizes(face, 0, 16)) {
    printf("E open\n");
    return 1;
  }
  AF_FaceGlobals globals = nullptr;
  if (AF_Globals_Create(face, &globals)) {
    printf("E globals\n");
    return 1;
  }
  printf("F upem=%u glyphs=%d\n", face->units_per_EM, globals->glyph_count);
  printf("G ");
  for (OB_Int32 i = 0; i < globals->glyph_count; i++) printf("%02x", globals->glyph_scripts[i]);
  printf("\n");
  for (OB_UInt32 script = AF_SCRIPT_LATIN; script < AF_SCRIPT_MAX; script++) {
    AF_Script_Metrics root = nullptr;
    if (AF_Globals_Script_Metrics(globals, 0, script, &root)) {
      printf("E metrics %u\n", script);
      continue;
    }
    AF_LatinMetrics m = reinterpret_cast<AF_LatinMetrics>(root);
    printf("M script=%u digits=%d\n", root->clazz->script, root->digits_have_same_width);
    for (int a = 0; a < AF_DIMENSION_MAX; a++) {
      const AF_LatinAxisRec& axis = m->axis[a];
      printf("W axis=%d std=%d threshold=%d", a, axis.standard_width, axis.edge_distance_threshold);
      for (OB_Int32 n = 0; n < axis.width_count; n++) printf(" %d", axis.widths[n].org);
      printf("\n");
    }
    const AF_LatinAxisRec& v = m->axis[AF_DIMENSION_VERT];
    for (OB_Int32 n = 0; n < v.blue_count; n++)
      printf("B ref=%d shoot=%d flags=%u\n", v.blues[n].ref.org, v.blues[n].shoot.org,
             v.blues[n].flags);
  }
  AF_Globals_Release(globals);
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
  return 0;
}
