// Character-index and kerning entries of the older driver classes, shared by the
// "truetype" and "cff" drivers. A map's arrays are built from the face's stream on
// first use through the "sfnt" module's loader; a build that fails answers glyph 0
// and is tried again on the next call.
#include "engine/build_config.h"

#if OMBREL_LEVEL_LEGACY

#include "ombrel/sfnt.h"
#include "sfnt/kerning.h"
#include "sfnt/legacy_loader.h"
#include "truetype/driver.h"

OB_UInt32 TT_CharMap_MapCode(OB_CharMap charmap, OB_UInt32 char_code) {
  if (!SFNT_Legacy_IsCharMap(charmap) || !charmap->face) return 0;
  auto* map = reinterpret_cast<SFNT_Legacy_CharMap>(charmap);
  auto* face = reinterpret_cast<SFNT_Face>(charmap->face);
  if (!map->loaded) {
    if (!face->sfnt) return 0;
    const SFNT_Legacy_Loader_Interface* sfnt = SFNT_Legacy_Interface(face);
    if (!sfnt->load_charmap || sfnt->load_charmap(face, map, face->root.stream)) return 0;
  }
  return map->map ? map->map(map, char_code) : 0;
}

OB_Error TT_Legacy_Get_Kerning(OB_Face face, OB_UInt32 left_glyph, OB_UInt32 right_glyph,
                               OB_Vector* kerning) {
  kerning->x = SFNT_Kern_Pair_Value(reinterpret_cast<SFNT_Face>(face), left_glyph, right_glyph);
  kerning->y = 0;
  return OB_Err_Ok;
}

#endif
