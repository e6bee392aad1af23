/* Ombrel: format-specific queries. Each reaches the face's driver through a named
   service and answers as documented when the driver offers none. */
#ifndef OMBREL_OMBREL_FORMAT_QUERIES_H
#define OMBREL_OMBREL_FORMAT_QUERIES_H

#include "ombrel/face.h"
#include "ombrel/truetype_tables.h"

OB_BEGIN_HEADER

/* Records filled by the services; their layouts come with the drivers that fill
   them. */
typedef struct PS_FontInfoRec_ PS_FontInfoRec;
typedef PS_FontInfoRec* PS_FontInfo;
typedef struct PS_PrivateRec_ PS_PrivateRec;
typedef PS_PrivateRec* PS_Private;
/* Font extras of the PostScript drivers: the embedding flags. */
typedef struct PS_FontExtraRec_ {
  OB_UInt16 fs_type;
} PS_FontExtraRec;
typedef struct OB_Multi_Master_ OB_Multi_Master;
typedef struct OB_MM_Var_ OB_MM_Var;

/* The header of a Windows FNT font, as the "winfonts" driver copies it out. In the
   file the fields are little-endian and packed; here they have their C layout. */
typedef struct FNT_Header_ {
  OB_UInt16 version; /* 0x200 or 0x300 */
  OB_UInt32 file_size;
  OB_Byte copyright[60];
  OB_UInt16 file_type;
  OB_UInt16 nominal_point_size;
  OB_UInt16 vertical_resolution;
  OB_UInt16 horizontal_resolution;
  OB_UInt16 ascent;
  OB_UInt16 internal_leading;
  OB_UInt16 external_leading;
  OB_Byte italic;
  OB_Byte underline;
  OB_Byte strike_out;
  OB_UInt16 weight;
  OB_Byte charset;
  OB_UInt16 pixel_width;
  OB_UInt16 pixel_height;
  OB_Byte pitch_and_family;
  OB_UInt16 avg_width;
  OB_UInt16 max_width;
  OB_Byte first_char;
  OB_Byte last_char;
  OB_Byte default_char;
  OB_Byte break_char;
  OB_UInt16 bytes_per_row;
  OB_UInt32 device_offset;
  OB_UInt32 face_name_offset;
  OB_UInt32 bits_pointer;
  OB_UInt32 bits_offset;
  OB_Byte reserved;
  /* version 0x300 only (0 for 0x200) */
  OB_UInt32 flags;
  OB_UInt16 A_space;
  OB_UInt16 B_space;
  OB_UInt16 C_space;
  OB_UInt16 color_table_offset; /* the low half of the file's 32-bit field */
  OB_UInt32 reserved1[4];
} FNT_Header;
typedef FNT_Header* OB_WinFNT_Header;

/* A BDF property: its type, then a string (owned by the font) or a number. */
enum {
  BDF_PROPERTY_TYPE_NONE = 0,
  BDF_PROPERTY_TYPE_ATOM = 1,
  BDF_PROPERTY_TYPE_INTEGER = 2,
  BDF_PROPERTY_TYPE_CARDINAL = 3
};

typedef struct BDF_PropertyRec_ {
  OB_Int32 type;
  union {
    const char* atom;
    OB_Int32 integer;
    OB_UInt32 cardinal;
  } u;
} BDF_PropertyRec;
typedef BDF_PropertyRec* BDF_Property;

/* Number of table slots the GX validator fills at most. */
#define OB_VALIDATE_GX_LENGTH 10

/* ---- PostScript ------------------------------------------------------------------ */

OB_EXPORT const char* KZ_OB_Get_Postscript_Name(OB_Face face);
OB_EXPORT OB_Error KZ_OB_Get_PS_Font_Info(OB_Face face, PS_FontInfo afont_info);
OB_EXPORT OB_Error KZ_OB_Get_PS_Font_Private(OB_Face face, PS_Private afont_private);
OB_EXPORT OB_Int32 KZ_OB_Has_PS_Glyph_Names(OB_Face face);
OB_EXPORT OB_UInt16 KZ_OB_Get_FSType_Flags(OB_Face face);

/* ---- Multiple Masters and variations ------------------------------------------------ */

OB_EXPORT OB_Error KZ_OB_Get_Multi_Master(OB_Face face, OB_Multi_Master* amaster);
OB_EXPORT OB_Error KZ_OB_Set_MM_Design_Coordinates(OB_Face face, OB_UInt32 num_coords,
                                                   OB_Int32* coords);
OB_EXPORT OB_Error KZ_OB_Set_MM_Blend_Coordinates(OB_Face face, OB_UInt32 num_coords,
                                                  OB_Fixed* coords);
