// Records of the "type1" driver: the font program read from a PFA or PFB file,
// the face that holds it, the loader's working state, and the entry points the
// driver's files share.
#ifndef OMBREL_TYPE1_TYPE1_OBJECTS_H
#define OMBREL_TYPE1_TYPE1_OBJECTS_H

#include "ombrel/format_queries.h"
#include "ombrel/type1_tables.h"
#include "psaux/charstring_decoder.h"
#include "psaux/interface.h"
#include "pshinter/pshinter.h"

// ---- the text of a font file -------------------------------------------------------

struct T1_TextSource {
  PS_ScannerRec root;
  OB_Stream stream;
  OB_Byte* base_dict;  // clear-text dictionary
  OB_UInt32 base_len;
  OB_Byte* private_dict;  // the decrypted private part
  OB_UInt32 private_len;
  OB_Bool in_pfb;
  OB_Bool in_memory;     // base_dict is the stream's own memory
  OB_Bool single_block;  // private_dict reuses the clear-text buffer
};

// Keyword flags of the dictionary walk.
enum : OB_UInt32 {
  T1_PRIVATE = 1,                // "Private" has been met
  T1_FONTDIR_AFTER_PRIVATE = 2,  // "FontDirectory" after "Private"
};

struct T1_ReadState {
  T1_TextSource parser;
  OB_Int32 num_chars;
  PS_GrowTableRec encoding_table;
  OB_Int32 num_glyphs;
  PS_GrowTableRec glyph_names;
  PS_GrowTableRec charstrings;
  PS_GrowTableRec swap_table;
  OB_Int32 num_subrs;
  PS_GrowTableRec subrs;
  OB_Bool fontdata;  // a glyph was read (CharStrings seen)
  OB_Int32 notdef_index;
  OB_Bool notdef_found;
  OB_UInt32 keywords_encountered;
};

// ---- the font program -------------------------------------------------------------

enum T1_CodeTable_Kind : OB_UInt32 {
  T1_ENCODING_TYPE_NONE = 0,
  T1_ENCODING_TYPE_ARRAY = 1,
  T1_ENCODING_TYPE_STANDARD = 2,
  T1_ENCODING_TYPE_ISOLATIN1 = 3,
  T1_ENCODING_TYPE_EXPERT = 4,
};

struct T1_CodeTable {
  OB_Int32 num_chars;
  OB_Int32 code_first;
  OB_Int32 code_last;  // one past the highest code
  OB_UInt16* char_index;
  const char** char_name;
};

struct T1_FontProgram {
  PS_FontInfoRec font_info;
  PS_FontExtraRec font_extra;
  PS_PrivateRec private_dict;
  char* font_name;
  OB_UInt32 encoding_type;
  T1_CodeTable encoding;
  // Taken over from the loader's tables: blocks, pointers and lengths.
  PS_GrowTableRec subrs_table;
  PS_GrowTableRec charstrings_table;
  PS_GrowTableRec glyph_names_table;
  OB_Int32 num_subrs;
  OB_Byte** subrs;
  size_t* subrs_len;
  OB_Int32 num_glyphs;
  const char* const* glyph_names;
  OB_Byte** charstrings;
  size_t* charstrings_len;
  OB_Byte paint_type;
  OB_Byte font_type;
  OB_Matrix font_matrix;
  OB_Vector font_offset;
  OB_BBox font_bbox;  // 16.16, each rounded to a whole unit (whole units at the legacy level)
  OB_Fixed stroke_width;
};

struct T1_FontFace {
  OB_FaceRec root;
  T1_FontProgram type1;
  const PS_Names_Interface* psnames;
  const PS_Aux_Interface* psaux;
  const PSH_Interface* pshinter;
  T1_MasterBlend* blend;
  void* afm_data;              // the kept PS_MetricsFile
  PS_CMap_Source cmap_source;  // init data the character maps keep
  PS_UnicodesRec unicode_map;  // legacy level: the map T1_Encoding_MapCode searches
  OB_Int32 ndv_idx;
  OB_Int32 cdv_idx;
  OB_UInt32 len_buildchar;
  OB_Fixed* buildchar;
};
typedef T1_FontFace* T1_Face;

// The slot object: the glyph slot and the scales of the load in progress.
struct T1_GlyphSlotRec {
  OB_GlyphSlotRec root;
  OB_Fixed x_scale;
  OB_Fixed y_scale;
};

// ---- parser (font_parser.cpp) ---------------------------------------------------------

OB_Error T1_Parser_Open(T1_TextSource* parser, OB_Stream stream, OB_Memory memory,
                        const PS_Aux_Interface* psaux);
