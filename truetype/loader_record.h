// The state of one TrueType glyph load, shared by the glyph loader
// (glyph_loading.cpp) and its interpreter steps (glyph_programs.cpp).
#ifndef OMBREL_TRUETYPE_LOADER_RECORD_H
#define OMBREL_TRUETYPE_LOADER_RECORD_H

#include "ombrel/incremental.h"
#include "ombrel/sfnt.h"
#include "ombrel/truetype_interpreter.h"

// Zero-filled at set-up.
struct TT_LoaderRec_ {
  SFNT_Face face;
  TT_Size size;
  OB_GlyphSlot glyph;
  OB_GlyphLoader gloader;  // the slot's
  OB_UInt32 load_flags;    // after the driver's rewrites (no scale implies no hinting, ...)
  OB_UInt32 glyph_index;   // the glyph being read; changes while recursing into components
  // Where records are read: the face's stream, or a memory stream over the host's
  // data for the glyph being read.
  OB_Stream stream;
  OB_Int32 byte_len;      // the record's length; 0 or less: an empty glyph
  OB_Int16 n_contours;    // from the record's header: -1 for a composite
  OB_BBox bbox;           // from the record's header, in font units
  OB_Int32 left_bearing;  // horizontal metrics of the glyph being read, font units
  OB_UInt32 advance;
  // The advance of the first glyph of this load whose metrics were read, in font
  // units; linear_def tells that it is set.
  OB_UInt32 linear;
  OB_Bool linear_def;
  // Phantom points: pp1 the origin, pp2 the advance point (x), pp3 the top and pp4
  // the bottom of the vertical advance (y); font units, then 26.6 once scaled.
  OB_Vector pp1, pp2;
  OB_UInt32 glyf_offset;  // file offset of 'glyf'; 0 when absent or with host data
  // Views of the glyph loader's arrays as point zones; `zone` is the one a glyph
  // program runs on.
  TT_Point_Zone base;
  TT_Point_Zone zone;
  TT_ExecContext exec;    // the context of this load; null without the interpreter's hinting
  OB_Byte* instructions;  // the context's buffer for glyph programs
  OB_UInt32 ins_pos;      // file offset of a composite's program length, after its last component
  OB_Int32 top_bearing;   // vertical metrics, font units
  OB_UInt32 vadvance;
  OB_Vector pp3, pp4;
  // The open frame over the record: the next byte to read and the end.
  OB_Byte* cursor;
  OB_Byte* limit;
  const OB_Incremental_InterfaceRec* incremental;  // the face's, or null
};
typedef struct TT_LoaderRec_ TT_LoaderRec;

#endif
