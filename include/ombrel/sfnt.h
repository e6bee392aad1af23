/* Ombrel: the face record of the SFNT-based drivers and the "sfnt" module's
   loader interface. A host reaches the interface through the module's class
   record (KZ_OB_Get_Module(library, "sfnt")->clazz->module_interface). Plain C. */
#ifndef OMBREL_OMBREL_SFNT_H
#define OMBREL_OMBREL_SFNT_H

#include "ombrel/face.h"
#include "ombrel/stream.h"
#include "ombrel/truetype_tables.h"

OB_BEGIN_HEADER

#define SFNT_TAG_TTCF OB_MAKE_TAG('t', 't', 'c', 'f')

typedef struct SFNT_FaceRec_* SFNT_Face;

/* One kept entry of the table directory. */
typedef struct SFNT_Table_Entry_ {
  OB_UInt32 Tag;
  OB_UInt32 CheckSum;
  OB_UInt32 Offset;
  OB_UInt32 Length;
} SFNT_Table_Entry;

/* Collection header: for a single font, version 1.0, one offset. */
typedef struct SFNT_Collection_Header_ {
  OB_UInt32 tag;     /* 'ttcf' once a header was read, 0 before */
  OB_UInt32 version; /* 16.16 */
  OB_Int32 count;
  OB_UInt32* offsets; /* owned */
} SFNT_Collection_Header;

/* One record of the naming table; the string is loaded on first use. */
typedef struct SFNT_Name_Entry_ {
  OB_UInt16 platformID;
  OB_UInt16 encodingID;
  OB_UInt16 languageID;
  OB_UInt16 nameID;
  OB_UInt16 stringLength; /* bytes */
  OB_UInt32 stringOffset; /* absolute file offset */
  OB_Byte* string;        /* owned; null until loaded */
} SFNT_Name_Entry;

typedef struct SFNT_Name_Table_ {
  OB_UInt16 format;
  OB_UInt32 numNameRecords;
  OB_UInt32 storageOffset;
  SFNT_Name_Entry* names; /* owned */
  OB_Stream stream;       /* the strings are read from it */
} SFNT_Name_Table;

typedef struct TT_GaspRange_ {
  OB_UInt16 maxPPEM;
  OB_UInt16 gaspFlag;
} TT_GaspRange;

typedef struct TT_Gasp_ {
  OB_UInt16 version;
  OB_UInt16 numRanges;
  TT_GaspRange* gaspRanges; /* owned */
} TT_Gasp;

/* Glyph names of 'post' formats 2.0 and 2.5, loaded on first use. */
typedef struct SFNT_Post_Names_ {
  OB_Bool loaded;
  OB_UInt16 num_glyphs;
  OB_UInt16 num_names;
  union {
    OB_UInt16* glyph_indices; /* format 2.0 */
    OB_Int8* offsets;         /* format 2.5 */
  } names_index;
  char** glyph_names; /* format 2.0: owned NUL-terminated strings */
} SFNT_Post_Names;

/* The 'BDF ' property table, loaded on first use. */
typedef struct SFNT_BDF_ {
  OB_Byte* table; /* owned frame */
  OB_Byte* table_end;
  OB_Byte* strings;
  OB_UInt32 strings_size;
  OB_UInt32 num_strikes;
  OB_Bool loaded;
} SFNT_BDF;

/* Metrics of one embedded bitmap. */
typedef struct SFNT_Sbit_Metrics_ {
  OB_Byte height;
  OB_Byte width;
  OB_Int8 horiBearingX;
  OB_Int8 horiBearingY;
  OB_Byte horiAdvance;
  OB_Int8 vertBearingX;
  OB_Int8 vertBearingY;
  OB_Byte vertAdvance;
} SFNT_Sbit_Metrics;

/* Glyph access of the "truetype" driver: each entry takes its glyph loader. */
typedef struct TT_LoaderRec_* TT_Loader;
typedef struct TT_ExecContextRec_* TT_ExecContext;
typedef OB_Error (*TT_Loader_StartGlyphFunc)(TT_Loader loader, OB_UInt32 glyph_index,
                                             OB_UInt32 offset, OB_UInt32 byte_count);
