// Prints what the engine reads from a CFF or OpenType-CFF font, for
// tests/cff/check_cff.py:
//   cff_dump FONT [--ppem N] [--charmaps]
// F: face fields; N: names; I: font info; R: CID registry, ordering, supplement
// and the CID-keyed flag; C: character maps; E: codes of the Adobe code map;
// G: one glyph a line (name, CID, advance, contour ends, points with their tags),
// unscaled unless --ppem (then scaled, unhinted). A bare CID-keyed font is walked
// by CID. With --charmaps, M: every code 0..0xFFFF that a map gives a glyph,
// one line a map (index, then code:glyph pairs).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ombrel/ombrel.h"
#include "tests/tools/opened_face.h"

namespace {

const char* Str(const char* s) { return s ? s : "-"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FONT [--ppem N]\n", argv[0]);
    return 2;
  }
  int ppem = 0;
  bool all_codes = false;
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "--ppem") && i + 1 < argc) ppem = atoi(argv[++i]);
    if (!strcmp(argv[i], "--charmaps")) all_codes = true;
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();
  printf("F upem=%d glyphs=%d faces=%d flags=%d style=%d bbox=%d,%d,%d,%d ulpos=%d ulthick=%d\n",
         face->units_per_EM, face->num_glyphs, face->num_faces, face->face_flags, face->style_flags,
         face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax,
         face->underline_position, face->underline_thickness);
  printf("N family=%s|style=%s|psname=%s\n", Str(face->family_name), Str(face->style_name),
         Str(KZ_OB_Get_Postscript_Name(face)));
  PS_FontInfoRec info;
  if (!KZ_OB_Get_PS_Font_Info(face, &info))
    printf(
        "I version=%s|notice=%s|fullname=%s|familyname=%s|weight=%s|italicangle=%d|"
        "fixed=%d|ulpos=%d|ulthick=%d\n",
        Str(info.version), Str(info.notice), Str(info.full_name), Str(info.family_name),
        Str(info.weight), info.italic_angle, info.is_fixed_pitch, info.underline_position,
        info.underline_thickness);
  const char* registry = nullptr;
  const char* ordering = nullptr;
  OB_Int32 supplement = 0;
  OB_Bool is_cid = 0;
  OB_Error ros =
      KZ_OB_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement);
  KZ_OB_Get_CID_Is_Internally_CID_Keyed(face, &is_cid);
  if (!ros) printf("R %s %s %d %d\n", Str(registry), Str(ordering), supplement, is_cid);
  for (int i = 0; i < face->num_charmaps; i++) {
    OB_CharMap map = face->charmaps[i];
    printf("C %d %d\n", map->platform_id, map->encoding_id);
    if (all_codes) {
      KZ_OB_Set_Charmap(face, map);
      printf("M %d", i);
      for (OB_UInt32 code = 0; code <= 0xFFFF; code++) {
        OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, code);
        if (glyph) printf(" %u:%u", code, glyph);
      }
      printf("\n");
    }
    if (map->platform_id != 7) continue;
    KZ_OB_Set_Charmap(face, map);
    for (OB_UInt32 code = 0; code < 256; code++) {
      OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, code);
      if (glyph) printf("E %u %u\n", code, glyph);
    }
  }
  OB_Int32 flags = OB_LOAD_NO_SCALE | OB_LOAD_LINEAR_DESIGN;
  if (ppem) {
    if (KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem))) return 1;
    flags = OB_LOAD_NO_HINTING;
    printf("S xs=%d ys=%d\n", face->size->metrics.x_scale, face->size->metrics.y_scale);
  }
  bool by_cid = (face->face_flags & OB_FACE_FLAG_CID_KEYED) != 0;
  char name[256];
  for (OB_Int32 i = 0; i < face->num_glyphs; i++) {
    name[0] = '\0';
    if (!by_cid) KZ_OB_Get_Glyph_Name(face, static_cast<OB_UInt32>(i), name, sizeof name);
    OB_UInt32 cid = 0;
    if (!by_cid && ros == 0) KZ_OB_Get_CID_From_Glyph_Index(face, static_cast<OB_UInt32>(i), &cid);
    if (by_cid) cid = static_cast<OB_UInt32>(i);
    OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), flags);
    if (error) {
      printf("G %d %s cid=%u err=%d\n", i, name[0] ? name : "-", cid, error);
      continue;
    }
    OB_GlyphSlot slot = face->glyph;
    const OB_Outline& o = slot->outline;
    printf("G %d %s cid=%u adv=%d lin=%d n=%d c=%d ends=", i, name[0] ? name : "-", cid,
           slot->metrics.horiAdvance, slot->linearHoriAdvance, o.n_points, o.n_contours);
    for (int c = 0; c < o.n_contours; c++) printf(c ? ",%d" : "%d", o.contours[c]);
    printf(" pts=");
    for (int p = 0; p < o.n_points; p++)
      printf(p ? ";%d,%d,%d" : "%d,%d,%d", o.points[p].x, o.points[p].y, o.tags[p] & 3);
    printf("\n");
  }
  return 0;
}
