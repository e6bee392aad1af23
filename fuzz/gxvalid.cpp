// The GX/AAT and classic-kern validators on arbitrary bytes. The first byte chooses
// the check: 0 to 9 one GX table (in output-slot order: feat, mort, morx, bsln,
// just, kern, opbd, trak, prop, lcar), 10 to 13 'kern' as a classic table with the
// dialects (byte - 10) << 14; the rest is the table. The checks consult a small
// TrueType face (glyph count, names, glyph points). The table is copied into a
// block of exactly its size, so that any read past it shows under the sanitizer.
#include <stddef.h>
#include <stdint.h>

#include "engine/module_classes.h"
#include "fuzz/fuzz_host.h"
#include "gxvalid/table_checks.h"
#include "ombrel/ombrel.h"

namespace {

#include "fuzz/gxvalid_base_font.inc"

constexpr uint8_t kClassicSelector = 10, kSelectors = 14;
constexpr int kDialectShift = 14;

struct Face {
  OB_Library library = nullptr;
  OB_Face face = nullptr;
  Face() {
    if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return;
    KZ_OB_Add_Default_Modules(library);
    KZ_OB_Add_Module(library, &gxv_module_class);
    if (KZ_OB_New_Memory_Face(library, kBaseFont, static_cast<OB_Int32>(sizeof kBaseFont), 0,
                              &face) == 0)
      KZ_OB_Set_Pixel_Sizes(face, 0, 20);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Face face;
  if (!face.face || size < 1) return 0;
  const uint8_t selector = data[0] % kSelectors;
  fuzz_host::ExactCopy table(data + 1, size - 1);
  if (!table.ok()) return 0;
  const OB_Byte* bytes = table.size() ? table.data() : nullptr;
  const OB_UInt32 length = static_cast<OB_UInt32>(table.size());
  if (selector >= kClassicSelector)
    GXV_Validate_Classic_Kern(face.face, bytes, length,
                              static_cast<OB_UInt32>(selector - kClassicSelector) << kDialectShift);
  else
    GXV_Validate_Table(face.face, static_cast<GXV_Table>(selector), bytes, length);
  return 0;
}
