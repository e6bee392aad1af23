// Arbitrary bytes opened as a memory face by every registered driver: every face
// of a collection (a few), its character maps walked, its strikes selected, and
// its first glyphs loaded unscaled, scaled, hinted and rendered gray and mono.
// The auto-fitter is registered too: the driver's own hinting is asked for with
// the no-auto-hint flag, and one pass per size forces the auto-hinter. At the
// legacy level each face also attaches its own bytes as a metrics file.
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "fuzz/fuzz_host.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"
#if OMBREL_LEVEL_LEGACY
#include "sfnt/legacy_bitmaps.h"
#endif

namespace {

constexpr OB_Int32 kMaxFaces = 3;
constexpr OB_Int32 kMaxGlyphs = 48;
constexpr int kMaxCharSteps = 600;

void WalkCharmaps(OB_Face face) {
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    if (KZ_OB_Set_Charmap(face, face->charmaps[i])) continue;
    KZ_OB_Get_CMap_Format(face->charmaps[i]);
    KZ_OB_Get_CMap_Language_ID(face->charmaps[i]);
    fuzz_host::WalkCharacters(face, kMaxCharSteps);
#if OMBREL_LEVEL_LEGACY
    // The legacy maps have no enumeration: sample the 16-bit codes instead.
    constexpr OB_UInt32 kLegacyCodeStep = 97;
    for (OB_UInt32 c = 0; c <= 0xFFFF; c += kLegacyCodeStep) KZ_OB_Get_Char_Index(face, c);
#endif
  }
#if OMBREL_LEVEL_CURRENT
  // The lists share the map's result buffer: keep the selectors before asking
  // for the characters of one.
  constexpr int kMaxSelectors = 8;
  OB_UInt32 selectors[kMaxSelectors];
  int num_selectors = 0;
  if (const OB_UInt32* list = KZ_OB_Face_GetVariantSelectors(face)) {
    while (num_selectors < kMaxSelectors && list[num_selectors]) {
      selectors[num_selectors] = list[num_selectors];
      num_selectors++;
    }
  }
  for (int i = 0; i < num_selectors; i++) {
    KZ_OB_Face_GetCharVariantIndex(face, 0x41, selectors[i]);
    KZ_OB_Face_GetCharsOfVariant(face, selectors[i]);
  }
#endif
}

void LoadGlyphs(OB_Face face, OB_Int32 flags, bool render) {
  OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (OB_Int32 g = 0; g < count; g++) {
    if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), flags)) continue;
    if (!render) continue;
    OB_UInt32 mode = OB_LOAD_TARGET_MODE(flags) == OB_RENDER_MODE_MONO ? OB_RENDER_MODE_MONO
                                                                       : OB_RENDER_MODE_NORMAL;
    KZ_OB_Render_Glyph(face->glyph, mode);
  }
  if (count > 1) {
    OB_Vector kern;
    KZ_OB_Get_Kerning(face, 0, 1, 0, &kern);
  }
}

void Exercise(OB_Face face) {
#if OMBREL_LEVEL_LEGACY
  // The legacy Type 1 attach scans any file for "KP" lines: the input itself serves.
  if (face->stream && face->stream->base) {
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY;
    args.memory_base = face->stream->base;
    args.memory_size = static_cast<OB_Int32>(face->stream->size);
    KZ_OB_Attach_Stream(face, &args);
  }
#endif
  WalkCharmaps(face);
  if (face->face_flags & OB_FACE_FLAG_SCALABLE) {
    LoadGlyphs(face, OB_LOAD_NO_SCALE, false);
    for (OB_UInt32 ppem : {9u, 16u, 47u}) {
      if (KZ_OB_Set_Pixel_Sizes(face, 0, ppem)) continue;
      LoadGlyphs(face, OB_LOAD_NO_HINTING, true);
      LoadGlyphs(face, OB_LOAD_NO_AUTOHINT, true);
      LoadGlyphs(face, OB_LOAD_NO_AUTOHINT | OB_LOAD_TARGET_MONO, true);
      LoadGlyphs(face, OB_LOAD_FORCE_AUTOHINT, true);
    }
  }
  for (OB_Int32 s = 0; s < face->num_fixed_sizes && s < 4; s++) {
#if OMBREL_LEVEL_LEGACY
    // The legacy level picks strikes by pixel size; its SFNT strikes are given as
    // ppemX by ppemY pixels.
    const OB_Bitmap_Size& strike = face->available_sizes[s];
    const bool sfnt = face->face_flags & OB_FACE_FLAG_SFNT;
    const OB_Pos x_ppem = sfnt ? strike.width : strike.x_ppem >> 6;
    const OB_Pos y_ppem = sfnt ? strike.height : strike.y_ppem >> 6;
    if (KZ_OB_Set_Pixel_Sizes(face, static_cast<OB_UInt32>(x_ppem), static_cast<OB_UInt32>(y_ppem)))
      continue;
#else
    if (KZ_OB_Select_Size(face, s)) continue;
#endif
    LoadGlyphs(face, OB_LOAD_NO_AUTOHINT, true);
#if OMBREL_LEVEL_LEGACY
    LoadGlyphs(face, OB_LOAD_NO_AUTOHINT | SFNT_LEGACY_LOAD_CROP_BITMAP, true);
#endif
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return 0;
  KZ_OB_Add_Default_Modules(library);
  // The legacy level's own "autohinter" leads its default list; a second
  // hinter would take its place.
#if !OMBREL_LEVEL_LEGACY
  KZ_OB_Add_Module(library, &af_autofitter_module_class);
#endif
  // Drivers outside the default list whose formats the corpus holds (the
  // legacy level, built in its 32-bit tree, has no "pfr").
#if OMBREL_LEVEL_CURRENT
  KZ_OB_Add_Module(library, &PFR_Driver_Class.root);
  KZ_OB_Add_Module(library, &CID_Driver_Class.root);
  KZ_OB_Add_Module(library, &T42_Driver_Class.root);
#endif
  fuzz_host::ForEachFace(library, nullptr, data, size, kMaxFaces, Exercise);
  KZ_OB_Done_Library(library);
  return 0;
}
