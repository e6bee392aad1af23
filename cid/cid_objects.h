// Records of the "t1cid" driver: the CIDFont header with its font dictionaries,
// the subroutines of each dictionary, the face that holds them, the text source of
// the loader, and the entry points the driver's files share.
#ifndef OMBREL_CID_CID_OBJECTS_H
#define OMBREL_CID_CID_OBJECTS_H

#include "ombrel/format_queries.h"
#include "ombrel/stream.h"
#include "ombrel/type1_tables.h"
#include "psaux/charstring_decoder.h"
#include "psaux/interface.h"
#include "pshinter/pshinter.h"

// One FDArray entry; the private record comes first, so the keyword table's
// private and font-dictionary offsets address the same entry.
struct CID_FontDict {
  PS_PrivateRec private_dict;
  OB_UInt32 len_buildchar;
  OB_Fixed forcebold_threshold;
  OB_Fixed stroke_width;
  OB_Fixed expansion_factor;
  OB_Byte paint_type;
  OB_Byte font_type;
  OB_Matrix font_matrix;
  OB_Vector font_offset;
  OB_UInt32 num_subrs;
  OB_UInt32 subrmap_offset;
  OB_UInt32 sd_bytes;
};

struct CID_FontRecord {
  char* cid_font_name;  // without the '/'
  OB_Fixed cid_version;
  OB_Int32 cid_font_type;
  char* registry;
  char* ordering;
  OB_Int32 supplement;
  PS_FontInfoRec font_info;
  OB_BBox font_bbox;  // 16.16, each rounded to a whole unit
  OB_UInt32 uid_base;
  OB_UInt32 cidmap_offset;
  OB_UInt32 fd_bytes;
  OB_UInt32 gd_bytes;
  OB_UInt32 cid_count;
  OB_Int32 num_dicts;
  CID_FontDict* font_dicts;
  OB_UInt32 data_offset;       // where the data begins in the data stream
  PS_FontExtraRec font_extra;  // FSType
};

// The subroutines of one font dictionary: subroutine i spans code[i] to code[i + 1].
struct CID_SubrList {
  OB_UInt32 num_subrs;
  OB_Byte** code;
};

struct CID_FontFace {
  OB_FaceRec root;
  const PS_Aux_Interface* psaux;
  CID_FontRecord cid;
  CID_SubrList* subrs;  // one per font dictionary
  const PSH_Interface* pshinter;
  OB_Byte* binary_data;  // the converted data of a hexadecimal font
  OB_Stream cid_stream;  // the data: the face's stream, or memory over binary_data
};
typedef CID_FontFace* CID_Face;

struct CID_TextSource {
  PS_ScannerRec root;
  OB_Stream stream;
  OB_Byte* postscript;  // from the header to just after "StartData"
  OB_UInt32 postscript_len;
  OB_UInt32 data_offset;
  OB_UInt32 binary_length;  // hexadecimal data: its length in bytes; 0 for binary data
  OB_Int32 num_dict;        // the current font dictionary, -1 before the first
};

// The slot object: the glyph slot and the scales of the load in progress.
struct CID_GlyphSlotRec {
  OB_GlyphSlotRec root;
  OB_Fixed x_scale;
  OB_Fixed y_scale;
  PSH_Globals* dict_globals;  // of the load in progress: the size's, per font dictionary
};

// The size object: the hinter's globals of every font dictionary (entry 0 is also
// the size's own internal record).
struct CID_SizeRec {
  OB_SizeRec root;
  PSH_Globals* dict_globals;
};

// ---- loader (font_loader.cpp) ---------------------------------------------------------

OB_Error CID_Face_Load_Font(CID_Face face, OB_Int32 face_index);
void CID_Face_Free_Font(CID_Face face);
OB_UInt32 CID_Read_Offset(const OB_Byte** cursor, OB_UInt32 byte_count);
// Letters, digits, '.' and '_': 1, else 0.
int CID_Is_NameChar(int c);
// The legacy level's FontBBox: four whole font units into the font's box.
void CID_Keyword_FontBBox(OB_Face face, void* loader);

// ---- glyphs (glyph_loading.cpp) --------------------------------------------------------

OB_Error CID_Slot_Load_Glyph(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                             OB_Int32 load_flags);

#endif
