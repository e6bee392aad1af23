// Internal entry points between the engine's object families (library, drivers,
// faces, renderers, glyph loaders, services).
#ifndef OMBREL_ENGINE_OBOBJS_H
#define OMBREL_ENGINE_OBOBJS_H

#include "ombrel/obmodule.h"

// Renderer registry (obrender.cpp).
OB_Error OB_Renderer_Register(OB_Module module);
void OB_Renderer_Unregister(OB_Module module);
void OB_Library_UpdateCurrentRenderer(OB_Library library);

// Faces of a driver (obface.cpp): destroys every face of the driver's face list.
void OB_Driver_DestroyFaces(OB_Driver driver);
// Closes the first face of the driver's list as KZ_OB_Done_Face would; false when none.
bool OB_Driver_CloseFirstFace(OB_Driver driver);

// Glyph slots (obslot.cpp).
OB_Error OB_GlyphSlot_Create(OB_Face face, OB_GlyphSlot* aslot);
void OB_GlyphSlot_Destroy(OB_GlyphSlot slot);

// Glyph loaders (obgloadr.cpp).
OB_Error OB_GlyphLoader_New(OB_Memory memory, OB_GlyphLoader* aloader);
void OB_GlyphLoader_Done(OB_GlyphLoader loader);

// Services (observice.cpp): a module's service by id, through its get_interface.
const void* OB_Module_QueryService(OB_Module module, const char* service_id);

// Module interface record of the module named, or null.
const void* OB_Library_FindModuleInterface(OB_Library library, const char* module_name);

#endif
