// The PostScript text scanner: white space and comments, tokens (names, strings,
// hexadecimal strings, arrays and procedures), the number readers, and the field
// stores by which the Type 1 family loaders fill their records from a keyword
// table. No step moves the cursor beyond the scanner's limit.
#include <string.h>

#include "engine/byte_view.h"
#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "psaux/psaux_internal.h"
#include "psaux/text.h"

namespace {

constexpr int kOctalDigits = 3;  // a backslash escape takes at most three

// ---- skipping text ------------------------------------------------------------------

// From '%' up to (not past) the next CR or LF.
void SkipComment(OB_Byte** cursor, OB_Byte* limit) {
  OB_Byte* p = *cursor;
  while (p < limit && *p != '\r' && *p != '\n') p++;
  *cursor = p;
}

bool IsEscapedChar(OB_Byte c) {
  switch (c) {
    case '(':
    case ')':
    case '\\':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    default:
      return false;
  }
}

// From '(' to after the parenthesis that closes it.
OB_Error SkipLiteralString(OB_Byte** cursor, OB_Byte* limit) {
  OB_Byte* p = *cursor;
  // Counts open parentheses: in (a(b)c) it goes 1, 2, 1, 0 and the string ends at the last one.
  // Escaped parentheses are stepped over before they can count.
  OB_UInt32 depth = 0;
  while (p < limit) {
    OB_Byte c = *p++;
    if (c == '\\') {
      if (p == limit) break;
      if (IsEscapedChar(*p)) {
        p++;
      } else {
        for (int i = 0; i < kOctalDigits && p < limit && *p >= '0' && *p <= '7'; i++) p++;
      }
    } else if (c == '(') {
      depth++;
    } else if (c == ')') {
      if (depth > 0) depth--;
      if (depth == 0) {
        *cursor = p;
        return OB_Err_Ok;
      }
    }
  }
  *cursor = p;
  return OB_Err_Invalid_File_Format;
}

// From '<' to after '>'; the end of the text also ends it.
OB_Error SkipHexString(OB_Byte** cursor, OB_Byte* limit) {
  OB_Byte* p = *cursor + 1;
  for (; p < limit; p++) {
    if (ps::IsSpace(*p) || ps::HexDigit(*p) >= 0) continue;
    if (*p == '>') {
      *cursor = p + 1;
      return OB_Err_Ok;
    }
    *cursor = p;
    return OB_Err_Invalid_File_Format;
  }
  *cursor = p;
  return OB_Err_Ok;
}

// From '{' to after the brace that closes it. The character right after a
// string or hexadecimal string is stepped over unexamined.
OB_Error SkipProcedure(OB_Byte** cursor, OB_Byte* limit) {
  OB_Byte* p = *cursor;
  // Strings and comments are skipped as units, so that a brace inside them, as in {(}) pop}, does
  // not change the depth.
  OB_UInt32 depth = 0;
  while (p < limit) {
    switch (*p) {
      case '{':
        depth++;
        p++;
        break;
      case '}':
        p++;
        if (depth > 0) depth--;
        if (depth == 0) {
          *cursor = p;
          return OB_Err_Ok;
        }
        break;
      case '%':
        SkipComment(&p, limit);
        break;
      case '(':
      case '<': {
        OB_Error error = *p == '(' ? SkipLiteralString(&p, limit) : SkipHexString(&p, limit);
        if (error) {
          *cursor = p;
          return OB_Err_Invalid_File_Format;
        }
        if (p < limit) p++;
        break;
      }
      default:
        p++;
        break;
    }
  }
  *cursor = p;
  return OB_Err_Invalid_File_Format;
}

void SkipName(OB_Byte** cursor, OB_Byte* limit) {
  OB_Byte* p = *cursor;
  while (p < limit && !ps::IsDelimiter(*p)) p++;
  *cursor = p;
}

// ---- tokens ---------------------------------------------------------------------------

void SkipToken(PS_Scanner scanner) {
  // Square brackets are taken singly, while procedures, strings and hexadecimal strings go as a
  // whole; NextToken builds whole arrays on top of this. The outcome is left in scanner->error,
  // and the cursor keeps what was skipped even on failure.
  OB_Byte* limit = scanner->limit;
  PS_Skip_Spaces(&scanner->cursor, limit);
  OB_Byte* p = scanner->cursor;
  OB_Byte* start = p;
  OB_Error error = OB_Err_Ok;
  if (p < limit) {
    switch (*p) {
      case '[':
      case ']':
        p++;
        break;
      case '{':
        error = SkipProcedure(&p, limit);
        break;
      case '(':
        error = SkipLiteralString(&p, limit);
        break;
      case '<':
        if (p + 1 < limit && p[1] == '<')
          p += 2;
        else
          error = SkipHexString(&p, limit);
        break;
      case '>':
        if (p + 1 < limit && p[1] == '>') {
          p += 2;
        } else {
          p++;
          error = OB_Err_Invalid_File_Format;
        }
        break;
      case '/':
        p++;
        SkipName(&p, limit);
        break;
      default:
        SkipName(&p, limit);
        break;
    }
  }
  // Nothing was consumed: the end of the text, or a delimiter that no case handles. Reporting this
  // as an error lets loops that stop on it end instead of standing still.
  if (p == start) error = OB_Err_Invalid_File_Format;
  scanner->cursor = p;
  scanner->error = error;
}

void SkipBlanks(PS_Scanner scanner) { PS_Skip_Spaces(&scanner->cursor, scanner->limit); }

// Yields the token as a span into the text, without copying. On failure it stays PS_TOKEN_NONE
// with null pointers, although the cursor may have moved. Failures of the two direct skips, for
// strings and procedures, show only there and not in scanner->error.
void NextToken(PS_Scanner scanner, PS_TokenSpan* token) {
  token->start = nullptr;
  token->limit = nullptr;
  token->kind = PS_TOKEN_NONE;
  OB_Byte* limit = scanner->limit;
  PS_Skip_Spaces(&scanner->cursor, limit);
  OB_Byte* start = scanner->cursor;
  if (start >= limit) return;

  OB_UInt32 kind = PS_TOKEN_ANY;
  bool found = true;
  switch (*start) {
    case '(':
      kind = PS_TOKEN_STRING;
      found = !SkipLiteralString(&scanner->cursor, limit);
      break;
    case '{':
      kind = PS_TOKEN_ARRAY;
      found = !SkipProcedure(&scanner->cursor, limit);
      break;
    case '[': {
      kind = PS_TOKEN_ARRAY;
      // Nested arrays belong to the outer token: [[1 2][3]] takes the depth to 2 twice and ends
      // when it falls to 0. Other elements go through SkipToken, so a bracket inside a string does
      // not count.
      OB_UInt32 depth = 1;
      scanner->cursor++;
      found = false;
      for (;;) {
        PS_Skip_Spaces(&scanner->cursor, limit);
        if (scanner->cursor >= limit) break;
        OB_Byte c = *scanner->cursor;
        if (c == '[') {
          depth++;
          scanner->cursor++;
        } else if (c == ']') {
          scanner->cursor++;
          if (--depth == 0) {
            found = true;
            break;
          }
        } else {
          SkipToken(scanner);
          if (scanner->error) break;
        }
      }
      break;
    }
    case '/':
      kind = PS_TOKEN_KEY;
      SkipToken(scanner);
      found = !scanner->error;
      break;
    default:
      SkipToken(scanner);
      found = !scanner->error;
      break;
  }
  if (!found) return;
  token->start = start;
  token->limit = scanner->cursor;
  token->kind = kind;
}

// Splits an array or procedure into its top-level tokens. A count of -1 means that no array was
// found, 0 that it was empty. The count includes elements beyond max_tokens, so a caller has to
// limit it before indexing tokens; with null tokens the elements are just counted.
void ReadTokenList(PS_Scanner scanner, PS_TokenSpan* tokens, OB_UInt32 max_tokens,
                   OB_Int32* count) {
  *count = -1;
  PS_TokenSpan master;
  NextToken(scanner, &master);
  if (master.kind != PS_TOKEN_ARRAY) return;

  OB_Byte* saved_cursor = scanner->cursor;
  OB_Byte* saved_limit = scanner->limit;
  // The scanner is narrowed to the text between the brackets and afterwards put back behind the
  // array. For [10 20] the window is "10 20", so a token inside it cannot run past the closing
  // bracket.
  scanner->cursor = master.start + 1;
  scanner->limit = master.limit - 1;
  OB_Int32 n = 0;
  while (scanner->cursor < scanner->limit) {
    PS_TokenSpan token;
    NextToken(scanner, &token);
    if (token.kind == PS_TOKEN_NONE) break;
    if (tokens && static_cast<OB_UInt32>(n) < max_tokens) tokens[n] = token;
    n++;
  }
  scanner->cursor = saved_cursor;
  scanner->limit = saved_limit;
  *count = n;
}

// ---- numbers ----------------------------------------------------------------------------

OB_Int32 ReadInt(PS_Scanner scanner) {
  PS_Skip_Spaces(&scanner->cursor, scanner->limit);
  return PS_Conv_ToInt(&scanner->cursor, scanner->limit);
}

// With power_ten 3 the text 0.001 gives 1.0, that is 0x10000.
OB_Fixed ReadFixed(PS_Scanner scanner, OB_Int32 power_ten) {
  PS_Skip_Spaces(&scanner->cursor, scanner->limit);
  return PS_Conv_ToFixed(&scanner->cursor, scanner->limit, power_ten);
}

// Decodes up to max_bytes bytes. With delimiters, <ABC> gives the two bytes AB and C0, the missing
// last digit counting as 0.
OB_Error ReadHexBytes(PS_Scanner scanner, OB_Byte* buffer, OB_UInt32 max_bytes, OB_UInt32* length,
                      OB_Bool delimiters) {
  OB_Byte* limit = scanner->limit;
  PS_Skip_Spaces(&scanner->cursor, limit);
  OB_Byte* p = scanner->cursor;
  if (p >= limit) return OB_Err_Ok;
  if (delimiters) {
    if (*p != '<') return OB_Err_Invalid_File_Format;
    p++;
  }
  OB_UInt32 n = PS_Conv_ASCIIHexDecode(&p, limit, buffer, max_bytes);
  OB_Error error = OB_Err_Ok;
  // Text that ends without '>' is accepted. When the buffer fills first, the character here is a
  // further digit and the call fails without writing length.
  if (delimiters && p < limit) {
    if (*p == '>')
      p++;
    else
      error = OB_Err_Invalid_File_Format;
  }
  scanner->cursor = p;
  if (!error) *length = n;
  return error;
}

// A number or a bracketed array of numbers, each read as 16.16 and handed to put
// with its position; reading stops when `max` values were taken and out is set.
// Returns the count, or -1 where no number can be read.
template <class Put>
OB_Int32 ReadNumbers(PS_Scanner scanner, OB_Int32 max, bool has_output, OB_Int32 power_ten,
                     Put put) {
  OB_Byte* limit = scanner->limit;
  PS_Skip_Spaces(&scanner->cursor, limit);
  OB_Byte* p = scanner->cursor;
  if (p >= limit) return 0;
  OB_Byte ender = 0;
  if (*p == '[')
    ender = ']';
  else if (*p == '{')
    ender = '}';
  if (ender) p++;

  OB_Int32 count = 0;
  for (;;) {
    PS_Skip_Spaces(&p, limit);
    if (p >= limit) break;
    // Tested before the maximum, so that a full array such as [0 0 10 10] with max 4 still has its
    // bracket consumed. With more values than max, the cursor stops at the first one not taken.
    if (ender && *p == ender) {
      p++;
      break;
    }
    if (has_output && count >= max) break;
    OB_Byte* before = p;
    OB_Fixed value = PS_Conv_ToFixed(&p, limit, power_ten);
    // PS_Conv_ToFixed leaves the cursor in place when it finds no number; without this test a
    // bracketed list would loop forever.
    if (p == before) {
      count = -1;
      break;
    }
    if (has_output) put(count, value);
    count++;
    if (!ender) break;
  }
  scanner->cursor = p;
  return count;
}

OB_Int32 ReadCoords(PS_Scanner scanner, OB_Int32 max_coords, OB_Int16* coords) {
  return ReadNumbers(scanner, max_coords, coords != nullptr, 0, [coords](OB_Int32 i, OB_Fixed v) {
    // The shift rounds down: 1.9 gives 1 and -0.5 gives -1.
    coords[i] = static_cast<OB_Int16>(v >> 16);
  });
}

OB_Int32 ReadFixeds(PS_Scanner scanner, OB_Int32 max_values, OB_Fixed* values, OB_Int32 power_ten) {
  return ReadNumbers(scanner, max_values, values != nullptr, power_ten,
                     [values](OB_Int32 i, OB_Fixed v) { values[i] = v; });
}

// "true" or "false"; the cursor moves past the word and the character after it.
OB_Int32 ReadBool(OB_Byte** cursor, OB_Byte* limit) {
  // Just the beginning of the text is compared, and the step is cut to the bytes left. Other text
  // counts as false and leaves the cursor where it was.
  OB_Byte* p = *cursor;
  OB_UInt64 left = ob::BytesLeft(p, limit);
  auto step = [&](OB_UInt64 n) { *cursor = p + (n < left ? n : left); };
  if (left >= 4 && memcmp(p, "true", 4) == 0) {
    step(5);
    return 1;
  }
  if (left >= 5 && memcmp(p, "false", 5) == 0) step(6);
  return 0;
}

// ---- field stores -------------------------------------------------------------------------

void StoreNumber(OB_Byte* target, OB_Byte width, OB_Int32 value) {
  // memcpy makes no demand on the alignment of target. Narrow fields keep the low bits, so 300 in
  // one byte becomes 44; widths other than 1 and 2 write four bytes.
  switch (width) {
    case 1:
      *target = static_cast<OB_Byte>(value);
      break;
    case 2: {
      OB_UInt16 v = static_cast<OB_UInt16>(value);
      memcpy(target, &v, sizeof v);
      break;
    }
    default:
      memcpy(target, &value, sizeof value);
      break;
  }
}

// A string or key value at the scanner's cursor, copied with a NUL over the one
// already stored at target.
OB_Error StoreString(PS_Scanner scanner, OB_Byte* target) {
  // target has to hold null or a block from scanner->memory, since the old value is freed. Escapes
  // in the string are copied as written.
  PS_TokenSpan token;
  NextToken(scanner, &token);
  OB_Byte* start = nullptr;
  OB_Byte* end = nullptr;
  if (token.kind == PS_TOKEN_KEY) {
    start = token.start + 1;
    end = token.limit;
  } else if (token.kind == PS_TOKEN_STRING) {
    start = token.start + 1;
    end = token.limit - 1;
  } else {
    return OB_Err_Invalid_File_Format;
  }
  // An empty string () or a bare slash succeeds and keeps the old value.
  if (end <= start) return OB_Err_Ok;
  OB_UInt64 length = static_cast<OB_UInt64>(end - start);
  // length + 1 has to fit the signed 32-bit size passed to the allocator.
  if (length >= 0x7FFFFFFF) return OB_Err_Array_Too_Large;
  char* old = nullptr;
  memcpy(&old, target, sizeof old);
  OB_Memory_Free(scanner->memory, old);
  OB_Error error = OB_Err_Ok;
  char* copy = static_cast<char*>(
      OB_Memory_AllocRaw(scanner->memory, static_cast<OB_Int32>(length + 1), &error));
  if (!error) {
    memcpy(copy, start, length);
    copy[length] = '\0';
  }
  memcpy(target, &copy, sizeof copy);  // null after a failed allocation
  return error;
}

OB_Error StoreBBox(PS_Scanner scanner, OB_Byte* target) {
  OB_Fixed values[4];
  // Fewer than four numbers, or the -1 for unreadable text, leave target untouched. The stored
  // values stay 16.16, rounded to whole units.
  if (ReadFixeds(scanner, 4, values, 0) < 4) return OB_Err_Invalid_File_Format;
  OB_BBox box = {KZ_OB_RoundFix(values[0]), KZ_OB_RoundFix(values[1]), KZ_OB_RoundFix(values[2]),
                 KZ_OB_RoundFix(values[3])};
  memcpy(target, &box, sizeof box);
  return OB_Err_Ok;
}

// One value at the scanner's cursor into target.
OB_Error StoreValue(PS_Scanner scanner, const PS_Field_Desc* field, OB_Byte* target) {
  PS_Skip_Spaces(&scanner->cursor, scanner->limit);
  switch (field->kind) {
    case PS_FIELD_BOOL:
      StoreNumber(target, field->width, ReadBool(&scanner->cursor, scanner->limit));
      return OB_Err_Ok;
    case PS_FIELD_INTEGER:
      StoreNumber(target, field->width, PS_Conv_ToInt(&scanner->cursor, scanner->limit));
      return OB_Err_Ok;
    case PS_FIELD_FIXED:
      StoreNumber(target, field->width, PS_Conv_ToFixed(&scanner->cursor, scanner->limit, 0));
      return OB_Err_Ok;
    case PS_FIELD_FIXED_1000:
      // Scaling while reading keeps digits that plain 16.16 would lose: 0.039625 is stored as
      // 39.625.
      StoreNumber(target, field->width, PS_Conv_ToFixed(&scanner->cursor, scanner->limit, 3));
      return OB_Err_Ok;
    case PS_FIELD_STRING:
    case PS_FIELD_KEY:
      return StoreString(scanner, target);
    case PS_FIELD_BBOX:
      return StoreBBox(scanner, target);
    default:
      return OB_Err_Invalid_File_Format;
  }
}

OB_Error StoreField(PS_Scanner scanner, const PS_Field_Desc* field, void** objects,
                    OB_UInt32 max_objects) {
  // The token is taken first to learn its extent. The scanner is then set back to its start with
  // the limit at its end, so the value readers cannot run into the next token. Afterwards the
  // cursor stands behind the token, however much of it was read.
  PS_TokenSpan token;
  NextToken(scanner, &token);
  if (token.kind == PS_TOKEN_NONE) return OB_Err_Invalid_File_Format;

  // An array token holds one value per design (objects[1] first), except a plain
  // bounding box, which is an array of four numbers itself.
  bool per_design = false;
  if (token.kind == PS_TOKEN_ARRAY) {
    if (field->kind == PS_FIELD_BBOX) {
      // A copy of the scanner looks at the first element, so the real cursor does not move: [0 0
      // 10 10] is one box, [[0 0 10 10][0 0 12 12]] is one box per design.
      PS_ScannerRec inner = *scanner;
      inner.cursor = token.start + 1;
      inner.limit = token.limit - 1;
      PS_TokenSpan first;
      NextToken(&inner, &first);
      per_design = first.kind == PS_TOKEN_ARRAY;
    } else {
      per_design = true;
    }
  }
  if (per_design && max_objects == 0) return OB_Err_Invalid_File_Format;

  OB_Byte* saved_cursor = scanner->cursor;
  OB_Byte* saved_limit = scanner->limit;
  OB_UInt32 count = 1, index = 0;
  if (per_design) {
    // Designs use entries 1 to max_objects, so objects needs max_objects + 1 entries. With [5 6]
    // and three designs an integer field gets 5, 6 and 0, because the number readers return 0 at
    // the end of the text.
    count = max_objects;
    index = 1;
    scanner->cursor = token.start + 1;
    scanner->limit = token.limit - 1;
  } else {
    scanner->cursor = token.start;
    scanner->limit = token.limit;
  }
  OB_Error error = OB_Err_Ok;
  for (; count > 0 && !error; count--, index++) {
    OB_Byte* target = static_cast<OB_Byte*>(objects[index]) + field->offset;
    error = StoreValue(scanner, field, target);
  }
  scanner->cursor = saved_cursor;
  scanner->limit = saved_limit;
  return error;
}

OB_Error StoreFieldArray(PS_Scanner scanner, const PS_Field_Desc* field, void** objects,
                         OB_UInt32 max_objects) {
  // A copy of the row, because the offset moves on with each element while the table itself is
  // constant.
  PS_Field_Desc element = *field;
  element.kind = (field->kind == PS_FIELD_FIXED_ARRAY || field->kind == PS_FIELD_BBOX)
                     ? PS_FIELD_FIXED
                     : PS_FIELD_INTEGER;
  PS_TokenSpan tokens[PS_FIELD_ARRAY_TOKENS];
  OB_Int32 num_tokens = 0;
  ReadTokenList(scanner, tokens, PS_FIELD_ARRAY_TOKENS, &num_tokens);
  // A value that is not an array is reported as ignorable, with no field written.
  if (num_tokens < 0) return OB_Err_Ignore;

  // Only the tokens actually kept can be stored.
  OB_UInt32 n = static_cast<OB_UInt32>(num_tokens);
  if (n > PS_FIELD_ARRAY_TOKENS) n = PS_FIELD_ARRAY_TOKENS;
  if (n > field->array_max) n = field->array_max;
  if (field->kind != PS_FIELD_BBOX && field->count_offset != 0)
    static_cast<OB_Byte*>(objects[0])[field->count_offset] = static_cast<OB_Byte>(n);

  OB_Byte* saved_cursor = scanner->cursor;
  OB_Byte* saved_limit = scanner->limit;
  for (OB_UInt32 i = 0; i < n; i++) {
    // An element may be an array itself: with [[1 2][3 4]] and two designs, StoreField puts 1 and
    // 3 in objects[1], 2 and 4 in objects[2].
    scanner->cursor = tokens[i].start;
    scanner->limit = tokens[i].limit;
    StoreField(scanner, &element, objects, max_objects);  // single errors are not reported
    // Moved on after a failed element too, so later ones keep their places: width 2 from offset 40
    // gives 40, 42, 44.
    element.offset += element.width;
  }
  scanner->cursor = saved_cursor;
  scanner->limit = saved_limit;
  return OB_Err_Ok;
}

// Nothing is allocated or copied, so the text has to outlive the scanner and the token spans taken
// from it.
void Start(PS_Scanner scanner, OB_Byte* base, OB_Byte* limit, OB_Memory memory) {
  scanner->cursor = base;
  scanner->base = base;
  scanner->limit = limit;
  scanner->error = OB_Err_Ok;
  scanner->memory = memory;
  scanner->funcs = PS_Scanner_Funcs;
}

void Finish(PS_Scanner) {}

}  // namespace

void PS_Skip_Spaces(OB_Byte** cursor, OB_Byte* limit) {
  // SkipComment stops at the line end, which the next round takes as white space; a run of
  // comments and blank lines is passed in one call.
  OB_Byte* p = *cursor;
  while (p < limit) {
    if (ps::IsSpace(*p)) {
      p++;
    } else if (*p == '%') {
      SkipComment(&p, limit);
    } else {
      break;
    }
  }
  *cursor = p;
}

// The entries are positional and have to follow the member order of PS_Scanner_Ops.
extern const PS_Scanner_Ops PS_Scanner_Funcs = {
    Start,      Finish,     SkipBlanks, SkipToken,     ReadInt,    ReadFixed,       ReadHexBytes,
    ReadCoords, ReadFixeds, NextToken,  ReadTokenList, StoreField, StoreFieldArray,
};
