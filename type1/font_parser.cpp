// The text of a Type 1 font file: the header check, PFB segments, the clear-text
// dictionary and the private part behind "eexec" (binary or hexadecimal),
// decrypted into a buffer of its own.
#include <string.h>

#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "psaux/text.h"
#include "type1/type1_objects.h"

namespace {

enum : OB_UInt16 {
  kPfbTextSegment = 0x8001,
  kPfbBinarySegment = 0x8002,
};

constexpr char kEexec[] = "eexec";
constexpr OB_UInt32 kEexecLength = 5;
// The walk that proves an "eexec" occurrence a token stops this far after it.
constexpr OB_UInt32 kEexecWalkReach = 9;
// The data must begin within this many white-space bytes after "eexec".
constexpr OB_UInt32 kEexecMaxSpaces = 4;

bool IsEexecSpace(OB_Byte c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The start of the first "eexec" that is a token of the text, with at least
// five bytes after it; null when there is none.
OB_Byte* FindEexec(T1_TextSource* parser) {
  OB_Byte* text = parser->base_dict;
  OB_Byte* end = text + parser->base_len;
  OB_Byte* search = text;
  PS_ScannerRec& scanner = parser->root;
  for (;;) {
    // The next occurrence with at least five bytes after it.
    OB_Byte* found = nullptr;
    for (OB_Byte* p = search; end - p >= static_cast<ptrdiff_t>(2 * kEexecLength); p++) {
      if (memcmp(p, kEexec, kEexecLength) == 0) {
        found = p;
        break;
      }
    }
    if (!found) return nullptr;

    // Walk tokens from the start up to just past the occurrence.
    OB_Byte* saved_limit = scanner.limit;
    scanner.cursor = text;
    scanner.limit = found + kEexecWalkReach < end ? found + kEexecWalkReach : end;
    scanner.error = OB_Err_Ok;
    bool is_token = false;
    while (scanner.cursor < scanner.limit) {
      scanner.funcs.skip_blanks(&scanner);
      if (scanner.cursor >= scanner.limit) break;
      if (scanner.cursor == found) {
        is_token = true;
        break;
      }
      if (scanner.cursor > found) break;
      OB_Byte* before = scanner.cursor;
      scanner.funcs.skip_token(&scanner);
      if (scanner.error || scanner.cursor == before) break;
    }
    scanner.limit = saved_limit;
    scanner.error = OB_Err_Ok;
    if (is_token) return found;
    search = found + 1;
  }
}

}  // namespace

OB_Error T1_PFB_Read_Segment_Tag(OB_Stream stream, OB_UInt16* tag, OB_UInt32* length) {
  OB_Error error = OB_Err_Ok;
  *tag = OB_Stream_FetchBE16(stream, &error);
  *length = 0;
  if (error) return error;
  if (*tag == kPfbTextSegment || *tag == kPfbBinarySegment) {
    *length = OB_Stream_FetchLE32(stream, &error);
    if (error) return error;
  }
  return OB_Err_Ok;
}

OB_Error T1_Parser_Check_Header(OB_Stream stream, const char* string, OB_UInt32 length) {
  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (error) return error;
  OB_UInt16 tag = 0;
  OB_UInt32 segment_length = 0;
  // Too short for a tag or a header: not a Type 1 font.
  if (T1_PFB_Read_Segment_Tag(stream, &tag, &segment_length)) return OB_Err_Unknown_File_Format;
  if (tag != kPfbTextSegment) {
    error = OB_Stream_SetPos(stream, 0);
    if (error) return error;
  }
  // A refused buffer is not a verdict on the format: the next driver is not tried.
  error = OB_Stream_OpenFrame(stream, length);
  if (error == OB_Err_Out_Of_Memory) return error;
  if (error) return OB_Err_Unknown_File_Format;
  bool equal = memcmp(stream->cursor, string, length) == 0;
  OB_Stream_CloseFrame(stream);
  return equal ? OB_Err_Ok : OB_Err_Unknown_File_Format;
}

OB_Error T1_Parser_Open(T1_TextSource* parser, OB_Stream stream, OB_Memory memory,
                        const PS_Aux_Interface* psaux) {
  memset(parser, 0, sizeof *parser);
  psaux->scanner_ops->start(&parser->root, nullptr, nullptr, memory);
  parser->stream = stream;

  OB_Error error = T1_Parser_Check_Header(stream, "%!PS-AdobeFont", 14);
  if (error == OB_Err_Unknown_File_Format) error = T1_Parser_Check_Header(stream, "%!FontType", 10);
  if (error) return error;

  error = OB_Stream_SetPos(stream, 0);
  if (error) return error;
  OB_UInt16 tag = 0;
  OB_UInt32 length = 0;
  error = T1_PFB_Read_Segment_Tag(stream, &tag, &length);
  if (error) return error;
  if (tag == kPfbTextSegment) {
    parser->in_pfb = 1;
  } else {
    error = OB_Stream_SetPos(stream, 0);
    if (error) return error;
    length = stream->size;
  }

  OB_UInt32 pos = OB_Stream_GetPos(stream);
  if (length > stream->size - pos) return OB_Err_Invalid_File_Format;
  if (!stream->read) {
    parser->base_dict = stream->base + pos;
    parser->base_len = length;
    parser->in_memory = 1;
    error = OB_Stream_SetPos(stream, pos + length);
    if (error) return error;
  } else {
    if (length == 0) return OB_Err_Invalid_File_Format;
    parser->base_dict =
        static_cast<OB_Byte*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(length), &error));
    if (error) return error;
    parser->base_len = length;
    error = OB_Stream_ReadBytes(stream, parser->base_dict, length);
    if (error) {
      ob::Free(memory, parser->base_dict);
      parser->base_len = 0;
      return error;
    }
  }
  parser->root.base = parser->base_dict;
  parser->root.cursor = parser->base_dict;
  parser->root.limit = parser->base_dict + parser->base_len;
  return OB_Err_Ok;
}

