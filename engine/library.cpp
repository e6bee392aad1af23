// Library object and module registry.
#include <string.h>

#include "engine/build_config.h"
#include "engine/glyph_loader.h"
#include "engine/memory.h"
#include "engine/objects.h"

namespace cfg = ombrel::build;

// Creates a library with an empty module table; modules are added afterwards with
// KZ_OB_Add_Module. The memory object is borrowed and must outlive the library. *alibrary is
// written only on success.
OB_Error KZ_OB_New_Library(OB_Memory memory, OB_Library* alibrary) {
  if (!memory || !alibrary) return OB_Err_Invalid_Argument;
  OB_Error error = 0;
  OB_Library library = ob::New<OB_LibraryRec>(memory, &error);
  if (error) return error;
  library->memory = memory;
  library->raster_pool_size = cfg::kRenderPoolSize;
  library->raster_pool =
      static_cast<OB_Byte*>(OB_Memory_AllocZeroed(memory, library->raster_pool_size, &error));
  // The library record is the only thing held at this point, so it is all that has to be undone.
  if (error) {
    OB_Memory_Free(memory, library);
    return error;
  }
  if constexpr (cfg::kCurrent) {
    library->version_major = cfg::kVersionMajor;
    library->version_minor = cfg::kVersionMinor;
    library->version_patch = cfg::kVersionPatch;
  }
  *alibrary = library;
  return OB_Err_Ok;
}

// The legacy level has no version record and no version export.
#if !OMBREL_LEVEL_LEGACY
void KZ_OB_Library_Version(OB_Library library, OB_Int32* amajor, OB_Int32* aminor,
                           OB_Int32* apatch) {
  // A null library reports 0.0.0 instead of failing.
  OB_Int32 major = 0, minor = 0, patch = 0;
  if (library) {
    major = library->version_major;
    minor = library->version_minor;
    patch = library->version_patch;
  }
  // Outputs the caller does not want may be null.
  if (amajor) *amajor = major;
  if (aminor) *aminor = minor;
  if (apatch) *apatch = patch;
}
#endif

// Bad arguments are ignored silently. A null hook is among them, so an installed hook can be
// replaced but not removed through this call.
void KZ_OB_Set_Debug_Hook(OB_Library library, OB_UInt32 hook_index, OB_DebugHook_Func debug_hook) {
  if (library && debug_hook && hook_index < OB_DEBUG_HOOK_COUNT)
    library->debug_hooks[hook_index] = debug_hook;
}

// At most one module can match, because KZ_OB_Add_Module does not keep two modules of the same
// name.
OB_Module KZ_OB_Get_Module(OB_Library library, const char* module_name) {
  if (!library || !module_name) return nullptr;
  for (OB_UInt32 i = 0; i < library->num_modules; i++) {
    OB_Module module = library->modules[i];
    if (strcmp(module->clazz->module_name, module_name) == 0) return module;
  }
  return nullptr;
}

// Null means either that the module is not registered or that its class has no interface.
const void* OB_Library_FindModuleInterface(OB_Library library, const char* module_name) {
  OB_Module module = KZ_OB_Get_Module(library, module_name);
  return module ? module->clazz->module_interface : nullptr;
}

namespace {

// Destroys a module object that is no longer (or never was) in the table.
void DestructModule(OB_Module module) {
  // Copied out first, because memory is still needed for the final free of the module itself.
  OB_Library library = module->library;
  OB_Memory memory = module->memory;
  const OB_Module_Class* clazz = module->clazz;

  if (module->generic.finalizer) module->generic.finalizer(module);
  // During a replacement auto_hinter may already point to the new module, and then it is left
  // alone.
  if (library && library->auto_hinter == module) library->auto_hinter = nullptr;
  if (clazz->module_flags & OB_MODULE_RENDERER) OB_Renderer_Unregister(module);
  if (clazz->module_flags & OB_MODULE_FONT_DRIVER) {
    OB_Driver driver = reinterpret_cast<OB_Driver>(module);
    // Faces go before the driver's loader and before module_done, so they are closed by a driver
    // that is still complete.
    OB_Driver_DestroyFaces(driver);
    if (!(clazz->module_flags & OB_MODULE_DRIVER_NO_OUTLINES)) {
      OB_GlyphLoader_Destroy(driver->glyph_loader);
      driver->glyph_loader = nullptr;
    }
  }
  if (clazz->module_done) clazz->module_done(module);
  OB_Memory_Free(memory, module);
}

// Bytes of the engine's own records at the start of a module object.
OB_Int32 MinimumObjectSize(OB_UInt32 flags) {
  // The largest record that applies wins, so a class with both flags gets room for either view of
  // the object.
  size_t size = sizeof(OB_ModuleRec);
  if ((flags & OB_MODULE_FONT_DRIVER) && size < sizeof(OB_DriverRec)) size = sizeof(OB_DriverRec);
  if ((flags & OB_MODULE_RENDERER) && size < sizeof(OB_RendererRec)) size = sizeof(OB_RendererRec);
  return static_cast<OB_Int32>(size);
}

}  // namespace

OB_Error KZ_OB_Remove_Module(OB_Library library, OB_Module module) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!module) return OB_Err_Invalid_Driver_Handle;
  for (OB_UInt32 i = 0; i < library->num_modules; i++) {
    if (library->modules[i] != module) continue;
    // Closes the gap and keeps the order: removing a from [a, b, c] leaves [b, c, null].
    for (OB_UInt32 j = i + 1; j < library->num_modules; j++)
      library->modules[j - 1] = library->modules[j];
    library->num_modules--;
    library->modules[library->num_modules] = nullptr;
    // Runs after the table is updated, so lookups made during the teardown no longer find this
    // module.
    DestructModule(module);
    return OB_Err_Ok;
  }
  // The handle is compared but not dereferenced before a match, so a module that is not in this
  // library just gets the error.
  return OB_Err_Invalid_Driver_Handle;
}

