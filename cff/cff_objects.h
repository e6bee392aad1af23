// Records of the "cff" driver: the CFF font read from a bare CFF file or the
// 'CFF ' table of an OpenType font, the DICT parser that fills it, the Type 2
// charstring decoder, and the entry points the driver's files share.
#ifndef OMBREL_CFF_CFF_OBJECTS_H
#define OMBREL_CFF_CFF_OBJECTS_H

#include "engine/glyph_loader.h"
#include "ombrel/errors.h"
#include "ombrel/sfnt.h"
#include "ombrel/type1_tables.h"
#include "pshinter/pshinter.h"
#include "psnames/interface.h"

// Lays out the data that the CFF loader, DICT parser, charstring decoder and glyph loader pass
// between them. CFF_Font holds the INDEX records, dictionaries and subroutine tables, and the
// decoder reaches it through CFF_FontOf. For a glyph the calls go in order: CFF_Decoder_Begin ties
// the decoder to face, size and slot, CFF_Decoder_Select_FD picks subroutines and widths, and
// CFF_Decoder_Run_Charstring draws. The limits set here size the fixed arrays, so a limit must not
// be changed for a check alone.
inline constexpr OB_UInt32 kCffMaxSubFonts = 32;
inline constexpr OB_UInt16 kCffNoString = 0xFFFF;  // SID "none"
// SIDs 0 to 390 name the standard strings, so SID 391 is element 0 of the font's own string INDEX.
inline constexpr OB_UInt32 kCffStandardStringCount = 391;
inline constexpr OB_UInt32 kCffMaxSid = 65000;  // SIDs at or above are dropped
inline constexpr OB_UInt32 kCffNoStrike = 0xFFFFFFFFu;

// ---- INDEX ---------------------------------------------------------------------------

struct CFF_Index {
  OB_Stream stream;
  OB_UInt32 start;  // position of the count field
  OB_UInt32 count;
  OB_Byte off_size;
  // Stored offsets count from 1, which is why this points one byte early. An INDEX at 100 with
  // three elements and one-byte offsets has its count at 100, off_size at 102, offsets at 103 to
  // 106 and data from 107; data_offset is 106, and offset 1 leads to 107.
  OB_UInt32 data_offset;  // position of the byte before the first data byte
  OB_UInt32 data_size;
  // Element i runs from offsets[i] up to offsets[i + 1]; the extra entry closes the last one.
  OB_UInt32* offsets;  // count + 1 entries, loaded on demand
  OB_Byte* bytes;      // element bytes when loaded
};

// ---- charset, encoding, FDSelect -------------------------------------------------------

struct CFF_Charset {
  OB_UInt32 format;
  OB_UInt32 offset;
  OB_UInt16* sids;    // one per glyph
  OB_UInt16* cids;    // inverse map, built on demand
  OB_UInt32 max_cid;  // inverse map size
  OB_UInt32 num_glyphs;
};

struct CFF_Encoding {
  OB_UInt32 format;
  OB_UInt32 offset;
  OB_UInt32 count;
  OB_UInt16 sids[256];
  OB_UInt16 codes[256];  // glyph per code
};

struct CFF_FDSelect {
  OB_Byte format;
  OB_UInt32 range_count;  // format 3
  OB_Byte* data;
  OB_UInt32 data_size;
  OB_UInt32 cache_first;
  OB_UInt32 cache_count;
  OB_Byte cache_fd;
};

// ---- dictionaries ---------------------------------------------------------------------

