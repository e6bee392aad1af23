// The Type 42 loader: the header check and the font text, the keyword table, the
// FontMatrix, Encoding, CharStrings and sfnts callbacks, the assembly of the sfnt
// data from the sfnts strings, and the hand-over of the glyph tables to the face.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include <stddef.h>
#include <string.h>

#include "engine/byte_view.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "ombrel/fixed_point.h"
#include "psaux/text.h"
#include "type42/t42_objects.h"

namespace {

constexpr char kHeader[] = "%!PS-TrueTypeFont";
// sizeof counts the closing NUL, so one is taken off: 18 - 1 = 17 bytes to compare.
constexpr OB_UInt32 kHeaderLength = sizeof kHeader - 1;
// A longer name is passed over without a table lookup. The longest ident in T42_Keyword_Table,
// "UnderlineThickness", has 18 letters; a new row with more than 21 would not be matched until
// this grows.
constexpr OB_UInt32 kMaxKeywordLength = 21;
constexpr OB_Fixed kFixedOne = 0x10000;
constexpr OB_Int32 kArrayEncodingCodes = 256;
constexpr OB_Int32 kMaxEncodingCodes = 0x10000;
constexpr OB_Int32 kSwapEntries = 4;
// The sfnt layout that Feed relies on: a 12-byte offset table with the 16-bit table count at byte
// 4, then one 16-byte directory entry per table with the 32-bit table length at byte 12 of the
// entry.
constexpr OB_UInt32 kOffsetTableSize = 12;
constexpr OB_UInt32 kDirectoryEntrySize = 16;
constexpr OB_UInt32 kNumTablesOffset = 4;
constexpr OB_UInt32 kEntryLengthOffset = 12;
constexpr OB_Byte kFontType42 = 42;
constexpr OB_Int32 kFontMatrixValues = 6;
constexpr OB_Int32 kFontMatrixPowerTen = 3;
constexpr OB_Int32 kUnitsPerEMFactor = 1000;
// "FontDirectory" is looked at with more than kFontDirectoryReach bytes left, and
// "known" with more than kKnownLength.
constexpr char kFontDirectory[] = "FontDirectory";
constexpr ptrdiff_t kFontDirectoryLength = sizeof kFontDirectory - 1;
constexpr ptrdiff_t kFontDirectoryReach = 25;
constexpr char kKnown[] = "known";
constexpr ptrdiff_t kKnownLength = sizeof kKnown - 1;
constexpr char kNotdef[] = ".notdef";
constexpr OB_Int32 kNotdefSize = sizeof kNotdef;  // with its NUL

// The cast relies on the generic face being the root member inside the Type 42 face;
// T42_Apply_Keyword passes &face->root to the callbacks, and this turns it back.
T42_Face FaceOf(OB_Face face) { return reinterpret_cast<T42_Face>(face); }
T42_ReadState* StateOf(void* loader) { return static_cast<T42_ReadState*>(loader); }
PS_Scanner ScannerOf(T42_ReadState* loader) { return &loader->parser.root; }

// NUL, TAB, LF, FF, CR and space.
bool T42_Is_Space(OB_Byte c) { return ps::IsSpace(c); }
bool IsDigit(OB_Byte c) { return c >= '0' && c <= '9'; }

// The cursor must not be past the limit: the difference is cast to size_t, and a negative one
// would turn into a huge length and let memcmp read outside the text.
bool StartsWith(const OB_Byte* cursor, const OB_Byte* limit, const char* text) {
  size_t n = strlen(text);
  return static_cast<size_t>(limit - cursor) >= n && memcmp(cursor, text, n) == 0;
}

// `word` at the cursor followed by a space character.
bool WordThenSpace(const OB_Byte* cursor, const OB_Byte* limit, const char* word) {
  size_t n = strlen(word);
  return static_cast<size_t>(limit - cursor) > n && memcmp(cursor, word, n) == 0 &&
         T42_Is_Space(cursor[n]);
}

// Returns void so that a callback can record its error and leave in one statement. scanner->error
// is the callbacks' only way to report failure, since T42_Apply_Keyword returns it once they are
// done.
void SetError(PS_Scanner scanner, OB_Error error) { scanner->error = error; }

// ---- the text ----------------------------------------------------------------------------

OB_Error T42_Parser_Open(T42_TextSource* parser, OB_Stream stream, OB_Memory memory,
                         const PS_Aux_Interface* psaux) {
  // The scanner is started before the first check that can fail, so that T42_Parser_Release finds
  // its finish function on every error path below.
  memset(parser, 0, sizeof *parser);
  psaux->scanner_ops->start(&parser->root, nullptr, nullptr, memory);
  parser->stream = stream;
  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (error) return error;
  // A stream too short for the header counts as another format, just like one whose first bytes
  // differ.
  if (OB_Stream_OpenFrame(stream, kHeaderLength)) return OB_Err_Unknown_File_Format;
  bool equal = memcmp(stream->cursor, kHeader, kHeaderLength) == 0;
  OB_Stream_CloseFrame(stream);
  if (!equal) return OB_Err_Unknown_File_Format;
  error = OB_Stream_SetPos(stream, 0);
  if (error) return error;
  // A stream without a read function already has its bytes in memory, so the text is borrowed and
  // in_memory keeps the release from freeing it. Otherwise the whole stream is read into a buffer
  // owned by the parser. That buffer has exactly stream->size bytes and no NUL after them, so code
  // that walks the text has to test against limit.
  if (!stream->read) {
    parser->base_dict = stream->base;
    parser->in_memory = 1;
  } else {
    parser->base_dict = static_cast<OB_Byte*>(
        OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(stream->size), &error));
    if (error) return error;
    error = OB_Stream_ReadBytes(stream, parser->base_dict, stream->size);
    if (error) {
      ob::Free(memory, parser->base_dict);
      return error;
    }
  }
  parser->base_len = stream->size;
  parser->root.base = parser->base_dict;
  parser->root.cursor = parser->base_dict;
  parser->root.limit = parser->base_dict + parser->base_len;
  return OB_Err_Ok;
}

