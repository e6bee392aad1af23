// Internal interface of the "truetype" driver: faces, sizes and glyph loading.
#ifndef OMBREL_TRUETYPE_DRIVER_H
#define OMBREL_TRUETYPE_DRIVER_H

#include "engine/build_config.h"
#include "ombrel/errors.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/incremental.h"
#include "ombrel/sfnt.h"
#include "ombrel/truetype_interpreter.h"

extern const OB_Driver_Class tt_driver_class;

namespace tt {

// The size's strike index when it has no embedded-bitmap strike.
constexpr OB_UInt32 kNoStrike = 0xFFFFFFFF;
// A load flag the drivers read beside the core's: the advance of a fixed-pitch
// font stays each glyph's own instead of 'hhea' advanceWidthMax.
constexpr OB_UInt32 kLoadIgnoreGlobalAdvanceWidth = 0x200;

// 'head' flags.
enum HeadFlag : OB_UInt16 {
  kHeadLeftSideBearingAtZero = 0x2,  // outlines already start at x = left side bearing
  kHeadIntegerPpem = 0x8,            // scales and metrics from whole-pixel sizes
};

}  // namespace tt

// ---- faces (driver.cpp, font_programs.cpp) ---------------------------------------------

OB_Error TT_Face_Create(OB_Stream stream, OB_Face face, OB_Int32 face_index, OB_Int32 num_params,
                        OB_Parameter* params);
void TT_Face_Release(OB_Face face);

OB_Error TT_Read_Loca(SFNT_Face face, OB_Stream stream);
OB_Error TT_Read_Cvt(SFNT_Face face, OB_Stream stream);
OB_Error TT_Read_Fpgm(SFNT_Face face, OB_Stream stream);
OB_Error TT_Read_Prep(SFNT_Face face, OB_Stream stream);
OB_Error TT_Read_Hdmx(SFNT_Face face, OB_Stream stream);
void TT_Release_Tables(SFNT_Face face);
// Offset of the glyph's record inside 'glyf' and its length (clamped to the table).
OB_UInt32 TT_Glyph_Location(SFNT_Face face, OB_UInt32 glyph_index, OB_UInt32* length);
// The 'hdmx' widths of the record for ppem, or null.
const OB_Byte* TT_Hdmx_Find_Record(SFNT_Face face, OB_UInt32 ppem);

// The face's incremental glyph interface, or null.
const OB_Incremental_InterfaceRec* TT_Face_Incremental(SFNT_Face face);

// ---- sizes (sizes.cpp) ----------------------------------------------------------------

OB_Error TT_Size_Create(OB_Size size);
void TT_Size_Destroy(OB_Size size);
OB_Error TT_Size_Request(OB_Size size, OB_Size_Request req);
OB_Error TT_Size_Select(OB_Size size, OB_UInt32 strike_index);
OB_Error TT_Size_Compute_Metrics(TT_Size size);

#if OMBREL_LEVEL_LEGACY
// ---- the older driver class (legacy_charmap.cpp) -----------------------------------------

// Glyph index of a character code in one of the face's maps; 0 when it has none.
OB_UInt32 TT_CharMap_MapCode(OB_CharMap charmap, OB_UInt32 char_code);
// Kerning of a glyph pair in font units: the driver searches the face's 'kern'
// pairs itself (sorted subtables by binary search) instead of asking "sfnt".
OB_Error TT_Legacy_Get_Kerning(OB_Face face, OB_UInt32 left_glyph, OB_UInt32 right_glyph,
                               OB_Vector* kerning);
// Character and pixel sizes handed over by the core (sizes.cpp).
OB_Error TT_Size_SetCharSizes(OB_Size size, OB_F26Dot6 char_width, OB_F26Dot6 char_height,
                              OB_UInt32 horz_resolution, OB_UInt32 vert_resolution);
OB_Error TT_Size_SetPixelSizes(OB_Size size, OB_UInt32 pixel_width, OB_UInt32 pixel_height);
#endif
#if OMBREL_HAS_BYTECODE_INTERPRETER
OB_Error TT_Size_Prepare_Bytecode(TT_Size size);
OB_Error TT_Size_Run_Control_Program(TT_Size size);
void TT_Size_Release_Bytecode(TT_Size size);
// The context a size runs on: its own while debugged, else the driver's.
TT_ExecContext TT_Size_Context(TT_Size size);
// The driver's shared context, made with the driver and freed with it (interpreter.cpp).
OB_Error TT_Driver_Init_Context(TT_Driver driver);
void TT_Driver_Done_Context(TT_Driver driver);
#else
// No interpreter at this level: no contexts, and sizes hold no bytecode state.
inline void TT_Size_Release_Bytecode(TT_Size) {}
inline OB_Error TT_Driver_Init_Context(TT_Driver) { return OB_Err_Ok; }
inline void TT_Driver_Done_Context(TT_Driver) {}
#endif

// ---- glyphs (glyph_loading.cpp) ----------------------------------------------------------------

// The driver's glyph slot. The legacy level's glyph loader keeps one extra-point
// array (the unscaled originals), so there the slot holds the glyph zone's
// scaled original points in an array of its own, grown with the loader's point
// capacity and kept from glyph to glyph. The other levels use the plain slot.
struct TT_GlyphSlotRec {
  OB_GlyphSlotRec root;
  OB_Vector* originals;
  OB_UInt32 max_originals;
};
typedef TT_GlyphSlotRec* TT_GlyphSlot;

OB_Error TT_Load_Glyph_Slot(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                            OB_Int32 load_flags);
// Unscaled horizontal and vertical metrics of a glyph, as the loader uses them.
void TT_Horizontal_Metrics(SFNT_Face face, OB_UInt32 glyph_index, OB_UInt32 load_flags,
                           OB_Int16* bearing, OB_UInt16* advance);
void TT_Vertical_Metrics(SFNT_Face face, OB_UInt32 glyph_index, OB_Int16* bearing,
                         OB_UInt16* advance);
// Installs the five glyph-record readers in the face.
void TT_Init_Glyph_Readers(SFNT_Face face);

#endif
