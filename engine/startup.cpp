// Start-up and shut-down of a library with the deliverable's default modules.
#include "engine/build_config.h"
#include "engine/memory.h"
#include "engine/module_classes.h"

namespace cfg = ombrel::build;

namespace {
// Driver and renderer classes begin with their module class record.
#define OB_DEFAULT_MODULE(clazz) reinterpret_cast<const OB_Module_Class*>(&clazz),
const OB_Module_Class* const kDefaultModules[] = {
#include "modules.inc"
    nullptr};
#undef OB_DEFAULT_MODULE
}  // namespace

void KZ_OB_Add_Default_Modules(OB_Library library) {
  for (const OB_Module_Class* const* clazz = kDefaultModules; *clazz; clazz++)
    (void)KZ_OB_Add_Module(library, *clazz);
}

OB_Error KZ_OB_Init_Ombrel(OB_Library* alibrary) {
  OB_Memory memory = OB_New_Memory();
  if (!memory) return OB_Err_Unimplemented_Feature;
  OB_Error error = KZ_OB_New_Library(memory, alibrary);
  if (error) {
    OB_Done_Memory(memory);
    return error;
  }
  if constexpr (cfg::kOlder) {
    (*alibrary)->version_major = cfg::kVersionMajor;
    (*alibrary)->version_minor = cfg::kVersionMinor;
    (*alibrary)->version_patch = cfg::kVersionPatch;
  }
  KZ_OB_Add_Default_Modules(*alibrary);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Done_Ombrel(OB_Library library) {
  if (!library) return OB_Err_Ok;
  // The memory object outlives the library record that points at it.
  OB_Memory memory = library->memory;
  KZ_OB_Done_Library(library);
  OB_Done_Memory(memory);
  return OB_Err_Ok;
}
