// Prints what the engine loads for every glyph of a font, one line a glyph, for the
// cross-checks in tests/truetype/check_outlines.py.
//   truetype_outline_dump FONT [PPEM [hinted]]
// Without PPEM the glyphs are loaded unscaled (font units). Glyphs are loaded as a
// host loads them; the metrics printed are those the host sees (snapped when
// hinted).
#include <stdio.h>
#include <stdlib.h>

#include "ombrel/ombrel.h"
#include "tests/tools/opened_face.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FONT [PPEM [hinted]]\n", argv[0]);
    return 2;
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();
  OB_Error error = 0;
  int ppem = argc > 2 ? atoi(argv[2]) : 0;
  bool hinted = argc > 3;
  OB_Int32 flags = OB_LOAD_NO_SCALE;
  if (ppem) {
    error = KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem));
    if (error) {
      printf("E size %d\n", error);
      return 1;
    }
    flags = hinted ? OB_LOAD_DEFAULT : OB_LOAD_NO_HINTING;
    flags |= OB_LOAD_NO_BITMAP;
  }
  printf("F upem=%d glyphs=%d flags=%d xs=%d ys=%d\n", face->units_per_EM, face->num_glyphs,
         face->face_flags, face->size ? face->size->metrics.x_scale : 0,
         face->size ? face->size->metrics.y_scale : 0);
  for (OB_Int32 i = 0; i < face->num_glyphs; i++) {
    error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), flags);
    OB_GlyphSlot slot = face->glyph;
    if (error) {
      printf("G %d err=%d\n", i, error);
      continue;
    }
    const OB_Outline& o = slot->outline;
    printf("G %d adv=%d lin=%d n=%d c=%d ends=", i, slot->metrics.horiAdvance,
           slot->linearHoriAdvance, o.n_points, o.n_contours);
    for (int c = 0; c < o.n_contours; c++) printf(c ? ",%d" : "%d", o.contours[c]);
    printf(" pts=");
    for (int p = 0; p < o.n_points; p++)
      printf(p ? ";%d,%d,%d" : "%d,%d,%d", o.points[p].x, o.points[p].y, o.tags[p] & 1);
    printf("\n");
  }
  return 0;
}
