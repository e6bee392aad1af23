// The glyph loader's steps that need the bytecode interpreter: taking the size's
// context for a load, the program of each glyph and its drop-out mode. Where the
// level has no interpreter they are inline and do nothing: glyphs load without
// programs.
#ifndef OMBREL_TRUETYPE_GLYPH_PROGRAMS_H
#define OMBREL_TRUETYPE_GLYPH_PROGRAMS_H

#include "engine/build_config.h"
#include "ombrel/errors.h"
#include "truetype/loader_record.h"

namespace tt {

#if OMBREL_HAS_BYTECODE_INTERPRETER

// Readies the size's context for a hinted load (programs of the size run, the
// target's grayscale setting applied) and gives it to the loader; instruction
// control may turn hinting off in *load_flags.
OB_Error StartGlyphContext(TT_Loader loader, SFNT_Face face, TT_Size size, OB_UInt32* load_flags);

// Before the phantom points are rounded: the zone's originals and the graphics
// state and scales the glyph's program starts from.
void PrepareGlyphProgram(TT_Loader loader, bool composite);

// Runs the glyph's program over the loader's zone, when it has one, and marks
// the drop-out mode in the first tag. Only a simple glyph's program in pedantic
// mode fails the load.
OB_Error RunGlyphProgram(TT_Loader loader, bool composite);

// Reads the composite's own program after its last component into the context's
// buffer; *length is 0 when it has none.
OB_Error ReadCompositeProgram(TT_Loader loader, OB_UInt32* length);

// The outline's drop-out flags from the graphics state the programs left.
OB_Int32 DropoutFlags(const TT_LoaderRec& loader);

#else

inline OB_Error StartGlyphContext(TT_Loader, SFNT_Face, TT_Size, OB_UInt32*) { return OB_Err_Ok; }
inline void PrepareGlyphProgram(TT_Loader, bool) {}
inline OB_Error RunGlyphProgram(TT_Loader, bool) { return OB_Err_Ok; }
inline OB_Error ReadCompositeProgram(TT_Loader, OB_UInt32* length) {
  *length = 0;
  return OB_Err_Ok;
}
inline OB_Int32 DropoutFlags(const TT_LoaderRec&) { return 0; }

#endif

}  // namespace tt

#endif
