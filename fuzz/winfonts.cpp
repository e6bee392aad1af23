// Arbitrary bytes opened as a Windows font by the "winfonts" driver alone (bare
// FNT, NE or PE executable): the font count, then a few faces with their header,
// character map walk, size requests and every glyph loaded. The bytes are copied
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

void Exercise(OB_Face face) {
  FNT_Header header;
  KZ_OB_Get_WinFNT_Header(face, &header);
  fuzz_host::WalkCharacters(face, kMaxCharSteps);

  KZ_OB_Select_Size(face, 0);
  KZ_OB_Set_Pixel_Sizes(face, 0, 12);
  KZ_OB_Set_Char_Size(face, 0, 10 * 64, 96, 96);
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_REAL_DIM, 0, 16 * 64, 0, 0};
  KZ_OB_Request_Size(face, &req);
  for (OB_Int32 g = 0; g <= face->num_glyphs && g < 300; g++)
    KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_DEFAULT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_host::ExactCopy copy(data, size);
  if (!copy.ok()) return 0;
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return 0;
  KZ_OB_Add_Module(library, &FNT_Driver_Class.root);
  fuzz_host::ForEachFace(library, KZ_OB_Get_Module(library, "winfonts"), copy.data(), copy.size(),
                         kMaxFaces, Exercise);
  KZ_OB_Done_Library(library);
  return 0;
}