// Also copes with a state that was zeroed but not opened, as when LoadFont fails on its first
// allocation: finish is still null then and is not called.
void T42_Parser_Release(T42_TextSource* parser) {
  if (!parser->in_memory) ob::Free(parser->root.memory, parser->base_dict);
  parser->base_dict = nullptr;
  if (parser->root.funcs.finish) parser->root.funcs.finish(&parser->root);  // once started
}

// ---- callbacks ----------------------------------------------------------------------------

void T42_Keyword_FontMatrix(OB_Face face, void* state) {
  T42_Face t42 = FaceOf(face);
  PS_Scanner scanner = ScannerOf(StateOf(state));
  OB_Fixed v[kFontMatrixValues];
  // A short matrix or a zero scale leaves the font as it was.
  if (scanner->funcs.read_fixeds(scanner, kFontMatrixValues, v, kFontMatrixPowerTen) <
      kFontMatrixValues)
    return;
  // The lowest 32-bit value is turned away too, since its negation on the next line would
  // overflow.
  if (v[3] == 0 || v[3] == static_cast<OB_Fixed>(0x80000000u)) return;
  OB_Fixed d = v[3] < 0 ? -v[3] : v[3];
  // The units per EM are 1000 divided by the vertical scale as read. A scale of 0x10000 gives
  // 1000, and 0x8000 (one half) gives 2000. Scales above 1000.0 give 0 and very small ones give
  // more than 16 bits can hold; both leave before anything is stored.
  OB_Int32 units = KZ_OB_DivFix(kUnitsPerEMFactor * kFixedOne, d) >> 16;
  if (units <= 0 || units > 0xFFFF) return;
  face->units_per_EM = static_cast<OB_UInt16>(units);
  // The scale has moved into units_per_EM, so it is divided out of the other values to keep it
  // from being applied twice. The vertical value becomes exactly 1 or -1.
  if (d != kFixedOne) {
    v[0] = KZ_OB_DivFix(v[0], d);
    v[1] = KZ_OB_DivFix(v[1], d);
    v[2] = KZ_OB_DivFix(v[2], d);
    v[4] = KZ_OB_DivFix(v[4], d);
    v[5] = KZ_OB_DivFix(v[5], d);
    v[3] = v[3] < 0 ? -kFixedOne : kFixedOne;  // a flipped font keeps its sign
  }
  T1_FontProgram* font = &t42->type1;
  font->font_matrix.xx = v[0];
  font->font_matrix.yx = v[1];
  font->font_matrix.xy = v[2];
  font->font_matrix.yy = v[3];
  // The matrix stays in 16.16 form, but the offsets are kept as whole units, so the fraction is
  // shifted out.
  font->font_offset.x = v[4] >> 16;
  font->font_offset.y = v[5] >> 16;
}

// Stores the name token at the cursor (a slash first) into `table` at `index`,
// with a NUL after it; false when it runs to the end of the text.
bool StoreName(PS_Scanner scanner, PS_GrowTable table, OB_Int32 index, OB_Error* error) {
  // Steps over the slash first, so that the token skipped next is the bare name. The result only
  // says whether the name ended inside the text; a failed append returns true with *error set, so
  // callers must look at both.
  OB_Byte* name = scanner->cursor + 1;
  scanner->cursor = name;
  scanner->funcs.skip_token(scanner);
  if (scanner->error == OB_Err_Invalid_File_Format && scanner->cursor == name)
    scanner->error = OB_Err_Ok;  // an empty name
  OB_Byte* end = scanner->cursor;
  if (end >= scanner->limit) return false;
  OB_Int32 length = static_cast<OB_Int32>(end - name);
  *error = table->funcs.append(table, index, name, length + 1);
  // The append took length + 1 bytes, the name and the delimiter after it, and that last byte now
  // becomes the NUL. This is why a name that touches the limit is refused above: its delimiter
  // would lie outside the text.
  if (!*error) table->elements[index][length] = '\0';
  return true;
}

