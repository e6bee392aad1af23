// Character-index entry of the "truetype" driver's older class: a code is mapped
// through the face's map given.
#include "engine/build_config.h"

#if OMBREL_LEVEL_LEGACY

#include "engine/face_internal.h"
#include "truetype/driver.h"

OB_UInt32 TT_CharMap_MapCode(OB_CharMap charmap, OB_UInt32 char_code) {
  return OB_CMap_ClassCharIndex(charmap, char_code);
}

#endif
