// What the fuzz targets of PostScript-keyed faces (CID-keyed Type 1, Type 42) share:
// one driver over the input, its PostScript and CID queries and glyph names, and
// the first glyphs loaded unscaled, without recursion, scaled and hinted, and
// rendered.
#ifndef OMBREL_FUZZ_POSTSCRIPT_FACE_H_
#define OMBREL_FUZZ_POSTSCRIPT_FACE_H_

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "fuzz/fuzz_host.h"
#include "ombrel/ombrel.h"

namespace postscript_face {

inline constexpr OB_Int32 kMaxGlyphs = 64;

// Loads the first glyphs with `flags`, rendering scaled outlines gray or mono.
inline void LoadGlyphs(OB_Face face, OB_Int32 flags) {
  OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (OB_Int32 g = 0; g < count; g++) {
    if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), flags)) continue;
    if (face->glyph->format == OB_GLYPH_FORMAT_OUTLINE && !(flags & OB_LOAD_NO_SCALE))
      KZ_OB_Render_Glyph(face->glyph, OB_LOAD_TARGET_MODE(flags) == OB_RENDER_MODE_MONO
                                          ? OB_RENDER_MODE_MONO
                                          : OB_RENDER_MODE_NORMAL);
  }
}

inline void Exercise(OB_Face face) {
  PS_FontInfoRec info;
  PS_PrivateRec priv;
  KZ_OB_Get_PS_Font_Info(face, &info);
  KZ_OB_Get_PS_Font_Private(face, &priv);
  KZ_OB_Get_Postscript_Name(face);
  const char* registry = nullptr;
  const char* ordering = nullptr;
  OB_Int32 supplement = 0;
  KZ_OB_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement);
  char name[64];
  for (OB_UInt32 g : {0u, 1u, 2u}) KZ_OB_Get_Glyph_Name(face, g, name, sizeof name);
  KZ_OB_Get_Name_Index(face, const_cast<char*>("A"));
  if (face->num_charmaps > 0) KZ_OB_Get_Char_Index(face, 'A');
  LoadGlyphs(face, OB_LOAD_NO_SCALE);
  LoadGlyphs(face, OB_LOAD_NO_RECURSE);
  for (OB_UInt32 ppem : {11u, 40u}) {
    if (KZ_OB_Set_Pixel_Sizes(face, 0, ppem)) continue;
    LoadGlyphs(face, OB_LOAD_NO_HINTING);
    LoadGlyphs(face, OB_LOAD_DEFAULT);
    LoadGlyphs(face, OB_LOAD_TARGET_MONO);
  }
}

// Opens the input with the default modules and `clazz` registered, through the
// driver `name` alone, and exercises its first face.
inline void FuzzWithDriver(const uint8_t* data, size_t size, const OB_Module_Class* clazz,
                           const char* name) {
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return;
  KZ_OB_Add_Default_Modules(library);
  KZ_OB_Add_Module(library, clazz);
  OB_Module driver = KZ_OB_Get_Module(library, name);
  fuzz_host::ExactCopy input(data, size);
  if (driver && input.ok())
    fuzz_host::ForEachFace(library, driver, input.data(), input.size(), 1, Exercise);
  KZ_OB_Done_Library(library);
}

}  // namespace postscript_face

#endif  // OMBREL_FUZZ_POSTSCRIPT_FACE_H_