// Accepts three forms: a predefined encoding name, a literal array of names in brackets, or a
// count followed by entries such as "dup 65 /A put". The last two collect names in
// loader->encoding_table, indexed by character code; LoadFont turns them into glyph indices later,
// because CharStrings may come after Encoding in the text.
void T42_Keyword_Encoding(OB_Face face, void* state) {
  T42_Face t42 = FaceOf(face);
  T42_ReadState* loader = StateOf(state);
  PS_Scanner scanner = ScannerOf(loader);
  T1_FontProgram* font = &t42->type1;
  OB_Memory memory = face->memory;

  scanner->funcs.skip_blanks(scanner);
  OB_Byte* cur = scanner->cursor;
  OB_Byte* limit = scanner->limit;
  if (cur >= limit) return SetError(scanner, OB_Err_Invalid_File_Format);

  if (*cur != '[' && !IsDigit(*cur)) {
    // Each bound is the word's length plus one, so at least two more bytes have to follow.
    // "StandardEncoding" has 16 letters and needs 18 bytes left. The comparison covers the word
    // alone, not what comes after it.
    OB_UInt64 left = static_cast<OB_UInt64>(limit - cur);
    if (left > 17 && StartsWith(cur, limit, "StandardEncoding"))
      font->encoding_type = T1_ENCODING_TYPE_STANDARD;
    else if (left > 15 && StartsWith(cur, limit, "ExpertEncoding"))
      font->encoding_type = T1_ENCODING_TYPE_EXPERT;
    else if (left > 18 && StartsWith(cur, limit, "ISOLatin1Encoding"))
      font->encoding_type = T1_ENCODING_TYPE_ISOLATIN1;
    else
      SetError(scanner, OB_Err_Invalid_File_Format);
    return;
  }

  bool array_form = *cur == '[';
  OB_Int32 count;
  if (array_form) {
    count = kArrayEncodingCodes;
    scanner->cursor = cur + 1;
  } else {
    count = scanner->funcs.read_int(scanner);
  }
  scanner->funcs.skip_blanks(scanner);
  if (scanner->cursor >= limit) return;
  if (count < 0 || count > kMaxEncodingCodes) return SetError(scanner, OB_Err_Invalid_File_Format);
  if (loader->encoding_table.init == PS_GROWTABLE_INITIALISED) return;  // a second one

  // Reached once per load: the test above returns when the table exists, so these arrays are not
  // allocated over the first ones. The arrays belong to the face and are released by
  // T42_Face_Free_Font, while the name table belongs to the loader.
  T1_CodeTable* encoding = &font->encoding;
  OB_Error error = OB_Err_Ok;
  encoding->num_chars = count;
  loader->num_chars = count;
  encoding->char_index = ob::NewArray<OB_UInt16>(memory, count, &error);
  if (!error) encoding->char_name = ob::NewArray<const char*>(memory, count, &error);
  if (!error) error = t42->psaux->table_ops->create(&loader->encoding_table, count, memory);
  // Each code starts out as .notdef, so codes that the text leaves out still have a name when
  // LoadFont compares them with the glyph names.
  for (OB_Int32 i = 0; !error && i < count; i++)
    error = loader->encoding_table.funcs.append(&loader->encoding_table, i, kNotdef, kNotdefSize);
  if (error) return SetError(scanner, error);

  OB_Int32 n = 0;
  for (;;) {
    scanner->funcs.skip_blanks(scanner);
    cur = scanner->cursor;
    if (cur >= limit) break;
    if (WordThenSpace(cur, limit, "def")) {
      scanner->cursor = cur + 3;
      break;
    }
    if (*cur == ']') {
      scanner->cursor = cur + 1;
      break;
    }
    // In the bracket form the position is the code: the first name is code 0. Something other than
    // a name, or a 257th name, ends the load with an error.
    if (array_form) {
      if (*cur != '/' || n >= count) return SetError(scanner, OB_Err_Unknown_File_Format);
      if (!StoreName(scanner, &loader->encoding_table, n, &error)) break;
      if (error) return SetError(scanner, error);
      n++;
    } else if (IsDigit(*cur)) {
      // A number counts as a code only when a name follows. "dup 65 /A put" stores "A" at 65, with
      // "dup" and "put" skipped as plain tokens, while the "0 1 255" in front of a fill loop
      // stores nothing.
      OB_Int32 code = scanner->funcs.read_int(scanner);
      scanner->funcs.skip_blanks(scanner);
      cur = scanner->cursor;
      if (cur < limit && *cur == '/') {
        // A code outside 0 to count - 1, or an entry beyond the announced count, is skipped
        // without an error, so the table is not written out of its range.
        if (n < count && code >= 0 && code < count) {
          if (!StoreName(scanner, &loader->encoding_table, code, &error)) break;
          if (error) return SetError(scanner, error);
        } else {
          scanner->funcs.skip_token(scanner);
        }
        n++;
      }
    } else {
      scanner->funcs.skip_token(scanner);
      if (scanner->error) return;
    }
  }
  // Set last, after the table has been created. LoadFont reads the encoding table only for this
  // type, so no error return above may leave the type set by this call.
  font->encoding_type = T1_ENCODING_TYPE_ARRAY;
}

// Puts the entries at `a` and `b` of both glyph tables in each other's place.
OB_Error SwapGlyphs(T42_ReadState* loader, OB_Int32 a, OB_Int32 b) {
  PS_GrowTable names = &loader->glyph_names;
  PS_GrowTable strings = &loader->charstrings;
  PS_GrowTable swap = &loader->swap_table;
  OB_Error error = swap->funcs.append(swap, 0, names->elements[a], (OB_Int32)names->lengths[a]);
  if (!error)
    error = swap->funcs.append(swap, 1, strings->elements[a], (OB_Int32)strings->lengths[a]);
  if (!error) error = swap->funcs.append(swap, 2, names->elements[b], (OB_Int32)names->lengths[b]);
  if (!error)
    error = swap->funcs.append(swap, 3, strings->elements[b], (OB_Int32)strings->lengths[b]);
  if (!error) error = names->funcs.append(names, a, swap->elements[2], (OB_Int32)swap->lengths[2]);
  if (!error)
    error = strings->funcs.append(strings, a, swap->elements[3], (OB_Int32)swap->lengths[3]);
  if (!error) error = names->funcs.append(names, b, swap->elements[0], (OB_Int32)swap->lengths[0]);
  if (!error)
    error = strings->funcs.append(strings, b, swap->elements[1], (OB_Int32)swap->lengths[1]);
  return error;
}

