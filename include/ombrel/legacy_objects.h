/* Ombrel: the memory and stream objects that the 32-bit legacy deliverable
 * exports. The other deliverables keep them to themselves. */
#ifndef OMBREL_OMBREL_LEGACY_OBJECTS_H
#define OMBREL_OMBREL_LEGACY_OBJECTS_H

#include "ombrel/module.h"
#include "ombrel/stream.h"

OB_BEGIN_HEADER

/* A memory object over the C runtime heap; null when it cannot be made. */
OB_EXPORT OB_Memory OB_New_Memory(void);
OB_EXPORT void OB_Done_Memory(OB_Memory memory);
/* Opens a file stream: a null stream gives OB_Err_Invalid_Stream_Handle, a file
 * that cannot be opened OB_Err_Cannot_Open_Resource. */
OB_EXPORT OB_Error OB_New_Stream(const char* path, OB_Stream stream);
/* Runs the stream's close entry; the record stays the caller's. */
OB_EXPORT void OB_Done_Stream(OB_Stream stream);

OB_END_HEADER

#endif
