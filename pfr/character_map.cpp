// The Unicode character map over the physical font's character records: codes in
// strictly increasing order, glyph index = position + 1.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/face_internal.h"
#include "ombrel/errors.h"
#include "pfr/driver.h"

namespace {
// `cmap` has to stay the first member, because AsPfrCMap casts the generic handle straight to this
// type. The records are borrowed from the face's phy_font and live no longer than it does.
struct PFR_CMapRec {
  OB_CMapRec cmap;
  OB_UInt32 num_chars;
  const PFR_Char* chars;
};
PFR_CMapRec* AsPfrCMap(OB_CMap cmap) { return reinterpret_cast<PFR_CMapRec*>(cmap); }
}  // namespace

OB_Error PFR_CMap_Setup(OB_CMap cmap, void* /*init_data*/) {
  PFR_CMapRec* pcmap = AsPfrCMap(cmap);
  const PFR_PhyFontRec& phy = reinterpret_cast<PFR_Face>(cmap->charmap.face)->phy_font;
  // Both searches below depend on this order. Duplicates are refused as well, so a code has one
  // glyph at most. Zero or one record passes.
  for (OB_UInt32 n = 1; n < phy.num_chars; n++)
    if (phy.chars[n - 1].char_code >= phy.chars[n].char_code) return OB_Err_Invalid_Table;
  pcmap->num_chars = phy.num_chars;
  pcmap->chars = phy.chars;
  return OB_Err_Ok;
}

// With codes 65, 66, 70, looking up 66 gives glyph 2 and 67 gives 0, meaning no glyph.
OB_UInt32 PFR_CMap_Lookup(OB_CMap cmap, OB_UInt32 char_code) {
  const PFR_CMapRec* pcmap = AsPfrCMap(cmap);
  OB_UInt32 lo = 0, hi = pcmap->num_chars;
  while (lo < hi) {
    const OB_UInt32 mid = lo + (hi - lo) / 2;
    const OB_UInt32 code = pcmap->chars[mid].char_code;
    if (code == char_code) return mid + 1;
    if (code < char_code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

// Steps through the codes in order; the input code need not be in the map. With codes 65, 66, 70,
// a call with 67 stores 70 and returns 3.
OB_UInt32 PFR_CMap_Next_Code(OB_CMap cmap, OB_UInt32* char_code) {
  const PFR_CMapRec* pcmap = AsPfrCMap(cmap);
  // The first record whose code is above *char_code.
  OB_UInt32 lo = 0, hi = pcmap->num_chars;
  while (lo < hi) {
    const OB_UInt32 mid = lo + (hi - lo) / 2;
    if (pcmap->chars[mid].char_code <= *char_code)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Past the last code, both the stored code and the result become 0, which ends the walk.
  if (lo < pcmap->num_chars) {
    *char_code = pcmap->chars[lo].char_code;
    return lo + 1;
  }
  *char_code = 0;
  return 0;
}

const OB_CMap_ClassRec PFR_CMap_Class = {
    .size = sizeof(PFR_CMapRec),
    .init = PFR_CMap_Setup,
    .done = nullptr,
    .char_index = PFR_CMap_Lookup,
    .char_next = PFR_CMap_Next_Code,
    .char_var_index = nullptr,
    .char_var_default = nullptr,
    .variant_list = nullptr,
    .charvariant_list = nullptr,
    .variantchar_list = nullptr,
};
#endif
