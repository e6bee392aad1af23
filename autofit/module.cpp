// The "autofitter" module: a hinter whose module object carries the loader,
// and the auto-hinter interface the core's glyph loading calls.
#include "autofit/loader.h"
#include "engine/module_classes.h"

namespace {

OB_Error AF_Module_Setup(OB_Module module) {
  AF_Module af = reinterpret_cast<AF_Module>(module);
  return AF_Loader_Setup(&af->loader, module->memory);
}

void AF_Module_Teardown(OB_Module module) {
  AF_Module af = reinterpret_cast<AF_Module>(module);
  AF_Loader_Release(&af->loader);
}

// The size argument is not used: the face's active size is.
OB_Error AF_Module_Fit_Glyph(OB_Module module, OB_GlyphSlot slot, OB_Size /*size*/,
                             OB_UInt32 glyph_index, OB_Int32 load_flags) {
  AF_Module af = reinterpret_cast<AF_Module>(module);
  if (!slot || !slot->face) return OB_Err_Invalid_Argument;
  return AF_Loader_Fit(&af->loader, slot->face, glyph_index, load_flags);
}

const OB_AutoHinter_Interface af_autofitter_interface = {
    nullptr,
    nullptr,
    nullptr,
    AF_Module_Fit_Glyph,
};

}  // namespace

const OB_Module_Class af_autofitter_module_class = {
    .module_flags = OB_MODULE_HINTER,
    .module_size = static_cast<OB_Int32>(sizeof(AF_ModuleRec)),
    .module_name = "autofitter",
    .module_version = 0x10000,
    .module_requires = 0x20000,
    .module_interface = &af_autofitter_interface,
    .module_init = AF_Module_Setup,
    .module_done = AF_Module_Teardown,
    .get_interface = nullptr,
};
