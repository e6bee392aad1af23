// Arbitrary bytes opened as a PCF face by the "pcf" driver (registered here, as
// a host would): its character map walked, its properties asked for, its strike
// selected and its first and last glyphs loaded and rendered.
#include <stddef.h>
#include <stdint.h>

#include "engine/module_classes.h"
#include "fuzz/fuzz_host.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"

namespace {

constexpr OB_Int32 kMaxGlyphs = 64;
constexpr int kMaxCharSteps = 600;
const char* const kProperties[] = {"FONT_ASCENT", "DEFAULT_CHAR", "FAMILY_NAME", "POINT_SIZE", ""};

void Exercise(OB_Face face) {
  for (const char* name : kProperties) {
    BDF_PropertyRec prop;
    KZ_OB_Get_BDF_Property(face, name, &prop);
  }
  const char* encoding = nullptr;
  const char* registry = nullptr;
  KZ_OB_Get_BDF_Charset_ID(face, &encoding, &registry);
  if (face->num_charmaps > 0) KZ_OB_Set_Charmap(face, face->charmaps[0]);
  fuzz_host::WalkCharacters(face, kMaxCharSteps);
  KZ_OB_Set_Pixel_Sizes(face, 0, 12);
  if (KZ_OB_Select_Size(face, 0)) return;
  OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (OB_Int32 g = 0; g < count; g++) {
    if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_DEFAULT)) continue;
    KZ_OB_Render_Glyph(face->glyph, OB_RENDER_MODE_NORMAL);
  }
  KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(face->num_glyphs - 1), OB_LOAD_DEFAULT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if OMBREL_LEVEL_CURRENT
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return 0;
  KZ_OB_Add_Module(library, reinterpret_cast<const OB_Module_Class*>(&pcf_driver_class));
  KZ_OB_Add_Module(library, reinterpret_cast<const OB_Module_Class*>(&OB_Smooth_Renderer_Class));
  OB_Face face = nullptr;
  if (KZ_OB_New_Memory_Face(library, data, static_cast<OB_Int32>(size), 0, &face) == 0) {
    Exercise(face);
    KZ_OB_Done_Face(face);
  }
  KZ_OB_Done_Library(library);
#else
  (void)data;
  (void)size;
#endif
  return 0;
}
