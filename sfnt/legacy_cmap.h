// Character maps of the legacy level: one map per 'cmap' encoding record, made
// without checks when the face opens and converted into arrays on first use
// (formats 0, 2, 4 and 6). Only the legacy level defines these functions.
#ifndef OMBREL_SFNT_LEGACY_CMAP_H
#define OMBREL_SFNT_LEGACY_CMAP_H

#include "ombrel/face.h"
#include "ombrel/sfnt.h"
#include "ombrel/stream.h"

typedef struct SFNT_Legacy_CharMapRec_ SFNT_Legacy_CharMapRec;
typedef SFNT_Legacy_CharMapRec* SFNT_Legacy_CharMap;

typedef OB_UInt32 (*SFNT_Legacy_MapFunc)(SFNT_Legacy_CharMap charmap, OB_UInt32 code);

// Format 2 sub-header; range_offset is a byte offset from the start of the
// glyph-id array (negative when it points before it).
struct SFNT_Legacy_SubHeader {
  OB_UInt16 first_code;
  OB_UInt16 entry_count;
  OB_Int16 id_delta;
  OB_Int32 range_offset;
};

// Format 4 segment.
struct SFNT_Legacy_Segment {
  OB_UInt16 end_code;
  OB_UInt16 start_code;
  OB_UInt16 id_delta;
  OB_UInt16 id_range_offset;
};

struct SFNT_Legacy_CMap0 {
  OB_Byte* glyph_ids; /* 256 bytes, owned */
};

struct SFNT_Legacy_CMap2 {
  OB_UInt16* sub_header_keys;         /* 256 indices (key / 8), owned */
  SFNT_Legacy_SubHeader* sub_headers; /* owned */
  OB_UInt32 num_sub_headers;
  OB_UInt32 num_glyph_ids;
  OB_UInt16* glyph_ids; /* owned */
};

struct SFNT_Legacy_CMap4 {
  OB_UInt16 seg_count_x2;
  OB_UInt16 search_range;
  OB_UInt16 entry_selector;
  OB_UInt16 range_shift;
  OB_UInt32 num_segments;
  SFNT_Legacy_Segment* segments; /* owned */
  OB_UInt32 num_glyph_ids;
  OB_UInt16* glyph_ids;              /* owned */
  SFNT_Legacy_Segment* last_segment; /* null when there are no segments */
};

struct SFNT_Legacy_CMap6 {
  OB_UInt16 first_code;
  OB_UInt16 entry_count;
  OB_UInt16* glyph_ids; /* owned */
};

// One legacy character map. It starts with the core's character-map object so that
// the core can hand it back and release it with the face's other maps.
struct SFNT_Legacy_CharMapRec_ {
  OB_CMapRec cmap;
  OB_UInt16 format;
  OB_UInt16 length;
  OB_UInt16 language;
  OB_UInt32 offset;    /* file offset of the body, after the 6-byte header */
  OB_UInt32 table_end; /* file offset of the end of 'cmap': nothing is read past it */
  OB_Byte loaded;
  union {
    SFNT_Legacy_CMap0 cmap0;
    SFNT_Legacy_CMap2 cmap2;
    SFNT_Legacy_CMap4 cmap4;
    SFNT_Legacy_CMap6 cmap6;
  } c;
  SFNT_Legacy_MapFunc map; /* installed by SFNT_CMapTable_Build */
};

// Makes one map per encoding record of 'cmap' and selects the first Unicode one.
// No 'cmap' -> OB_Err_Legacy_CMap_Missing; a header or record outside the table ->
// OB_Err_Invalid_File_Format; stream errors are returned.
OB_Error SFNT_Read_CMapDirectory(SFNT_Face face, OB_Stream stream);

// Converts a map into arrays; nothing to do when it is loaded. Unknown format ->
// OB_Err_Legacy_Invalid_CharMap_Format; on failure nothing stays built.
OB_Error SFNT_CMapTable_Build(SFNT_Face face, SFNT_Legacy_CharMap charmap, OB_Stream stream);

// Frees the arrays of a map and marks it unloaded.
OB_Error SFNT_CMapTable_Release(SFNT_Face face, SFNT_Legacy_CharMap charmap);

// True when the map is one of this level's legacy maps.
bool SFNT_Legacy_IsCharMap(OB_CharMap charmap);

OB_UInt32 SFNT_CMap0_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code);
OB_UInt32 SFNT_CMap2_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code);
OB_UInt32 SFNT_CMap4_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code);
OB_UInt32 SFNT_CMap6_Map(SFNT_Legacy_CharMap charmap, OB_UInt32 code);

#endif
