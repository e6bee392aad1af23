// The 'BDF ' table of SFNT bitmap fonts: BDF properties per strike, behind the
// "bdf" service of the "sfnt" module.
#ifndef OMBREL_SFNT_BDF_PROPERTIES_H
#define OMBREL_SFNT_BDF_PROPERTIES_H

#include "ombrel/errors.h"
#include "ombrel/format_queries.h"
#include "ombrel/sfnt.h"

// Loads and checks the table; OB_Err_Invalid_Table on any failure, leaving the
// face without it.
OB_Error SFNT_Read_Bdf_Props(SFNT_Face face, OB_Stream stream);
// Releases the table if it was loaded.
void SFNT_Release_Bdf_Props(SFNT_Face face);
// "bdf" get_property: the property of the strike whose ppem is the active size's.
OB_Error SFNT_Bdf_Property(OB_Face face, const char* name, BDF_PropertyRec* property);
// "bdf" get_charset_id: CHARSET_ENCODING and CHARSET_REGISTRY, both atoms.
OB_Error SFNT_Service_Charset_Id(OB_Face face, const char** encoding, const char** registry);

#endif
