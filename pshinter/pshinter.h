// The "pshinter" module as the PostScript drivers (Type 1, CID-keyed Type 1, CFF)
// use it: per-size global hint values made from a font's private dictionary, the
// hint recorder fed by a charstring decoder, and the fitting of a glyph outline.
// A driver finds the module's interface (PSH_Interface) by the name "pshinter"
// and asks it for the three operation records.
//
// Coordinates handed to the recorder are 16.16 font units, as a decoder that
// scales its operands holds them; a decoder that works on whole font units shifts
// each value left by 16 bits before the call. The outline handed to fit_outline
// is in font units; fitting leaves it in 26.6 pixels.
#ifndef OMBREL_PSHINTER_PSHINTER_H
#define OMBREL_PSHINTER_PSHINTER_H

#include "ombrel/errors.h"
#include "ombrel/module.h"
#include "ombrel/type1_tables.h"

// ---- global hints ------------------------------------------------------------------

inline constexpr OB_UInt32 kPshMaxWidths = 16;     // standard widths per dimension
inline constexpr OB_UInt32 kPshMaxBlueZones = 16;  // zones per blue table

// Dimension 0: x coordinates and vertical stems; dimension 1: y and horizontal stems.
inline constexpr OB_UInt32 kPshDimensionX = 0;
inline constexpr OB_UInt32 kPshDimensionY = 1;
inline constexpr OB_UInt32 kPshDimensionCount = 2;

struct PSH_Width {
  OB_Int32 org;  // font units
  OB_Pos cur;    // scaled, 26.6
  OB_Pos fit;    // scaled and rounded to whole pixels
};

struct PSH_Widths {
  OB_UInt32 count;
  PSH_Width widths[kPshMaxWidths];
};

struct PSH_Dimension {
  PSH_Widths stdw;  // width 0 is the standard width, the others its snaps
  OB_Fixed scale;   // font units to 26.6, 16.16
  OB_Pos delta;     // 26.6 offset
};

struct PSH_Blue_Zone {
  OB_Int32 org_ref;  // font units
  OB_Int32 org_delta;
  OB_Int32 org_top;
  OB_Int32 org_bottom;
  OB_Pos cur_ref;  // scaled and rounded to a pixel
  OB_Pos cur_delta;
  OB_Pos cur_bottom;
  OB_Pos cur_top;
};

struct PSH_Blue_Table {
  OB_UInt32 count;
  PSH_Blue_Zone zones[kPshMaxBlueZones];
};

// The four blue tables (normal top, normal bottom, family top, family bottom) and
// the values that govern them.
struct PSH_Blues {
  PSH_Blue_Table normal_top;
  PSH_Blue_Table normal_bottom;
  PSH_Blue_Table family_top;
  PSH_Blue_Table family_bottom;
  OB_Fixed blue_scale;      // 1000 x BlueScale, 16.16
  OB_Int32 blue_shift;      // font units
  OB_Int32 blue_threshold;  // font units, from the shift at the current scale
  OB_Int32 blue_fuzz;       // font units
  OB_Byte no_overshoots;    // 1 below the size BlueScale names
};

struct PSH_FontGlobals {
  OB_Memory memory;
  PSH_Dimension dimension[kPshDimensionCount];
  PSH_Blues blues;
};
typedef PSH_FontGlobals* PSH_Globals;

// Kinds of PSH_Alignment (bits).
enum : OB_Int32 {
  PSH_BLUE_ALIGN_NONE = 0,
  PSH_BLUE_ALIGN_TOP = 1,
  PSH_BLUE_ALIGN_BOTTOM = 2,
};

struct PSH_Alignment {
  OB_Int32 kind;
  OB_Pos align_top;  // 26.6
  OB_Pos align_bottom;
};

typedef OB_Error (*PSH_Globals_MakeFunc)(OB_Memory memory, const PS_PrivateRec* priv,
                                         PSH_Globals* aglobals);
typedef OB_Error (*PSH_Globals_RescaleFunc)(PSH_Globals globals, OB_Fixed x_scale, OB_Fixed y_scale,
                                            OB_Pos x_delta, OB_Pos y_delta);
typedef void (*PSH_Globals_DisposeFunc)(PSH_Globals globals);

struct PSH_Globals_Ops {
  PSH_Globals_MakeFunc make;
  PSH_Globals_RescaleFunc rescale;
  PSH_Globals_DisposeFunc dispose;
};

// ---- hint recorder -------------------------------------------------------------------

// Flags of a recorded stem.
enum : OB_UInt32 {
  PSH_HINT_GHOST = 1,
  PSH_HINT_GHOST_BOTTOM = 2,
};