// Fills two parallel tables, glyph names and their values, where entry n of both describes glyph
// n. The values stay as text: "/A 36 def" stores "A" and "36". The count may come as a number or
// be found by walking a dictionary literal.
void T42_Keyword_CharStrings(OB_Face face, void* state) {
  T42_Face t42 = FaceOf(face);
  T42_ReadState* loader = StateOf(state);
  PS_Scanner scanner = ScannerOf(loader);
  OB_Memory memory = face->memory;
  OB_Byte* limit = scanner->limit;

  scanner->funcs.skip_blanks(scanner);
  OB_Byte* cur = scanner->cursor;
  if (cur >= limit) return SetError(scanner, OB_Err_Invalid_File_Format);
  OB_Int64 count = 0;
  if (IsDigit(*cur)) {
    count = scanner->funcs.read_int(scanner);
  } else if (limit - cur >= 2 && cur[0] == '<' && cur[1] == '<') {
    // A dictionary literal: its names are counted first.
    OB_Byte* start = cur + 2;
    scanner->cursor = start;
    // The first pass only counts: "<< /A 3 /B 4 >>" gives 2. It needs a '>' to succeed and stops
    // if a token does not move the cursor, which would otherwise loop forever. The cursor then
    // goes back to the start for the pass that stores the entries.
    bool closed = false;
    for (;;) {
      scanner->funcs.skip_blanks(scanner);
      if (scanner->cursor >= limit) break;
      if (*scanner->cursor == '>') {
        closed = true;
        break;
      }
      if (*scanner->cursor == '/') count++;
      OB_Byte* before = scanner->cursor;
      scanner->funcs.skip_token(scanner);
      if (scanner->error || scanner->cursor == before) break;
    }
    if (!closed) return SetError(scanner, OB_Err_Invalid_File_Format);
    scanner->error = OB_Err_Ok;
    scanner->cursor = start;
  } else {
    return SetError(scanner, OB_Err_Invalid_File_Format);
  }
  // A second CharStrings replaces nothing; every glyph takes some of the text.
  if (loader->charstrings.init == PS_GROWTABLE_INITIALISED) return;
  if (count < 0 || count > limit - scanner->cursor)
    return SetError(scanner, OB_Err_Invalid_File_Format);

  // If one of these fails, the tables already created are not released here; LoaderTeardown frees
  // those whose init mark is set.
  const PS_GrowTable_Ops* table_ops = t42->psaux->table_ops;
  OB_Error error = table_ops->create(&loader->glyph_names, static_cast<OB_Int32>(count), memory);
  if (!error) error = table_ops->create(&loader->charstrings, static_cast<OB_Int32>(count), memory);
  if (!error) error = table_ops->create(&loader->swap_table, kSwapEntries, memory);
  if (error) return SetError(scanner, error);

  OB_Int32 n = 0;
  OB_Int32 notdef_index = -1;
  while (n < count) {
    scanner->funcs.skip_blanks(scanner);
    cur = scanner->cursor;
    if (cur >= limit) break;
    // The announced count is an upper bound. A dictionary that closes earlier ends the loop, and
    // num_glyphs takes the number really stored.
    if (*cur == '>' || WordThenSpace(cur, limit, "end")) break;
    if (*cur != '/') {
      OB_Byte* before = cur;
      scanner->funcs.skip_token(scanner);
      if (scanner->error) return;
      if (scanner->cursor == before) break;
      continue;
    }
    if (cur + 1 >= limit) return SetError(scanner, OB_Err_Invalid_File_Format);
    OB_Byte* name = cur + 1;
    scanner->cursor = name;
    scanner->funcs.skip_token(scanner);
    if (scanner->error) return;
    OB_Int32 name_length = static_cast<OB_Int32>(scanner->cursor - name);
    // At least one byte must follow the name, since the append below copies name_length + 1 bytes
    // and the last of them is overwritten with the NUL.
    if (scanner->cursor >= limit) return SetError(scanner, OB_Err_Invalid_File_Format);
    error = loader->glyph_names.funcs.append(&loader->glyph_names, n, name, name_length + 1);
    if (error) return SetError(scanner, error);
    loader->glyph_names.elements[n][name_length] = '\0';
    // The size constant includes the NUL, hence the minus one. If .notdef occurs more than once,
    // the last one is remembered.
    if (name_length == kNotdefSize - 1 && memcmp(name, kNotdef, name_length) == 0) notdef_index = n;

    scanner->funcs.skip_blanks(scanner);
    OB_Byte* digits = scanner->cursor;
    OB_Byte* end = digits;
    while (end < limit && IsDigit(*end)) end++;
    // Digits that run up to the end of the text mean a cut-off font. The test also guarantees the
    // one extra byte that the append copies for the NUL.
    if (end >= limit) return SetError(scanner, OB_Err_Invalid_File_Format);
    OB_Int32 length = static_cast<OB_Int32>(end - digits);
    error = loader->charstrings.funcs.append(&loader->charstrings, n, digits, length + 1);
    if (error) return SetError(scanner, error);
    loader->charstrings.elements[n][length] = '\0';
    scanner->cursor = end;
    n++;
  }
  loader->num_glyphs = n;
  // Glyph 0 has to be .notdef, since LoadFont gives index 0 to codes without a matching glyph. At
  // 0 it is already in place, and -1 means the font has none, so neither case swaps.
  if (notdef_index > 0) {
    error = SwapGlyphs(loader, 0, notdef_index);
    if (error) SetError(scanner, error);
  }
}

