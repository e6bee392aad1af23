/* Ombrel: faces, sizes and character maps. */
#ifndef OMBREL_OMBREL_FACE_H
#define OMBREL_OMBREL_FACE_H

#include "ombrel/module.h"

OB_BEGIN_HEADER

/* ---- open arguments ---------------------------------------------------------- */

enum {
  OB_OPEN_MEMORY = 0x1,   /* memory_base and memory_size */
  OB_OPEN_STREAM = 0x2,   /* the caller's stream */
  OB_OPEN_PATHNAME = 0x4, /* pathname */
  OB_OPEN_DRIVER = 0x8,   /* use this driver only */
  OB_OPEN_PARAMS = 0x10   /* pass the parameters to the driver */
};

typedef struct OB_Open_Args_ {
  OB_UInt32 flags;
  const OB_Byte* memory_base;
  OB_Int32 memory_size;
  const char* pathname;
  OB_Stream stream;
  OB_Module driver;
  OB_Int32 num_params;
  OB_Parameter* params;
} OB_Open_Args;

/* Parameter tag of the incremental-loading interface. */
#define OB_PARAM_TAG_INCREMENTAL OB_MAKE_TAG('i', 'n', 'c', 'r')

/* ---- faces ----------------------------------------------------------------------- */

enum {
  OB_FACE_FLAG_SCALABLE = 0x1,
  OB_FACE_FLAG_FIXED_SIZES = 0x2,
  OB_FACE_FLAG_FIXED_WIDTH = 0x4,
  OB_FACE_FLAG_SFNT = 0x8,
  OB_FACE_FLAG_HORIZONTAL = 0x10,
  OB_FACE_FLAG_VERTICAL = 0x20,
  OB_FACE_FLAG_KERNING = 0x40,
  OB_FACE_FLAG_FAST_GLYPHS = 0x80,
  OB_FACE_FLAG_MULTIPLE_MASTERS = 0x100,
  OB_FACE_FLAG_GLYPH_NAMES = 0x200,
  OB_FACE_FLAG_EXTERNAL_STREAM = 0x400,
  OB_FACE_FLAG_HINTER = 0x800,
  OB_FACE_FLAG_CID_KEYED = 0x1000,
  OB_FACE_FLAG_TRICKY = 0x2000
};

enum { OB_STYLE_FLAG_ITALIC = 0x1, OB_STYLE_FLAG_BOLD = 0x2 };

/* One strike of a bitmap face; size and ppem in 26.6 pixels. */
typedef struct OB_Bitmap_Size_ {
  OB_Int16 height;
  OB_Int16 width;
  OB_Pos size;
  OB_Pos x_ppem;
  OB_Pos y_ppem;
} OB_Bitmap_Size;

typedef struct OB_Face_InternalRec_* OB_Face_Internal;

/* Every driver's face record begins with this one. */
struct OB_FaceRec_ {
  OB_Int32 num_faces;
  OB_Int32 face_index;
  OB_Int32 face_flags;
  OB_Int32 style_flags;
  OB_Int32 num_glyphs;
  char* family_name;
  char* style_name;
  OB_Int32 num_fixed_sizes;
  OB_Bitmap_Size* available_sizes;
  OB_Int32 num_charmaps;
  OB_CharMap* charmaps;
  OB_Generic generic;
  OB_BBox bbox;
  OB_UInt16 units_per_EM;
  OB_Int16 ascender;
  OB_Int16 descender;
  OB_Int16 height;
  OB_Int16 max_advance_width;
  OB_Int16 max_advance_height;
  OB_Int16 underline_position;
  OB_Int16 underline_thickness;
  OB_GlyphSlot glyph;
  OB_Size size;
  OB_CharMap charmap;
  OB_Driver driver;
  OB_Memory memory;
  OB_Stream stream;
  OB_ListRec sizes_list;
  OB_Generic autohint;
  void* extensions;
  OB_Face_Internal internal;
};
typedef struct OB_FaceRec_ OB_FaceRec;

/* ---- sizes ------------------------------------------------------------------------ */

typedef struct OB_Size_Metrics_ {
  OB_UInt16 x_ppem; /* whole pixels per EM */
  OB_UInt16 y_ppem;
  OB_Fixed x_scale; /* 16.16, font units to 26.6 pixels */
  OB_Fixed y_scale;
  OB_Pos ascender; /* 26.6 pixels */
  OB_Pos descender;
  OB_Pos height;
  OB_Pos max_advance;
} OB_Size_Metrics;

/* Every driver's size record begins with this one. */
struct OB_SizeRec_ {
  OB_Face face;
  OB_Generic generic;
  OB_Size_Metrics metrics;
  void* internal;
};
typedef struct OB_SizeRec_ OB_SizeRec;

