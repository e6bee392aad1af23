// The PFR file: its header, the logical font directory and records, and the
// physical font with its extra items, auxiliary data, blue values and character
// records.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "pfr/driver.h"

namespace {

// Turns the bytes of a font file into the header, logical font and physical font records. The
// header carries the section offsets, and a logical font yields phys_size and phys_offset, the
// kind of pair PFR_Phys_Font_Read takes. Each record is opened as one stream frame and decoded
// through a bounds-checked PFR_Reader, so a short record ends in OB_Err_Invalid_Table instead of a
// read past the frame. Extra items go through one table-driven walker whose readers fill the
// physical font. What was allocated before an error stays in that record until PFR_Phys_Font_Done
// frees it.
constexpr OB_UInt32 kLogFontEntrySize = 5;    // size u16, offset u24
constexpr OB_UInt32 kLogFontMinSize = 13;     // matrix (4 x s24) and flags
constexpr OB_UInt32 kAuxItemHeaderSize = 4;   // size u16, type u16
constexpr OB_UInt32 kAuxMetricsMinSize = 36;  // item size carrying the vertical metrics
constexpr OB_Byte kFirstPrintable = 32;
constexpr OB_Byte kLastPrintable = 127;

// Logical font flags.
enum : OB_Byte {
  kLogStrokeJoinMask = 0x3,
  kLogStroke = 0x4,
  kLogStroke2Byte = 0x8,
  kLogBold = 0x10,
  kLogBold2Byte = 0x20,
  kLogExtraItems = 0x40
};

// Auxiliary data item types.
enum : OB_UInt32 { kAuxFamilyName = 1, kAuxMetrics = 2, kAuxStyleName = 3 };

// Strike item flags: wider fields in the strike records.
enum : OB_Byte {
  kStrike2ByteXppem = 0x1,
  kStrike2ByteYppem = 0x2,
  kStrike3ByteSize = 0x4,
  kStrike3ByteOffset = 0x8,
  kStrike2ByteCount = 0x10
};
// Every strike field at its narrowest: x ppem 1, y ppem 1, flags 1, table size 2, table offset 2
// and bitmap count 1, which makes 8.
constexpr OB_UInt32 kStrikeRecordBaseSize = 8;

// A zero-terminated copy of the bytes of data.
OB_Error CopyString(OB_Memory memory, ob::ByteView data, char** out) {
  OB_Error error = OB_Err_Ok;
  // One byte more than the data leaves room for the terminator, so an empty view still gives an
  // allocated string of length 0. On failure *out keeps its old value.
  char* s =
      static_cast<char*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(data.size + 1), &error));
  if (error) return error;
  for (OB_UInt64 i = 0; i < data.size; i++) s[i] = static_cast<char>(data.data[i]);
  s[data.size] = '\0';
  *out = s;
  return OB_Err_Ok;
}

// PFR_String_Copy: a name copied only when every byte is printable ASCII; one
// trailing zero byte is dropped.
OB_Error PFR_String_Copy(OB_Memory memory, ob::ByteView data, char** out) {
  // A second trailing zero would stay in the view and fail the test below; the name is then
  // skipped with OB_Err_Ok and *out is unchanged.
  if (data.size && data.data[data.size - 1] == 0) data.size--;
  for (OB_UInt64 i = 0; i < data.size; i++)
    if (data.data[i] < kFirstPrintable || data.data[i] > kLastPrintable) return OB_Err_Ok;
  // The old name goes only after the new one has passed the test, so a later item of the same type
  // replaces an earlier name but a rejected one does not.
  ob::Free(memory, *out);
  return CopyString(memory, data, out);
}

