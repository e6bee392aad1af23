/* Ombrel: glyph slots, glyph metrics, load flags and glyph loading. Plain C. */
#ifndef OMBREL_OMBREL_GLYPH_SLOT_H
#define OMBREL_OMBREL_GLYPH_SLOT_H

#include "ombrel/types.h"

OB_BEGIN_HEADER

/* Metrics of a loaded glyph, 26.6 pixels (font units with no scaling). */
typedef struct OB_Glyph_Metrics_ {
  OB_Pos width;
  OB_Pos height;
  OB_Pos horiBearingX;
  OB_Pos horiBearingY;
  OB_Pos horiAdvance;
  OB_Pos vertBearingX;
  OB_Pos vertBearingY;
  OB_Pos vertAdvance;
} OB_Glyph_Metrics;

/* One component of a composite glyph. */
typedef struct OB_SubGlyphRec_ {
  OB_Int32 index;
  OB_UInt16 flags;
  OB_Int32 arg1;
  OB_Int32 arg2;
  OB_Matrix transform;
} OB_SubGlyphRec;

/* Slot state kept for the engine, drivers and hinters. */
typedef struct OB_Slot_InternalRec_ {
  OB_GlyphLoader loader; /* null for drivers without outlines */
  OB_Int32 flags;        /* OB_GLYPH_OWN_BITMAP */
  OB_Bool glyph_transformed;
  OB_Matrix glyph_matrix;
  OB_Vector glyph_delta;
  void* glyph_hints;
} OB_Slot_InternalRec;
typedef OB_Slot_InternalRec* OB_GlyphSlot_Internal;

/* The slot owns its bitmap buffer. */
#define OB_GLYPH_OWN_BITMAP 0x1

/* The container a glyph is loaded into; every driver's slot begins with it. */
struct OB_GlyphSlotRec_ {
  OB_Library library;
  OB_Face face;
  OB_GlyphSlot next;
  OB_UInt32 reserved;
  OB_Generic generic;

  OB_Glyph_Metrics metrics;
  OB_Fixed linearHoriAdvance; /* 16.16 pixels after loading */
  OB_Fixed linearVertAdvance;
  OB_Vector advance; /* transformed advance, 26.6 */

  OB_UInt32 format; /* OB_GLYPH_FORMAT_* */

  OB_Bitmap bitmap;
  OB_Int32 bitmap_left;
  OB_Int32 bitmap_top;

  OB_Outline outline; /* points owned by the slot's glyph loader */

  OB_UInt32 num_subglyphs;
  OB_SubGlyph subglyphs;

  void* control_data;
  OB_Int32 control_len;

  OB_Pos lsb_delta;
  OB_Pos rsb_delta;

  void* other;

  OB_GlyphSlot_Internal internal;
};
typedef struct OB_GlyphSlotRec_ OB_GlyphSlotRec;

/* Load flags. Bits 16..19 hold the target render mode. */
#define OB_LOAD_DEFAULT 0x0
#define OB_LOAD_NO_SCALE 0x1
#define OB_LOAD_NO_HINTING 0x2
#define OB_LOAD_RENDER 0x4
#define OB_LOAD_NO_BITMAP 0x8
#define OB_LOAD_VERTICAL_LAYOUT 0x10
#define OB_LOAD_FORCE_AUTOHINT 0x20
#define OB_LOAD_PEDANTIC 0x80
#define OB_LOAD_ADVANCE_ONLY 0x100
#define OB_LOAD_NO_RECURSE 0x400
#define OB_LOAD_IGNORE_TRANSFORM 0x800
#define OB_LOAD_MONOCHROME 0x1000
#define OB_LOAD_LINEAR_DESIGN 0x2000
#define OB_LOAD_SBITS_ONLY 0x4000 /* set by the engine for the driver */
#define OB_LOAD_NO_AUTOHINT 0x8000

#define OB_LOAD_TARGET_(mode) (((OB_Int32)(mode)&15) << 16)
#define OB_LOAD_TARGET_MODE(flags) ((OB_Int32)(((flags) >> 16) & 15))
#define OB_LOAD_TARGET_NORMAL OB_LOAD_TARGET_(OB_RENDER_MODE_NORMAL)
#define OB_LOAD_TARGET_LIGHT OB_LOAD_TARGET_(OB_RENDER_MODE_LIGHT)
#define OB_LOAD_TARGET_MONO OB_LOAD_TARGET_(OB_RENDER_MODE_MONO)
#define OB_LOAD_TARGET_LCD OB_LOAD_TARGET_(OB_RENDER_MODE_LCD)
#define OB_LOAD_TARGET_LCD_V OB_LOAD_TARGET_(OB_RENDER_MODE_LCD_V)

/* Module interface of a hinter module: the auto-hinter entry points. */
typedef void (*OB_AutoHinter_ResetFunc)(OB_Module hinter, OB_Face face);
typedef void (*OB_AutoHinter_GlobalGetFunc)(OB_Module hinter, OB_Face face, void** global_hints,
                                            OB_Int32* global_len);
typedef void (*OB_AutoHinter_GlobalDoneFunc)(OB_Module hinter, void* global);
typedef OB_Error (*OB_AutoHinter_GlyphLoadFunc)(OB_Module hinter, OB_GlyphSlot slot, OB_Size size,
                                                OB_UInt32 glyph_index, OB_Int32 load_flags);

typedef struct OB_AutoHinter_Interface_ {
  OB_AutoHinter_ResetFunc reset_face;
  OB_AutoHinter_GlobalGetFunc get_global_hints;
  OB_AutoHinter_GlobalDoneFunc done_global_hints;
  OB_AutoHinter_GlyphLoadFunc load_glyph;
} OB_AutoHinter_Interface;

OB_EXPORT OB_Error KZ_OB_Load_Glyph(OB_Face face, OB_UInt32 glyph_index, OB_Int32 load_flags);
OB_EXPORT OB_Error KZ_OB_Load_Char(OB_Face face, OB_UInt32 char_code, OB_Int32 load_flags);
OB_EXPORT void KZ_OB_Set_Transform(OB_Face face, OB_Matrix* matrix, OB_Vector* delta);
OB_EXPORT OB_Error KZ_OB_Get_SubGlyph_Info(OB_GlyphSlot glyph, OB_UInt32 sub_index,
                                           OB_Int32* p_index, OB_UInt32* p_flags, OB_Int32* p_arg1,
                                           OB_Int32* p_arg2, OB_Matrix* p_transform);

OB_END_HEADER

#endif
