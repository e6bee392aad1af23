// BDF text reading: the line reader with its growing buffer, the field splitter
// and the number readers.
#include <string.h>

#include "bdf/parser.h"
#include "engine/memory.h"

namespace {

// The line buffer doubles from 1024, so six doublings reach exactly 65536; a longer line makes the
// scan fail instead of growing further.
constexpr OB_UInt32 kFirstBufferSize = 1024;
constexpr OB_UInt32 kMaxBufferSize = 65536;
// With 8-byte pointers this many fields take 0x7FFFFFF8 bytes, which still fits a signed 32-bit
// size.
constexpr OB_UInt32 kMaxFields = 0x0FFFFFFF;
constexpr char kEndOfFile = 0x1A;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// A digit too large for the base gives -1 just like a non-digit, so '8' ends an octal number.
int DigitValue(char c, int base) {
  int value;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else
    return -1;
  return value < base ? value : -1;
}

// Digits of the base (or hexadecimal after "0x"), as an unsigned 32-bit number
// that wraps; *end gets the first character after them.
OB_UInt32 ParseDigits(const char* s, const char** end, int base) {
  if (base != 8 && base != 10 && base != 16) base = 10;
  // The prefix overrides the base passed in: "0x1F" reads as 31 even when the caller asked for
  // decimal.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  OB_UInt32 value = 0;
  for (int d; (d = DigitValue(*s, base)) >= 0; s++)
    value = value * static_cast<OB_UInt32>(base) + static_cast<OB_UInt32>(d);
  if (end) *end = s;
  return value;
}

}  // namespace

// ---- numbers ------------------------------------------------------------------------------

OB_UInt32 BDF_Parse_Unsigned(const char* text, const char** end, int base) {
  // Null is accepted because an absent field is passed on as a null pointer; it reads as 0.
  if (!text || !*text) {
    if (end) *end = text;
    return 0;
  }
  return ParseDigits(text, end, base);
}

// The sign is applied in unsigned arithmetic, where it wraps: "-2147483648" gives the smallest
// 32-bit value without a signed overflow.
OB_Int32 BDF_Parse_Signed(const char* text, const char** end, int base) {
  if (!text || !*text) {
    if (end) *end = text;
    return 0;
  }
  bool negative = *text == '-';
  OB_UInt32 magnitude = ParseDigits(text + (negative ? 1 : 0), end, base);
  return static_cast<OB_Int32>(negative ? 0u - magnitude : magnitude);
}

// Keeps the low 16 bits, so "40000" returns -25536. A caller that casts the result back to
// OB_UInt16 gets 40000 again, which is how box widths and heights are read.
OB_Int16 BDF_Parse_Short(const char* text, const char** end, int base) {
  if (!text || !*text) {
    if (end) *end = text;
    return 0;
  }
  bool negative = *text == '-';
  OB_UInt16 magnitude = static_cast<OB_UInt16>(ParseDigits(text + (negative ? 1 : 0), end, base));
  return static_cast<OB_Int16>(negative ? static_cast<OB_UInt16>(0u - magnitude) : magnitude);
}

// ---- field lists --------------------------------------------------------------------------

void BDF_Fields_Setup(BDF_Field_List* list, OB_Memory memory) {
  *list = BDF_Field_List();
  list->memory = memory;
}

// Frees the pointer array alone. The fields themselves point into the line that was split and are
// not owned here.
void BDF_Fields_Release(BDF_Field_List* list) {
  ob::Free(list->memory, list->items);
  list->capacity = 0;
  list->count = 0;
}

OB_Error BDF_Fields_Reserve(BDF_Field_List* list, OB_UInt32 n) {
  if (n <= list->capacity) return OB_Err_Ok;
  if (list->capacity >= kMaxFields) return OB_Err_Out_Of_Memory;
  // Growth by half plus four gives the capacities 4, 10, 19 and so on, so reserving one field at a
  // time stays cheap; a larger request is taken as it is.
  OB_UInt64 grown = static_cast<OB_UInt64>(list->capacity) + list->capacity / 2 + 4;
  if (grown < n) grown = n;
  if (grown > kMaxFields) grown = kMaxFields;
  OB_Error error = ob::Resize(list->memory, list->items, static_cast<OB_Int32>(list->capacity),
                              static_cast<OB_Int32>(grown));
  if (error) return error;
  // Updated after the resize has succeeded, so a failure leaves the old capacity in force.
  list->capacity = static_cast<OB_UInt32>(grown);
  return OB_Err_Ok;
}

// Moves the pointers down and leaves the text where it is. The null after the last field is kept
// up, also when the list becomes empty.
void BDF_Fields_Drop(BDF_Field_List* list, OB_UInt32 n) {
  if (n >= list->count) {
    list->count = 0;
  } else {
    memmove(list->items, list->items + n, (list->count - n) * sizeof(char*));
    list->count -= n;
  }
  if (list->items) list->items[list->count] = nullptr;
}

// Joins in place: the result starts at the first field and overwrites the line, so the later item
// pointers no longer mark separate fields. With "a", "b" split from "a   b" the result is "a b".
// It lives as long as the line does; copy it to keep it. An empty list gives null.
char* BDF_Fields_Concat(BDF_Field_List* list, char separator, OB_UInt32* alength) {
  if (alength) *alength = 0;
  if (list->count == 0) return nullptr;
  // Every field lies after the end of the joined text so far, so the join never
  // overtakes the bytes it still has to move.
  char* out = list->items[0];
  size_t length = strlen(out);
  for (OB_UInt32 i = 1; i < list->count; i++) {
    const char* field = list->items[i];
    size_t n = strlen(field);
    out[length++] = separator;
    memmove(out + length, field, n);
    length += n;
  }
  out[length] = 0;
  if (alength) *alength = static_cast<OB_UInt32>(length);
  return out;
}

