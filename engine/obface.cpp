// Faces of a driver (placeholder until face opening lands).
#include "engine/obface.h"
#include "engine/obobjs.h"

void OB_Driver_DestroyFaces(OB_Driver) {}
bool OB_Driver_CloseFirstFace(OB_Driver) { return false; }
