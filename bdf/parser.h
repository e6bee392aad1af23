// The BDF parser: a Glyph Bitmap Distribution Format text stream read line by line
// into a BDF_Font (name, size, box, properties, comments, glyphs sorted by
// encoding). Only the "bdf" driver calls it.
#ifndef OMBREL_BDF_PARSER_H
#define OMBREL_BDF_PARSER_H

#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "ombrel/module.h"

// The parser's own failures, under the shared error numbers.
enum : OB_Error {
  BDF_Err_Not_Startfont = OB_Err_Missing_Startfont_Field,            // first line not STARTFONT
  BDF_Err_Size_Before_Font = OB_Err_Missing_Font_Field,              // SIZE before FONT
  BDF_Err_Box_Before_Size = OB_Err_Missing_Size_Field,               // FONTBOUNDINGBOX before SIZE
  BDF_Err_Chars_Expected = OB_Err_Missing_Fontboundingbox_Field,     // glyph section without CHARS
  BDF_Err_Encoding_Outside_Glyph = OB_Err_Missing_Chars_Field,       // ENCODING outside a glyph
  BDF_Err_Metrics_Before_Encoding = OB_Err_Missing_Startchar_Field,  // SWIDTH etc. before ENCODING
  BDF_Err_Bitmap_Before_Box = OB_Err_Missing_Encoding_Field,         // BITMAP before BBX
  BDF_Err_Bitmap_Too_Big = OB_Err_Missing_Bbx_Field,                 // bitmap above 65535 bytes
  BDF_Err_End_In_Header = OB_Err_Bbx_Too_Big,                        // no ENDFONT, in the header
  BDF_Err_End_In_Glyphs = OB_Err_Corrupted_Font_Header               // no ENDFONT, in the glyphs
};

// Spacing values.
enum { BDF_PROPORTIONAL = 8, BDF_MONOWIDTH = 16, BDF_CHARCELL = 32 };

// Property formats.
enum { BDF_ATOM = 1, BDF_INTEGER = 2, BDF_CARDINAL = 3 };

// Number of built-in properties; user-defined ones are numbered from here on.
constexpr OB_UInt32 BDF_BUILTIN_COUNT = 83;
// Bits of the per-encoding sets.
constexpr OB_UInt32 BDF_ENCODING_LIMIT = 65536;

struct BDF_Options {
  OB_Int32 correct_metrics;  // recompute scalable widths and the font box from the glyphs
  OB_Int32 keep_unencoded;   // keep glyphs without a usable encoding in a second list
  OB_Int32 keep_comments;    // keep header COMMENT lines
  OB_Int32 font_spacing;     // spacing assumed until the file says otherwise
};

struct BDF_BBox {
  OB_UInt16 width;
  OB_UInt16 height;
  OB_Int16 x_offset;
  OB_Int16 y_offset;
  OB_Int16 ascent;
  OB_Int16 descent;
};

struct BDF_Glyph {
  char* name;  // owned, may be null
  OB_Int32 encoding;
  OB_UInt16 swidth;
  OB_UInt16 dwidth;
  BDF_BBox bbx;
  OB_Byte* bitmap;  // owned; null when the glyph had no BITMAP (its rows are blank)
  OB_UInt32 bytes_per_row;
  OB_UInt16 bitmap_size;  // bytes_per_row x height, also without a bitmap
};

struct BDF_Font_Property {
  const char* name;  // shared with the description
  OB_Int32 format;   // BDF_ATOM, BDF_INTEGER or BDF_CARDINAL
  OB_Int32 builtin;
  union {
    char* atom;  // owned by value records
    OB_Int32 l;
    OB_UInt32 ul;
  } value;
};

struct BDF_Hash_Node {
  const char* key;  // not owned
  OB_UInt64 data;
};

struct BDF_Hash {
  OB_Int32 limit;
  OB_Int32 size;
  OB_Int32 used;
  BDF_Hash_Node** table;
};

struct BDF_Glyph_List {
  OB_UInt32 capacity;
  OB_UInt32 count;
  BDF_Glyph* glyphs;
};

constexpr OB_UInt32 BDF_SET_WORDS = BDF_ENCODING_LIMIT / 32;