// Cuts the line in place by writing NULs over separators and stores pointers into it. With " +"
// the text "A  B" gives "A" and "B"; with " " it gives "A", "" and "B". A separator at the very
// start yields an empty first field in both modes.
OB_Error BDF_Line_Split(BDF_Field_List* list, const char* separators, char* line,
                        OB_UInt32 length) {
  list->count = 0;
  if (list->items) list->items[0] = nullptr;
  if (!line || !*line || length == 0) return OB_Err_Ok;
  if (!separators || !*separators) return OB_Err_Invalid_Argument;

  bool is_separator[256] = {};
  bool collapse = false;
  for (const char* s = separators; *s; s++) {
    // A plus sign means "treat runs as one" in the last position; anywhere else it is an ordinary
    // separator.
    if (*s == '+' && s[1] == 0)
      collapse = true;
    else
      is_separator[static_cast<unsigned char>(*s)] = true;
  }

  char* end = line + length;
  char* p = line;
  bool ended_in_separator = false;
  while (p < end && *p) {
    char* q = p;
    while (q < end && *q && !is_separator[static_cast<unsigned char>(*q)]) q++;
    // One slot for this field and one for the terminating null.
    OB_Error error = BDF_Fields_Reserve(list, list->count + 2);
    if (error) return error;
    list->items[list->count++] = p;
    ended_in_separator = false;
    if (q < end && *q) {
      if (collapse)
        while (q < end && *q && is_separator[static_cast<unsigned char>(*q)]) *q++ = 0;
      else
        *q++ = 0;
      ended_in_separator = true;
    }
    p = q;
  }
  if (ended_in_separator && p == end) {
    // The line ended in separators: one empty field, the line's terminating NUL.
    OB_Error error = BDF_Fields_Reserve(list, list->count + 2);
    if (error) return error;
    // Points at line[length], so the caller must have a NUL there. The scanner writes one over the
    // line end.
    list->items[list->count++] = end;
  }
  list->items[list->count] = nullptr;
  return OB_Err_Ok;
}

// ---- lines ------------------------------------------------------------------------------------

OB_Error BDF_Lines_Scan(OB_Stream stream, OB_Memory memory, BDF_Line_Func callback, void* client,
                        OB_UInt32* aline_number) {
  if (aline_number) *aline_number = 0;
  if (!callback) return OB_Err_Invalid_Argument;

  OB_Error error = OB_Err_Ok;
  OB_UInt32 size = kFirstBufferSize;
  // One byte beyond the buffer's size, so a last line can always be terminated.
  char* buffer =
      static_cast<char*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(size + 1), &error));
  if (error) return error;

  // The callback gets the slot's address and may replace the function in it; the next line then
  // goes to the new handler. This is how the parser moves between sections.
  BDF_Line_Callback_Slot slot = {callback};
  OB_UInt32 line_number = 1;
  OB_UInt32 bytes = 0;    // bytes in the buffer
  OB_UInt32 start = 0;    // start of the current line
  char pending_skip = 0;  // the other line-end byte, skipped when it comes next
  OB_UInt32 last_read = 1;
  bool need_read = true;

  for (;;) {
    if (need_read) {
      last_read =
          OB_Stream_ReadUpTo(stream, reinterpret_cast<OB_Byte*>(buffer) + bytes, size - bytes);
      bytes += last_read;
      need_read = false;
    }
    // Waits until a byte is available, because the two halves of a CR LF pair can arrive in
    // different reads.
    if (pending_skip && start < bytes) {
      if (buffer[start] == pending_skip) start++;
      pending_skip = 0;
    }
    OB_UInt32 end = start;
    while (end < bytes && !IsLineEnd(buffer[end])) end++;
    if (end == bytes) {
      // No line end in the buffer.
      if (last_read == 0) break;  // a last line without a line end is ignored
      if (bytes < size) {
        need_read = true;
      } else if (start == 0) {
        if (size >= kMaxBufferSize) {
          error = OB_Err_Invalid_Argument;
          break;
        }
        // The extra byte is carried along: the old block holds size + 1 bytes, the new one 2 *
        // size + 1.
        char* grown = static_cast<char*>(
            OB_Memory_ResizeArrayRaw(memory, 1, static_cast<OB_Int32>(size + 1),
                                     static_cast<OB_Int32>(2 * size + 1), buffer, &error));
        if (error) break;
        buffer = grown;
        size *= 2;
        need_read = true;
      } else {
        // Moves the unfinished line to the front, which frees room to read its rest without a
        // larger buffer.
        memmove(buffer, buffer + start, bytes - start);
        bytes -= start;
        start = 0;
        need_read = true;
      }
      continue;
    }

    // CR LF and LF CR count as one line end, while LF LF is two and still advances the line number
    // over the empty line.
    pending_skip = buffer[end] == '\n' ? '\r' : '\n';
    buffer[end] = 0;
    char* line = buffer + start;
    OB_UInt32 length = end - start;
    // Skipped lines are counted below all the same, so reported numbers match the file.
    if (length > 0 && line[0] != '#' && line[0] != kEndOfFile) {
      error = slot.func(line, length, line_number, &slot, client);
      // Leaving before the increment makes the reported number that of the line that failed.
      if (error) break;
    }
    line_number++;
    start = end + 1;
  }
  OB_Memory_Free(memory, buffer);
  if (aline_number) *aline_number = line_number;
  return error;
}