typedef void (*TT_Loader_EndGlyphFunc)(TT_Loader loader);
typedef OB_Error (*TT_Loader_ReadGlyphFunc)(TT_Loader loader);
typedef OB_Error (*TT_Interpreter)(TT_ExecContext exec);

typedef OB_Error (*SFNT_Seek_Table_Func)(SFNT_Face face, OB_UInt32 tag, OB_Stream stream,
                                         OB_UInt32* length);

/* The face record of every SFNT-based driver. */
typedef struct SFNT_FaceRec_ {
  OB_FaceRec root;

  /* collection header and the chosen sub-font's directory */
  SFNT_Collection_Header ttc_header;
  OB_UInt32 format_tag;
  OB_UInt16 num_tables;
  SFNT_Table_Entry* dir_tables; /* owned */

  /* fixed tables */
  TT_Header header;
  TT_HoriHeader horizontal;
  TT_MaxProfile max_profile;
  OB_Bool vertical_info;
  TT_VertHeader vertical;

  /* naming table */
  OB_UInt16 num_names;
  SFNT_Name_Table name_table;

  TT_OS2 os2;
  TT_Postscript postscript;

  /* the whole 'cmap' table, read in place by the character maps */
  OB_Byte* cmap_table; /* owned frame */
  OB_UInt32 cmap_size;

  /* entries */
  SFNT_Seek_Table_Func goto_table;
  TT_Loader_StartGlyphFunc access_glyph_frame;
  TT_Loader_EndGlyphFunc forget_glyph_frame;
  TT_Loader_ReadGlyphFunc read_glyph_header;
  TT_Loader_ReadGlyphFunc read_simple_glyph;
  TT_Loader_ReadGlyphFunc read_composite_glyph;
  const struct SFNT_Loader_Interface_* sfnt;
  const void* psnames; /* "postscript-cmaps" service, may be null */

  TT_Gasp gasp;
  TT_PCLT pclt;

  /* strike scales: never filled */
  OB_UInt32 num_sbit_scales;
  void* sbit_scales;

  SFNT_Post_Names postscript_names;

  /* "truetype" driver: programs, control values, interpreter */
  OB_UInt32 font_program_size;
  OB_Byte* font_program; /* owned */
  OB_UInt32 cvt_program_size;
  OB_Byte* cvt_program; /* owned */
  OB_UInt32 cvt_size;
  OB_Int16* cvt; /* owned */
  TT_Interpreter interpreter;

  char* postscript_name; /* owned; built on first request */

  /* horizontal and vertical metrics (the frames are never filled) */
  OB_Byte* horz_metrics;
  OB_UInt32 horz_metrics_size;
  OB_Byte* vert_metrics;
  OB_UInt32 vert_metrics_size;

  /* "truetype" driver: 'glyf', 'loca', 'hdmx' */
  OB_UInt32 glyf_len;
  OB_UInt32 num_locations;
  OB_Byte* glyph_locations; /* owned */
  OB_Byte* hdmx_table;      /* owned */
  OB_UInt32 hdmx_table_size;
  OB_UInt32 hdmx_record_count;
  OB_UInt32 hdmx_record_size;
  OB_Byte* hdmx_record_sizes; /* owned */

  /* embedded bitmaps: 'EBLC' or 'bloc' bytes */
  OB_Byte* sbit_table; /* owned frame */
  OB_UInt32 sbit_table_size;
  OB_UInt32 sbit_num_strikes;

  /* classic kerning */
  OB_Byte* kern_table; /* owned frame */
  OB_UInt32 kern_table_size;
  OB_UInt32 num_kern_tables;
  OB_UInt32 kern_avail_bits;
  OB_UInt32 kern_order_bits;

  SFNT_BDF bdf;

  /* file offsets of 'hmtx' and 'vmtx' */
  OB_UInt32 horz_metrics_offset;
  OB_UInt32 vert_metrics_offset;

  /* the driver's own data (the "cff" driver keeps its font here) */
  void* extra;

#if defined(OMBREL_LEVEL_LEGACY) && OMBREL_LEVEL_LEGACY
  /* the legacy deliverable's strike table, parsed when the face opens */
  struct SFNT_Legacy_StrikeRec_* legacy_strikes; /* owned */
  OB_UInt32 legacy_num_strikes;
#endif
} SFNT_FaceRec;

