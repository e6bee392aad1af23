// Allocator-area glue of the area builds: the engine's area is created on first
// use and its id kept for the whole process.
#include "engine/build_config.h"
#include "ombrel/module.h"
#include "platform/libmerid/merid.h"

#if OMBREL_AREA_ALLOCATOR

namespace {
// Process-wide, unguarded: the first call must not race another.
OB_Int32 g_area_id = -2;
OB_Byte g_first_use = 1;
}  // namespace

OB_Int32 OMBREL_SM_GetOmbrelAreaId() {
  if (!g_first_use) return g_area_id;
  g_first_use = 0;
  g_area_id = SM_create_area("OmbrelArea", 0x4000);
  if (g_area_id == SM_NULL_AREA_ID) {
    if (MACH__checking_level >= 1)
      ERROR_internal("flat/ombrel_sm_area", 52, "ombrelAreaId is SM_null_area_id\n");
    return g_area_id;
  }
  if (g_area_id == SM_INVALID_AREA_ID) {
    if (MACH__checking_level >= 1)
      ERROR_internal("flat/ombrel_sm_area", 62, "ombrelAreaId is SM_invalid_area_id\n");
    g_area_id = SM_NULL_AREA_ID;
  }
  return g_area_id;
}

#endif
