// Arbitrary bytes opened by the "cff" driver alone, as a bare CFF block or an
// OpenType font with CFF outlines: every face of the data, the glyphs loaded
// unscaled, without recursion, scaled and hinted, and rendered; the advances,
// the glyph names, the character maps and the PostScript and CID queries.
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "fuzz/fuzz_host.h"
#include "ombrel/ombrel.h"

namespace {

// Opens the input through a single driver and puts each face it yields through the same sequence
// of queries and loads. Exercise is the callback given to the shared face walk, which opens and
// closes the faces around it. Unscaled work comes first, before any pixel size is set, and the
// scaled loads follow for each size that is accepted. The limits here bound the work one input can
// cause.
constexpr OB_Int32 kMaxGlyphs = 64;
constexpr OB_Int32 kMaxFaces = 4;
constexpr int kMaxCharacters = 64;

void LoadGlyphs(OB_Face face, OB_Int32 flags) {
  OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  for (OB_Int32 g = 0; g < count; g++) {
    if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), flags)) continue;
    // Unscaled outlines are in font units, so they are not rendered. Any target other than mono is
    // rendered as normal.
    if (face->glyph->format == OB_GLYPH_FORMAT_OUTLINE && !(flags & OB_LOAD_NO_SCALE))
      KZ_OB_Render_Glyph(face->glyph, OB_LOAD_TARGET_MODE(flags) == OB_RENDER_MODE_MONO
                                          ? OB_RENDER_MODE_MONO
                                          : OB_RENDER_MODE_NORMAL);
  }
}

void Exercise(OB_Face face) {
  PS_FontInfoRec info;
  KZ_OB_Get_PS_Font_Info(face, &info);
  KZ_OB_Get_Postscript_Name(face);
  const char* registry = nullptr;
  const char* ordering = nullptr;
  OB_Int32 supplement = 0;
  KZ_OB_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement);
  OB_Bool is_cid = 0;
  KZ_OB_Get_CID_Is_Internally_CID_Keyed(face, &is_cid);
  OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
  char name[64];
  for (OB_Int32 g = 0; g < count; g++) {
    OB_UInt32 cid = 0;
    KZ_OB_Get_CID_From_Glyph_Index(face, static_cast<OB_UInt32>(g), &cid);
    // The reverse lookup runs only when the name call succeeded and filled the buffer.
    if (!KZ_OB_Get_Glyph_Name(face, static_cast<OB_UInt32>(g), name, sizeof name))
      KZ_OB_Get_Name_Index(face, name);
  }
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    KZ_OB_Set_Charmap(face, face->charmaps[i]);
    fuzz_host::WalkCharacters(face, kMaxCharacters);
  }
  LoadGlyphs(face, OB_LOAD_NO_SCALE);
  LoadGlyphs(face, OB_LOAD_NO_RECURSE);
  // The array fits because count was capped at the same kMaxGlyphs above.
  OB_Fixed advances[kMaxGlyphs];
  KZ_OB_Get_Advances(face, 0, static_cast<OB_UInt32>(count), OB_LOAD_NO_SCALE, advances);
  for (OB_UInt32 ppem : {11u, 40u}) {
    // A size the face refuses is skipped, and the other is still tried.
    if (KZ_OB_Set_Pixel_Sizes(face, 0, ppem)) continue;
    LoadGlyphs(face, OB_LOAD_NO_HINTING);
    LoadGlyphs(face, OB_LOAD_DEFAULT);
    LoadGlyphs(face, OB_LOAD_TARGET_MONO);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared before the library is created, so the bytes are freed only after the library and its
  // faces are gone.
  fuzz_host::ExactCopy input(data, size);
  if (!input.ok()) return 0;
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return 0;
  KZ_OB_Add_Default_Modules(library);
  OB_Module driver = KZ_OB_Get_Module(library, "cff");
  // A null driver would make the face walk try every registered driver, so the walk is skipped
  // when "cff" is not found.
  if (driver)
    fuzz_host::ForEachFace(library, driver, input.data(), input.size(), kMaxFaces, Exercise);
  KZ_OB_Done_Library(library);
  return 0;
}
