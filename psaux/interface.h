// The "psaux" module's interface: the growable table of byte strings, the
// PostScript text scanner with its field stores, the Type 1 decryption, the
// PostScript character-map classes and the AFM reader, as the Type 1 family
// drivers take them from the library. The outline builder and the charstring
// decoder belong to the Type 1 glyph code and are not filled in here.
#ifndef OMBREL_PSAUX_INTERFACE_H
#define OMBREL_PSAUX_INTERFACE_H

#include <stddef.h>

#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "psnames/interface.h"

// ---- growable table of byte strings --------------------------------------------------

#define PS_GROWTABLE_INITIALISED 0xDEADBEEFu

typedef struct PS_GrowTableRec_* PS_GrowTable;

struct PS_GrowTable_Ops {
  OB_Error (*create)(PS_GrowTable table, OB_Int32 count, OB_Memory memory);
  void (*compact)(PS_GrowTable table);
  OB_Error (*append)(PS_GrowTable table, OB_Int32 index, const void* data, OB_Int32 length);
  void (*free)(PS_GrowTable table);
};

// Every element lives in one block, which moves on growth and on compact:
// element pointers stay valid only until the next append or compact.
struct PS_GrowTableRec_ {
  OB_Byte* block;
  size_t cursor;    // bytes of the block in use
  size_t capacity;  // size of the block
  OB_UInt32 init;   // PS_GROWTABLE_INITIALISED while created
  OB_Int32 max_elems;
  OB_Int32 num_elems;  // kept by the loaders, not by append
  OB_Byte** elements;  // null for an empty slot
  size_t* lengths;
  OB_Memory memory;
  PS_GrowTable_Ops funcs;
};
typedef PS_GrowTableRec_ PS_GrowTableRec;

// ---- scanner -------------------------------------------------------------------------

enum PS_Token_Kind {
  PS_TOKEN_NONE = 0,
  PS_TOKEN_ANY = 1,     // a name or a number
  PS_TOKEN_STRING = 2,  // (string)
  PS_TOKEN_ARRAY = 3,   // [array] or {procedure}
  PS_TOKEN_KEY = 4      // /name
};

struct PS_TokenSpan {
  OB_Byte* start;  // null for PS_TOKEN_NONE
  OB_Byte* limit;  // one past the last byte
  OB_UInt32 kind;
};

enum PS_Field_Kind {
  PS_FIELD_NONE = 0,
  PS_FIELD_BOOL = 1,
  PS_FIELD_INTEGER = 2,
  PS_FIELD_FIXED = 3,
  PS_FIELD_FIXED_1000 = 4,  // read with power of ten 3
  PS_FIELD_STRING = 5,
  PS_FIELD_KEY = 6,
  PS_FIELD_BBOX = 7,
  PS_FIELD_INTEGER_ARRAY = 8,
  PS_FIELD_FIXED_ARRAY = 9,
  PS_FIELD_CALLBACK = 10
};

// Which record a value goes to, as the loaders use it.
enum PS_Field_Location {
  PS_LOCATION_CID_INFO = 0,
  PS_LOCATION_FONT_DICT = 1,
  PS_LOCATION_FONT_EXTRA = 2,
  PS_LOCATION_FONT_INFO = 3,
  PS_LOCATION_PRIVATE = 4,
  PS_LOCATION_BBOX = 5,
  PS_LOCATION_LOADER = 6,
  PS_LOCATION_FACE = 7,
  PS_LOCATION_BLEND = 8
};

// Dictionaries in which a keyword is honoured.
enum PS_Field_Dict {
  PS_DICT_ANY = 0,
  PS_DICT_FONT = 1,  // also FontInfo and FDArray
  PS_DICT_PRIVATE = 2,
  PS_DICT_BOTH = 3
};

typedef void (*PS_Field_ReaderFunc)(OB_Face face, void* loader);

// One row of a loader's keyword table; offsets are byte offsets in the target record.
struct PS_Field_Desc {
  const char* ident;  // without the slash
  OB_UInt32 location;
  OB_UInt32 kind;
  PS_Field_ReaderFunc reader;
  OB_UInt32 offset;
  OB_Byte width;  // 1, 2 or 4; strings and keys are stored as pointers
  OB_UInt32 array_max;
  OB_UInt32 count_offset;  // 0: no count byte
  OB_UInt32 dict;
};

// Elements read by store_field_array at most.
#define PS_FIELD_ARRAY_TOKENS 32

typedef struct PS_ScannerRec_* PS_Scanner;

