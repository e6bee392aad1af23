// Internals shared by the character-map classes of the "sfnt" module.
#ifndef OMBREL_SFNT_CMAP_INTERNAL_H
#define OMBREL_SFNT_CMAP_INTERNAL_H

#include "sfnt/cmap.h"

namespace sfnt {
inline SFNT_CMap AsSfnt(OB_CMap cmap) { return reinterpret_cast<SFNT_CMap>(cmap); }
}  // namespace sfnt

// Format 4 with its segment iterator.
struct SFNT_CMap4Rec {
  SFNT_CMapRec cmap;
  OB_UInt32 cur_charcode;  // 0xFFFFFFFF: none
  OB_UInt32 cur_gindex;
  OB_UInt32 num_ranges;
  OB_UInt32 cur_range;
  OB_UInt32 cur_start;
  OB_UInt32 cur_end;
  OB_Int32 cur_delta;
  const OB_Byte* cur_values;  // glyph words of the segment; null when it maps by delta
};

// Formats 12 and 13 with their group iterator.
struct SFNT_CMapGroupsRec {
  SFNT_CMapRec cmap;
  OB_Byte valid;
  OB_UInt32 cur_charcode;
  OB_UInt32 cur_gindex;
  OB_UInt32 cur_group;
  OB_UInt32 num_groups;
};

// Format 14 with the result array of its list queries.
struct SFNT_CMap14Rec {
  SFNT_CMapRec cmap;
  OB_UInt32 num_selectors;
  OB_UInt32 max_results;
  OB_UInt32* results;
  OB_Memory memory;
};

// Core part of a class without variation selectors.
#define SFNT_CMAP_CLASS_BASE(size, init, done, char_index, char_next)                          \
  {                                                                                            \
    static_cast<OB_Int32>(size), init, done, char_index, char_next, nullptr, nullptr, nullptr, \
        nullptr, nullptr                                                                       \
  }

OB_Error SFNT_CMap_InitBase(OB_CMap cmap, void* init_data);
[[noreturn]] void SFNT_CMap_Invalid(OB_Validator valid);
void SFNT_CMap_NeedHeader(const OB_Byte* table, OB_UInt32 count, OB_Validator valid);
OB_Error SFNT_CMap_Info16(OB_CharMap charmap, SFNT_CMap_Info* info);
OB_Error SFNT_CMap_Info32(OB_CharMap charmap, SFNT_CMap_Info* info);

extern const SFNT_CMap_ClassRec sfnt_cmap0_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap2_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap4_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap6_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap8_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap10_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap12_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap13_class_rec;
extern const SFNT_CMap_ClassRec sfnt_cmap14_class_rec;

#endif