// Appends to the strikes already in phy, so several items of this type add up instead of replacing
// each other.
OB_Error PFR_Extra_Strikes(ob::ByteView data, void* target) {
  PFR_PhyFontRec* phy = static_cast<PFR_PhyFontRec*>(target);
  PFR_Reader r{data};
  r.Skip(3);
  const OB_Byte flags = r.U8();
  const OB_UInt32 count = r.U8();
  if (!r.ok) return OB_Err_Invalid_Table;

  const OB_UInt32 total = phy->num_strikes + count;
  if (total > phy->max_strikes) {
    // Capacity is rounded up to a multiple of four: a total of 5 gives (5 + 3) & ~3 = 8.
    const OB_UInt32 capacity = (total + 3) & ~3u;
    OB_Error error = ob::Resize(phy->memory, phy->strikes, static_cast<OB_Int32>(phy->max_strikes),
                                static_cast<OB_Int32>(capacity));
    if (error) return error;
    phy->max_strikes = capacity;
  }
  OB_UInt64 record = kStrikeRecordBaseSize;
  if (flags & kStrike2ByteXppem) record++;
  if (flags & kStrike2ByteYppem) record++;
  if (flags & kStrike3ByteSize) record++;
  if (flags & kStrike3ByteOffset) record++;
  if (flags & kStrike2ByteCount) record++;
  // Testing the whole table here means no read in the loop can fail. With flags 0x5 a record is 8
  // + 1 + 1 = 10 bytes, so 3 strikes need 30.
  if (!r.Need(record * count)) return OB_Err_Invalid_Table;

  for (OB_UInt32 n = 0; n < count; n++) {
    PFR_Strike* strike = &phy->strikes[phy->num_strikes++];
    *strike = {};
    strike->x_ppem = r.Unsigned(flags & kStrike2ByteXppem ? 2 : 1);
    strike->y_ppem = r.Unsigned(flags & kStrike2ByteYppem ? 2 : 1);
    strike->flags = r.U8();
    strike->gps_size = r.Unsigned(flags & kStrike3ByteSize ? 3 : 2);
    strike->gps_offset = r.Unsigned(flags & kStrike3ByteOffset ? 3 : 2);
    strike->num_bitmaps = r.Unsigned(flags & kStrike2ByteCount ? 2 : 1);
  }
  return OB_Err_Ok;
}

// The first id found is kept and later ones are ignored. The bytes are copied without the
// character test that the auxiliary names go through.
OB_Error PFR_Extra_Font_Name(ob::ByteView data, void* target) {
  PFR_PhyFontRec* phy = static_cast<PFR_PhyFontRec*>(target);
  if (phy->font_id) return OB_Err_Ok;
  return CopyString(phy->memory, data, &phy->font_id);
}

OB_Error PFR_Extra_Snap_Widths(ob::ByteView data, void* target) {
  PFR_PhyFontRec* phy = static_cast<PFR_PhyFontRec*>(target);
  if (phy->vert_stem_snaps) return OB_Err_Ok;
  PFR_Reader r{data};
  const OB_Byte count = r.U8();
  // Both counts share one byte. A count byte of 0x32 means 2 vertical and 3 horizontal values: 10
  // bytes are needed, and the horizontal values start at index 2 of the block.
  const OB_UInt32 vertical = count & 0xF;
  const OB_UInt32 horizontal = count >> 4;
  const OB_UInt32 total = vertical + horizontal;
  if (!r.Need(2ull * total)) return OB_Err_Invalid_Table;
  // Returning before the allocation leaves vert_stem_snaps null, so a later item of this type can
  // still supply the values.
  if (!total) return OB_Err_Ok;
  OB_Error error = OB_Err_Ok;
  OB_Int32* snaps = ob::NewArray<OB_Int32>(phy->memory, static_cast<OB_Int32>(total), &error);
  if (error) return error;
  for (OB_UInt32 i = 0; i < total; i++) snaps[i] = r.S16();
  phy->vert_stem_snaps = snaps;
  phy->num_vert_stem_snaps = vertical;
  phy->num_horz_stem_snaps = horizontal;
  return OB_Err_Ok;
}

