// The Type 1 glyph code of "psaux": the outline builder that appends points and
// contours to a glyph slot's loader, the Type 1 charstring decoder (subroutines,
// OtherSubrs, Multiple Masters blending, flex, seac and the hinter's recorder),
// and the Multiple Masters record the decoder blends with.
#ifndef OMBREL_PSAUX_CHARSTRING_DECODER_H
#define OMBREL_PSAUX_CHARSTRING_DECODER_H

#include "engine/glyph_loader.h"
#include "ombrel/type1_tables.h"
#include "psaux/interface.h"
#include "pshinter/pshinter.h"

// ---- Multiple Masters record ----------------------------------------------------------

inline constexpr OB_UInt32 kT1MaxMMDesigns = 16;
inline constexpr OB_UInt32 kT1MaxMMAxes = 4;
inline constexpr OB_UInt32 kT1MaxMMMapPoints = 20;

struct T1_AxisMap {
  OB_Byte num_points;       // 1 .. kT1MaxMMMapPoints
  OB_Int32* design_points;  // integer design values
  OB_Fixed* blend_points;   // normalized values, the second half of the same block
};

struct T1_MasterBlend {
  OB_UInt32 num_designs;
  OB_UInt32 num_axis;
  char* axis_names[kT1MaxMMAxes];
  OB_Fixed* design_pos[kT1MaxMMDesigns];  // design i: num_axis coordinates, one block
  T1_AxisMap design_map[kT1MaxMMAxes];
  OB_Fixed* weight_vector;                          // num_designs values
  OB_Fixed* default_weight_vector;                  // the second half of the same block
  PS_FontInfoRec* font_infos[kT1MaxMMDesigns + 1];  // entry 0: the font's own
  PS_PrivateRec* privates[kT1MaxMMDesigns + 1];
  OB_BBox* bboxes[kT1MaxMMDesigns + 1];
  OB_UInt32 blend_bitflags;                  // unused
  OB_UInt32 design_vector[kT1MaxMMDesigns];  // "DesignVector"
  OB_Byte num_design_vector;                 // the array store writes one count byte
};

// ---- outline builder -------------------------------------------------------------------

// Parse states of the builder.
enum : OB_Int32 {
  PS_BUILDER_STATE_START = 0,
  PS_BUILDER_STATE_WIDTH = 1,  // a width operator was seen
  PS_BUILDER_STATE_MOVE = 2,   // a move was seen
  PS_BUILDER_STATE_PATH = 3,   // inside a path
};

struct PS_OutlineBuilder;

struct PS_Builder_Ops {
  void (*begin)(PS_OutlineBuilder* builder, OB_Face face, OB_Size size, OB_GlyphSlot slot,
                OB_Bool hinting);
  void (*finish)(PS_OutlineBuilder* builder);
  OB_Error (*reserve_points)(PS_OutlineBuilder* builder, OB_UInt32 count);
  void (*put_point)(PS_OutlineBuilder* builder, OB_Fixed x, OB_Fixed y, OB_Bool on_curve);
  OB_Error (*append_point)(PS_OutlineBuilder* builder, OB_Fixed x, OB_Fixed y);
  OB_Error (*open_contour)(PS_OutlineBuilder* builder);
  OB_Error (*begin_path)(PS_OutlineBuilder* builder, OB_Fixed x, OB_Fixed y);
  void (*end_contour)(PS_OutlineBuilder* builder);
};

// Coordinates are 16.16 font units while decoding; points are stored rounded to
// whole font units.
struct PS_OutlineBuilder {
  OB_Memory memory;
  OB_Face face;
  OB_GlyphSlot glyph;
  OB_GlyphLoader loader;
  OB_Outline* base;
  OB_Outline* current;
  OB_Int32 pos_x;  // origin added to every point (seac's accent offset)
  OB_Int32 pos_y;
  OB_Vector left_bearing;
  OB_Vector advance;
  OB_BBox bbox;  // not computed here
  OB_Int32 parse_state;
  OB_Bool load_points;
  OB_Bool no_recurse;
  OB_Bool metrics_only;
  const PSH_Type1_Hint_Ops* hints_funcs;  // null when not hinting
  PSH_Globals hints_globals;
  PS_Builder_Ops funcs;
};

extern const PS_Builder_Ops PS_Builder_Funcs;

// Copies the builder's base outline into its slot.
void PS_Builder_Finish(PS_OutlineBuilder* builder);

// ---- charstring decoder ----------------------------------------------------------------

inline constexpr OB_UInt32 kT1MaxOperands = 256;
inline constexpr OB_UInt32 kT1MaxSubrCalls = 16;  // nested subroutine levels
inline constexpr OB_UInt32 kT1MaxFlexVectors = 7;

struct PS_Decoder_Zone {
  const OB_Byte* cursor;
  const OB_Byte* base;
  const OB_Byte* limit;
};

struct PS_CharstringDecoder;

// Decodes glyph `glyph_index` of the decoder's face (seac components).
typedef OB_Error (*PS_Decoder_ParseFunc)(PS_CharstringDecoder* decoder, OB_UInt32 glyph_index);

struct PS_Decoder_Ops {
  OB_Error (*begin)(PS_CharstringDecoder* decoder, OB_Face face, OB_Size size, OB_GlyphSlot slot,
                    const char* const* glyph_names, T1_MasterBlend* blend, OB_Bool hinting,
                    OB_UInt32 hint_mode, PS_Decoder_ParseFunc parse_callback);
  void (*finish)(PS_CharstringDecoder* decoder);
  OB_Error (*run_charstring)(PS_CharstringDecoder* decoder, const OB_Byte* base, OB_UInt32 length);
};

struct PS_CharstringDecoder {
  PS_OutlineBuilder builder;  // first: a decoder is also a builder
  OB_Int32 stack[kT1MaxOperands];
  OB_Int32* top;
  PS_Decoder_Zone zones[kT1MaxSubrCalls + 1];
  PS_Decoder_Zone* zone;
  const PS_Names_Interface* psnames;
  OB_UInt32 num_glyphs;
  const char* const* glyph_names;
  OB_Int32 lenIV;  // leading bytes of each subroutine without a length array
  OB_UInt32 num_subrs;
  const OB_Byte* const* subrs;  // without subrs_len: num_subrs + 1 entries
  const size_t* subrs_len;      // pointer-sized lengths, or null
  OB_Matrix font_matrix;
  OB_Vector font_offset;
  OB_Int32 flex_state;
  OB_Int32 num_flex_vectors;
  OB_Vector flex_vectors[kT1MaxFlexVectors];
  T1_MasterBlend* blend;
  OB_UInt32 hint_mode;
  PS_Decoder_ParseFunc parse_callback;
  PS_Decoder_Ops funcs;
  OB_Fixed* buildchar;
  OB_UInt32 len_buildchar;
  OB_Bool seac;
};

extern const PS_Decoder_Ops PS_Decoder_Funcs;

// The first glyph named as the standard encoding's string for `code`, or -1.
OB_Int32 PS_Decoder_Find_Std_Glyph(PS_CharstringDecoder* decoder, OB_Int32 code);

#endif
