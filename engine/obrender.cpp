// Renderer registry (placeholder until the renderer registry lands).
#include "engine/obobjs.h"

OB_Error OB_Renderer_Register(OB_Module) { return 0; }
void OB_Renderer_Unregister(OB_Module) {}
void OB_Library_UpdateCurrentRenderer(OB_Library) {}