// The entry with a null reader ends the search in PFR_Extra_Items_Walk and must stay last.
const PFR_Extra_Item kPhyFontItems[] = {
    {1, PFR_Extra_Strikes},
    {2, PFR_Extra_Font_Name},
    {3, PFR_Extra_Snap_Widths},
    {4, PFR_Extra_Kern_Items},
    {0, nullptr},
};

// The auxiliary data: names and vertical metrics.
OB_Error ReadAuxiliary(PFR_PhyFontRec* phy, PFR_Reader* r) {
  const OB_UInt32 size = r->U24();
  if (!r->Need(size)) return OB_Err_Invalid_Table;
  ob::ByteView aux = r->view.Sub(r->pos, size);
  // The outer cursor passes the whole block before any item is looked at, so a malformed item
  // inside it cannot shift the fields that follow.
  r->pos += size;
  OB_UInt64 p = 0;
  while (aux.Has(p, kAuxItemHeaderSize)) {
    const OB_UInt32 item_size = aux.U16(p);
    const OB_UInt32 item_type = aux.U16(p + 2);
    // An item's size includes its own 4-byte header. A smaller size could stop p from advancing,
    // so it ends the loop, as does an item that runs past the block; what was read so far is kept
    // and the result is still OB_Err_Ok.
    if (item_size < kAuxItemHeaderSize || !aux.Has(p, item_size)) break;
    const ob::ByteView item = aux.Sub(p + kAuxItemHeaderSize, item_size - kAuxItemHeaderSize);
    OB_Error error = OB_Err_Ok;
    switch (item_type) {
      case kAuxFamilyName:
        error = PFR_String_Copy(phy->memory, item, &phy->family_name);
        break;
      case kAuxMetrics:
        if (item_size >= kAuxMetricsMinSize) {
          // Offsets count from the item's start, header included, so p + 14 is 10 bytes into its
          // data.
          phy->ascent = aux.S16(p + 14);
          phy->descent = aux.S16(p + 16);
          phy->leading = aux.S16(p + 18);
        }
        break;
      case kAuxStyleName:
        error = PFR_String_Copy(phy->memory, item, &phy->style_name);
        break;
      default:
        break;
    }
    if (error) return error;
    p += item_size;
  }
  return OB_Err_Ok;
}

}  // namespace

// On success the caller owns an open frame and must close it, after which the view is no longer
// valid. On an error no view is set and there is nothing to close.
OB_Error PFR_Frame_At(OB_Stream stream, OB_UInt32 pos, OB_UInt32 count, ob::ByteView* view) {
  OB_Error error = OB_Stream_SetPos(stream, pos);
  if (!error) error = OB_Stream_OpenFrame(stream, count);
  if (error) return error;
  *view = ob::ByteView(stream->cursor, count);
  return OB_Err_Ok;
}

OB_Error PFR_Extra_Items_Walk(ob::ByteView view, OB_UInt64* cursor, const PFR_Extra_Item* table,
                              void* target) {
  PFR_Reader r{view, *cursor};
  const OB_UInt32 count = r.U8();
  // Each reader gets a view of its own item only, and the cursor then moves by the stated size
  // whatever the reader consumed. Types without a table entry are stepped over, and with a null
  // table that holds for all items. *cursor is written only on success.
  for (OB_UInt32 n = 0; r.ok && n < count; n++) {
    const OB_UInt32 size = r.U8();
    const OB_UInt32 type = r.U8();
    if (!r.Need(size)) break;
    for (const PFR_Extra_Item* item = table; item && item->reader; item++) {
      if (item->type != type) continue;
      OB_Error error = item->reader(view.Sub(r.pos, size), target);
      if (error) return error;
      break;
    }
    r.pos += size;
  }
  if (!r.ok) return OB_Err_Invalid_Table;
  *cursor = r.pos;
  return OB_Err_Ok;
}