// ---- the sfnts strings -------------------------------------------------------------------

enum T42_Load_Status : OB_Int32 {
  T42_LOAD_OFFSET_TABLE = 0,
  T42_LOAD_DIRECTORY = 1,
  T42_LOAD_TABLES = 2,
};

// Lives for one sfnts array and carries the state from string to string, because the strings may
// split the font data at any byte, even inside the directory.
struct Assembler {
  T42_Face face;
  OB_UInt32 target;  // bytes the current state fills the buffer to
  OB_UInt32 limit;   // the most data the font text can hold
  OB_Int32 status;
};

// Appends the bytes one at a time, so a change of state can fall anywhere within a string. The
// final size is not known at the start: 12 bytes reveal the table count, the directory then
// reveals the table lengths, and target grows with each step. With two tables, target goes from 12
// to 12 + 2 * 16 = 44.
OB_Error Feed(Assembler* as, const OB_Byte* bytes, OB_UInt32 count) {
  T42_Face face = as->face;
  OB_Memory memory = face->root.memory;
  for (OB_UInt32 i = 0; i < count; i++) {
    if (as->status == T42_LOAD_OFFSET_TABLE && face->ttf_size == kOffsetTableSize) {
      OB_UInt32 num_tables = ob::PeekU16(face->ttf_data + kNumTablesOffset);
      as->target = kOffsetTableSize + kDirectoryEntrySize * num_tables;
      as->status = T42_LOAD_DIRECTORY;
    }
    if (as->status == T42_LOAD_DIRECTORY && face->ttf_size == as->target) {
      // The directory is complete: the tables follow, each padded to four bytes.
      OB_UInt64 total = as->target;
      // Recovers the count from target. With two tables of 10 and 5 bytes after a 44-byte
      // directory, the padded lengths are 12 and 8, so the total is 64. The sum is kept in 64 bits
      // because 32-bit lengths taken from the font could wrap around and pass the limit test.
      OB_UInt32 num_tables = (as->target - kOffsetTableSize) / kDirectoryEntrySize;
      for (OB_UInt32 t = 0; t < num_tables; t++) {
        OB_UInt64 length = ob::PeekU32(face->ttf_data + kOffsetTableSize + t * kDirectoryEntrySize +
                                       kEntryLengthOffset);
        total += (length + 3) & ~static_cast<OB_UInt64>(3);
      }
      // Data the font text cannot hold is not there.
      if (total > as->limit) return OB_Err_Invalid_File_Format;
      as->target = static_cast<OB_UInt32>(total);
      as->status = T42_LOAD_TABLES;
    }
    if (as->status != T42_LOAD_OFFSET_TABLE && face->ttf_size >= as->target)
      return OB_Err_Invalid_File_Format;  // more data than the tables hold
    OB_UInt32 wanted = as->status == T42_LOAD_OFFSET_TABLE ? kOffsetTableSize : as->target;
    // Tested before the buffer grows, so a table count that the text cannot back up does not lead
    // to a large allocation.
    if (wanted > as->limit) return OB_Err_Invalid_File_Format;
    // Growth follows the target and not the single byte, so the buffer is resized about once per
    // state. A buffer left from an earlier sfnts array is used again if it is large enough.
    if (face->ttf_capacity < wanted + 1) {
      OB_Error error = OB_Err_Ok;
      face->ttf_data = static_cast<OB_Byte*>(
          OB_Memory_ResizeArray(memory, 1, static_cast<OB_Int32>(face->ttf_capacity),
                                static_cast<OB_Int32>(wanted + 1), face->ttf_data, &error));
      if (error) return error;
      face->ttf_capacity = wanted + 1;
    }
    face->ttf_data[face->ttf_size++] = bytes[i];
  }
  return OB_Err_Ok;
}