struct PS_Scanner_Ops {
  void (*start)(PS_Scanner scanner, OB_Byte* base, OB_Byte* limit, OB_Memory memory);
  void (*finish)(PS_Scanner scanner);
  void (*skip_blanks)(PS_Scanner scanner);
  void (*skip_token)(PS_Scanner scanner);
  OB_Int32 (*read_int)(PS_Scanner scanner);
  OB_Fixed (*read_fixed)(PS_Scanner scanner, OB_Int32 power_ten);
  OB_Error (*read_hex_bytes)(PS_Scanner scanner, OB_Byte* buffer, OB_UInt32 max_bytes,
                             OB_UInt32* length, OB_Bool delimiters);
  OB_Int32 (*read_coords)(PS_Scanner scanner, OB_Int32 max_coords, OB_Int16* coords);
  OB_Int32 (*read_fixeds)(PS_Scanner scanner, OB_Int32 max_values, OB_Fixed* values,
                          OB_Int32 power_ten);
  void (*next_token)(PS_Scanner scanner, PS_TokenSpan* token);
  void (*read_token_list)(PS_Scanner scanner, PS_TokenSpan* tokens, OB_UInt32 max_tokens,
                          OB_Int32* count);
  OB_Error (*store_field)(PS_Scanner scanner, const PS_Field_Desc* field, void** objects,
                          OB_UInt32 max_objects);
  OB_Error (*store_field_array)(PS_Scanner scanner, const PS_Field_Desc* field, void** objects,
                                OB_UInt32 max_objects);
};

// The text is [base, limit); no reader moves the cursor beyond the limit.
struct PS_ScannerRec_ {
  OB_Byte* cursor;
  OB_Byte* base;
  OB_Byte* limit;
  OB_Error error;  // result of the last skip_token
  OB_Memory memory;
  PS_Scanner_Ops funcs;
};
typedef PS_ScannerRec_ PS_ScannerRec;

// ---- decryption ------------------------------------------------------------------------

enum {
  PS_EEXEC_SEED = 55665,       // the encrypted private part
  PS_CHARSTRING_SEED = 4330,   // charstrings and subroutines
  PS_EEXEC_LEADING_BYTES = 4,  // random plain bytes that start the private part
};

typedef void (*PS_Decrypt_BlockFunc)(OB_Byte* buffer, OB_UInt32 length, OB_UInt16 seed);

// ---- character maps -------------------------------------------------------------------

// What a Type 1 family face hands its PostScript character maps as init data:
// the face's glyph names and encoding and its "postscript-cmaps" interface.
// The maps keep the pointers, which must live as long as the face.
struct PS_CMap_Source {
  OB_UInt32 num_glyphs;
  const char* const* glyph_names;  // null entries are unnamed glyphs
  OB_Int32 first_code;             // custom encoding: first code
  OB_Int32 last_code;              // one past the highest code
  const OB_UInt16* code_to_glyph;  // custom encoding: indexed by code - first_code
  const PS_Names_Interface* psnames;
};

struct PS_Encoding_CMap_List {
  OB_CMap_Class standard;
  OB_CMap_Class expert;
  OB_CMap_Class custom;
  OB_CMap_Class unicode;
};

// ---- AFM reader ---------------------------------------------------------------------

struct PS_TrackKernEntry {
  OB_Int32 degree;
  OB_Fixed min_ptsize;
  OB_Fixed min_kern;
  OB_Fixed max_ptsize;
  OB_Fixed max_kern;
};

struct PS_KernPairEntry {
  OB_UInt32 index1;
  OB_UInt32 index2;
  OB_Int32 x;  // font units
  OB_Int32 y;
};

// The parsed metrics file a face keeps; kerning pairs sorted by
// (index1 << 16 | index2), compared unsigned.
struct PS_MetricsFile {
  OB_Bool IsCIDFont;
  OB_BBox FontBBox;  // 16.16
  OB_Fixed Ascender;
  OB_Fixed Descender;
  PS_TrackKernEntry* TrackKerns;  // owned
  OB_UInt32 NumTrackKern;
  PS_KernPairEntry* KernPairs;  // owned
  OB_UInt32 NumKernPair;
};

enum PS_AFM_Status {
  PS_AFM_STATUS_NORMAL = 0,
  PS_AFM_STATUS_END_OF_COLUMN = 1,  // a ';' was met
  PS_AFM_STATUS_END_OF_LINE = 2,
  PS_AFM_STATUS_END_OF_FILE = 3
};

struct PS_AFM_Stream {
  const OB_Byte* cursor;
  const OB_Byte* base;
  const OB_Byte* limit;
  OB_Int32 status;
};

// Glyph index of the name [name, name + length).
typedef OB_Int32 (*PS_AFM_GetIndexFunc)(const char* name, OB_UInt32 length, void* user_data);

struct PS_AFM_Parser {
  OB_Memory memory;
  PS_AFM_Stream* stream;
  PS_MetricsFile* metrics;  // set by the caller
  PS_AFM_GetIndexFunc get_index;
  void* user_data;
};

struct PS_AFM_Ops {
  OB_Error (*begin)(PS_AFM_Parser* parser, OB_Memory memory, const OB_Byte* base,
                    const OB_Byte* limit);
  void (*finish)(PS_AFM_Parser* parser);
  OB_Error (*read_metrics)(PS_AFM_Parser* parser);
};

// ---- the interface record -------------------------------------------------------------

struct PS_Builder_Ops;  // Type 1 glyph code
struct PS_Decoder_Ops;

struct PS_Aux_Interface {
  const PS_GrowTable_Ops* table_ops;
  const PS_Scanner_Ops* scanner_ops;
  const PS_Builder_Ops* builder_ops;
  const PS_Decoder_Ops* decoder_ops;
  PS_Decrypt_BlockFunc decrypt_block;
  const PS_Encoding_CMap_List* encoding_cmaps;
  const PS_AFM_Ops* afm_ops;
};

#endif
