// The per-driver extension registry. No driver of this deliverable is given a
// registry and no face an extension block, so registration succeeds without
// effect and lookups answer null; the rules hold for a registry when one exists.
#include <string.h>

#include "engine/build_config.h"
#include "ombrel/errors.h"
#include "ombrel/legacy.h"

#if OMBREL_LEVEL_LEGACY

namespace {
constexpr OB_UInt32 kExtensionAlignment = 8;
}  // namespace

OB_Error OB_Register_Extension(OB_Driver driver, OB_Extension_Class* clazz) {
  if (!driver) return OB_Err_Invalid_Driver_Handle;
  if (!clazz) return OB_Err_Invalid_Argument;
  OB_Extension_Registry* registry = static_cast<OB_Extension_Registry*>(driver->extensions);
  if (!registry) return OB_Err_Ok;
  if (registry->num_extensions >= OB_MAX_EXTENSIONS) return OB_Err_Too_Many_Extensions;
  OB_Extension_Class* slot = &registry->classes[registry->num_extensions];
  *slot = *clazz;
  slot->offset = registry->cur_offset;
  registry->num_extensions++;
  const OB_UInt32 rounded =
      (static_cast<OB_UInt32>(clazz->size) + kExtensionAlignment - 1) & ~(kExtensionAlignment - 1);
  registry->cur_offset =
      static_cast<OB_Int32>(static_cast<OB_UInt32>(registry->cur_offset) + rounded);
  return OB_Err_Ok;
}

void* OB_Get_Extension(OB_Face face, const char* extension_id, void** extension_interface) {
  if (!face || !extension_id || !extension_interface) return nullptr;
  const OB_Extension_Registry* registry =
      face->driver ? static_cast<const OB_Extension_Registry*>(face->driver->extensions) : nullptr;
  if (registry && face->extensions) {
    const OB_Int32 count =
        registry->num_extensions < OB_MAX_EXTENSIONS ? registry->num_extensions : OB_MAX_EXTENSIONS;
    for (OB_Int32 i = 0; i < count; i++) {
      const OB_Extension_Class& entry = registry->classes[i];
      if (entry.id && strcmp(entry.id, extension_id) == 0) {
        *extension_interface = entry.interface_;
        return static_cast<OB_Byte*>(face->extensions) + entry.offset;
      }
    }
  }
  *extension_interface = nullptr;
  return nullptr;
}

#endif