/* ---- loader interface, in slot order ------------------------------------- */

typedef OB_Error (*SFNT_Open_Face_Func)(OB_Stream stream, SFNT_Face face, OB_Int32 face_index,
                                        OB_Int32 num_params, OB_Parameter* params);
typedef void (*SFNT_Face_Func)(SFNT_Face face);
typedef OB_Error (*SFNT_Read_Table_Func)(SFNT_Face face, OB_UInt32 tag, OB_Int32 offset,
                                         OB_Byte* buffer, OB_UInt32* length);
typedef OB_Error (*SFNT_Load_Func)(SFNT_Face face, OB_Stream stream);
typedef OB_Error (*SFNT_Load_Dir_Func)(SFNT_Face face, OB_Stream stream, OB_Bool vertical);
typedef OB_Error (*SFNT_Read_Sbit_Func)(SFNT_Face face, OB_UInt32 strike_index,
                                        OB_UInt32 glyph_index, OB_UInt32 load_flags,
                                        OB_Stream stream, OB_Bitmap* bitmap,
                                        SFNT_Sbit_Metrics* metrics);
typedef OB_Error (*SFNT_Glyph_Name_Func)(SFNT_Face face, OB_UInt32 glyph_index, const char** name);
typedef OB_Int32 (*SFNT_Kern_Pair_Func)(SFNT_Face face, OB_UInt32 left_glyph,
                                        OB_UInt32 right_glyph);
typedef OB_Error (*SFNT_Choose_Strike_Func)(SFNT_Face face, OB_Size_Request request,
                                            OB_UInt32* strike_index);
typedef OB_Error (*SFNT_Strike_Metrics_Func)(SFNT_Face face, OB_UInt32 strike_index,
                                             OB_Size_Metrics* metrics);
typedef OB_Error (*SFNT_Glyph_Metrics_Func)(SFNT_Face face, OB_Bool vertical, OB_UInt32 glyph_index,
                                            OB_Int16* bearing, OB_UInt16* advance);

typedef struct SFNT_Loader_Interface_ {
  SFNT_Seek_Table_Func seek_table;              /* 0 */
  SFNT_Open_Face_Func open_face;                /* 1 */
  SFNT_Open_Face_Func read_face_tables;         /* 2 */
  SFNT_Face_Func release_face;                  /* 3 */
  OB_Module_Requester lookup_service;           /* 4 */
  SFNT_Read_Table_Func read_table;              /* 5 */
  SFNT_Load_Func read_head;                     /* 6 */
  SFNT_Load_Dir_Func read_metrics_header;       /* 7 */
  SFNT_Load_Func read_cmap_table;               /* 8 */
  SFNT_Load_Func read_maxp;                     /* 9 */
  SFNT_Load_Func read_os2;                      /* 10 */
  SFNT_Load_Func read_post;                     /* 11 */
  SFNT_Load_Func read_names;                    /* 12 */
  SFNT_Face_Func release_names;                 /* 13 */
  SFNT_Load_Func read_kern;                     /* 14 */
  SFNT_Load_Func read_gasp;                     /* 15 */
  SFNT_Load_Func read_pclt;                     /* 16 */
  SFNT_Load_Func read_bhed;                     /* 17 */
  SFNT_Read_Sbit_Func read_sbit_glyph;          /* 18 */
  SFNT_Glyph_Name_Func glyph_name_from_post;    /* 19 */
  SFNT_Face_Func release_post_names;            /* 20 */
  SFNT_Kern_Pair_Func kern_pair_value;          /* 21 */
  SFNT_Load_Func read_table_directory;          /* 22 */
  SFNT_Load_Dir_Func locate_metrics_table;      /* 23 */
  SFNT_Load_Func read_strike_table;             /* 24 */
  SFNT_Face_Func release_strike_table;          /* 25 */
  SFNT_Choose_Strike_Func choose_strike;        /* 26 */
  SFNT_Strike_Metrics_Func strike_size_metrics; /* 27 */
  SFNT_Glyph_Metrics_Func glyph_metrics;        /* 28 */
} SFNT_Loader_Interface;

OB_END_HEADER

#endif
