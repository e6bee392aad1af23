// The "pfr" driver's records and the entry points its files share: Portable Font
// Resource files (a header, logical fonts, physical fonts with their character
// records, glyph program strings and embedded bitmap strikes).
#ifndef OMBREL_PFR_DRIVER_H
#define OMBREL_PFR_DRIVER_H

#include "engine/byte_view.h"
#include "engine/glyph_loader.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"

constexpr OB_UInt32 PFR_SIGNATURE = 0x50465230;  // 'PFR0'
constexpr OB_UInt16 PFR_SIGNATURE_2 = 0x0D0A;
constexpr OB_UInt16 PFR_MAX_VERSION = 4;
constexpr OB_UInt32 PFR_HEADER_SIZE = 58;
constexpr OB_Byte PFR_COLOR_TOP_ROW_FIRST = 0x2;  // colour flags bit 1

// Physical font flags.
enum : OB_Byte {
  PFR_PHY_VERTICAL = 0x1,
  PFR_PHY_2BYTE_CHARCODE = 0x2,
  PFR_PHY_PROPORTIONAL = 0x4,
  PFR_PHY_ASCII_CODE = 0x8,
  PFR_PHY_2BYTE_GPS_SIZE = 0x10,
  PFR_PHY_3BYTE_GPS_OFFSET = 0x20,
  PFR_PHY_EXTRA_ITEMS = 0x80
};

// Strike flags (bitmap character records).
enum : OB_Byte {
  PFR_BITMAP_2BYTE_CHARCODE = 0x1,
  PFR_BITMAP_2BYTE_SIZE = 0x2,
  PFR_BITMAP_3BYTE_OFFSET = 0x4
};

// Kerning block flags.
enum : OB_Byte { PFR_KERN_2BYTE_CHAR = 0x1, PFR_KERN_2BYTE_ADJ = 0x2 };

struct PFR_HeaderRec {
  OB_UInt32 signature;
  OB_UInt16 version;
  OB_UInt16 signature2;
  OB_UInt16 header_size;
  OB_UInt16 log_dir_size;
  OB_UInt16 log_dir_offset;
  OB_UInt16 log_font_max_size;
  OB_UInt32 log_font_section_size;
  OB_UInt32 log_font_section_offset;
  OB_UInt32 phy_font_max_size;
  OB_UInt32 phy_font_section_size;
  OB_UInt32 phy_font_section_offset;
  OB_UInt16 gps_max_size;
  OB_UInt32 gps_section_size;
  OB_UInt32 gps_section_offset;
  OB_Byte max_blue_values;
  OB_Byte max_x_orus;
  OB_Byte max_y_orus;
  OB_Byte phy_font_max_size_high;
  OB_Byte color_flags;
  OB_UInt32 bct_max_size;
  OB_UInt32 bct_set_max_size;
  OB_UInt32 phy_bct_set_max_size;
  OB_UInt16 num_phy_fonts;
  OB_Byte max_vert_stem_snap;
  OB_Byte max_horz_stem_snap;
  OB_UInt16 max_chars;
};

struct PFR_LogFontRec {
  OB_UInt32 size;
  OB_UInt32 offset;
  OB_Int32 matrix[4];
  OB_Byte flags;
  OB_Int32 stroke_thickness;
  OB_Int32 bold_thickness;
  OB_Int32 miter_limit;
  OB_UInt32 phys_size;
  OB_UInt32 phys_offset;
};

struct PFR_Char {
  OB_UInt32 char_code;
  OB_Int32 advance;  // metrics units
  OB_UInt32 gps_size;
  OB_UInt32 gps_offset;  // inside the glyph program string section
};

struct PFR_Strike {
  OB_UInt32 x_ppem;
  OB_UInt32 y_ppem;
  OB_Byte flags;
  OB_UInt32 gps_size;  // bitmap character table size
  OB_UInt32 gps_offset;
  OB_UInt32 num_bitmaps;
};

struct PFR_Kern_Block {
  PFR_Kern_Block* next;
  OB_Byte pair_count;
  OB_Byte flags;
  OB_Int16 base_adj;
  OB_UInt32 pair_size;
  OB_UInt32 offset;  // file offset of the first pair
  OB_UInt32 pair1;
  OB_UInt32 pair2;
};

struct PFR_PhyFontRec {
  OB_Memory memory;
  OB_UInt32 offset;
  OB_UInt16 font_ref_number;
  OB_UInt16 outline_resolution;
  OB_UInt16 metrics_resolution;
  OB_BBox bbox;
  OB_Byte flags;
  OB_Int16 standard_advance;
  OB_Int16 ascent;
  OB_Int16 descent;
  OB_Int16 leading;
  OB_UInt16 vertical_stem;
  OB_UInt16 horizontal_stem;
  OB_UInt32 num_vert_stem_snaps;
  OB_UInt32 num_horz_stem_snaps;
  OB_Int32* vert_stem_snaps;  // vertical first, then horizontal, one block
  char* font_id;
  char* family_name;
  char* style_name;
  OB_UInt32 num_strikes;
  OB_UInt32 max_strikes;
  PFR_Strike* strikes;
  OB_UInt32 num_blue_values;
  OB_Int32* blue_values;
  OB_Byte blue_fuzz;
  OB_Byte blue_scale;
  OB_UInt32 num_chars;
  OB_UInt32 chars_offset;
  PFR_Char* chars;
  OB_UInt32 num_kern_pairs;
  PFR_Kern_Block* kern_items;
  PFR_Kern_Block** kern_items_tail;
  OB_UInt32 bct_offset;        // just after the physical font record
  const OB_Byte* frame_start;  // the record's bytes while it is read (offsets of items)
};

