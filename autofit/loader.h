// The auto-fitter's face globals (per-glyph script bytes, per-script metrics)
// and its loader, which loads a glyph unscaled through the face's driver, fits
// it with its script's hinter and computes the hinted metrics.
#ifndef OMBREL_AUTOFIT_LOADER_H
#define OMBREL_AUTOFIT_LOADER_H

#include "autofit/scripts.h"
#include "engine/glyph_loader.h"

// Script byte of a glyph: bits 0-6 the class index, bit 7 an ASCII digit.
enum : OB_Byte {
  AF_SCRIPT_LIST_NONE = 0x7F,  // unassigned (current level)
  AF_DIGIT = 0x80
};
// Unassigned byte of the older level, which has no digit bit.
inline constexpr OB_Byte kAFScriptListNoneOlder = 0xFF;

// Composite nesting accepted below the glyph being fitted.
inline constexpr OB_Int32 kAFMaxCompositeDepth = 16;

struct AF_FaceGlobalsRec {
  OB_Face face;
  OB_Int32 glyph_count;
  OB_Byte* glyph_scripts;  // one byte per glyph, allocated with the record
  AF_Script_Metrics metrics[AF_SCRIPT_MAX];
};
typedef AF_FaceGlobalsRec* AF_FaceGlobals;

OB_Error AF_Globals_Create(OB_Face face, AF_FaceGlobals* aglobals);
void AF_Globals_Release(void* globals);  // the face's auto-hint finaliser
OB_Error AF_Globals_Map_Scripts(AF_FaceGlobals globals);
OB_Error AF_Globals_Script_Metrics(AF_FaceGlobals globals, OB_UInt32 glyph_index, OB_UInt32 options,
                                   AF_Script_Metrics* ametrics);
bool AF_Globals_Glyph_Is_Digit(AF_FaceGlobals globals, OB_UInt32 glyph_index);

struct AF_LoaderRec {
  OB_Face face;
  AF_FaceGlobals globals;
  OB_GlyphLoader gloader;
  AF_GlyphHintsRec hints;
  AF_Script_Metrics metrics;
  OB_Bool transformed;
  OB_Matrix trans_matrix;
  OB_Vector trans_delta;
  OB_Vector pp1;  // hinted left side bearing (x only)
  OB_Vector pp2;  // hinted advance end (x only)
};
typedef AF_LoaderRec* AF_Loader;

OB_Error AF_Loader_Setup(AF_Loader loader, OB_Memory memory);
void AF_Loader_Release(AF_Loader loader);
OB_Error AF_Loader_Bind_Face(AF_Loader loader, OB_Face face);
OB_Error AF_Loader_Fit(AF_Loader loader, OB_Face face, OB_UInt32 glyph_index, OB_Int32 load_flags);
OB_Error AF_Loader_Fit_Recursive(AF_Loader loader, AF_Scaler scaler, OB_UInt32 glyph_index,
                                 OB_Int32 load_flags, OB_Int32 depth);

// The module object: the module base followed by its loader.
struct AF_ModuleRec {
  OB_ModuleRec root;
  AF_LoaderRec loader;
};
typedef AF_ModuleRec* AF_Module;

#endif