// Builds the module completely before touching the table. Until then a failure leaves the
// registered modules as they were.
OB_Error KZ_OB_Add_Module(OB_Library library, const OB_Module_Class* clazz) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!clazz) return OB_Err_Invalid_Argument;
  if (clazz->module_requires > cfg::kMaxRequires) return OB_Err_Invalid_Version;

  // A module of the same name is replaced only by a newer version. The old one is
  // kept until the new one is fully built, so a failed replacement loses nothing.
  OB_Module replaced = nullptr;
  for (OB_UInt32 i = 0; i < library->num_modules; i++) {
    OB_Module module = library->modules[i];
    if (strcmp(module->clazz->module_name, clazz->module_name) == 0) {
      // An equal version is refused too, so adding the same class twice returns this error.
      if (module->clazz->module_version >= clazz->module_version)
        return OB_Err_Lower_Module_Version;
      replaced = module;
      break;
    }
  }
  // A replacement is allowed in a full table because the old entry leaves before the new one is
  // stored.
  if (!replaced && library->num_modules >= cfg::kMaxModules) return OB_Err_Too_Many_Drivers;

  // The object must hold the records the engine fills in for the class's flags.
  if (clazz->module_size < MinimumObjectSize(clazz->module_flags)) return OB_Err_Invalid_Argument;

  OB_Memory memory = library->memory;
  OB_Error error = 0;
  OB_Module module =
      static_cast<OB_Module>(OB_Memory_AllocZeroed(memory, clazz->module_size, &error));
  if (error) return error;
  module->clazz = clazz;
  module->library = library;
  module->memory = memory;

  // Both are declared ahead of the first goto, since a jump may not skip an initialization, and
  // they tell Fail what has to be undone.
  bool registered_renderer = false;
  OB_Driver driver = nullptr;
  if (clazz->module_flags & OB_MODULE_RENDERER) {
    error = OB_Renderer_Register(module);
    if (error) goto Fail;
    registered_renderer = true;
  }
  if (clazz->module_flags & OB_MODULE_FONT_DRIVER) {
    driver = reinterpret_cast<OB_Driver>(module);
    driver->clazz = reinterpret_cast<const OB_Driver_Class*>(clazz);
    if (!(clazz->module_flags & OB_MODULE_DRIVER_NO_OUTLINES)) {
      error = OB_GlyphLoader_Create(memory, &driver->glyph_loader);
      if (error) goto Fail;
    }
  }
  // Runs last, when the renderer registration and the glyph loader are already in place for the
  // module to use.
  if (clazz->module_init) {
    error = clazz->module_init(module);
    if (error) goto Fail;
  }
  // The hinter becomes the library's auto-hinter only once it is fully made.
  if (clazz->module_flags & OB_MODULE_HINTER) library->auto_hinter = module;

  // Removal comes first to free the entry. With [a, b, c] and a newer b the table becomes [a, c,
  // b], so a replaced module moves to the end.
  if (replaced) KZ_OB_Remove_Module(library, replaced);
  library->modules[library->num_modules++] = module;
  return OB_Err_Ok;

Fail:
  // Undoes only the engine's own steps. module_done is not called, so a module_init that fails has
  // to release what it acquired itself.
  if (driver && !(clazz->module_flags & OB_MODULE_DRIVER_NO_OUTLINES))
    OB_GlyphLoader_Destroy(driver->glyph_loader);
  if (registered_renderer) OB_Renderer_Unregister(module);
  OB_Memory_Free(memory, module);
  return error;
}

OB_Error KZ_OB_Done_Library(OB_Library library) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  // Kept in a local because the library record is freed before the function ends. The memory
  // object itself is not released here.
  OB_Memory memory = library->memory;

  if (library->generic.finalizer) library->generic.finalizer(library);

  // Close every face first: a face of one module may use another while it goes.
  for (OB_UInt32 i = 0; i < library->num_modules; i++) {
    OB_Module module = library->modules[i];
    if (module->clazz->module_flags & OB_MODULE_FONT_DRIVER) {
      OB_Driver driver = reinterpret_cast<OB_Driver>(module);
      // Each call closes one face; the loop ends when the driver has none left.
      while (OB_Driver_CloseFirstFace(driver)) {
      }
    }
  }
  // Modules go in reverse order of the table, so those added later are destroyed before those they
  // may build on. Taking the last entry also shifts nothing.
  while (library->num_modules > 0)
    KZ_OB_Remove_Module(library, library->modules[library->num_modules - 1]);

  OB_Memory_Free(memory, library->raster_pool);
  library->raster_pool = nullptr;
  library->raster_pool_size = 0;
  OB_Memory_Free(memory, library);
  return OB_Err_Ok;
}

// Returns 0 when the library, the module or its service is absent; otherwise the service pointer
// is read as a single OB_Int32.
OB_Int32 KZ_OB_Get_TrueType_Engine_Type(OB_Library library) {
  if (!library) return 0;
  OB_Module module = KZ_OB_Get_Module(library, "truetype");
  if (!module) return 0;
  const void* service = OB_Module_QueryService(module, "truetype-engine");
  if (!service) return 0;
  return *static_cast<const OB_Int32*>(service);
}