// Hint types of a recording.
enum : OB_UInt32 {
  PSH_HINT_TYPE_1 = 1,
  PSH_HINT_TYPE_2 = 2,
};

struct PSH_Hint {
  OB_Int32 pos;  // font units
  OB_Int32 len;
  OB_UInt32 flags;
};

// A set of stems; bit i is bit 0x80 >> (i & 7) of byte i >> 3. A hint mask
// applies to the points from the previous mask's end point up to its own.
struct PSH_Mask {
  OB_UInt32 num_bits;
  OB_UInt32 max_bits;  // capacity of bytes, in bits
  OB_Byte* bytes;
  OB_UInt32 end_point;
};

struct PSH_Hint_List {
  OB_UInt32 count;
  OB_UInt32 capacity;
  PSH_Hint* hints;
};

struct PSH_Mask_List {
  OB_UInt32 count;
  OB_UInt32 capacity;
  PSH_Mask* masks;
};

struct PSH_Record_Dimension {
  PSH_Hint_List hints;
  PSH_Mask_List masks;
  PSH_Mask_List counters;
};

// One glyph's hints. The error is sticky: once set, every call but begin_glyph
// does nothing, and end_glyph reports it.
struct PSH_HintRecorder {
  OB_Memory memory;
  OB_Error error;
  OB_UInt32 hint_type;
  PSH_Record_Dimension dimension[kPshDimensionCount];
};

typedef void (*PSH_Begin_GlyphFunc)(PSH_HintRecorder* recorder);
typedef OB_Error (*PSH_End_GlyphFunc)(PSH_HintRecorder* recorder, OB_UInt32 end_point);
// Fits the outline (font units in, 26.6 out) to the recorded hints at the
// globals' scales, for a render mode (OB_RENDER_MODE_...).
typedef OB_Error (*PSH_Fit_OutlineFunc)(PSH_HintRecorder* recorder, OB_Outline* outline,
                                        PSH_Globals globals, OB_UInt32 render_mode);

// Type 1: a stem is a (position, length) pair; stem3 takes three pairs.
typedef void (*PSH_T1_Add_StemFunc)(PSH_HintRecorder* recorder, OB_UInt32 dimension,
                                    const OB_Fixed* coords);
typedef void (*PSH_T1_Add_Stem3Func)(PSH_HintRecorder* recorder, OB_UInt32 dimension,
                                     const OB_Fixed* coords);
typedef void (*PSH_T1_New_MaskFunc)(PSH_HintRecorder* recorder, OB_UInt32 end_point);

struct PSH_Type1_Hint_Ops {
  PSH_HintRecorder* recorder;
  PSH_Begin_GlyphFunc begin_glyph;
  PSH_End_GlyphFunc end_glyph;
  PSH_T1_Add_StemFunc add_stem;
  PSH_T1_Add_Stem3Func add_stem3;
  PSH_T1_New_MaskFunc new_mask;
  PSH_Fit_OutlineFunc fit_outline;
};

// Type 2: count stems from 2 x count delta-coded values; masks as the operator's
// bytes ((bit_count + 7) / 8 of them).
typedef void (*PSH_T2_Add_StemsFunc)(PSH_HintRecorder* recorder, OB_UInt32 dimension,
                                     OB_UInt32 count, const OB_Fixed* values);
typedef void (*PSH_T2_Set_MaskFunc)(PSH_HintRecorder* recorder, OB_UInt32 end_point,
                                    OB_UInt32 bit_count, const OB_Byte* bytes);
typedef void (*PSH_T2_Set_CountersFunc)(PSH_HintRecorder* recorder, OB_UInt32 bit_count,
                                        const OB_Byte* bytes);

struct PSH_Type2_Hint_Ops {
  PSH_HintRecorder* recorder;
  PSH_Begin_GlyphFunc begin_glyph;
  PSH_End_GlyphFunc end_glyph;
  PSH_T2_Add_StemsFunc add_stems;
  PSH_T2_Set_MaskFunc set_mask;
  PSH_T2_Set_CountersFunc set_counters;
  PSH_Fit_OutlineFunc fit_outline;
};

// ---- module interface ----------------------------------------------------------------

struct PSH_Interface {
  PSH_Globals_Ops* (*get_globals_ops)(OB_Module module);
  PSH_Type1_Hint_Ops* (*get_t1_hint_ops)(OB_Module module);
  PSH_Type2_Hint_Ops* (*get_t2_hint_ops)(OB_Module module);
};

// The module record: the recorder, then the three operation records.
struct PSH_ModuleRec {
  OB_ModuleRec root;
  PSH_HintRecorder recorder;
  PSH_Globals_Ops globals_ops;
  PSH_Type1_Hint_Ops t1_hint_ops;
  PSH_Type2_Hint_Ops t2_hint_ops;
};

#endif