OB_Error T1_Parser_Check_Header(OB_Stream stream, const char* string, OB_UInt32 length);
OB_Error T1_PFB_Read_Segment_Tag(OB_Stream stream, OB_UInt16* tag, OB_UInt32* length);
OB_Error T1_Parser_Decrypt_Private(T1_TextSource* parser, const PS_Aux_Interface* psaux);
void T1_Parser_Release(T1_TextSource* parser);

// ---- loader (font_loader.cpp) ---------------------------------------------------------

OB_Error T1_Face_Load_Font(T1_Face face);

// ---- the legacy level's keyword callbacks and tests (legacy_keywords.cpp) -------------

// Letters, digits, '.' and '_': 1, else 0.
int T1_Is_NameChar(int c);
// TAB, LF, CR and space: 1, else 0.
int T1_Is_WhiteSpace(int c);
void T1_Keyword_FontName(OB_Face face, void* loader);
// Four whole font units into the font's bounding box.
void T1_Keyword_FontBBox(OB_Face face, void* loader);
void T1_Keyword_SharedDict(OB_Face face, void* loader);

// ---- Multiple Masters (multiple_masters.cpp) ------------------------------------------

void T1_Keyword_BlendAxisTypes(OB_Face face, void* loader);
void T1_Keyword_BlendDesignPositions(OB_Face face, void* loader);
void T1_Keyword_BlendDesignMap(OB_Face face, void* loader);
void T1_Keyword_WeightVector(OB_Face face, void* loader);
OB_Error T1_MasterBlend_Reserve(T1_Face face, OB_UInt32 num_designs, OB_UInt32 num_axis);
void T1_Blend_Free(T1_Face face);
// The checks after reading; may free the record.
OB_Error T1_Blend_Check(T1_Face face);
OB_Error T1_MM_Get_Master_Info(OB_Face face, OB_Multi_Master* master);
OB_Error T1_MM_Set_Design_Coords(OB_Face face, OB_UInt32 num_coords, OB_Int32* coords);
OB_Error T1_MM_Set_Blend_Coords(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords);
OB_Error T1_MM_Get_Var_Info(OB_Face face, OB_MM_Var** variation);
OB_Error T1_MM_Set_Var_Design_Coords(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords);

// ---- glyphs (glyph_loading.cpp) --------------------------------------------------------

OB_Error T1_Slot_Load_Glyph(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                            OB_Int32 load_flags);
OB_Error T1_Metrics_Only_Callback(PS_CharstringDecoder* decoder, OB_UInt32 glyph_index);
OB_Error T1_Compute_Max_Advance(T1_Face face, OB_Fixed* advance);
OB_Error T1_Face_Get_Advances(OB_Face face, OB_UInt32 first, OB_UInt32 count, OB_Int32 flags,
                              OB_Fixed* advances);
// A decoded value (16.16, or whole units in the older engine) as 16.16.
OB_Fixed T1_Decoded_To_Fixed(OB_Int32 value);

// ---- metrics files (metrics_files.cpp) --------------------------------------------------

OB_Error T1_Face_Attach_Metrics(OB_Face face, OB_Stream stream);
OB_Error T1_Face_Get_Kerning(OB_Face face, OB_UInt32 left, OB_UInt32 right, OB_Vector* kerning);
OB_Error T1_Service_Track_Kerning(OB_Face face, OB_Fixed point_size, OB_Int32 degree,
                                  OB_Fixed* kerning);
OB_Error T1_PFM_Read(T1_Face face, const OB_Byte* data, OB_UInt32 size, PS_MetricsFile* metrics);
void T1_Metrics_Free(OB_Memory memory, PS_MetricsFile* metrics);

// ---- the legacy level's character index (legacy_char_index.cpp) ------------------------

// The glyph of `code` in the charmap's encoding ('ADBC' the custom code table,
// 'unic' the face's Unicode map, otherwise the standard or expert string of a
// code below 256 looked up by name); 0 when none or without "psnames".
OB_UInt32 T1_Encoding_MapCode(OB_CharMap charmap, OB_UInt32 code);

// ---- the legacy level's metrics attach (legacy_kerning.cpp) ----------------------------

// The attach of the legacy "type1" class: pairs of every "KP" and "KPX" in the file,
// sorted by (left << 16) | right and kept by the face; no "KP" attaches nothing.
OB_Error T1_AFM_ReadKerning(OB_Face face, OB_Stream stream);
// The first glyph named by the run of name characters after TAB, space, ':' and
// ';'; 0 for none, an empty name or one longer than 63. The cursor ends after it.
OB_Int32 T1_AFM_GlyphByName(const OB_Byte** cursor, const OB_Byte* end, const T1_FontProgram* font);
// The decimal number at the first digit, negative after a '-'; 0 without a digit.
OB_Int32 T1_AFM_ReadInteger(const OB_Byte** cursor, const OB_Byte* end);

#endif
