// Prints what the engine reads from a Type 1 font, for tests/type1/check_type1.py:
//   type1_dump FONT [--ppem N] [--hinted] [--afm FILE]
// F: face fields; I: font info; P: private dictionary; E: the font's encoding
// (code and glyph); G: one glyph a line (advance, contour ends, points with their
// tags), unscaled unless --ppem; K: kerning pairs of an attached metrics file
// between every pair of glyphs with a non-zero value.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ombrel/ombrel.h"
#include "tests/tools/opened_face.h"

namespace {

void PrintArray(const char* name, const OB_Int16* values, int count) {
  // Opens with a space and writes no newline, so calls can be chained onto a line already begun:
  // values -15, 0, 700 under "bluevalues" give " bluevalues=-15,0,700". A count of zero leaves
  // nothing after the equals sign.
  printf(" %s=", name);
  for (int i = 0; i < count; i++) printf(i ? ",%d" : "%d", values[i]);
}

// Passing a null pointer to %s is undefined, so an absent string prints as "-". An empty string
// stays empty and can still be told apart from an absent one.
const char* Str(const char* s) { return s ? s : "-"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FONT [--ppem N] [--hinted] [--afm FILE]\n", argv[0]);
    return 2;
  }
  int ppem = 0;
  bool hinted = false;
  const char* afm = nullptr;
  // Starts at 2 because argv[1] is the font. An option that takes a value consumes the next
  // argument through ++i; if it stands last with no value it is ignored, as is any unknown word.
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "--ppem") && i + 1 < argc)
      ppem = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--hinted"))
      hinted = true;
    else if (!strcmp(argv[i], "--afm") && i + 1 < argc)
      afm = argv[++i];
  }
  dump::OpenedFace opened(argv[1]);
  if (!opened.ok()) return 1;
  OB_Face face = opened.face();

  printf(
      "F upem=%d glyphs=%d flags=%d style=%d bbox=%d,%d,%d,%d asc=%d desc=%d height=%d "
      "maxadv=%d ulpos=%d ulthick=%d\n",
      face->units_per_EM, face->num_glyphs, face->face_flags, face->style_flags, face->bbox.xMin,
      face->bbox.yMin, face->bbox.xMax, face->bbox.yMax, face->ascender, face->descender,
      face->height, face->max_advance_width, face->underline_position, face->underline_thickness);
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
  PS_PrivateRec priv;
  if (!KZ_OB_Get_PS_Font_Private(face, &priv)) {
    // The line stays open here: the arrays below append to it and the fstype field ends it.
    printf(
        "P uniqueid=%d leniv=%d bluescale=%d blueshift=%d bluefuzz=%d stdhw=%d stdvw=%d "
        "forcebold=%d languagegroup=%d expansion=%d",
        priv.unique_id, priv.lenIV, priv.blue_scale, priv.blue_shift, priv.blue_fuzz, priv.std_hw,
        priv.std_vw, priv.force_bold, priv.language_group, priv.expansion_factor);
    PrintArray("bluevalues", priv.blue_values, priv.num_blue_values);
    PrintArray("otherblues", priv.other_blues, priv.num_other_blues);
    PrintArray("familyblues", priv.family_blues, priv.num_family_blues);
    PrintArray("familyotherblues", priv.family_other_blues, priv.num_family_other_blues);
    PrintArray("stemsnaph", priv.stem_snap_h, priv.num_stem_snap_h);
    PrintArray("stemsnapv", priv.stem_snap_v, priv.num_stem_snap_v);
    printf(" fstype=%d\n", KZ_OB_Get_FSType_Flags(face));
  }

  for (int i = 0; i < face->num_charmaps; i++) {
    OB_CharMap map = face->charmaps[i];
    printf("C %d %d\n", map->platform_id, map->encoding_id);
    if (map->platform_id != 7) continue;
    // The lookup below takes no charmap argument, so the map has to be selected first.
    KZ_OB_Set_Charmap(face, map);
    for (OB_UInt32 code = 0; code < 256; code++) {
      OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, code);
      if (glyph) printf("E %u %u\n", code, glyph);
    }
  }

  // Without --ppem these flags stay as they are, so --hinted alone changes nothing.
  OB_Int32 flags = OB_LOAD_NO_SCALE;
  if (ppem) {
    // A width of 0 takes the height's value, so both axes get the same pixel size.
    if (KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem))) return 1;
    flags = hinted ? OB_LOAD_DEFAULT : OB_LOAD_NO_HINTING;
    printf("S xs=%d ys=%d\n", face->size->metrics.x_scale, face->size->metrics.y_scale);
  }
  char name[256];
  for (OB_Int32 i = 0; i < face->num_glyphs; i++) {
    // Fetched before the load so that the error line can carry the name too.
    KZ_OB_Get_Glyph_Name(face, static_cast<OB_UInt32>(i), name, sizeof name);
    OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), flags);
    if (error) {
      printf("G %d %s err=%d\n", i, name, error);
      continue;
    }
    OB_GlyphSlot slot = face->glyph;
    const OB_Outline& o = slot->outline;
    printf("G %d %s adv=%d lin=%d n=%d c=%d ends=", i, name, slot->metrics.horiAdvance,
           slot->linearHoriAdvance, o.n_points, o.n_contours);
    // Each value is the index of a contour's last point, so two contours of four points print 3,7.
    for (int c = 0; c < o.n_contours; c++) printf(c ? ",%d" : "%d", o.contours[c]);
    printf(" pts=");
    // The mask keeps the two low tag bits, which separate on-curve points from control points, and
    // drops the higher ones.
    for (int p = 0; p < o.n_points; p++)
      printf(p ? ";%d,%d,%d" : "%d,%d,%d", o.points[p].x, o.points[p].y, o.tags[p] & 3);
    printf("\n");
  }

  if (afm) {
    OB_Error error = KZ_OB_Attach_File(face, afm);
    // Reads the face flags again, since the F line was printed before the metrics file was
    // attached.
    printf("A err=%d kerning=%d\n", error, (face->face_flags & OB_FACE_FLAG_KERNING) ? 1 : 0);
    if (!error) {
      // Order matters in a pair, so (l, r) and (r, l) are queried separately: 200 glyphs make
      // 40000 queries.
      for (OB_Int32 l = 0; l < face->num_glyphs; l++)
        for (OB_Int32 r = 0; r < face->num_glyphs; r++) {
          OB_Vector k;
          // Unscaled mode keeps the values in font units even when --ppem set a size. k is read
          // only after a successful query.
          if (KZ_OB_Get_Kerning(face, static_cast<OB_UInt32>(l), static_cast<OB_UInt32>(r),
                                OB_KERNING_UNSCALED, &k))
            continue;
          if (k.x || k.y) printf("K %d %d %d %d\n", l, r, k.x, k.y);
        }
    }
  }
  return 0;
}
