/* Ombrel: records of the PostScript font programs as hosts read them through the
   PostScript queries. Plain C; natural alignment (the same offsets on 32-bit and
   64-bit targets). */
#ifndef OMBREL_OMBREL_TYPE1_TABLES_H
#define OMBREL_OMBREL_TYPE1_TABLES_H

#include "ombrel/format_queries.h"

OB_BEGIN_HEADER

/* Capacities of the private dictionary's arrays. */
#define PS_PRIVATE_MAX_BLUE_VALUES 14
#define PS_PRIVATE_MAX_OTHER_BLUES 10
#define PS_PRIVATE_MAX_STEM_SNAPS 13

/* The private dictionary of a Type 1 font (or of a CFF font, converted): 196 bytes.
   Counts larger than their array are read as the array's capacity. */
struct PS_PrivateRec_ {
  OB_Int32 unique_id;
  OB_Int32 lenIV;
  OB_Byte num_blue_values;
  OB_Byte num_other_blues;
  OB_Byte num_family_blues;
  OB_Byte num_family_other_blues;
  OB_Int16 blue_values[PS_PRIVATE_MAX_BLUE_VALUES];
  OB_Int16 other_blues[PS_PRIVATE_MAX_OTHER_BLUES];
  OB_Int16 family_blues[PS_PRIVATE_MAX_BLUE_VALUES];
  OB_Int16 family_other_blues[PS_PRIVATE_MAX_OTHER_BLUES];
  OB_Fixed blue_scale; /* 1000 x BlueScale, 16.16 */
  OB_Int32 blue_shift;
  OB_Int32 blue_fuzz;
  OB_UInt16 std_hw; /* StdHW: the standard width of horizontal stems */
  OB_UInt16 std_vw; /* StdVW: the standard width of vertical stems */
  OB_Byte num_stem_snap_h;
  OB_Byte num_stem_snap_v;
  OB_Byte force_bold;
  OB_Int16 stem_snap_h[PS_PRIVATE_MAX_STEM_SNAPS];
  OB_Int16 stem_snap_v[PS_PRIVATE_MAX_STEM_SNAPS];
  OB_Fixed expansion_factor;
  OB_Int32 language_group;
  OB_Int32 password;
  OB_Int16 min_feature[2];
};

/* The font information dictionary of a Type 1 font. The strings belong to the face. */
struct PS_FontInfoRec_ {
  char* version;
  char* notice;
  char* full_name;
  char* family_name;
  char* weight;
  OB_Int32 italic_angle;
  OB_Byte is_fixed_pitch;
  OB_Int16 underline_position;
  OB_UInt16 underline_thickness;
};

/* Capacities of a Multiple Masters font. */
#define OB_MM_MAX_AXIS 4
#define OB_MM_MAX_DESIGNS 16

/* One axis of a Multiple Masters font: its name (owned by the face) and its range
   of design values. */
typedef struct OB_MM_Axis_ {
  const char* name;
  OB_Int32 minimum;
  OB_Int32 maximum;
} OB_MM_Axis;

struct OB_Multi_Master_ {
  OB_UInt32 num_axis;
  OB_UInt32 num_designs;
  OB_MM_Axis axis[OB_MM_MAX_AXIS];
};

/* One axis of a variation description; values are 16.16. */
typedef struct OB_Var_Axis_ {
  const char* name;
  OB_Fixed minimum;
  OB_Fixed def;
  OB_Fixed maximum;
  OB_UInt32 tag;
  OB_UInt32 strid;
} OB_Var_Axis;

/* A variation description: one block, the axis records right behind the header;
   the caller frees it with one release of the library's memory. */
struct OB_MM_Var_ {
  OB_UInt32 num_axis;
  OB_UInt32 num_designs;
  OB_UInt32 num_namedstyles;
  OB_Var_Axis* axis;
  void* namedstyle;
};

OB_END_HEADER

#endif
