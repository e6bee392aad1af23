// Arbitrary bytes opened as a PFR font by the "pfr" driver alone: the logical
// font count, then a few faces with their character map walk, metrics, advances
// and kerning queries, and every glyph loaded as outline and from the strikes. The bytes are copied
// into a block of exactly their size, so that any read past the file shows under
// the address sanitizer.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "engine/module_classes.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"

namespace {

// Like a host with a budget, refuse single blocks above 32 MB.
constexpr OB_Int32 kMaxBlock = 32 << 20;

void* Alloc(OB_Memory, OB_Int32 size) {
  return size > kMaxBlock ? nullptr : malloc(static_cast<size_t>(size));
}
void Free(OB_Memory, void* block) { free(block); }
void* Realloc(OB_Memory, OB_Int32, OB_Int32 new_size, void* block) {
  return new_size > kMaxBlock ? nullptr : realloc(block, static_cast<size_t>(new_size));
}

OB_MemoryRec_ memory_rec = {nullptr, Alloc, Free, Realloc};

constexpr OB_Int32 kMaxFaces = 3;
constexpr int kMaxCharSteps = 300;
constexpr OB_Int32 kMaxGlyphs = 300;
constexpr OB_Int32 kMaxStrikes = 4;

OB_Error Open(OB_Library library, OB_Module driver, const OB_Byte* data, size_t size,
              OB_Int32 index, OB_Face* aface) {
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
  args.memory_base = data;
  args.memory_size = static_cast<OB_Int32>(size);
  args.driver = driver;
  return KZ_OB_Open_Face(library, &args, index, aface);
}

void Exercise(OB_Face face) {
  OB_UInt32 outline_resolution = 0, metrics_resolution = 0;
  OB_Fixed x_scale = 0, y_scale = 0;
  KZ_OB_Get_PFR_Metrics(face, &outline_resolution, &metrics_resolution, &x_scale, &y_scale);
  OB_UInt32 glyph = 0;
  OB_UInt32 code = KZ_OB_Get_First_Char(face, &glyph);
  for (int step = 0; glyph != 0 && step < kMaxCharSteps; step++)
    code = KZ_OB_Get_Next_Char(face, code, &glyph);
  for (OB_UInt32 c : {0u, 0x20u, 0x41u, 0xFFu, 0x100u, 0xFFFFFFFFu}) KZ_OB_Get_Char_Index(face, c);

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
  if (size > 0x7FFFFFFF) return 0;
  OB_Byte* copy = static_cast<OB_Byte*>(malloc(size ? size : 1));
  if (!copy) return 0;
  if (size) memcpy(copy, data, size);

  OB_Library library = nullptr;
  if (KZ_OB_New_Library(&memory_rec, &library)) {
    free(copy);
    return 0;
  }
  KZ_OB_Add_Module(library, &PFR_Driver_Class.root);
  OB_Module driver = KZ_OB_Get_Module(library, "pfr");
  OB_Face face = nullptr;
  OB_Int32 faces = 1;
  if (!Open(library, driver, copy, size, -1, &face)) {
    faces = face->num_faces;
    KZ_OB_Done_Face(face);
  }
  for (OB_Int32 index = 0; index < faces && index < kMaxFaces; index++) {
    if (Open(library, driver, copy, size, index, &face)) continue;
    Exercise(face);
    KZ_OB_Done_Face(face);
  }
  KZ_OB_Done_Library(library);
  free(copy);
  return 0;
}
