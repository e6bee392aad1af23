// Prints every embedded bitmap of every strike of a font, as the face's driver loads
// it, for tests/sfnt/embedded_bitmaps_crosscheck.py:
//   S index x_ppem y_ppem ascender descender height max_advance   (the strike's metrics)
//   G glyph mode rows width pitch left top w h hbx hby hadv vbx vby vadv rows-in-hex
//   N glyph error        the glyph has no bitmap in the strike (error 0: an outline)
#include <stdio.h>

#include "engine/build_config.h"
#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "ombrel/sfnt.h"
#include "tests/tools/opened_face.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT\n", argv[0]);
    return 2;
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();
  OB_Error error = 0;
  for (OB_Int32 s = 0; s < face->num_fixed_sizes; s++) {
#if OMBREL_LEVEL_LEGACY
    // The legacy level picks strikes by pixel size; its strikes are given as
    // ppemX by ppemY pixels.
    const OB_Bitmap_Size& strike = face->available_sizes[s];
    error = KZ_OB_Set_Pixel_Sizes(face, static_cast<OB_UInt32>(strike.width),
                                  static_cast<OB_UInt32>(strike.height));
#else
    error = KZ_OB_Select_Size(face, s);
#endif
    if (error) {
      printf("E select %d %d\n", s, error);
      continue;
    }
    // The strike's own metrics, as the SFNT module gives them (a scalable face's
    // size takes scaled outline metrics instead).
    OB_Size_Metrics m = {};
    const SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
    error = sface->sfnt->strike_size_metrics(sface, static_cast<OB_UInt32>(s), &m);
    if (error) printf("E metrics %d %d\n", s, error);
    printf("S %d %u %u %d %d %d %d\n", s, m.x_ppem, m.y_ppem, m.ascender, m.descender, m.height,
           m.max_advance);
    for (OB_Int32 i = 0; i < face->num_glyphs; i++) {
      OB_GlyphSlot slot = face->glyph;
      error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), OB_LOAD_DEFAULT);
      if (error || slot->format != OB_GLYPH_FORMAT_BITMAP) {
        printf("N %d %d\n", i, error);
        continue;
      }
      const OB_Bitmap& b = slot->bitmap;
      const OB_Glyph_Metrics& g = slot->metrics;
      printf("G %d %d %ld %ld %d %d %d %d %d %d %d %d %d %d %d", i, b.pixel_mode,
             static_cast<long>(b.rows), static_cast<long>(b.width), b.pitch, slot->bitmap_left,
             slot->bitmap_top, g.width, g.height, g.horiBearingX, g.horiBearingY, g.horiAdvance,
             g.vertBearingX, g.vertBearingY, g.vertAdvance);
      const long rows = static_cast<long>(b.rows), pitch = b.pitch;
      for (long r = 0; r < rows; r++) {
        printf(" ");
        for (long k = 0; k < pitch; k++) printf("%02x", b.buffer[r * pitch + k]);
      }
      printf("\n");
    }
  }
  printf("END\n");
  return 0;
}
