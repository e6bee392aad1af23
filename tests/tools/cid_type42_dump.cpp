// Prints what the engine reads from a CID-keyed Type 1 or a Type 42 font, for
// tests/cid/check_cid.py and tests/type42/check_type42.py:
//   cid_type42_dump FONT [--ppem N] [--hinted] [--sfnt-out FILE]
// F: face fields; N: names; I: font info; R: registry, ordering, supplement;
// G: one glyph a line (advance, contour ends, points with their tags), unscaled
// unless --ppem. --sfnt-out writes the sfnt data a Type 42 face assembled.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/ombrel.h"
#include "type42/t42_objects.h"

namespace {

// Optional strings print as "-", because passing a null pointer to %s is undefined; an empty
// string still prints as nothing.
const char* Str(const char* s) { return s ? s : "-"; }

}  // namespace

// Returns 2 for bad usage and 1 when setup, opening, sizing or the sfnt write fails. A glyph that
// fails to load only gets an err= line, so the exit status can still be 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FONT [--ppem N] [--hinted] [--sfnt-out FILE]\n", argv[0]);
    return 2;
  }
  int ppem = 0;
  bool hinted = false;
  const char* sfnt_out = nullptr;
  // ++i consumes an option's value: with "FONT --ppem 12 --hinted", i=2 matches --ppem, 12 is read
  // at 3 and the loop resumes at 4. Unknown options, and a value option that comes last, are
  // ignored.
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "--ppem") && i + 1 < argc)
      ppem = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--hinted"))
      hinted = true;
    else if (!strcmp(argv[i], "--sfnt-out") && i + 1 < argc)
      sfnt_out = argv[++i];
  }
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) return 1;
  // Drivers are registered before the face is opened, so that they can take part in recognising
  // the font.
  KZ_OB_Add_Module(library, &CID_Driver_Class.root);
#if OMBREL_LEVEL_CURRENT
  KZ_OB_Add_Module(library, &T42_Driver_Class.root);  // no "type42" at the legacy level
#endif
  OB_Face face = nullptr;
  OB_Error error = KZ_OB_New_Face(library, argv[1], 0, &face);
  if (error) {
    printf("E open %d\n", error);
    KZ_OB_Done_Ombrel(library);
    return 1;
  }
  const char* format = KZ_OB_Get_X11_Font_Format(face);
  printf(
      "F format=%s upem=%d glyphs=%d flags=%d style=%d bbox=%d,%d,%d,%d asc=%d desc=%d "
      "height=%d ulpos=%d ulthick=%d\n",
      Str(format), face->units_per_EM, face->num_glyphs, face->face_flags, face->style_flags,
      face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax, face->ascender,
      face->descender, face->height, face->underline_position, face->underline_thickness);
  printf("N family=%s|style=%s|psname=%s\n", Str(face->family_name), Str(face->style_name),
         Str(KZ_OB_Get_Postscript_Name(face)));
  PS_FontInfoRec info;
  if (!KZ_OB_Get_PS_Font_Info(face, &info))
    printf("I version=%s|notice=%s|fullname=%s|familyname=%s|weight=%s|fstype=%d\n",
           Str(info.version), Str(info.notice), Str(info.full_name), Str(info.family_name),
           Str(info.weight), KZ_OB_Get_FSType_Flags(face));
  const char* registry = nullptr;
  const char* ordering = nullptr;
  OB_Int32 supplement = 0;
  if (!KZ_OB_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement))
    printf("R %s %s %d\n", Str(registry), Str(ordering), supplement);

  // The format test guards the cast below: only a Type 42 face has the T42_FontFace layout. format
  // can be null, hence the check before strcmp.
  if (sfnt_out && format && !strcmp(format, "Type 42")) {
    const T42_FontFace* t42 = reinterpret_cast<const T42_FontFace*>(face);
    FILE* f = fopen(sfnt_out, "wb");
    // With an item size of 1, fwrite returns a byte count, so a short write shows up as a mismatch
    // with ttf_size.
    if (!f || fwrite(t42->ttf_data, 1, t42->ttf_size, f) != t42->ttf_size) return 1;
    fclose(f);
  }

  // --hinted matters only with a nonzero --ppem; atoi turns non-numeric text into 0, which leaves
  // the output unscaled.
  OB_Int32 flags = OB_LOAD_NO_SCALE;
  if (ppem) {
    if (KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem))) return 1;
    flags = hinted ? OB_LOAD_DEFAULT : OB_LOAD_NO_HINTING;
  }
  for (OB_Int32 i = 0; i < face->num_glyphs; i++) {
    OB_Error e = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(i), flags);
    if (e) {
      printf("G %d err=%d\n", i, e);
      continue;
    }
    OB_GlyphSlot slot = face->glyph;
    const OB_Outline& o = slot->outline;
    printf("G %d adv=%d vadv=%d n=%d c=%d ends=", i, slot->metrics.horiAdvance,
           slot->metrics.vertAdvance, o.n_points, o.n_contours);
    for (int c = 0; c < o.n_contours; c++) printf(c ? ",%d" : "%d", o.contours[c]);
    printf(" pts=");
    // The mask keeps the two low tag bits, so a tag of 33 prints as 1.
    for (int p = 0; p < o.n_points; p++)
      printf(p ? ";%d,%d,%d" : "%d,%d,%d", o.points[p].x, o.points[p].y, o.tags[p] & 3);
    printf("\n");
  }
  // The face goes before the library that opened it.
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
  return 0;
}
