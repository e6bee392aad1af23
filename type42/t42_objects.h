// Records of the "type42" driver: the face with its PostScript font program and
// the assembled sfnt data, the inner TrueType face, the loader's working state,
// and the entry points the driver's files share.
#ifndef OMBREL_TYPE42_T42_OBJECTS_H
#define OMBREL_TYPE42_T42_OBJECTS_H

#include "type1/type1_objects.h"

struct T42_FontFace {
  OB_FaceRec root;
  T1_FontProgram type1;  // where the Type 1 face keeps it
  const PS_Names_Interface* psnames;
  const PS_Aux_Interface* psaux;
  OB_Byte* ttf_data;   // the sfnt data assembled from the sfnts strings
  OB_UInt32 ttf_size;  // bytes assembled
  OB_UInt32 ttf_capacity;
  OB_Face ttf_face;            // the inner face, opened by the "truetype" driver
  PS_CMap_Source cmap_source;  // init data the character maps keep
  OB_UInt32* glyph_ids;        // TrueType glyph index of each glyph (CharStrings order)
};
typedef T42_FontFace* T42_Face;

struct T42_TextSource {
  PS_ScannerRec root;
  OB_Stream stream;
  OB_Byte* base_dict;
  OB_UInt32 base_len;
  OB_Bool in_memory;
};

struct T42_ReadState {
  T42_TextSource parser;
  OB_Int32 num_chars;
  PS_GrowTableRec encoding_table;
  OB_Int32 num_glyphs;
  PS_GrowTableRec glyph_names;
  PS_GrowTableRec charstrings;  // the glyph-index strings
  PS_GrowTableRec swap_table;
};

// The driver record: the module record and the class of the "truetype" driver
// whose faces, sizes and slots the type42 driver works through.
struct T42_DriverRec {
  OB_DriverRec root;
  const OB_Driver_Class* ttclazz;
};

struct T42_SizeRec {
  OB_SizeRec root;
  OB_Size ttsize;
};

struct T42_GlyphSlotRec {
  OB_GlyphSlotRec root;
  OB_GlyphSlot ttslot;
};

// ---- loader (font_loader.cpp) ---------------------------------------------------------

OB_Error T42_Face_Load_Font(T42_Face face);
void T42_Face_Free_Font(T42_Face face);

#endif