struct CFF_TopDict {
  OB_UInt32 version;
  OB_UInt32 notice;
  OB_UInt32 copyright;
  OB_UInt32 full_name;
  OB_UInt32 family_name;
  OB_UInt32 weight;
  OB_Bool is_fixed_pitch;
  OB_Fixed italic_angle;
  OB_Fixed underline_position;
  OB_Fixed underline_thickness;
  OB_Int32 paint_type;
  // Chooses how the decoder reads a charstring: 2 takes a five-byte number as 16.16, other values
  // take it as an integer, and 1 drops the subroutine bias. The value in the top font counts for
  // sub-fonts too.
  OB_Int32 charstring_type;
  OB_Matrix font_matrix;
  OB_UInt32 units_per_em;
  OB_Vector font_offset;
  OB_Int32 unique_id;
  OB_BBox font_bbox;
  OB_Int32 stroke_width;
  // In the CFF format these offsets count from the start of the CFF data and not of the stream,
  // hence base_offset in CFF_Font. Charset 0 to 2 and encoding 0 and 1 stand for predefined tables
  // and are no positions.
  OB_Int32 charset_offset;
  OB_Int32 encoding_offset;
  OB_Int32 charstrings_offset;
  OB_Int32 private_offset;
  OB_Int32 private_size;
  OB_Int32 synthetic_base;
  OB_UInt32 embedded_postscript;
  OB_UInt32 cid_registry;
  OB_UInt32 cid_ordering;
  OB_Int32 cid_supplement;
  OB_Int32 cid_font_version;
  OB_Int32 cid_font_revision;
  OB_Int32 cid_font_type;
  OB_Int32 cid_count;
  OB_Int32 cid_uid_base;
  OB_Int32 cid_fd_array_offset;
  OB_Int32 cid_fd_select_offset;
  OB_UInt32 cid_font_name;
};

struct CFF_PrivateDict {
  OB_Byte num_blue_values;
  OB_Byte num_other_blues;
  OB_Byte num_family_blues;
  OB_Byte num_family_other_blues;
  // Zones take two entries each, so 14 values make seven zones and the 10 of other_blues make
  // five.
  OB_Int32 blue_values[14];
  OB_Int32 other_blues[10];
  OB_Int32 family_blues[14];
  OB_Int32 family_other_blues[10];
  OB_Fixed blue_scale;
  OB_Int32 blue_shift;
  OB_Int32 blue_fuzz;
  OB_Int32 standard_width;
  OB_Int32 standard_height;
  OB_Byte num_snap_widths;
  OB_Byte num_snap_heights;
  OB_Int32 snap_widths[13];
  OB_Int32 snap_heights[13];
  OB_Bool force_bold;
  OB_Fixed force_bold_threshold;
  OB_Int32 lenIV;
  OB_Int32 language_group;
  OB_Fixed expansion_factor;
  OB_Int32 initial_random_seed;
  // Counts from the start of the Private DICT, unlike the Top DICT offsets.
  OB_Int32 local_subrs_offset;
  // Width of a glyph whose charstring gives none. A charstring that gives one stores the
  // difference from nominal_width: with 600 there and an operand of -20, the glyph is 580 wide.
  OB_Int32 default_width;
  OB_Int32 nominal_width;
};

struct CFF_SubFont {
  CFF_TopDict font_dict;
  CFF_PrivateDict private_dict;
  CFF_Index local_subrs_index;
  OB_UInt32 num_local_subrs;
  // Entry i + 1 is the end of subroutine i, so a call reads two neighbours and the last subroutine
  // needs the extra pointer.
  OB_Byte** local_subrs;  // num_local_subrs + 1 pointers
};

struct CFF_Font {
  OB_Stream stream;
  OB_Memory memory;
  OB_UInt32 num_faces;
  OB_UInt32 num_glyphs;
  OB_Byte version_major;
  OB_Byte version_minor;
  OB_Byte header_size;
  OB_Byte absolute_offsize;
  OB_UInt32 base_offset;  // stream position of the block

  CFF_Index name_index;
  CFF_Index top_dict_index;
  CFF_Index string_index;
  CFF_Index global_subrs_index;
  CFF_Encoding encoding;
  CFF_Charset charset;
  CFF_Index charstrings_index;

  char* font_name;
  OB_UInt32 num_global_subrs;
  OB_Byte** global_subrs;

  // Supplies subroutines and widths when num_subfonts is 0. Otherwise a glyph's FDSelect value
  // picks one of subfonts, and this record still gives charstring_type.
  CFF_SubFont top_font;
  OB_UInt32 num_subfonts;
  CFF_SubFont* subfonts[kCffMaxSubFonts];
  CFF_SubFont* subfont_block;
  CFF_FDSelect fd_select;

  const PSH_Interface* pshinter;
  const PS_Names_Interface* psnames;

  PS_FontInfoRec* font_info;  // built on first use
  char* registry;
  char* ordering;
};

