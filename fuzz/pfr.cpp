// Arbitrary bytes opened as a PFR font by the "pfr" driver alone: the logical
// font count, then a few faces with their character map walk, metrics, advances
// and kerning queries, and every glyph loaded as outline and from the strikes. The bytes are copied
// into a block of exactly their size, so that any read past the file shows under
// the address sanitizer.
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "engine/module_classes.h"
#include "fuzz/fuzz_host.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"

namespace {

constexpr OB_Int32 kMaxFaces = 3;
constexpr int kMaxCharSteps = 300;
constexpr OB_Int32 kMaxGlyphs = 300;
constexpr OB_Int32 kMaxStrikes = 4;

void Exercise(OB_Face face) {
  OB_UInt32 outline_resolution = 0, metrics_resolution = 0;
  OB_Fixed x_scale = 0, y_scale = 0;
  KZ_OB_Get_PFR_Metrics(face, &outline_resolution, &metrics_resolution, &x_scale, &y_scale);
  fuzz_host::WalkCharacters(face, kMaxCharSteps);

  for (OB_Int32 g = 0; g <= face->num_glyphs && g < kMaxGlyphs; g++) {
    OB_Pos advance = 0;
    OB_Vector kerning = {};
    KZ_OB_Get_PFR_Advance(face, static_cast<OB_UInt32>(g), &advance);
    KZ_OB_Get_PFR_Kerning(face, static_cast<OB_UInt32>(g), static_cast<OB_UInt32>(g + 1), &kerning);
    KZ_OB_Get_Kerning(face, static_cast<OB_UInt32>(g), 1, OB_KERNING_DEFAULT, &kerning);
    KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_SCALE);
  }
  for (OB_Int32 s = 0; s < face->num_fixed_sizes && s < kMaxStrikes; s++) {
    if (KZ_OB_Select_Size(face, s)) continue;
    for (OB_Int32 g = 0; g <= face->num_glyphs && g < kMaxGlyphs; g++)
      KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_DEFAULT);
  }
  KZ_OB_Set_Pixel_Sizes(face, 0, 23);
  for (OB_Int32 g = 0; g <= face->num_glyphs && g < kMaxGlyphs; g++)
    KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_BITMAP);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_host::ExactCopy copy(data, size);
  if (!copy.ok()) return 0;
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return 0;
  KZ_OB_Add_Module(library, &PFR_Driver_Class.root);
  fuzz_host::ForEachFace(library, KZ_OB_Get_Module(library, "pfr"), copy.data(), copy.size(),
                         kMaxFaces, Exercise);
  KZ_OB_Done_Library(library);
  return 0;
}
