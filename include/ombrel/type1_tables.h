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

OB_END_HEADER

#endif
