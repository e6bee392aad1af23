// Class records of every module compiled into the engine. Modules outside the
// default list are reached through these declarations (tests register them with
// KZ_OB_Add_Module); no export hands them out.
#ifndef OMBREL_ENGINE_OBMODULES_H
#define OMBREL_ENGINE_OBMODULES_H

#include "ombrel/obmodule.h"

#endif
