// Prints the advance queries and the gasp query of a font, for the cross-check
// in tests/engine/check_advances_gasp.py.
//   advance_gasp_dump FONT PPEM
// Lines: "F upem= glyphs= xs= ys=", "U i adv" (unscaled), "S i adv" (16.16 pixels,
// unhinted, through the run query), "1 i adv" (the same through the one-glyph
// query), "P ppem flags" for ppem 1 to 100.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "ombrel/ombrel.h"
#include "tests/tools/opened_face.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FONT PPEM\n", argv[0]);
    return 2;
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();
  OB_Error error = 0;
  error = KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(atoi(argv[2])));
  if (error) {
    printf("E size %d\n", error);
    return 1;
  }
  const OB_UInt32 n = static_cast<OB_UInt32>(face->num_glyphs);
  printf("F upem=%d glyphs=%u xs=%d ys=%d\n", face->units_per_EM, n, face->size->metrics.x_scale,
         face->size->metrics.y_scale);
  std::vector<OB_Fixed> adv(n);
  error = KZ_OB_Get_Advances(face, 0, n, OB_LOAD_NO_SCALE, adv.data());
  if (error) printf("E unscaled %d\n", error);
  for (OB_UInt32 i = 0; !error && i < n; i++) printf("U %u %d\n", i, adv[i]);
  error = KZ_OB_Get_Advances(face, 0, n, OB_LOAD_NO_HINTING, adv.data());
  if (error) printf("E scaled %d\n", error);
  for (OB_UInt32 i = 0; !error && i < n; i++) printf("S %u %d\n", i, adv[i]);
  for (OB_UInt32 i = 0; i < n; i++) {
    OB_Fixed one = 0;
    error = KZ_OB_Get_Advance(face, i, OB_LOAD_NO_HINTING, &one);
    if (error)
      printf("E one %u %d\n", i, error);
    else
      printf("1 %u %d\n", i, one);
  }
  for (OB_UInt32 ppem = 1; ppem <= 100; ppem++)
    printf("P %u %d\n", ppem, KZ_OB_Get_Gasp(face, ppem));
  return 0;
}
