// Entry points of the "sfnt" module shared between its files.
#ifndef OMBREL_SFNT_SFNT_INTERNAL_H
#define OMBREL_SFNT_SFNT_INTERNAL_H

#include "ombrel/errors.h"
#include "ombrel/sfnt.h"

// Directory, collections and face loading (face_loading.cpp).
OB_Error SFNT_Read_Collection_Header(OB_Stream stream, SFNT_Face face);
OB_Error SFNT_Open_Face(OB_Stream stream, SFNT_Face face, OB_Int32 face_index, OB_Int32 num_params,
                        OB_Parameter* params);
OB_Error SFNT_Read_Table_Directory(SFNT_Face face, OB_Stream stream);
SFNT_Table_Entry* SFNT_Find_Table_Entry(SFNT_Face face, OB_UInt32 tag);
OB_Error SFNT_Seek_Table(SFNT_Face face, OB_UInt32 tag, OB_Stream stream, OB_UInt32* length);
OB_Error SFNT_Read_Table(SFNT_Face face, OB_UInt32 tag, OB_Int32 offset, OB_Byte* buffer,
                         OB_UInt32* length);
OB_Error SFNT_Read_Face_Tables(OB_Stream stream, SFNT_Face face, OB_Int32 face_index,
                               OB_Int32 num_params, OB_Parameter* params);
void SFNT_Release_Face(SFNT_Face face);
OB_UInt32 SFNT_Encoding_For_Platform(OB_UInt16 platform_id, OB_UInt16 encoding_id);

// Fixed tables (fixed_tables.cpp).
OB_Error SFNT_Read_Head(SFNT_Face face, OB_Stream stream);
OB_Error SFNT_Read_Bhed(SFNT_Face face, OB_Stream stream);
OB_Error SFNT_Read_Maxp(SFNT_Face face, OB_Stream stream);
OB_Error SFNT_Read_Metrics_Header(SFNT_Face face, OB_Stream stream, OB_Bool vertical);
OB_Error SFNT_Read_OS2(SFNT_Face face, OB_Stream stream);
OB_Error SFNT_Read_Post_Header(SFNT_Face face, OB_Stream stream);
OB_Error SFNT_Read_PCLT(SFNT_Face face, OB_Stream stream);
OB_Error SFNT_Read_Gasp(SFNT_Face face, OB_Stream stream);
OB_Error SFNT_Read_Cmap_Table(SFNT_Face face, OB_Stream stream);

// Horizontal and vertical metrics (metrics.cpp).
OB_Error SFNT_Locate_Metrics_Table(SFNT_Face face, OB_Stream stream, OB_Bool vertical);
OB_Error SFNT_Glyph_Metrics(SFNT_Face face, OB_Bool vertical, OB_UInt32 glyph_index,
                            OB_Int16* bearing, OB_UInt16* advance);

// Naming table (naming_table.cpp).
OB_Error SFNT_Read_Names(SFNT_Face face, OB_Stream stream);
void SFNT_Release_Names(SFNT_Face face);
OB_Error SFNT_Face_Name_By_Id(SFNT_Face face, OB_UInt16 name_id, char** astring);
char* SFNT_Name_To_Ascii_Utf16(const SFNT_Name_Entry* entry, OB_Memory memory);
char* SFNT_Name_To_Ascii_Other(const SFNT_Name_Entry* entry, OB_Memory memory);
const char* SFNT_Service_PostScript_Name(OB_Face face);
// Loads a record's string if it is not yet loaded; a failure disables the record.
OB_Error SFNT_Name_Load_String(SFNT_Face face, SFNT_Name_Entry* entry);

// Glyph names of 'post' and the "glyph-dict" service (post_glyph_names.cpp).
OB_Error SFNT_Post_Glyph_Name(SFNT_Face face, OB_UInt32 glyph_index, const char** name);
void SFNT_Post_Release_Names(SFNT_Face face);
OB_Error SFNT_Service_Glyph_Name(OB_Face face, OB_UInt32 glyph_index, void* buffer,
                                 OB_UInt32 buffer_max);
OB_UInt32 SFNT_Service_Name_Index(OB_Face face, const char* glyph_name);

// Module class and services (module.cpp).
extern const OB_Module_Class sfnt_module_class;
const void* SFNT_Lookup_Service(OB_Module module, const char* service_id);
void* SFNT_Service_Table_By_Index(OB_Face face, OB_UInt32 index);
OB_Error SFNT_Service_Table_Info(OB_Face face, OB_UInt32 index, OB_UInt32* tag, OB_UInt32* offset,
                                 OB_UInt32* length);

namespace ob::sfnt {

// 'OS/2' version of a face without the table: none in the font, or a bitmap-only
// font whose table is not read.
inline constexpr OB_UInt16 kOs2Absent = 0xFFFF;

inline bool HasOs2(const SFNT_FaceRec& face) { return face.os2.version != kOs2Absent; }

// 'PCLT' version of a face without the table.
inline constexpr OB_UInt32 kPcltAbsent = 0;

inline bool HasPclt(const SFNT_FaceRec& face) { return face.pclt.Version != kPcltAbsent; }

}  // namespace ob::sfnt

#endif