// Reads the strings between the brackets, in hex or binary form, and passes their bytes to Feed.
// Errors inside the loop must leave by break, not return, because the hex buffer is freed after
// it.
void T42_Keyword_Sfnts(OB_Face face, void* state) {
  T42_Face t42 = FaceOf(face);
  T42_ReadState* loader = StateOf(state);
  PS_Scanner scanner = ScannerOf(loader);
  OB_Memory memory = face->memory;
  OB_Byte* limit = scanner->limit;

  scanner->funcs.skip_blanks(scanner);
  if (scanner->cursor >= limit || *scanner->cursor != '[')
    return SetError(scanner, OB_Err_Invalid_File_Format);
  scanner->cursor++;
  // A second sfnts array starts the data again.
  t42->ttf_size = 0;
  // The length of the whole text serves as the upper limit: a binary string takes at least one
  // byte of text for each data byte, and a hex string two.
  Assembler as = {t42, kOffsetTableSize, static_cast<OB_UInt32>(limit - scanner->base),
                  T42_LOAD_OFFSET_TABLE};
  OB_Byte* hex = nullptr;
  OB_UInt32 hex_size = 0;
  bool had_hex = false;
  OB_Error error = OB_Err_Ok;
  for (;;) {
    scanner->funcs.skip_blanks(scanner);
    OB_Byte* cur = scanner->cursor;
    if (cur >= limit) {
      error = OB_Err_Invalid_File_Format;  // no ']'
      break;
    }
    if (*cur == ']') {
      scanner->cursor = cur + 1;
      break;
    }
    OB_Byte* string = nullptr;
    OB_UInt32 length = 0;
    if (*cur == '<') {
      scanner->funcs.skip_token(scanner);
      if (scanner->error) {
        error = scanner->error;
        break;
      }
      // The token is skipped once just to measure it. "<00010000>" is 10 bytes long, and (10 - 1)
      // / 2 = 4 data bytes. White space inside makes this an overestimate, which does no harm. The
      // cursor then returns to the '<' for the real read.
      OB_UInt32 needed = static_cast<OB_UInt32>(scanner->cursor - cur - 1) / 2;
      if (needed > hex_size) {
        ob::Free(memory, hex);
        hex = static_cast<OB_Byte*>(
            OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(needed ? needed : 1), &error));
        if (error) break;
        hex_size = needed;
      }
      scanner->cursor = cur;
      error = scanner->funcs.read_hex_bytes(scanner, hex, hex_size, &length, 1);
      if (error) break;
      string = hex;
      had_hex = true;
    } else if (IsDigit(*cur)) {
      OB_Int32 size = scanner->funcs.read_int(scanner);
      scanner->funcs.skip_blanks(scanner);
      scanner->funcs.skip_token(scanner);  // RD
      // Exactly one byte separates the RD token from the data. It is not skipped as blanks,
      // because the data itself may begin with a byte that looks like a space.
      OB_Byte* data = scanner->cursor + 1;
      // The order of the tests matters: the cursor is known to be below the limit before limit -
      // data is formed, so the difference cannot be negative. The size must leave at least one
      // byte after the data. A binary string after a hex one is refused.
      if (had_hex || scanner->error || size < 0 || scanner->cursor >= limit ||
          static_cast<OB_UInt64>(size) >= static_cast<OB_UInt64>(limit - data)) {
        error = OB_Err_Invalid_File_Format;
        break;
      }
      string = data;
      length = static_cast<OB_UInt32>(size);
      scanner->cursor = data + size;
    } else {
      // Anything else would hand the previous string over again, forever.
      error = OB_Err_Invalid_File_Format;
      break;
    }
    // An odd string ends with a padding zero.
    if (length > 0 && (length & 1) && string[length - 1] == 0) length--;
    // Also catches a string that was nothing but its padding: "<00>" has length 1, loses the zero
    // and is left empty.
    if (length == 0) {
      error = OB_Err_Invalid_File_Format;
      break;
    }
    error = Feed(&as, string, length);
    if (error) break;
  }
  ob::Free(memory, hex);
  if (error) SetError(scanner, error);
}

// ---- the keyword table ------------------------------------------------------------------

#define T42_FIELD(name, loc, kind, record, field)                                   \
  {                                                                                 \
    name, loc, kind, nullptr, static_cast<OB_UInt32>(offsetof(record, field)),      \
        static_cast<OB_Byte>(sizeof(static_cast<record*>(nullptr)->field)), 0, 0, 0 \
  }
// The location is just a filler here: T42_Apply_Keyword tests for a callback before it looks at
// the location.
#define T42_CALLBACK(name, reader) \
  { name, PS_LOCATION_BLEND, PS_FIELD_CALLBACK, reader, 0, 0, 0, 0, 0 }
#define INFO_FIELD(name, kind, field) \
  T42_FIELD(name, PS_LOCATION_FONT_INFO, kind, PS_FontInfoRec, field)
#define FONT_FIELD(name, kind, field) \
  T42_FIELD(name, PS_LOCATION_FONT_DICT, kind, T1_FontProgram, field)

// Matched by exact length and bytes, and the first match wins. The offset in a row is relative to
// the object that T42_Apply_Keyword picks for its location, so record and location must agree.
const PS_Field_Desc T42_Keyword_Table[] = {
    INFO_FIELD("version", PS_FIELD_STRING, version),
    INFO_FIELD("Notice", PS_FIELD_STRING, notice),
    INFO_FIELD("FullName", PS_FIELD_STRING, full_name),
    INFO_FIELD("FamilyName", PS_FIELD_STRING, family_name),
    INFO_FIELD("Weight", PS_FIELD_STRING, weight),
    INFO_FIELD("ItalicAngle", PS_FIELD_INTEGER, italic_angle),
    INFO_FIELD("isFixedPitch", PS_FIELD_BOOL, is_fixed_pitch),
    INFO_FIELD("UnderlinePosition", PS_FIELD_INTEGER, underline_position),
    INFO_FIELD("UnderlineThickness", PS_FIELD_INTEGER, underline_thickness),
    T42_FIELD("FSType", PS_LOCATION_FONT_EXTRA, PS_FIELD_INTEGER, PS_FontExtraRec, fs_type),
    FONT_FIELD("FontName", PS_FIELD_KEY, font_name),
    FONT_FIELD("PaintType", PS_FIELD_INTEGER, paint_type),
    FONT_FIELD("FontType", PS_FIELD_INTEGER, font_type),
    FONT_FIELD("StrokeWidth", PS_FIELD_FIXED, stroke_width),
    {"FontBBox", PS_LOCATION_BBOX, PS_FIELD_BBOX, nullptr, 0, 0, 0, 0, 0},
    T42_CALLBACK("FontMatrix", T42_Keyword_FontMatrix),
    T42_CALLBACK("Encoding", T42_Keyword_Encoding),
    T42_CALLBACK("CharStrings", T42_Keyword_CharStrings),
    T42_CALLBACK("sfnts", T42_Keyword_Sfnts),
};

