// Class records of every module compiled into the engine. Modules outside the
// default list are reached through these declarations (tests register them with
// KZ_OB_Add_Module); no export hands them out.
#ifndef OMBREL_ENGINE_MODULE_CLASSES_H
#define OMBREL_ENGINE_MODULE_CLASSES_H

#include "engine/build_config.h"
#include "ombrel/module.h"

extern const OB_Driver_Class tt_driver_class;                 // "truetype"
extern const OB_Driver_Class t1_driver_class;                 // "type1"
extern const OB_Driver_Class cff_driver_class;                // "cff"
extern const OB_Module_Class sfnt_module_class;               // "sfnt"
extern const OB_Module_Class PS_Aux_Module_Class;             // "psaux"
extern const OB_Module_Class PS_Names_Module_Class;           // "psnames"
extern const OB_Module_Class PSH_Module_Class;                // "pshinter"
extern const OB_Renderer_Class OB_Raster1_Renderer_Class;     // "raster1"
extern const OB_Renderer_Class OB_Raster5_Renderer_Class;     // "raster5" (not in a default list)
extern const OB_Renderer_Class OB_Smooth_Renderer_Class;      // "smooth"
extern const OB_Renderer_Class OB_SmoothLcd_Renderer_Class;   // "smooth-lcd"
extern const OB_Renderer_Class OB_SmoothLcdV_Renderer_Class;  // "smooth-lcdv"
extern const OB_Driver_Class bdf_driver_class;                // "bdf"
extern const OB_Driver_Class FNT_Driver_Class;                // "winfonts" (not in a default list)
extern const OB_Module_Class af_autofitter_module_class;  // "autofitter" (not in a default list)
#if OMBREL_LEVEL_CURRENT || OMBREL_LEVEL_LEGACY
// "t1cid": in the legacy default list; in no list of the current level.
extern const OB_Driver_Class CID_Driver_Class;
#endif
#if OMBREL_LEVEL_LEGACY
extern const OB_Module_Class OAH_Module_Class;  // "autohinter" (legacy level only)
#endif
#if OMBREL_LEVEL_CURRENT
extern const OB_Driver_Class pcf_driver_class;  // "pcf" (not in a default list)
extern const OB_Driver_Class PFR_Driver_Class;  // "pfr" (current level only, not in a default list)
extern const OB_Driver_Class
    T42_Driver_Class;  // "type42" (current level only, not in a default list)
extern const OB_Module_Class
    gxv_module_class;  // "gxvalid" (current level only, not in a default list)
extern const OB_Module_Class
    OTV_Module_Class;  // "otvalid" (current level only, not in a default list)
#endif

#endif