// ---- DICT parser (dict_parser.cpp) -------------------------------------------------------

inline constexpr OB_UInt32 kCffDictMaxOperands = 96;
inline constexpr OB_UInt32 kCffCodeTopDict = 0x1000;
inline constexpr OB_UInt32 kCffCodePrivateDict = 0x2000;

struct CFF_DictParser {
  OB_Library library;
  const OB_Byte* start;
  const OB_Byte* limit;
  const OB_Byte* cursor;
  // Points at the encoded operands instead of holding values, so an operand can be read as
  // integer, fixed or scaled once its operator is known. One slot is spare beyond the 96.
  const OB_Byte* stack[kCffDictMaxOperands + 1];
  const OB_Byte** top;
  OB_UInt32 object_code;
  void* object;
};

void CFF_DictParser_Start(CFF_DictParser* parser, OB_UInt32 code, void* object, OB_Library library);
OB_Error CFF_DictParser_Run(CFF_DictParser* parser, const OB_Byte* start, const OB_Byte* limit);
OB_Int32 CFF_Dict_Read_Integer(const OB_Byte* start, const OB_Byte* limit);
OB_Fixed CFF_Dict_Read_Real(const OB_Byte* start, const OB_Byte* limit, OB_Int32 power_ten,
                            OB_Int32* scaling);
// Operand conversions; limit is where the operand's bytes end.
OB_Int32 CFF_Dict_Operand_Int(const OB_Byte* start, const OB_Byte* limit);
OB_Fixed CFF_Dict_Operand_Fixed(const OB_Byte* start, const OB_Byte* limit);
OB_Fixed CFF_Dict_Operand_Fixed_Scaled(const OB_Byte* start, const OB_Byte* limit,
                                       OB_Int32 power_ten);
OB_Fixed CFF_Dict_Operand_Fixed_Auto(const OB_Byte* start, const OB_Byte* limit, OB_Int32* scaling);
void CFF_TopDict_Defaults(CFF_TopDict* dict);
void CFF_PrivateDict_Defaults(CFF_PrivateDict* dict);

// ---- loader (font_loader.cpp) -------------------------------------------------------------

OB_Error CFF_Font_Load(OB_Library library, OB_Stream stream, OB_Int32 face_index, CFF_Font* font,
                       OB_Bool pure_cff);
void CFF_Font_Release(CFF_Font* font);
OB_Error CFF_Index_Open(CFF_Index* index, OB_Stream stream, OB_Bool load);
void CFF_Index_Close(CFF_Index* index, OB_Memory memory);
OB_Error CFF_Index_Load_Offsets(CFF_Index* index, OB_Memory memory);
OB_Error CFF_Index_Element_Pointers(CFF_Index* index, OB_Memory memory, OB_Byte*** table);
// Bytes obtained here go back through CFF_Index_Element_Release on the same index.
OB_Error CFF_Index_Element_Access(CFF_Index* index, OB_UInt32 element, OB_Byte** bytes,
                                  OB_UInt32* length);
void CFF_Index_Element_Release(CFF_Index* index, OB_Byte** bytes);
char* CFF_Index_Element_String(CFF_Index* index, OB_UInt32 element, OB_Memory memory);
char* CFF_SID_String(CFF_Font* font, OB_UInt32 sid);
OB_Error CFF_Charset_Build_CID_Map(CFF_Charset* charset, OB_UInt32 num_glyphs, OB_Memory memory);
OB_UInt32 CFF_Charset_CID_To_Glyph(const CFF_Charset* charset, OB_UInt32 cid);
// Compare the result with num_subfonts before using it as an index, as CFF_Decoder_Select_FD does.
OB_Byte CFF_FDSelect_Lookup(CFF_FDSelect* fdselect, OB_UInt32 glyph_index);
OB_UInt16 CFF_Standard_Encoding_SID(OB_UInt32 code);
char* CFF_Strdup(OB_Memory memory, const char* string);

extern const OB_UInt16 kCffExpertCharset[166];
extern const OB_UInt16 kCffExpertSubsetCharset[87];

// ---- faces, sizes, slots ---------------------------------------------------------------

typedef SFNT_FaceRec CFF_FaceRec;
typedef SFNT_Face CFF_Face;

