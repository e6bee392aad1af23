// Arbitrary bytes opened as a Type 1 font by the "type1" driver alone: the glyphs
// loaded unscaled, without recursion, scaled and hinted, and rendered; the
// advances, the PostScript dictionaries and the Multiple Masters record queried;
// and the same bytes attached as a metrics file (AFM or PFM).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <initializer_list>

#include "fuzz/fuzz_host.h"
#include "ombrel/ombrel.h"

namespace {

// Opens the input from memory with one named driver and runs a fixed series of calls on its first
// face. A Multiple Masters design, where the font has one, is set before glyphs are loaded, and
// the input is attached as metrics after the last load. LoadGlyphs does each loading pass; a glyph
// or size that fails is skipped so that the rest still runs.
constexpr OB_Int32 kMaxGlyphs = 64;

void LoadGlyphs(OB_Face face, OB_Int32 flags) {
  OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (OB_Int32 g = 0; g < count; g++) {
    if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), flags)) continue;
    // Unscaled outlines are still in font units, so they are loaded but not rendered.
    if (face->glyph->format == OB_GLYPH_FORMAT_OUTLINE && !(flags & OB_LOAD_NO_SCALE))
      KZ_OB_Render_Glyph(face->glyph, OB_LOAD_TARGET_MODE(flags) == OB_RENDER_MODE_MONO
                                          ? OB_RENDER_MODE_MONO
                                          : OB_RENDER_MODE_NORMAL);
  }
}

void Exercise(OB_Face face, const uint8_t* data, size_t size) {
  PS_FontInfoRec info;
  PS_PrivateRec priv;
  KZ_OB_Get_PS_Font_Info(face, &info);
  KZ_OB_Get_PS_Font_Private(face, &priv);
  OB_Multi_Master master;
  if (!KZ_OB_Get_Multi_Master(face, &master)) {
    // Both coordinate arrays hold four entries while the count passed is the font's num_axis, so
    // these calls rely on num_axis being at most four.
    OB_Fixed blend[4] = {0x4000, 0x8000, 0xC000, 0x10000};
    KZ_OB_Set_MM_Blend_Coordinates(face, master.num_axis, blend);
    OB_Int32 design[4] = {master.axis[0].minimum, master.axis[1].maximum, 0, 500};
    KZ_OB_Set_MM_Design_Coordinates(face, master.num_axis, design);
    OB_MM_Var* var = nullptr;
    // On success the record belongs to the caller, who releases it with free.
    if (!KZ_OB_Get_MM_Var(face, &var)) free(var);
  }
  LoadGlyphs(face, OB_LOAD_NO_SCALE);
  LoadGlyphs(face, OB_LOAD_NO_RECURSE);
  OB_Fixed advances[kMaxGlyphs];
  OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  KZ_OB_Get_Advances(face, 0, static_cast<OB_UInt32>(count), OB_LOAD_NO_SCALE, advances);
  for (OB_UInt32 ppem : {11u, 40u}) {
    if (KZ_OB_Set_Pixel_Sizes(face, 0, ppem)) continue;
    LoadGlyphs(face, OB_LOAD_NO_HINTING);
    LoadGlyphs(face, OB_LOAD_DEFAULT);
    LoadGlyphs(face, OB_LOAD_TARGET_MONO);
  }
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY;
  args.memory_base = data;
  args.memory_size = static_cast<OB_Int32>(size);
  // The kerning pair is glyphs 0 and 1, so the face needs at least two glyphs.
  if (!KZ_OB_Attach_Stream(face, &args) && count > 1) {
    OB_Vector kern;
    KZ_OB_Get_Kerning(face, 0, 1, OB_KERNING_UNSCALED, &kern);
    OB_Fixed track;
    KZ_OB_Get_Track_Kerning(face, 12 << 16, 0, &track);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return 0;
  KZ_OB_Add_Default_Modules(library);
  OB_Module driver = KZ_OB_Get_Module(library, "type1");
  OB_Face face = nullptr;
  OB_Open_Args args = {};
  // OB_OPEN_DRIVER limits the attempt to the driver given below, although the default modules are
  // registered as well.
  args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
  args.memory_base = data;
  args.memory_size = static_cast<OB_Int32>(size);
  args.driver = driver;
  if (driver && !KZ_OB_Open_Face(library, &args, 0, &face)) {
    Exercise(face, data, size);
    KZ_OB_Done_Face(face);
  }
  KZ_OB_Done_Library(library);
  return 0;
}