struct BDF_Font {
  char* name;
  BDF_BBox bbx;
  OB_Int32 point_size;
  OB_Int32 resolution_x;
  OB_Int32 resolution_y;
  OB_Int32 spacing;
  OB_UInt16 monowidth;
  OB_Int32 default_char;
  OB_Int32 font_ascent;
  OB_Int32 font_descent;
  BDF_Glyph_List encoded;
  BDF_Glyph_List unencoded;
  OB_UInt32 props_size;
  OB_UInt32 props_used;
  BDF_Font_Property* props;
  char* comments;
  OB_UInt32 comments_len;
  // A third glyph list the reader never fills; released with the font.
  OB_UInt16 overflow_pad;
  OB_UInt16 overflow_bpp;
  BDF_Glyph_List overflow;
  BDF_Hash proptbl;               // font property name -> index in props
  OB_UInt32 nmod[BDF_SET_WORDS];  // encoded glyphs whose swidth was corrected
  OB_UInt32 umod[BDF_SET_WORDS];  // unencoded glyphs (by position) likewise
  OB_UInt16 modified;
  OB_UInt16 bpp;
  OB_Memory memory;
  BDF_Font_Property* user_props;  // descriptions of properties the font defines
  OB_UInt32 nuser_props;
  BDF_Hash proptbl_names;  // every known property name -> its number
};

// ---- reading ------------------------------------------------------------------------

OB_Error BDF_Font_Read(OB_Stream stream, OB_Memory memory, const BDF_Options* options,
                       BDF_Font** afont);
// Frees everything the font owns; the record itself is the caller's to free.
void BDF_Font_Release(BDF_Font* font);
BDF_Font_Property* BDF_Font_Property_By_Name(BDF_Font* font, const char* name);

// ---- hash tables -----------------------------------------------------------------------

OB_Error BDF_Hash_Create(BDF_Hash* hash, OB_Memory memory);
OB_Error BDF_Hash_Put(BDF_Hash* hash, const char* key, OB_UInt64 data, OB_Memory memory);
BDF_Hash_Node* BDF_Hash_Get(const BDF_Hash* hash, const char* key);
void BDF_Hash_Destroy(BDF_Hash* hash, OB_Memory memory);

// ---- properties (properties.cpp) ---------------------------------------------------------

// The built-in descriptions, sorted by name; a property's number is its row.
extern const BDF_Font_Property BDF_Builtin_Properties[BDF_BUILTIN_COUNT];
// Enters every built-in name in the name table.
OB_Error BDF_Names_Setup(BDF_Font* font);
// The description of a property number (built-in or user).
const BDF_Font_Property* BDF_Property_Description(const BDF_Font* font, OB_UInt64 number);
// Stores (or replaces) the value of the named property.
OB_Error BDF_Font_Store_Property(BDF_Font* font, const char* name, const char* value);

// ---- lines, fields and numbers (line_reader.cpp) -------------------------------------------

struct BDF_Field_List {
  char** items;
  OB_UInt32 capacity;
  OB_UInt32 count;
  OB_Memory memory;
};

void BDF_Fields_Setup(BDF_Field_List* list, OB_Memory memory);
void BDF_Fields_Release(BDF_Field_List* list);
OB_Error BDF_Fields_Reserve(BDF_Field_List* list, OB_UInt32 n);
void BDF_Fields_Drop(BDF_Field_List* list, OB_UInt32 n);
// Joins the fields in place with the separator; null for an empty list.
char* BDF_Fields_Concat(BDF_Field_List* list, char separator, OB_UInt32* alength);
// Splits the line in place; a "+" at the end of the separators collapses runs.
OB_Error BDF_Line_Split(BDF_Field_List* list, const char* separators, char* line, OB_UInt32 length);

OB_UInt32 BDF_Parse_Unsigned(const char* text, const char** end, int base);
OB_Int32 BDF_Parse_Signed(const char* text, const char** end, int base);
OB_Int16 BDF_Parse_Short(const char* text, const char** end, int base);

// A section callback gets one line (NUL-terminated in place), its length and
// number, and the slot through which it names the next section's callback.
struct BDF_Line_Callback_Slot;
typedef OB_Error (*BDF_Line_Func)(char* line, OB_UInt32 length, OB_UInt32 line_number,
                                  BDF_Line_Callback_Slot* next, void* client);
struct BDF_Line_Callback_Slot {
  BDF_Line_Func func;
};

// Hands every non-empty, non-comment line to the current callback.
OB_Error BDF_Lines_Scan(OB_Stream stream, OB_Memory memory, BDF_Line_Func callback, void* client,
                        OB_UInt32* aline_number);

#endif