OB_EXPORT OB_Error KZ_OB_Get_MM_Var(OB_Face face, OB_MM_Var** amaster);
OB_EXPORT OB_Error KZ_OB_Set_Var_Design_Coordinates(OB_Face face, OB_UInt32 num_coords,
                                                    OB_Fixed* coords);
OB_EXPORT OB_Error KZ_OB_Set_Var_Blend_Coordinates(OB_Face face, OB_UInt32 num_coords,
                                                   OB_Fixed* coords);

/* ---- SFNT tables and names ---------------------------------------------------------- */

OB_EXPORT void* KZ_OB_Get_Sfnt_Table(OB_Face face, OB_UInt32 tag);
OB_EXPORT OB_Error KZ_OB_Load_Sfnt_Table(OB_Face face, OB_UInt32 tag, OB_Int32 offset,
                                         OB_Byte* buffer, OB_UInt32* length);
OB_EXPORT OB_Error KZ_OB_Sfnt_Table_Info(OB_Face face, OB_UInt32 table_index, OB_UInt32* tag,
                                         OB_UInt32* length);
OB_EXPORT OB_UInt32 KZ_OB_Get_Sfnt_Name_Count(OB_Face face);
OB_EXPORT OB_Error KZ_OB_Get_Sfnt_Name(OB_Face face, OB_UInt32 idx, OB_SfntName* aname);

/* ---- kerning, BDF, CID, PFR, Windows FNT, X11 format ------------------------------------ */

OB_EXPORT OB_Error KZ_OB_Get_Track_Kerning(OB_Face face, OB_Fixed point_size, OB_Int32 degree,
                                           OB_Fixed* akerning);
OB_EXPORT OB_Error KZ_OB_Get_BDF_Charset_ID(OB_Face face, const char** acharset_encoding,
                                            const char** acharset_registry);
OB_EXPORT OB_Error KZ_OB_Get_BDF_Property(OB_Face face, const char* prop_name,
                                          BDF_PropertyRec* aproperty);
OB_EXPORT OB_Error KZ_OB_Get_CID_Registry_Ordering_Supplement(OB_Face face, const char** registry,
                                                              const char** ordering,
                                                              OB_Int32* supplement);
OB_EXPORT OB_Error KZ_OB_Get_CID_Is_Internally_CID_Keyed(OB_Face face, OB_Bool* is_cid);
OB_EXPORT OB_Error KZ_OB_Get_CID_From_Glyph_Index(OB_Face face, OB_UInt32 glyph_index,
                                                  OB_UInt32* cid);
OB_EXPORT OB_Error KZ_OB_Get_PFR_Metrics(OB_Face face, OB_UInt32* aoutline_resolution,
                                         OB_UInt32* ametrics_resolution, OB_Fixed* ametrics_x_scale,
                                         OB_Fixed* ametrics_y_scale);
OB_EXPORT OB_Error KZ_OB_Get_PFR_Kerning(OB_Face face, OB_UInt32 left, OB_UInt32 right,
                                         OB_Vector* avector);
OB_EXPORT OB_Error KZ_OB_Get_PFR_Advance(OB_Face face, OB_UInt32 gindex, OB_Pos* aadvance);
OB_EXPORT OB_Error KZ_OB_Get_WinFNT_Header(OB_Face face, FNT_Header* aheader);
OB_EXPORT const char* KZ_OB_Get_X11_Font_Format(OB_Face face);

/* ---- table validation ------------------------------------------------------------------ */

OB_EXPORT OB_Error KZ_OB_TrueTypeGX_Validate(OB_Face face, OB_UInt32 validation_flags,
                                             OB_Byte** tables, OB_UInt32 table_length);
OB_EXPORT void KZ_OB_TrueTypeGX_Free(OB_Face face, OB_Byte* table);
OB_EXPORT OB_Error KZ_OB_ClassicKern_Validate(OB_Face face, OB_UInt32 validation_flags,
                                              OB_Byte** ckern_table);
OB_EXPORT void KZ_OB_ClassicKern_Free(OB_Face face, OB_Byte* table);
OB_EXPORT OB_Error KZ_OB_OpenType_Validate(OB_Face face, OB_UInt32 validation_flags,
                                           OB_Byte** BASE_table, OB_Byte** GDEF_table,
                                           OB_Byte** GPOS_table, OB_Byte** GSUB_table,
                                           OB_Byte** JSTF_table);
OB_EXPORT void KZ_OB_OpenType_Free(OB_Face face, OB_Byte* table);

/* ---- TrueType hinting ---------------------------------------------------------------- */

OB_EXPORT OB_Bool KZ_OB_Face_CheckTrueTypePatents(OB_Face face);
OB_EXPORT OB_Bool KZ_OB_Face_SetUnpatentedHinting(OB_Face face, OB_Bool value);

OB_END_HEADER

#endif