struct PFR_FaceRec {
  OB_FaceRec root;
  PFR_HeaderRec header;
  PFR_LogFontRec log_font;
  PFR_PhyFontRec phy_font;
};
typedef PFR_FaceRec* PFR_Face;

struct PFR_Subglyph {
  OB_Fixed x_scale;
  OB_Fixed y_scale;
  OB_Int32 x_delta;
  OB_Int32 y_delta;
  OB_UInt32 gps_offset;
  OB_UInt32 gps_size;
};

struct PFR_Outline_Builder {
  OB_UInt32 max_xy_control;
  OB_Int32* x_control;  // x controls, then y controls
  OB_Int32* y_control;
  OB_UInt32 max_subs;
  OB_UInt32 num_subs;
  PFR_Subglyph* subs;
  OB_GlyphLoader loader;
  OB_Bool path_begun;
};

struct PFR_SlotRec {
  OB_GlyphSlotRec root;
  PFR_Outline_Builder builder;
};
typedef PFR_SlotRec* PFR_Slot;

// Extra items: a reader gets the item's data and the record it fills.
typedef OB_Error (*PFR_Extra_Item_Reader)(ob::ByteView data, void* target);
struct PFR_Extra_Item {
  OB_UInt32 type;
  PFR_Extra_Item_Reader reader;
};

// Walks the extra items at *cursor inside view (ended by a type-0 table entry);
// on success *cursor is just past them. 8 for items past the view.
OB_Error PFR_Extra_Items_Walk(ob::ByteView view, OB_UInt64* cursor, const PFR_Extra_Item* table,
                              void* target);
inline OB_Error PFR_Extra_Items_Pass(ob::ByteView view, OB_UInt64* cursor) {
  return PFR_Extra_Items_Walk(view, cursor, nullptr, nullptr);
}

OB_Error PFR_Header_Read(OB_Stream stream, PFR_HeaderRec* header);
OB_Error PFR_Log_Font_Count(OB_Stream stream, OB_UInt32 dir_offset, OB_UInt32* count);
OB_Error PFR_Log_Font_Read(PFR_LogFontRec* log_font, OB_Stream stream, OB_UInt32 index,
                           OB_UInt32 dir_offset, bool size_increment);
OB_Error PFR_Phys_Font_Read(PFR_PhyFontRec* phy_font, OB_Stream stream, OB_UInt32 offset,
                            OB_UInt32 size);
void PFR_Phys_Font_Done(PFR_PhyFontRec* phy_font, OB_Memory memory);

OB_Error PFR_Extra_Kern_Items(ob::ByteView data, void* target);
OB_Error PFR_Face_Pair_Kerning(OB_Face face, OB_UInt32 left, OB_UInt32 right, OB_Vector* kerning);
OB_Error PFR_Driver_Kerning(OB_Face face, OB_UInt32 left, OB_UInt32 right, OB_Vector* kerning);

extern const OB_CMap_ClassRec PFR_CMap_Class;
OB_Error PFR_CMap_Setup(OB_CMap cmap, void* init_data);
OB_UInt32 PFR_CMap_Lookup(OB_CMap cmap, OB_UInt32 char_code);
OB_UInt32 PFR_CMap_Next_Code(OB_CMap cmap, OB_UInt32* char_code);

OB_Error PFR_Slot_Setup(OB_GlyphSlot slot);
void PFR_Slot_Release(OB_GlyphSlot slot);
OB_Error PFR_Glyph_Fetch(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                         OB_Int32 load_flags);
// Loads the character's bitmap from the strike matching size: 0 or an error (6
// when there is no strike or bitmap for it).
OB_Error PFR_Glyph_Fetch_Bitmap(PFR_Slot slot, OB_Size size, OB_UInt32 char_index);

// The character's advance in outline units.
OB_Int32 PFR_Outline_Advance(const PFR_PhyFontRec& phy_font, const PFR_Char& ch);

// Reads count bytes at pos through a stream frame: view covers them until
// OB_Stream_CloseFrame. Stream errors as they come.
OB_Error PFR_Frame_At(OB_Stream stream, OB_UInt32 pos, OB_UInt32 count, ob::ByteView* view);

// A cursor over a view whose reads clear ok when they would pass its end.
struct PFR_Reader {
  ob::ByteView view;
  OB_UInt64 pos = 0;
  bool ok = true;

  bool Need(OB_UInt64 n) {
    if (ok && view.Has(pos, n)) return true;
    ok = false;
    return false;
  }
  OB_UInt32 Unsigned(int n) {
    if (!Need(static_cast<OB_UInt64>(n))) return 0;
    const OB_UInt32 v = ob::PeekBE(view.data + pos, n);
    pos += static_cast<OB_UInt64>(n);
    return v;
  }
  OB_Int32 Signed(int n) {
    const OB_UInt32 v = Unsigned(n);
    const int shift = 32 - 8 * n;
    return static_cast<OB_Int32>(v << shift) >> shift;
  }
  OB_Byte U8() { return static_cast<OB_Byte>(Unsigned(1)); }
  OB_UInt32 U16() { return Unsigned(2); }
  OB_Int32 S16() { return Signed(2); }
  OB_UInt32 U24() { return Unsigned(3); }
  OB_Int32 S24() { return Signed(3); }
  OB_Int32 S8() { return Signed(1); }
  void Skip(OB_UInt64 n) {
    if (Need(n)) pos += n;
  }
  OB_UInt64 Left() const { return view.size > pos ? view.size - pos : 0; }
};

#endif