// ---- the field applier and the dictionary walk -------------------------------------------

OB_Error T42_Apply_Keyword(T42_Face face, T42_ReadState* loader, const PS_Field_Desc* row) {
  PS_Scanner scanner = ScannerOf(loader);
  if (row->kind == PS_FIELD_CALLBACK) {
    // Cleared first, so that what is returned afterwards can only come from this callback.
    scanner->error = OB_Err_Ok;
    row->reader(&face->root, loader);
    return scanner->error;
  }
  void* object;
  switch (row->location) {
    case PS_LOCATION_FONT_EXTRA:
      object = &face->type1.font_extra;
      break;
    case PS_LOCATION_BBOX:
      object = &face->type1.font_bbox;
      break;
    default:
      object = &face->type1;  // the font info is its first part
      break;
  }
  void* objects[1] = {object};
  if (row->kind == PS_FIELD_INTEGER_ARRAY || row->kind == PS_FIELD_FIXED_ARRAY)
    return scanner->funcs.store_field_array(scanner, row, objects, 0);
  return scanner->funcs.store_field(scanner, row, objects, 0);
}

// Walks the text token by token and does not track nesting: a name that is not in the table is
// stepped over, and the walk goes on into whatever follows. That is how the entries within a
// FontInfo dictionary are reached. A matched row is applied with the cursor right behind the name,
// and its reader leaves the cursor where the walk resumes.
OB_Error T42_Parse_Dictionary(T42_Face face, T42_ReadState* loader, OB_Byte* base,
                              OB_UInt32 length) {
  PS_Scanner scanner = ScannerOf(loader);
  scanner->cursor = base;
  scanner->limit = base + length;
  scanner->error = OB_Err_Ok;
  OB_Byte* limit = scanner->limit;

  scanner->funcs.skip_blanks(scanner);
  while (scanner->cursor < limit) {
    OB_Byte* cur = scanner->cursor;
    if (limit - cur > kFontDirectoryReach && StartsWith(cur, limit, kFontDirectory)) {
      scanner->cursor = cur + kFontDirectoryLength;
      OB_Byte* after = scanner->cursor;
      scanner->funcs.skip_blanks(scanner);
      bool found = false;
      // Handles a font that first asks whether it is already defined, as in "FontDirectory /Name
      // known { ... } { ... } ifelse". The procedure after "known" is read as one token and so
      // left out, which keeps names in it from being taken as keywords. Without a "known", the
      // walk resumes right after "FontDirectory".
      while (scanner->cursor < limit) {
        if (limit - scanner->cursor > kKnownLength && StartsWith(scanner->cursor, limit, kKnown)) {
          found = true;
          break;
        }
        OB_Byte* before = scanner->cursor;
        scanner->funcs.skip_token(scanner);
        if (scanner->error) return scanner->error;
        if (scanner->cursor == before) break;
        scanner->funcs.skip_blanks(scanner);
      }
      if (found) {
        scanner->cursor += kKnownLength;
        scanner->funcs.skip_blanks(scanner);
        PS_TokenSpan token;
        scanner->funcs.next_token(scanner, &token);
        if (scanner->error) return scanner->error;
        // Not a procedure: go on from the token read.
        if (token.kind != PS_TOKEN_ARRAY && token.start) scanner->cursor = token.start;
      } else {
        scanner->cursor = after;
      }
    } else if (*cur == '/' && limit - cur >= 2) {
      OB_Byte* name = cur + 1;
      scanner->cursor = name;
      scanner->funcs.skip_token(scanner);
      if (scanner->error) return scanner->error;
      OB_UInt32 name_length = static_cast<OB_UInt32>(scanner->cursor - name);
      if (name_length >= 1 && name_length <= kMaxKeywordLength && scanner->cursor < limit) {
        for (const PS_Field_Desc& row : T42_Keyword_Table) {
          if (strlen(row.ident) != name_length || memcmp(row.ident, name, name_length) != 0)
            continue;
          OB_Error error = T42_Apply_Keyword(face, loader, &row);
          if (error) return error;
          break;
        }
      }
    } else {
      OB_Byte* before = cur;
      scanner->funcs.skip_token(scanner);
      if (scanner->error) return scanner->error;
      // A token that does not advance the cursor is stepped over by one byte, so the walk always
      // reaches the end.
      if (scanner->cursor == before) scanner->cursor++;
    }
    scanner->funcs.skip_blanks(scanner);
  }
  return OB_Err_Ok;
}