typedef enum OB_Size_Request_Type_ {
  OB_SIZE_REQUEST_TYPE_NOMINAL = 0,
  OB_SIZE_REQUEST_TYPE_REAL_DIM = 1,
  OB_SIZE_REQUEST_TYPE_BBOX = 2,
  OB_SIZE_REQUEST_TYPE_CELL = 3,
  OB_SIZE_REQUEST_TYPE_SCALES = 4
} OB_Size_Request_Type;

/* Width and height: 26.6 points with a resolution, 26.6 pixels without, 16.16
   scales for the scales type. */
struct OB_Size_Request_Rec_ {
  OB_Int32 type;
  OB_Int32 width;
  OB_Int32 height;
  OB_UInt32 horiResolution;
  OB_UInt32 vertResolution;
};
typedef struct OB_Size_Request_Rec_ OB_Size_RequestRec;

/* ---- character maps ------------------------------------------------------------------ */

#define OB_ENCODING_NONE 0
#define OB_ENCODING_UNICODE OB_MAKE_TAG('u', 'n', 'i', 'c')
#define OB_ENCODING_MS_SYMBOL OB_MAKE_TAG('s', 'y', 'm', 'b')
#define OB_ENCODING_SJIS OB_MAKE_TAG('s', 'j', 'i', 's')
#define OB_ENCODING_GB2312 OB_MAKE_TAG('g', 'b', ' ', ' ')
#define OB_ENCODING_BIG5 OB_MAKE_TAG('b', 'i', 'g', '5')
#define OB_ENCODING_WANSUNG OB_MAKE_TAG('w', 'a', 'n', 's')
#define OB_ENCODING_JOHAB OB_MAKE_TAG('j', 'o', 'h', 'a')
#define OB_ENCODING_ADOBE_STANDARD OB_MAKE_TAG('A', 'D', 'O', 'B')
#define OB_ENCODING_ADOBE_EXPERT OB_MAKE_TAG('A', 'D', 'B', 'E')
#define OB_ENCODING_ADOBE_CUSTOM OB_MAKE_TAG('A', 'D', 'B', 'C')
#define OB_ENCODING_ADOBE_LATIN_1 OB_MAKE_TAG('l', 'a', 't', '1')
#define OB_ENCODING_OLD_LATIN_2 OB_MAKE_TAG('l', 'a', 't', '2')
#define OB_ENCODING_APPLE_ROMAN OB_MAKE_TAG('a', 'r', 'm', 'n')

/* The public part of a character map. */
struct OB_CharMapRec_ {
  OB_Face face;
  OB_UInt32 encoding;
  OB_UInt16 platform_id;
  OB_UInt16 encoding_id;
};
typedef struct OB_CharMapRec_ OB_CharMapRec;

typedef struct OB_CMapRec_* OB_CMap;
typedef struct OB_CMap_ClassRec_ OB_CMap_ClassRec;
typedef const OB_CMap_ClassRec* OB_CMap_Class;

/* A character-map object: the public part, its class, then the class's fields. */
typedef struct OB_CMapRec_ {
  OB_CharMapRec charmap;
  OB_CMap_Class clazz;
} OB_CMapRec;

typedef OB_Error (*OB_CMap_InitFunc)(OB_CMap cmap, void* init_data);
typedef void (*OB_CMap_DoneFunc)(OB_CMap cmap);
typedef OB_UInt32 (*OB_CMap_CharIndexFunc)(OB_CMap cmap, OB_UInt32 char_code);
typedef OB_UInt32 (*OB_CMap_CharNextFunc)(OB_CMap cmap, OB_UInt32* achar_code);
typedef OB_UInt32 (*OB_CMap_CharVarIndexFunc)(OB_CMap cmap, OB_CMap unicode_map,
                                              OB_UInt32 char_code, OB_UInt32 variant_selector);
typedef OB_Int32 (*OB_CMap_CharVarIsDefaultFunc)(OB_CMap cmap, OB_UInt32 char_code,
                                                 OB_UInt32 variant_selector);
typedef OB_UInt32* (*OB_CMap_VariantListFunc)(OB_CMap cmap, OB_Memory memory);
typedef OB_UInt32* (*OB_CMap_CharVariantListFunc)(OB_CMap cmap, OB_Memory memory,
                                                  OB_UInt32 char_code);
typedef OB_UInt32* (*OB_CMap_VariantCharListFunc)(OB_CMap cmap, OB_Memory memory,
                                                  OB_UInt32 variant_selector);

/* Constant class of a kind of character map; the last five entries may be null. */
struct OB_CMap_ClassRec_ {
  OB_Int32 size;
  OB_CMap_InitFunc init;
  OB_CMap_DoneFunc done;
  OB_CMap_CharIndexFunc char_index;
  OB_CMap_CharNextFunc char_next;
  OB_CMap_CharVarIndexFunc char_var_index;
  OB_CMap_CharVarIsDefaultFunc char_var_default;
  OB_CMap_VariantListFunc variant_list;
  OB_CMap_CharVariantListFunc charvariant_list;
  OB_CMap_VariantCharListFunc variantchar_list;
};

