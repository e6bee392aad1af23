// Prints a BDF or PCF font as the engine loads it, for
// tests/bdf/bitmap_fonts_crosscheck.py. Property names to query come one a line
// on standard input.
//   F driver num_glyphs face_flags style_flags
//   N family|-
//   Y style
//   S height width size x_ppem y_ppem ascender descender max_advance
//   C charset_encoding|- charset_registry|-
//   M encoding platform_id encoding_id          (one per character map)
//   P name type value|-                          (type 0: absent)
//   G code glyph left top rows width advance hbx hby w h vbx vby vadv mode rows-in-hex
//      (rows cut to (width + 7) / 8 bytes: the same for every row padding)
//   D glyph ...                                  (glyph 0, the default glyph, as G without a code)
//   E what error
#include <stdio.h>
#include <string.h>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"

namespace {

void PrintGlyph(OB_GlyphSlot slot) {
  const OB_Bitmap& b = slot->bitmap;
  const OB_Glyph_Metrics& m = slot->metrics;
  printf(" %d %d %d %d %d %d %d %d %d %d %d %d %d", slot->bitmap_left, slot->bitmap_top, b.rows,
         b.width, m.horiAdvance, m.horiBearingX, m.horiBearingY, m.width, m.height, m.vertBearingX,
         m.vertBearingY, m.vertAdvance, b.pixel_mode);
  const int bytes = b.pixel_mode == OB_PIXEL_MODE_MONO ? (b.width + 7) / 8 : b.pitch;
  for (int r = 0; r < b.rows; r++) {
    printf(" ");
    for (int k = 0; k < bytes; k++) printf("%02x", b.buffer[r * b.pitch + k]);
  }
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT < property-names\n", argv[0]);
    return 2;
  }
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) return 1;
#if OMBREL_LEVEL_CURRENT
  KZ_OB_Add_Module(library, reinterpret_cast<const OB_Module_Class*>(&pcf_driver_class));
#endif
  OB_Face face = nullptr;
  OB_Error error = KZ_OB_New_Face(library, argv[1], 0, &face);
  if (error) {
    printf("E open %d\n", error);
    KZ_OB_Done_Ombrel(library);
    return 1;
  }
  printf("F %s %d %d %d\n", face->driver->root.clazz->module_name, face->num_glyphs,
         face->face_flags, face->style_flags);
  printf("N %s\n", face->family_name ? face->family_name : "-");
  printf("Y %s\n", face->style_name ? face->style_name : "-");
  error = KZ_OB_Select_Size(face, 0);
  if (error) printf("E select %d\n", error);
  const OB_Bitmap_Size& s = face->available_sizes[0];
  const OB_Size_Metrics& sm = face->size->metrics;
  printf("S %d %d %d %d %d %ld %ld %ld\n", s.height, s.width, s.size, s.x_ppem, s.y_ppem,
         static_cast<long>(sm.ascender), static_cast<long>(sm.descender),
         static_cast<long>(sm.max_advance));
  const char* encoding = nullptr;
  const char* registry = nullptr;
  error = KZ_OB_Get_BDF_Charset_ID(face, &encoding, &registry);
  if (error) printf("E charset %d\n", error);
  printf("C %s %s\n", encoding ? encoding : "-", registry ? registry : "-");
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    const OB_CharMap map = face->charmaps[i];
    printf("M %u %u %u%s\n", map->encoding, map->platform_id, map->encoding_id,
           map == face->charmap ? " current" : "");
  }

  char name[4096];
  while (fgets(name, sizeof name, stdin)) {
    name[strcspn(name, "\r\n")] = 0;
    if (!name[0]) continue;
    BDF_PropertyRec prop = {};
    error = KZ_OB_Get_BDF_Property(face, name, &prop);
    if (error) {
      printf("P %s 0 -\n", name);
    } else if (prop.type == BDF_PROPERTY_TYPE_ATOM) {
      printf("P %s 1 %s\n", name, prop.u.atom ? prop.u.atom : "");
    } else if (prop.type == BDF_PROPERTY_TYPE_INTEGER) {
      printf("P %s 2 %d\n", name, prop.u.integer);
    } else {
      printf("P %s 3 %u\n", name, prop.u.cardinal);
    }
  }

  if (!face->charmap && face->num_charmaps > 0) KZ_OB_Set_Charmap(face, face->charmaps[0]);
  if (KZ_OB_Load_Glyph(face, 0, OB_LOAD_DEFAULT) == 0) {
    printf("D 0");
    PrintGlyph(face->glyph);
  }
  OB_UInt32 gindex = 0;
  OB_UInt32 code = KZ_OB_Get_First_Char(face, &gindex);
  while (gindex != 0) {
    error = KZ_OB_Load_Glyph(face, gindex, OB_LOAD_DEFAULT);
    if (error) {
      printf("E load %u %d\n", gindex, error);
    } else {
      printf("G %u %u", code, gindex);
      PrintGlyph(face->glyph);
    }
    OB_UInt32 next = KZ_OB_Get_Next_Char(face, code, &gindex);
    if (gindex && next <= code) {
      printf("E order %u %u\n", code, next);
      break;
    }
    code = next;
  }
  printf("END\n");
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
  return 0;
}