OB_Error T1_Parser_Decrypt_Private(T1_TextSource* parser, const PS_Aux_Interface* psaux) {
  OB_Stream stream = parser->stream;
  OB_Memory memory = parser->root.memory;
  OB_Error error = OB_Err_Ok;

  if (parser->in_pfb) {
    // The consecutive binary segments after the text segment, in one buffer.
    OB_UInt32 start = OB_Stream_GetPos(stream);
    OB_UInt64 total = 0;
    for (;;) {
      OB_UInt16 tag = 0;
      OB_UInt32 length = 0;
      if (T1_PFB_Read_Segment_Tag(stream, &tag, &length) || tag != kPfbBinarySegment) break;
      OB_UInt32 pos = OB_Stream_GetPos(stream);
      if (length > stream->size - pos) return OB_Err_Invalid_File_Format;
      total += length;
      if (total > 0x7FFFFFFE) return OB_Err_Invalid_File_Format;
      error = OB_Stream_SetPos(stream, pos + length);
      if (error) return error;
    }
    if (total == 0) return OB_Err_Invalid_File_Format;
    error = OB_Stream_SetPos(stream, start);
    if (error) return error;
    parser->private_dict =
        static_cast<OB_Byte*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(total + 1), &error));
    if (error) return error;
    parser->private_len = static_cast<OB_UInt32>(total);
    OB_UInt32 filled = 0;
    while (filled < total) {
      OB_UInt16 tag = 0;
      OB_UInt32 length = 0;
      error = T1_PFB_Read_Segment_Tag(stream, &tag, &length);
      if (error) return error;
      if (tag != kPfbBinarySegment || length > total - filled) return OB_Err_Invalid_File_Format;
      error = OB_Stream_ReadBytes(stream, parser->private_dict + filled, length);
      if (error) return error;
      filled += length;
    }
  } else {
    OB_Byte* found = FindEexec(parser);
    if (!found) return OB_Err_Invalid_File_Format;
    OB_Byte* end = parser->base_dict + parser->base_len;
    OB_Byte* p = found + kEexecLength;
    OB_UInt32 spaces = 0;
    while (p < end && IsEexecSpace(*p)) {
      if (++spaces >= kEexecMaxSpaces) return OB_Err_Invalid_File_Format;
      p++;
    }
    OB_UInt32 length = static_cast<OB_UInt32>(end - p);
    OB_UInt32 offset = static_cast<OB_UInt32>(p - parser->base_dict);
    if (parser->in_memory) {
      parser->private_dict = static_cast<OB_Byte*>(
          OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(length + 1), &error));
      if (error) return error;
      if (length) memcpy(parser->private_dict, p, length);
    } else {
      parser->single_block = 1;
      parser->private_dict = parser->base_dict;
      parser->base_dict = nullptr;
      parser->base_len = 0;
      if (length) memmove(parser->private_dict, parser->private_dict + offset, length);
    }
    parser->private_len = length;

    // Four hexadecimal digits at the start: the part is written in hexadecimal.
    OB_Byte* data = parser->private_dict;
    bool hex = length >= PS_EEXEC_LEADING_BYTES;
    for (OB_UInt32 i = 0; hex && i < PS_EEXEC_LEADING_BYTES; i++) hex = ps::HexDigit(data[i]) >= 0;
    if (hex) {
      PS_ScannerRec hex_scanner;
      psaux->scanner_ops->start(&hex_scanner, data, data + length, memory);
      OB_UInt32 converted = 0;
      error = psaux->scanner_ops->read_hex_bytes(&hex_scanner, data, length, &converted, 0);
      if (error) return error;
      parser->private_len = converted;
      data[converted] = '\0';
    }
  }

  // The four leading bytes are random; the private part needs at least them.
  if (parser->private_len < PS_EEXEC_LEADING_BYTES) return OB_Err_Invalid_File_Format;
  psaux->decrypt_block(parser->private_dict, parser->private_len, PS_EEXEC_SEED);
  memset(parser->private_dict, ' ', PS_EEXEC_LEADING_BYTES);
  parser->root.base = parser->private_dict;
  parser->root.cursor = parser->private_dict;
  parser->root.limit = parser->private_dict + parser->private_len;
  return OB_Err_Ok;
}

void T1_Parser_Release(T1_TextSource* parser) {
  OB_Memory memory = parser->root.memory;
  ob::Free(memory, parser->private_dict);
  if (!parser->in_memory) ob::Free(memory, parser->base_dict);
  parser->base_dict = nullptr;
  parser->root.funcs.finish(&parser->root);
}
