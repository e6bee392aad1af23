// Class records of every module compiled into the engine. Modules outside the
// default list are reached through these declarations (tests register them with
// KZ_OB_Add_Module); no export hands them out.
#ifndef OMBREL_ENGINE_OBMODULES_H
#define OMBREL_ENGINE_OBMODULES_H

#include "ombrel/obmodule.h"

extern const OB_Driver_Class tt_driver_class;      // "truetype"
extern const OB_Module_Class sfnt_module_class;    // "sfnt"

#endif