// Frees what the loader still owns. Tables handed over by TakeTable have init set to 0 and are
// left alone.
void LoaderTeardown(T42_ReadState* loader) {
  PS_GrowTable tables[] = {&loader->encoding_table, &loader->charstrings, &loader->glyph_names,
                           &loader->swap_table};
  for (PS_GrowTable table : tables)
    if (table->init == PS_GROWTABLE_INITIALISED) table->funcs.free(table);
  T42_Parser_Release(&loader->parser);
}

// Moves a table from the loader to the font. The compaction comes before the copy, so the copied
// pointers are those of the final storage. Clearing init gives up the source's ownership; without
// it LoaderTeardown would free memory that the face still uses.
void TakeTable(PS_GrowTableRec* target, PS_GrowTableRec* source) {
  source->funcs.compact(source);
  *target = *source;
  source->init = 0;
}

// The tables go to the face only after the whole text has been read and the font type and glyphs
// checked. Nothing after the hand-over can fail. On an earlier error, whatever the face already
// received, such as ttf_data, stays with it until T42_Face_Free_Font.
OB_Error LoadFont(T42_Face face, T42_ReadState* loader) {
  T1_FontProgram* font = &face->type1;
  OB_Face root = &face->root;
  OB_Error error = OB_Err_Ok;
  face->ttf_data =
      static_cast<OB_Byte*>(OB_Memory_AllocZeroed(root->memory, kOffsetTableSize, &error));
  if (error) return error;
  face->ttf_capacity = kOffsetTableSize;
  error = T42_Parser_Open(&loader->parser, root->stream, root->memory, face->psaux);
  if (error) return error;
  error = T42_Parse_Dictionary(face, loader, loader->parser.base_dict, loader->parser.base_len);
  if (error) return error;
  if (font->font_type != kFontType42) return OB_Err_Unknown_File_Format;
  if (loader->charstrings.init != PS_GROWTABLE_INITIALISED || loader->num_glyphs == 0)
    return OB_Err_Invalid_File_Format;

  TakeTable(&font->charstrings_table, &loader->charstrings);
  TakeTable(&font->glyph_names_table, &loader->glyph_names);
  font->num_glyphs = loader->num_glyphs;
  // These are views into the two tables just taken over, so they are set after the compaction in
  // TakeTable and are not freed on their own.
  font->charstrings = font->charstrings_table.elements;
  font->charstrings_len = font->charstrings_table.lengths;
  font->glyph_names = reinterpret_cast<const char* const*>(font->glyph_names_table.elements);

  if (font->encoding_type == T1_ENCODING_TYPE_ARRAY) {
    T1_CodeTable* encoding = &font->encoding;
    PS_GrowTable codes = &loader->encoding_table;
    encoding->code_first = 0;
    encoding->code_last = 0;
    // Resolves each code's name to the first glyph with the same name; a code without a match
    // keeps index 0 and .notdef. code_last ends one past the highest matched code other than
    // .notdef: if that is 65, it becomes 66. char_name points into the glyph name table, so that
    // table has to live as long as the encoding.
    for (OB_Int32 code = 0; code < loader->num_chars; code++) {
      encoding->char_index[code] = 0;
      encoding->char_name[code] = kNotdef;
      const char* name = reinterpret_cast<const char*>(codes->elements[code]);
      if (!name) continue;
      for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
        const char* glyph_name = font->glyph_names[g];
        if (glyph_name && strcmp(name, glyph_name) == 0) {
          encoding->char_index[code] = static_cast<OB_UInt16>(g);
          encoding->char_name[code] = glyph_name;
          if (strcmp(name, kNotdef) != 0) encoding->code_last = code + 1;
          break;
        }
      }
    }
  }
  return OB_Err_Ok;
}

}  // namespace

OB_Error T42_Face_Load_Font(T42_Face face) {
  T42_ReadState loader;
  // The zeroes matter: LoaderTeardown runs after success and failure alike and decides by the init
  // marks and the finish pointer what there is to release.
  memset(&loader, 0, sizeof loader);
  OB_Error error = LoadFont(face, &loader);
  LoaderTeardown(&loader);
  return error;
}

void T42_Face_Free_Font(T42_Face face) {
  OB_Memory memory = face->root.memory;
  T1_FontProgram* font = &face->type1;
  PS_FontInfoRec* info = &font->font_info;
  ob::Free(memory, info->version);
  ob::Free(memory, info->notice);
  ob::Free(memory, info->full_name);
  ob::Free(memory, info->family_name);
  ob::Free(memory, info->weight);
  PS_GrowTableRec* tables[] = {&font->charstrings_table, &font->glyph_names_table};
  for (PS_GrowTableRec* table : tables)
    if (table->init == PS_GROWTABLE_INITIALISED) table->funcs.free(table);
  // The storage behind these three went with the tables above, so they are cleared and not freed.
  font->charstrings = nullptr;
  font->charstrings_len = nullptr;
  font->glyph_names = nullptr;
  ob::Free(memory, font->encoding.char_index);
  // Frees the array of pointers alone; the names belong to the glyph name table or are the
  // constant .notdef.
  ob::Free(memory, font->encoding.char_name);
  ob::Free(memory, font->font_name);
  ob::Free(memory, face->ttf_data);
  ob::Free(memory, face->glyph_ids);
  face->ttf_size = 0;
}

#endif