OB_Error PFR_Header_Read(OB_Stream stream, PFR_HeaderRec* h) {
  ob::ByteView v;
  OB_Error error = PFR_Frame_At(stream, 0, PFR_HEADER_SIZE, &v);
  // This one stream error becomes the same answer that a wrong signature gets; other errors pass
  // through unchanged.
  if (error) return error == OB_Err_Invalid_Stream_Operation ? OB_Err_Unknown_File_Format : error;
  PFR_Reader r{v};
  h->signature = r.Unsigned(4);
  h->version = static_cast<OB_UInt16>(r.U16());
  h->signature2 = static_cast<OB_UInt16>(r.U16());
  h->header_size = static_cast<OB_UInt16>(r.U16());
  h->log_dir_size = static_cast<OB_UInt16>(r.U16());
  h->log_dir_offset = static_cast<OB_UInt16>(r.U16());
  h->log_font_max_size = static_cast<OB_UInt16>(r.U16());
  h->log_font_section_size = r.U24();
  h->log_font_section_offset = r.U24();
  h->phy_font_max_size = r.U16();
  h->phy_font_section_size = r.U24();
  h->phy_font_section_offset = r.U24();
  h->gps_max_size = static_cast<OB_UInt16>(r.U16());
  h->gps_section_size = r.U24();
  h->gps_section_offset = r.U24();
  h->max_blue_values = r.U8();
  h->max_x_orus = r.U8();
  h->max_y_orus = r.U8();
  h->phy_font_max_size_high = r.U8();
  h->color_flags = r.U8();
  h->bct_max_size = r.U24();
  h->bct_set_max_size = r.U24();
  h->phy_bct_set_max_size = r.U24();
  h->num_phy_fonts = static_cast<OB_UInt16>(r.U16());
  h->max_vert_stem_snap = r.U8();
  h->max_horz_stem_snap = r.U8();
  h->max_chars = static_cast<OB_UInt16>(r.U16());
  OB_Stream_CloseFrame(stream);
  // The high byte is stored apart from the low 16 bits: a low part of 0x0200 and a high byte of 1
  // give 0x10200.
  h->phy_font_max_size += static_cast<OB_UInt32>(h->phy_font_max_size_high) << 16;

  // A header larger than the 58 bytes read is accepted and its remainder ignored. The record has
  // already been filled when this test fails, so its content counts only after OB_Err_Ok.
  if (h->signature != PFR_SIGNATURE || h->version > PFR_MAX_VERSION ||
      h->signature2 != PFR_SIGNATURE_2 || h->header_size < PFR_HEADER_SIZE)
    return OB_Err_Unknown_File_Format;
  return OB_Err_Ok;
}

// Leaves the stream just past the count, at the first directory entry; PFR_Log_Font_Read depends
// on that position.
OB_Error PFR_Log_Font_Count(OB_Stream stream, OB_UInt32 dir_offset, OB_UInt32* count) {
  OB_Error error = OB_Stream_SetPos(stream, dir_offset);
  if (error) return error;
  *count = OB_Stream_FetchBE16(stream, &error);
  return error;
}