/* ---- kerning modes ---------------------------------------------------------------------- */

enum {
  OB_KERNING_DEFAULT = 0,  /* scaled, damped below 25 ppem, rounded to pixels */
  OB_KERNING_UNFITTED = 1, /* scaled only */
  OB_KERNING_UNSCALED = 2  /* font units */
};

/* ---- exported functions -------------------------------------------------------------------- */

OB_EXPORT OB_Error KZ_OB_New_Face(OB_Library library, const char* filepathname, OB_Int32 face_index,
                                  OB_Face* aface);
OB_EXPORT OB_Error KZ_OB_New_Memory_Face(OB_Library library, const OB_Byte* file_base,
                                         OB_Int32 file_size, OB_Int32 face_index, OB_Face* aface);
OB_EXPORT OB_Error KZ_OB_Open_Face(OB_Library library, const OB_Open_Args* args,
                                   OB_Int32 face_index, OB_Face* aface);
OB_EXPORT OB_Error KZ_OB_Attach_File(OB_Face face, const char* filepathname);
OB_EXPORT OB_Error KZ_OB_Attach_Stream(OB_Face face, OB_Open_Args* parameters);
OB_EXPORT OB_Error KZ_OB_Done_Face(OB_Face face);

OB_EXPORT OB_Error KZ_OB_New_Size(OB_Face face, OB_Size* size);
OB_EXPORT OB_Error KZ_OB_Done_Size(OB_Size size);
OB_EXPORT OB_Error KZ_OB_Activate_Size(OB_Size size);
OB_EXPORT OB_Error KZ_OB_Set_Char_Size(OB_Face face, OB_F26Dot6 char_width, OB_F26Dot6 char_height,
                                       OB_UInt32 horz_resolution, OB_UInt32 vert_resolution);
OB_EXPORT OB_Error KZ_OB_Set_Pixel_Sizes(OB_Face face, OB_UInt32 pixel_width,
                                         OB_UInt32 pixel_height);
/* The legacy deliverable has neither size requests nor strike selection. */
#if !(defined(OMBREL_LEVEL_LEGACY) && OMBREL_LEVEL_LEGACY)
OB_EXPORT OB_Error KZ_OB_Request_Size(OB_Face face, OB_Size_Request req);
OB_EXPORT OB_Error KZ_OB_Select_Size(OB_Face face, OB_Int32 strike_index);
#endif
OB_EXPORT OB_Error KZ_OB_Get_Kerning(OB_Face face, OB_UInt32 left_glyph, OB_UInt32 right_glyph,
                                     OB_UInt32 kern_mode, OB_Vector* akerning);

OB_EXPORT OB_Error KZ_OB_Select_Charmap(OB_Face face, OB_UInt32 encoding);
OB_EXPORT OB_Error KZ_OB_Set_Charmap(OB_Face face, OB_CharMap charmap);
OB_EXPORT OB_Int32 KZ_OB_Get_Charmap_Index(OB_CharMap charmap);
OB_EXPORT OB_UInt32 KZ_OB_Get_Char_Index(OB_Face face, OB_UInt32 charcode);
OB_EXPORT OB_UInt32 KZ_OB_Get_First_Char(OB_Face face, OB_UInt32* agindex);
OB_EXPORT OB_UInt32 KZ_OB_Get_Next_Char(OB_Face face, OB_UInt32 char_code, OB_UInt32* agindex);
OB_EXPORT OB_UInt32 KZ_OB_Face_GetCharVariantIndex(OB_Face face, OB_UInt32 charcode,
                                                   OB_UInt32 variant_selector);
OB_EXPORT OB_Int32 KZ_OB_Face_GetCharVariantIsDefault(OB_Face face, OB_UInt32 charcode,
                                                      OB_UInt32 variant_selector);
OB_EXPORT OB_UInt32* KZ_OB_Face_GetVariantSelectors(OB_Face face);
OB_EXPORT OB_UInt32* KZ_OB_Face_GetVariantsOfChar(OB_Face face, OB_UInt32 charcode);
OB_EXPORT OB_UInt32* KZ_OB_Face_GetCharsOfVariant(OB_Face face, OB_UInt32 variant_selector);
OB_EXPORT OB_UInt32 KZ_OB_Get_CMap_Language_ID(OB_CharMap charmap);
OB_EXPORT OB_Int32 KZ_OB_Get_CMap_Format(OB_CharMap charmap);
OB_EXPORT OB_UInt32 KZ_OB_Get_Name_Index(OB_Face face, const char* glyph_name);
OB_EXPORT OB_Error KZ_OB_Get_Glyph_Name(OB_Face face, OB_UInt32 glyph_index, void* buffer,
                                        OB_UInt32 buffer_max);

OB_END_HEADER

#endif
