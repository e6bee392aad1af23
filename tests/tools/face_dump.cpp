// Prints what the engine's core answers about a font through the exported calls,
// for the cross-check in tests/engine/faces_crosscheck.py:
//   face_dump FONT [LEFT RIGHT ...]
// One line per answer: the face, its name records (read through the exports), the
// embedding flags, the scan for flagged TrueType instructions, the character maps
// with the default choice and the variation-selector queries, and the scaled
// metrics of a table of character and pixel sizes; then the kerning of the glyph
// pairs given, in each mode at two sizes.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "tests/tools/opened_face.h"

namespace {

// A zero-terminated list the engine keeps, copied before the next query.
std::vector<OB_UInt32> Copy(const OB_UInt32* list) {
  std::vector<OB_UInt32> out;
  for (; list && *list; list++) out.push_back(*list);
  return out;
}

void PrintCharmaps(OB_Face face) {
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    OB_CharMap charmap = face->charmaps[i];
    const OB_Int32 format = KZ_OB_Get_CMap_Format(charmap);
    printf("charmap %d %u %u %d", i, charmap->platform_id, charmap->encoding_id, format);
    if (format != 14) printf(" %u", KZ_OB_Get_CMap_Language_ID(charmap));
    printf("\n");
  }
  OB_CharMap active = face->charmap;
  printf("active %d\n", active ? KZ_OB_Get_Charmap_Index(active) : -1);
  // Variation-selector maps cannot become active.
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    if (KZ_OB_Get_CMap_Format(face->charmaps[i]) != 14) continue;
    printf("set %d %d\n", i, KZ_OB_Set_Charmap(face, face->charmaps[i]));
  }
  if (face->charmap != active) printf("active changed\n");
  for (OB_UInt32 selector : Copy(KZ_OB_Face_GetVariantSelectors(face))) {
    for (OB_UInt32 code : Copy(KZ_OB_Face_GetCharsOfVariant(face, selector))) {
      printf("variant %u %u %u %d\n", selector, code,
             KZ_OB_Face_GetCharVariantIndex(face, code, selector),
             KZ_OB_Face_GetCharVariantIsDefault(face, code, selector));
    }
  }
}

void PrintMetrics(const char* what, OB_Face face) {
  const OB_Size_Metrics& m = face->size->metrics;
  printf("%s %u %u %d %d %d %d %d %d\n", what, m.x_ppem, m.y_ppem, m.x_scale, m.y_scale, m.ascender,
         m.descender, m.height, m.max_advance);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FONT\n", argv[0]);
    return 2;
  }
  dump::OpenedFace opened(argv[1], "error");
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();
  OB_Error error = 0;
  printf("face upem=%u glyphs=%d sfnt=%d\n", face->units_per_EM, face->num_glyphs,
         (face->face_flags & OB_FACE_FLAG_SFNT) ? 1 : 0);
  printf("fstype %u\n", KZ_OB_Get_FSType_Flags(face));
  printf("patents %d\n", KZ_OB_Face_CheckTrueTypePatents(face));

  const OB_UInt32 count = KZ_OB_Get_Sfnt_Name_Count(face);
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_SfntName name;
    error = KZ_OB_Get_Sfnt_Name(face, i, &name);
    if (error) {
      printf("name %u error %d\n", i, error);
      continue;
    }
    if (!name.string_len) continue;
    printf("name %u %u %u %u ", name.platform_id, name.encoding_id, name.language_id, name.name_id);
    for (OB_UInt32 k = 0; k < name.string_len; k++) printf("%02x", name.string[k]);
    printf("\n");
  }

  PrintCharmaps(face);

  // Character sizes (26.6 points) at resolutions, then pixel sizes.
  static const int kCharSizes[][4] = {
      {0, 12 * 64, 0, 0},
      {12 * 64, 0, 96, 0},
      {10 * 64, 14 * 64, 72, 120},
      {9 * 64 + 32, 0, 300, 300},
      {1, 1, 72, 72},
      {72 * 64, 36 * 64, 600, 1200},
      {4000 * 64, 4000 * 64, 8700, 8700},  // products beyond 32 bits
  };
  for (const auto& c : kCharSizes) {
    error = KZ_OB_Set_Char_Size(face, c[0], c[1], static_cast<OB_UInt32>(c[2]),
                                static_cast<OB_UInt32>(c[3]));
    printf("char %d %d %d %d ", c[0], c[1], c[2], c[3]);
    if (error)
      printf("error %d\n", error);
    else
      PrintMetrics("=", face);
  }
  static const unsigned kPixelSizes[][2] = {{0, 0}, {0, 16}, {13, 0}, {7, 23}, {70000, 70000}};
  for (const auto& p : kPixelSizes) {
    error = KZ_OB_Set_Pixel_Sizes(face, p[0], p[1]);
    printf("pixels %u %u ", p[0], p[1]);
    if (error)
      printf("error %d\n", error);
    else
      PrintMetrics("=", face);
  }

  for (unsigned ppem : {10u, 30u}) {
    if (KZ_OB_Set_Pixel_Sizes(face, 0, ppem)) continue;
    for (int i = 2; i + 1 < argc; i += 2) {
      const OB_UInt32 left = static_cast<OB_UInt32>(strtoul(argv[i], nullptr, 10));
      const OB_UInt32 right = static_cast<OB_UInt32>(strtoul(argv[i + 1], nullptr, 10));
      printf("kern %u %u %u", ppem, left, right);
      for (OB_UInt32 mode : {OB_KERNING_DEFAULT, OB_KERNING_UNFITTED, OB_KERNING_UNSCALED}) {
        OB_Vector v = {0, 0};
        error = KZ_OB_Get_Kerning(face, left, right, mode, &v);
        if (error)
          printf(" error %d", error);
        else
          printf(" %d,%d", v.x, v.y);
      }
      printf("\n");
    }
  }

  return 0;
}