OB_Error PFR_Log_Font_Read(PFR_LogFontRec* log_font, OB_Stream stream, OB_UInt32 index,
                           OB_UInt32 dir_offset, bool size_increment) {
  OB_UInt32 count = 0;
  OB_Error error = PFR_Log_Font_Count(stream, dir_offset, &count);
  if (error) return error;
  if (index >= count) return OB_Err_Invalid_Argument;
  // The move is relative to the end of the count, so index 2 skips 2 * 5 = 10 bytes.
  error = OB_Stream_Advance(stream, static_cast<OB_Int32>(index * kLogFontEntrySize));
  if (error) return error;
  log_font->size = OB_Stream_FetchBE16(stream, &error);
  if (!error) log_font->offset = static_cast<OB_UInt32>(OB_Stream_FetchBE24(stream, &error));
  if (error) return error;

  ob::ByteView v;
  error = PFR_Frame_At(stream, log_font->offset, log_font->size, &v);
  if (error) return error;
  PFR_Reader r{v};
  // From here on failures are kept in error instead of returned, so that every path reaches the
  // CloseFrame below.
  if (v.size < kLogFontMinSize) error = OB_Err_Invalid_Table;
  if (!error) {
    for (OB_Int32& m : log_font->matrix) m = r.S24();
    const OB_Byte flags = log_font->flags = r.U8();
    // Optional fields are present only when their flag is set, and each must be consumed in this
    // order for the later ones to line up. Fields that are absent are not written and keep the
    // caller's values.
    if (flags & kLogStroke) {
      log_font->stroke_thickness = flags & kLogStroke2Byte ? r.S16() : r.U8();
      if (!(flags & kLogStrokeJoinMask)) log_font->miter_limit = r.S24();
    }
    if (flags & kLogBold) log_font->bold_thickness = flags & kLogBold2Byte ? r.S16() : r.U8();
    if (flags & kLogExtraItems && r.ok) {
      error = PFR_Extra_Items_Pass(v, &r.pos);
    }
    if (!error) {
      log_font->phys_size = r.U16();
      log_font->phys_offset = r.U24();
      // Bits 16 to 23 of the size come after the offset, and only when the caller says the file
      // has this byte.
      if (size_increment) log_font->phys_size += static_cast<OB_UInt32>(r.U8()) << 16;
      if (!r.ok) error = OB_Err_Invalid_Table;
    }
  }
  OB_Stream_CloseFrame(stream);
  return error;
}

namespace {

// The record has no inner offsets: each field is found by consuming all those before it, so the
// order of reads and their conditions must follow the layout exactly.
OB_Error ReadPhysFont(PFR_PhyFontRec* phy, PFR_Reader& r) {
  phy->font_ref_number = static_cast<OB_UInt16>(r.U16());
  phy->outline_resolution = static_cast<OB_UInt16>(r.U16());
  phy->metrics_resolution = static_cast<OB_UInt16>(r.U16());
  phy->bbox.xMin = r.S16();
  phy->bbox.yMin = r.S16();
  phy->bbox.xMax = r.S16();
  phy->bbox.yMax = r.S16();
  const OB_Byte flags = phy->flags = r.U8();
  if (!r.ok) return OB_Err_Invalid_Table;
  // Both resolutions divide glyph coordinates and advances.
  if (!phy->outline_resolution || !phy->metrics_resolution) return OB_Err_Invalid_Table;

  // A font that is not proportional stores one advance here, and the character loop below gives it
  // to every character.
  if (!(flags & PFR_PHY_PROPORTIONAL)) phy->standard_advance = static_cast<OB_Int16>(r.S16());
  if (flags & PFR_PHY_EXTRA_ITEMS && r.ok) {
    OB_Error error = PFR_Extra_Items_Walk(r.view, &r.pos, kPhyFontItems, phy);
    if (error) return error;
  }
  OB_Error error = ReadAuxiliary(phy, &r);
  if (error) return error;

  phy->num_blue_values = r.U8();
  if (!r.Need(2ull * phy->num_blue_values)) return OB_Err_Invalid_Table;
  if (phy->num_blue_values) {
    phy->blue_values =
        ob::NewArray<OB_Int32>(phy->memory, static_cast<OB_Int32>(phy->num_blue_values), &error);
    if (error) return error;
    for (OB_UInt32 i = 0; i < phy->num_blue_values; i++) phy->blue_values[i] = r.S16();
  }
  phy->blue_fuzz = r.U8();
  phy->blue_scale = r.U8();
  phy->vertical_stem = static_cast<OB_UInt16>(r.U16());
  phy->horizontal_stem = static_cast<OB_UInt16>(r.U16());
  phy->num_chars = r.U16();
  if (!r.ok) return OB_Err_Invalid_Table;
  // r.pos counts from the start of the frame, so adding the record's offset gives a file position:
  // 1000 + 120 = 1120.
  phy->chars_offset = phy->offset + static_cast<OB_UInt32>(r.pos);

  OB_UInt64 record = 1 + 1 + 2;  // one-byte code, size, two-byte offset
  if (flags & PFR_PHY_2BYTE_CHARCODE) record++;
  if (flags & PFR_PHY_PROPORTIONAL) record += 2;
  if (flags & PFR_PHY_ASCII_CODE) record++;
  if (flags & PFR_PHY_2BYTE_GPS_SIZE) record++;
  if (flags & PFR_PHY_3BYTE_GPS_OFFSET) record++;
  // The bytes must be there before the array is allocated, so a large count in a short record
  // fails early. With flags 0x06 a record takes 4 + 1 + 2 = 7 bytes, and 200 characters need 1400.
  if (!r.Need(record * phy->num_chars)) return OB_Err_Invalid_Table;
  if (phy->num_chars) {
    phy->chars = ob::NewArray<PFR_Char>(phy->memory, static_cast<OB_Int32>(phy->num_chars), &error);
    if (error) return error;
  }
  for (OB_UInt32 n = 0; n < phy->num_chars; n++) {
    PFR_Char* c = &phy->chars[n];
    c->char_code = r.Unsigned(flags & PFR_PHY_2BYTE_CHARCODE ? 2 : 1);
    c->advance = flags & PFR_PHY_PROPORTIONAL ? r.S16() : phy->standard_advance;
    // The byte is consumed but not stored; without the skip the size and offset would be read from
    // the wrong place.
    if (flags & PFR_PHY_ASCII_CODE) r.Skip(1);
    c->gps_size = r.Unsigned(flags & PFR_PHY_2BYTE_GPS_SIZE ? 2 : 1);
    c->gps_offset = r.Unsigned(flags & PFR_PHY_3BYTE_GPS_OFFSET ? 3 : 2);
  }
  return r.ok ? OB_Err_Ok : OB_Err_Invalid_Table;
}

}  // namespace

