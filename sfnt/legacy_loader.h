// The legacy level's "sfnt" loader interface: the common slots, then those of the
// older character-map and strike design that its drivers call.
#ifndef OMBREL_SFNT_LEGACY_LOADER_H
#define OMBREL_SFNT_LEGACY_LOADER_H

#include "ombrel/sfnt.h"
#include "sfnt/legacy_cmap.h"

typedef OB_Error (*SFNT_Load_CharMap_Func)(SFNT_Face face, SFNT_Legacy_CharMap charmap,
                                           OB_Stream stream);
typedef OB_Error (*SFNT_Free_CharMap_Func)(SFNT_Face face, SFNT_Legacy_CharMap charmap);
typedef OB_Error (*SFNT_Pick_Strike_Func)(SFNT_Face face, OB_Int32 x_ppem, OB_Int32 y_ppem,
                                          OB_UInt32* strike_index);

struct SFNT_Legacy_Loader_Interface {
  SFNT_Loader_Interface base;
  SFNT_Load_Func load_charmap_directory; /* SFNT_Read_CMapDirectory */
  SFNT_Load_CharMap_Func load_charmap;   /* SFNT_CMapTable_Build */
  SFNT_Free_CharMap_Func free_charmap;   /* SFNT_CMapTable_Release */
  SFNT_Pick_Strike_Func pick_strike;     /* SFNT_EBLC_PickStrike */
};

// The legacy slots of a face's loader interface (the legacy level only).
inline const SFNT_Legacy_Loader_Interface* SFNT_Legacy_Interface(SFNT_Face face) {
  return reinterpret_cast<const SFNT_Legacy_Loader_Interface*>(face->sfnt);
}

#endif
