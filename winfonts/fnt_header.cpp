// The FNT header: read from its 148 little-endian bytes (the 3.0 layout; a 2.0
// header is the first 118 of them), checked, and the font's bytes taken from the
// stream.
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "winfonts/driver.h"

namespace {

// Byte offsets of the header fields in the file.
enum : OB_UInt32 {
  kVersion = 0,
  kFileSize = 2,
  kCopyright = 6,
  kFileType = 66,
  kNominalPointSize = 68,
  kVerticalResolution = 70,
  kHorizontalResolution = 72,
  kAscent = 74,
  kInternalLeading = 76,
  kExternalLeading = 78,
  kItalic = 80,
  kUnderline = 81,
  kStrikeOut = 82,
  kWeight = 83,
  kCharset = 85,
  kPixelWidth = 86,
  kPixelHeight = 88,
  kPitchAndFamily = 90,
  kAvgWidth = 91,
  kMaxWidth = 93,
  kFirstChar = 95,
  kLastChar = 96,
  kDefaultChar = 97,
  kBreakChar = 98,
  kBytesPerRow = 99,
  kDeviceOffset = 101,
  kFaceNameOffset = 105,
  kBitsPointer = 109,
  kBitsOffset = 113,
  kReserved = 117,
  kFlags = 118,
  kASpace = 122,
  kBSpace = 124,
  kCSpace = 126,
  kColorTableOffset = 128,
  kReserved1 = 132
};

static_assert(kReserved + 1 == FNT_HEADER_SIZE_2);
static_assert(kReserved1 + 16 == FNT_HEADER_SIZE_3);

void ParseHeader(const OB_Byte* p, FNT_Header* h) {
  using ob::PeekU16LE;
  using ob::PeekU32LE;
  h->version = PeekU16LE(p + kVersion);
  h->file_size = PeekU32LE(p + kFileSize);
  for (OB_UInt32 i = 0; i < sizeof h->copyright; i++) h->copyright[i] = p[kCopyright + i];
  h->file_type = PeekU16LE(p + kFileType);
  h->nominal_point_size = PeekU16LE(p + kNominalPointSize);
  h->vertical_resolution = PeekU16LE(p + kVerticalResolution);
  h->horizontal_resolution = PeekU16LE(p + kHorizontalResolution);
  h->ascent = PeekU16LE(p + kAscent);
  h->internal_leading = PeekU16LE(p + kInternalLeading);
  h->external_leading = PeekU16LE(p + kExternalLeading);
  h->italic = p[kItalic];
  h->underline = p[kUnderline];
  h->strike_out = p[kStrikeOut];
  h->weight = PeekU16LE(p + kWeight);
  h->charset = p[kCharset];
  h->pixel_width = PeekU16LE(p + kPixelWidth);
  h->pixel_height = PeekU16LE(p + kPixelHeight);
  h->pitch_and_family = p[kPitchAndFamily];
  h->avg_width = PeekU16LE(p + kAvgWidth);
  h->max_width = PeekU16LE(p + kMaxWidth);
  h->first_char = p[kFirstChar];
  h->last_char = p[kLastChar];
  h->default_char = p[kDefaultChar];
  h->break_char = p[kBreakChar];
  h->bytes_per_row = PeekU16LE(p + kBytesPerRow);
  h->device_offset = PeekU32LE(p + kDeviceOffset);
  h->face_name_offset = PeekU32LE(p + kFaceNameOffset);
  h->bits_pointer = PeekU32LE(p + kBitsPointer);
  h->bits_offset = PeekU32LE(p + kBitsOffset);
  h->reserved = p[kReserved];
  h->flags = PeekU32LE(p + kFlags);
  h->A_space = PeekU16LE(p + kASpace);
  h->B_space = PeekU16LE(p + kBSpace);
  h->C_space = PeekU16LE(p + kCSpace);
  h->color_table_offset = static_cast<OB_UInt16>(PeekU32LE(p + kColorTableOffset));
  for (OB_UInt32 i = 0; i < 4; i++) h->reserved1[i] = PeekU32LE(p + kReserved1 + 4 * i);
}

}  // namespace

OB_Error FNT_Font_Read_Header(FNT_Font font, OB_Stream stream) {
  OB_Byte bytes[FNT_HEADER_SIZE_3];
  OB_Error error = OB_Stream_ReadBytesAt(stream, font->offset, bytes, sizeof bytes);
  if (error) return error;

  FNT_Header* h = &font->header;
  ParseHeader(bytes, h);

  if (h->version != FNT_VERSION_2 && h->version != FNT_VERSION_3) return OB_Err_Unknown_File_Format;
  const OB_UInt32 header_size = h->version == FNT_VERSION_2 ? FNT_HEADER_SIZE_2 : FNT_HEADER_SIZE_3;
  if (h->file_size < header_size) return OB_Err_Unknown_File_Format;
  if (h->version == FNT_VERSION_2) {
    h->flags = 0;
    h->A_space = 0;
    h->B_space = 0;
    h->C_space = 0;
    h->color_table_offset = 0;
  }
  if (h->file_type & FNT_FILE_TYPE_VECTOR) return OB_Err_Unknown_File_Format;

  error = OB_Stream_SetPos(stream, font->offset);
  if (error) return error;
  return OB_Stream_TakeFrame(stream, h->file_size, &font->fnt_frame);
}

void FNT_Font_Done(OB_Memory memory, OB_Stream stream, FNT_Font* afont) {
  FNT_Font font = *afont;
  if (!font) return;
  if (font->fnt_frame) OB_Stream_FreeExtracted(stream, &font->fnt_frame);
  ob::Free(memory, font->family_name);
  ob::Free(memory, *afont);
}