OB_Error PFR_Phys_Font_Read(PFR_PhyFontRec* phy, OB_Stream stream, OB_UInt32 offset,
                            OB_UInt32 size) {
  phy->offset = offset;
  // The tail points into the record itself, so the record must not be moved while blocks are
  // appended. The caller must have set phy->memory and cleared the pointers, because some item
  // readers skip a field that is already non-null.
  phy->kern_items_tail = &phy->kern_items;
  ob::ByteView v;
  OB_Error error = PFR_Frame_At(stream, offset, size, &v);
  if (error) return error;
  PFR_Reader r{v};
  // Kerning blocks record file offsets: the readers see the frame's file position.
  phy->frame_start = v.data;
  error = ReadPhysFont(phy, r);
  // The frame's bytes go away with CloseFrame, so the pointer to them is cleared on success and
  // failure alike.
  phy->frame_start = nullptr;
  OB_Stream_CloseFrame(stream);
  if (!error) phy->bct_offset = OB_Stream_GetPos(stream);
  return error;
}

// Also releases a record whose read failed halfway. One free covers both kinds of stem snaps, as
// they share a block, and the record itself is left to its owner.
void PFR_Phys_Font_Done(PFR_PhyFontRec* phy, OB_Memory memory) {
  ob::Free(memory, phy->font_id);
  ob::Free(memory, phy->family_name);
  ob::Free(memory, phy->style_name);
  ob::Free(memory, phy->vert_stem_snaps);
  ob::Free(memory, phy->strikes);
  ob::Free(memory, phy->blue_values);
  ob::Free(memory, phy->chars);
  for (PFR_Kern_Block* block = phy->kern_items; block;) {
    // The link is saved first because it lives in the block being freed.
    PFR_Kern_Block* next = block->next;
    ob::Free(memory, block);
    block = next;
  }
  phy->kern_items = nullptr;
  phy->kern_items_tail = &phy->kern_items;
  phy->num_strikes = phy->max_strikes = phy->num_chars = phy->num_kern_pairs = 0;
  phy->num_blue_values = phy->num_vert_stem_snaps = phy->num_horz_stem_snaps = 0;
}
#endif
