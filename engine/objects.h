// Internal entry points between the engine's object families (library, drivers,
// faces, renderers, glyph loaders, services).
#ifndef OMBREL_ENGINE_OBJECTS_H
#define OMBREL_ENGINE_OBJECTS_H

#include "ombrel/module.h"

// Renderer registry (render.cpp).
OB_Error OB_Renderer_Register(OB_Module module);
void OB_Renderer_Unregister(OB_Module module);
void OB_Library_UpdateCurrentRenderer(OB_Library library);
// First renderer of the format, from the list head or after *anode; *anode gets its node.
OB_Renderer OB_Renderer_FindByFormat(OB_Library library, OB_UInt32 format, OB_ListNode* anode);
// The current outline renderer when it takes the slot's format, else the first that does.
OB_Renderer OB_GlyphSlot_FindRenderer(OB_GlyphSlot slot);
// Renders the slot, trying the next renderer of its format while one answers 19.
OB_Error OB_Library_RenderSlot(OB_Library library, OB_GlyphSlot slot, OB_UInt32 render_mode);

// Faces of a driver (face.cpp): destroys every face of the driver's face list.
void OB_Driver_DestroyFaces(OB_Driver driver);
// Closes the first face of the driver's list as KZ_OB_Done_Face would; false when none.
bool OB_Driver_CloseFirstFace(OB_Driver driver);

// Glyph slots (glyph_slot.cpp).
OB_Error OB_GlyphSlot_Create(OB_Face face, OB_GlyphSlot* aslot);
void OB_GlyphSlot_Destroy(OB_GlyphSlot slot);
// Bitmap buffer of a slot: owned (freed on reset and destruction) or borrowed.
OB_Error OB_GlyphSlot_AllocateBitmap(OB_GlyphSlot slot, OB_Int32 size);
void OB_GlyphSlot_AttachBitmap(OB_GlyphSlot slot, OB_Byte* buffer);
void OB_GlyphSlot_DropBitmap(OB_GlyphSlot slot);
// Clears everything a load fills in (drops the bitmap).
void OB_GlyphSlot_Reset(OB_GlyphSlot slot);
// Snaps the slot's metrics to whole pixels for horizontal or vertical layout.
void OB_GlyphSlot_SnapMetrics(OB_GlyphSlot slot, bool vertical);

// Glyph loaders: engine/glyph_loader.h.

// Services (service.cpp): a module's service by id, through its get_interface.
const void* OB_Module_QueryService(OB_Module module, const char* service_id);

// Module interface record of the module named, or null.
const void* OB_Library_FindModuleInterface(OB_Library library, const char* module_name);

#endif