// Only for faces of this driver: extra is cast without a check.
inline CFF_Font* CFF_FontOf(OB_Face face) {
  return static_cast<CFF_Font*>(reinterpret_cast<CFF_Face>(face)->extra);
}

// Hangs off size->internal. subs is indexed by the same FD number as CFF_Font::subfonts.
struct CFF_HinterGlobals {
  PSH_Globals top;
  PSH_Globals subs[kCffMaxSubFonts];
};

struct CFF_SizeRec {
  OB_SizeRec root;
  OB_UInt32 strike_index;
};

struct CFF_GlyphSlotRec {
  OB_GlyphSlotRec root;
  OB_Fixed x_scale;
  OB_Fixed y_scale;
};

PSH_Globals_Ops* CFF_Size_Find_Hinter_Globals(OB_Size size);

// ---- Type 2 charstrings (charstrings.cpp) --------------------------------------------------

inline constexpr OB_UInt32 kCffMaxOperands = 48;
inline constexpr OB_UInt32 kCffMaxSubrCalls = 32;
inline constexpr OB_UInt32 kCffMaxTransients = 32;

struct CFF_Builder {
  OB_Memory memory;
  OB_Face face;
  OB_GlyphSlot glyph;
  OB_GlyphLoader loader;
  OB_Outline* base;
  OB_Outline* current;
  OB_Fixed pos_x;  // pen start
  OB_Fixed pos_y;
  OB_Vector left_bearing;
  OB_Vector advance;
  // Set by the first drawing operator after a move. The contour is opened then and not at the
  // move, so moves in a row leave no empty contours.
  OB_Bool path_begun;
  OB_Bool load_points;
  OB_Bool no_recurse;
  OB_Bool metrics_only;
  const PSH_Type2_Hint_Ops* hints_funcs;
  PSH_Globals hints_globals;
};

struct CFF_Decoder_Zone {
  const OB_Byte* base;
  const OB_Byte* limit;
  const OB_Byte* cursor;
};

struct CFF_Decoder {
  CFF_Builder builder;
  CFF_Font* cff;
  OB_Fixed stack[kCffMaxOperands + 1];
  // Points just past the last operand, so top - stack is the operand count.
  OB_Fixed* top;
  // The glyph's own charstring takes one level and nested calls up to 32 more.
  CFF_Decoder_Zone zones[kCffMaxSubrCalls + 1];
  CFF_Decoder_Zone* zone;
  OB_Int32 glyph_width;
  OB_Int32 nominal_width;
  // Stays set until the first operator that may carry a width has been met.
  OB_Bool read_width;
  OB_Bool width_only;
  OB_UInt32 num_hints;
  OB_Fixed buildchar[kCffMaxTransients];
  OB_UInt32 num_locals;
  OB_UInt32 num_globals;
  OB_Int32 locals_bias;
  OB_Int32 globals_bias;
  OB_Byte** locals;
  OB_Byte** globals;
  OB_UInt32 hint_mode;
  OB_Bool seac;
  OB_UInt32 seac_depth;  // nesting guard of the older engine's composition
};

void CFF_Decoder_Begin(CFF_Decoder* decoder, OB_Face face, OB_Size size, OB_GlyphSlot slot,
                       OB_Bool hinting, OB_UInt32 hint_mode);
OB_Error CFF_Decoder_Select_FD(CFF_Decoder* decoder, OB_Size size, OB_UInt32 glyph_index);
OB_Int32 CFF_Subrs_Bias(OB_Int32 charstring_type, OB_UInt32 count);
OB_Error CFF_Decoder_Run_Charstring(CFF_Decoder* decoder, const OB_Byte* bytes, OB_UInt32 length);
OB_Error CFF_Glyph_Data_Get(OB_Face face, OB_UInt32 glyph_index, OB_Byte** bytes,
                            OB_UInt32* length);
void CFF_Glyph_Data_Free(OB_Face face, OB_Byte** bytes, OB_UInt32 length);
OB_Int32 CFF_Find_Std_Code_Glyph(CFF_Font* font, OB_Int32 code);

// ---- glyph loading (glyph_loading.cpp) ----------------------------------------------------

OB_Error CFF_Slot_Load(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index, OB_Int32 load_flags);

#endif
