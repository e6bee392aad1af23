// The Type 1 font loader: one keyword table for the font and private
// dictionaries, the callbacks of FontMatrix, Encoding, Subrs, CharStrings,
// Private and BuildCharArray, the binary strings of the charstrings, and the
// hand-over of the glyph tables to the face.
#include <stddef.h>
#include <string.h>

#include <iterator>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "ombrel/fixed_point.h"
#include "psaux/text.h"
#include "type1/type1_objects.h"

namespace cfg = ombrel::build;

namespace {

// This and the four constants below are put into the private dictionary before parsing, so a font
// that leaves out the keyword gets them and one that has it overrides them.
constexpr OB_Int32 kDefaultLenIV = 4;
constexpr OB_Int32 kDefaultBlueShift = 7;
constexpr OB_Int32 kDefaultBlueFuzz = 1;
constexpr OB_Fixed kDefaultBlueScale = 0x27A000;     // 0.039625, x 1000
constexpr OB_Fixed kDefaultExpansionFactor = 0xF5C;  // 0.06
constexpr OB_Fixed kFixedOne = 0x10000;
// The array form of Encoding, "[ /a /b ... ]", carries no count, so it is taken to have this many
// codes.
constexpr OB_Int32 kArrayEncodingCodes = 256;
constexpr OB_Int32 kMaxEncodingCodes = 0x10000;
constexpr OB_Int32 kExtraGlyphSlots = 6;  // room for a missing .notdef and the swaps
constexpr OB_Int32 kSwapEntries = 4;
// Names longer than this are passed over without a table search. The longest keyword,
// BlendDesignPositions, has 20 letters; a longer new row would need a higher limit.
constexpr OB_UInt32 kMaxKeywordLength = 21;
constexpr OB_UInt16 kCharstringSeed = PS_CHARSTRING_SEED;

constexpr char kNotdef[] = ".notdef";
constexpr OB_Int32 kNotdefSize = sizeof kNotdef;  // with its NUL
// hsbw 0 333, endchar
constexpr OB_Byte kNotdefCharstring[] = {0x8B, 0xF7, 0xE1, 0x0D, 0x0E};

T1_Face FaceOf(OB_Face face) { return reinterpret_cast<T1_Face>(face); }
T1_ReadState* StateOf(void* loader) { return static_cast<T1_ReadState*>(loader); }
PS_Scanner ScannerOf(T1_ReadState* loader) { return &loader->parser.root; }

// The keyword of n letters at cursor: followed by a delimiter, or by the last
// byte of the text; one that runs to the end is not recognised.
bool IsKeyword(const OB_Byte* cursor, const OB_Byte* limit, const char* keyword) {
  size_t n = strlen(keyword);
  // Needs one byte more than the keyword, so that cursor[n] below can be read. With exactly "end"
  // left in the text the answer is false.
  if (static_cast<size_t>(limit - cursor) <= n) return false;
  if (memcmp(cursor, keyword, n) != 0) return false;
  if (cursor + n + 1 == limit) return true;
  return ps::IsDelimiter(cursor[n]);
}

// A plain prefix test with no look at what follows, unlike IsKeyword: "dup" also matches
// "duplicate".
bool StartsWith(const OB_Byte* cursor, const OB_Byte* limit, const char* text) {
  size_t n = strlen(text);
  return static_cast<size_t>(limit - cursor) >= n && memcmp(cursor, text, n) == 0;
}

bool IsDigit(OB_Byte c) { return c >= '0' && c <= '9'; }

// ---- binary strings ---------------------------------------------------------------------

// "size RD <size bytes>": the data and its size; the cursor moves past them.
bool ReadBinaryString(T1_ReadState* loader, OB_Int32* size, OB_Byte** start) {
  PS_Scanner scanner = ScannerOf(loader);
  scanner->funcs.skip_blanks(scanner);
  OB_Byte* cur = scanner->cursor;
  // Checked before read_int so that a missing size is reported as a format error and not read as
  // some number.
  if (cur >= scanner->limit || !IsDigit(*cur)) {
    scanner->error = OB_Err_Invalid_File_Format;
    return false;
  }
  OB_Int32 s = scanner->funcs.read_int(scanner);
  scanner->funcs.skip_token(scanner);  // RD or -|
  if (scanner->error) return false;
  // Exactly one byte separates the RD token from the data. Skipping blanks here instead would eat
  // leading data bytes that happen to look like blanks.
  OB_Byte* data = scanner->cursor + 1;
  // The declared size must fit what is left of the text.
  if (s < 0 || scanner->cursor >= scanner->limit ||
      static_cast<OB_UInt64>(s) > static_cast<OB_UInt64>(scanner->limit - data)) {
    // The test on the cursor comes before the one on the size: it ensures that data is at most the
    // limit, so the difference can't be negative when it is cast to unsigned. For "5 RD " with 4
    // bytes left, the size 5 is refused.
    scanner->error = OB_Err_Invalid_File_Format;
    return false;
  }
  scanner->cursor = data + s;
  *size = s;
  *start = data;
  return true;
}

// Stores a charstring or subroutine into `table` at `index`: unchanged with a
// negative lenIV, else decrypted and without its leading lenIV bytes.
OB_Error StoreCharstring(const PS_Aux_Interface* psaux, PS_GrowTable table, OB_Int32 index,
                         const OB_Byte* data, OB_Int32 size, OB_Int32 lenIV, bool encrypted) {
  // The table's element is what gets decrypted below, not the bytes at data. Callers must have
  // checked that size is at least lenIV when encrypted is set, or the length computed at the end
  // would go below zero.
  OB_Error error = table->funcs.append(table, index, data, size);
  if (error || !encrypted) return error;
  OB_Byte* element = table->elements[index];
  if (element) psaux->decrypt_block(element, static_cast<OB_UInt32>(size), kCharstringSeed);
  // The element then points lenIV bytes into its stored bytes: size 20 with lenIV 4 leaves a
  // pointer moved by 4 and a length of 16.
  table->elements[index] = element ? element + lenIV : nullptr;
  table->lengths[index] = static_cast<size_t>(size - lenIV);
  return OB_Err_Ok;
}

// ---- callbacks ----------------------------------------------------------------------------

void ParseFontMatrix(OB_Face face, void* state) {
  // Reads the six values scaled by 1000, so the usual 0.001 arrives as 1.0, and takes the units
  // per em from the size of the fourth one. The matrix is then divided by that value, which leaves
  // yy at 1 or -1 and puts the scale in units_per_EM alone.
  T1_Face t1 = FaceOf(face);
  PS_Scanner scanner = ScannerOf(StateOf(state));
  OB_Fixed v[6];
  if (scanner->funcs.read_fixeds(scanner, 6, v, 3) < 6) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  // Zero can't be divided by, and the most negative value has no positive counterpart for the
  // negation below.
  if (v[3] == 0 || v[3] == static_cast<OB_Fixed>(0x80000000u)) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  OB_Fixed d = v[3] < 0 ? -v[3] : v[3];
  // 1000 divided by the scaled value: 0.001 gives 1000 / 1.0 = 1000, and 0.000488281 gives 1000 /
  // 0.488281, which is 2048.
  OB_Int32 units = KZ_OB_DivFix(1000 * kFixedOne, d) >> 16;
  // The face keeps its units in 16 bits.
  if (units <= 0 || units > 0xFFFF) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  face->units_per_EM = static_cast<OB_UInt16>(units);
  // At exactly 1.0, or -1.0, the division would change nothing.
  if (d != kFixedOne) {
    v[0] = KZ_OB_DivFix(v[0], d);
    v[1] = KZ_OB_DivFix(v[1], d);
    v[2] = KZ_OB_DivFix(v[2], d);
    v[4] = KZ_OB_DivFix(v[4], d);
    v[5] = KZ_OB_DivFix(v[5], d);
    // A flipped font keeps its sign.
    v[3] = v[3] < 0 ? -kFixedOne : kFixedOne;
  }
  T1_FontProgram* font = &t1->type1;
  font->font_matrix.xx = v[0];
  font->font_matrix.yx = v[1];
  font->font_matrix.xy = v[2];
  font->font_matrix.yy = v[3];
  // The offsets are kept in whole units, so the fraction is dropped, rounding down.
  font->font_offset.x = v[4] >> 16;
  font->font_offset.y = v[5] >> 16;
}

// Stores the name token at the cursor into `table` at `index`, with a NUL after
// it; false at the end of the text.
bool StoreName(PS_Scanner scanner, PS_GrowTable table, OB_Int32 index, OB_Error* error) {
  // Steps over the slash; the cursor must be on it when this is called.
  OB_Byte* name = scanner->cursor + 1;
  scanner->cursor = name;
  scanner->funcs.skip_token(scanner);
  if (scanner->error == OB_Err_Invalid_File_Format && scanner->cursor == name)
    scanner->error = OB_Err_Ok;  // an empty name
  OB_Byte* end = scanner->cursor;
  // The byte after the name must exist, because it is stored along with the name and then turned
  // into the NUL. False is not an error by itself: it tells the caller that the text is used up.
  if (end >= scanner->limit) return false;
  OB_Int32 length = static_cast<OB_Int32>(end - name);
  *error = table->funcs.append(table, index, name, length + 1);
  if (!*error) table->elements[index][length] = '\0';
  return true;
}

// Handles three forms: the name of a predefined encoding, a literal array, and a count followed by
// "dup code /name put" entries. For the last two it stores only names; LoadFont turns them into
// glyph indices later, when the glyph tables are complete.
void ParseEncoding(OB_Face face, void* state) {
  T1_Face t1 = FaceOf(face);
  T1_ReadState* loader = StateOf(state);
  PS_Scanner scanner = ScannerOf(loader);
  T1_FontProgram* font = &t1->type1;
  OB_Memory memory = face->memory;
  const PS_Aux_Interface* psaux = t1->psaux;

  scanner->funcs.skip_blanks(scanner);
  OB_Byte* cur = scanner->cursor;
  OB_Byte* limit = scanner->limit;
  if (cur >= limit) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }

  // Neither an array nor a count, so it can only be a predefined name. At least two more bytes
  // must follow the name; anything else is reported as OB_Err_Ignore, which ParseDictionary drops,
  // leaving the encoding type as it was.
  if (*cur != '[' && !IsDigit(*cur)) {
    OB_UInt64 left = static_cast<OB_UInt64>(limit - cur);
    if (left > 17 && StartsWith(cur, limit, "StandardEncoding"))
      font->encoding_type = T1_ENCODING_TYPE_STANDARD;
    else if (left > 15 && StartsWith(cur, limit, "ExpertEncoding"))
      font->encoding_type = T1_ENCODING_TYPE_EXPERT;
    else if (left > 18 && StartsWith(cur, limit, "ISOLatin1Encoding"))
      font->encoding_type = T1_ENCODING_TYPE_ISOLATIN1;
    else
      scanner->error = OB_Err_Ignore;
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
  // Bounds the three allocations below, since the count comes straight from the file.
  if (count < 0 || count > kMaxEncodingCodes) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  // A second Encoding replaces nothing.
  if (loader->encoding_table.init == PS_GROWTABLE_INITIALISED) {
    // The arrays and the name table of the first one are kept, and the error is one that
    // ParseDictionary turns into success.
    scanner->error = OB_Err_Ignore;
    return;
  }

  T1_CodeTable* encoding = &font->encoding;
  OB_Error error = OB_Err_Ok;
  encoding->num_chars = count;
  loader->num_chars = count;
  encoding->char_index = ob::NewArray<OB_UInt16>(memory, count, &error);
  if (!error) encoding->char_name = ob::NewArray<const char*>(memory, count, &error);
  if (!error) error = psaux->table_ops->create(&loader->encoding_table, count, memory);
  // Each code starts out as ".notdef", so codes that the entries below leave out still have a name
  // to look up.
  for (OB_Int32 i = 0; !error && i < count; i++)
    error = loader->encoding_table.funcs.append(&loader->encoding_table, i, kNotdef, kNotdefSize);
  if (error) {
    scanner->error = error;
    return;
  }

  // Counts the names seen, which in the array form is also the code.
  OB_Int32 n = 0;
  for (;;) {
    scanner->funcs.skip_blanks(scanner);
    cur = scanner->cursor;
    if (cur >= limit) break;
    // Tested at the start of a token only, so a glyph called "/def" does not end the encoding.
    if (IsKeyword(cur, limit, "def")) {
      scanner->cursor = cur + 3;
      break;
    }
    if (*cur == ']') {
      scanner->cursor = cur + 1;
      break;
    }
    if (array_form) {
      // The array form holds nothing but names, and no more than there are codes.
      if (*cur != '/' || n >= count) {
        scanner->error = OB_Err_Unknown_File_Format;
        return;
      }
      if (!StoreName(scanner, &loader->encoding_table, n, &error)) break;
      if (error) {
        scanner->error = error;
        return;
      }
      n++;
    } else if (IsDigit(*cur)) {
      // For "dup 65 /A put", "dup" is skipped by the last branch, 65 becomes the code and "A" is
      // stored at index 65; "put" is then skipped as well. A number without a name after it is
      // dropped.
      OB_Int32 code = scanner->funcs.read_int(scanner);
      scanner->funcs.skip_blanks(scanner);
      cur = scanner->cursor;
      if (cur < limit && *cur == '/') {
        // n counts the pairs and not the codes, so this limits how many are stored; pairs beyond
        // the declared count are read past.
        if (n < count) {
          if (!StoreName(scanner, &loader->encoding_table, code, &error)) break;
          if (error) {
            scanner->error = error;
            return;
          }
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
  // Also reached when the text ends inside the encoding: the names stored so far are used and the
  // rest stay ".notdef".
  font->encoding_type = T1_ENCODING_TYPE_ARRAY;
}

// Reads "count array" and then "dup index size RD bytes NP" entries until one does not start with
// "dup". If Subrs appears again, its entries are walked so that the cursor ends up behind them,
// but the first set is kept.
void ParseSubrs(OB_Face face, void* state) {
  T1_Face t1 = FaceOf(face);
  T1_ReadState* loader = StateOf(state);
  PS_Scanner scanner = ScannerOf(loader);
  OB_Byte* limit = scanner->limit;

  scanner->funcs.skip_blanks(scanner);
  // The bracket form is accepted only when empty, and then leaves the font without subroutines.
  if (scanner->cursor < limit && *scanner->cursor == '[') {
    scanner->cursor++;
    scanner->funcs.skip_blanks(scanner);
    if (scanner->cursor < limit && *scanner->cursor == ']') {
      scanner->cursor++;
      return;
    }
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }

  OB_Int32 count = scanner->funcs.read_int(scanner);
  if (count < 0) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  scanner->funcs.skip_token(scanner);  // array
  if (scanner->error) return;
  scanner->funcs.skip_blanks(scanner);

  PS_GrowTable table = &loader->subrs;
  bool first = table->init != PS_GROWTABLE_INITIALISED;
  if (first) {
    // Each subroutine takes at least a few bytes of the text.
    OB_UInt64 left = static_cast<OB_UInt64>(limit - scanner->cursor);
    // Refuses a count larger than the rest of the text before anything is allocated for it.
    if (static_cast<OB_UInt64>(count) > left) {
      scanner->error = OB_Err_Invalid_File_Format;
      return;
    }
    OB_Error error = t1->psaux->table_ops->create(table, count, face->memory);
    if (error) {
      scanner->error = error;
      return;
    }
  }

  // Taken as it stands now: a lenIV that comes after Subrs has no effect on it, and the default of
  // 4 applies.
  OB_Int32 lenIV = t1->type1.private_dict.lenIV;
  for (;;) {
    scanner->funcs.skip_blanks(scanner);
    if (!StartsWith(scanner->cursor, limit, "dup")) break;
    scanner->funcs.skip_token(scanner);
    // The index comes from the entry itself, so subroutines may be listed in any order or with
    // gaps.
    OB_Int32 index = scanner->funcs.read_int(scanner);
    OB_Int32 size = 0;
    OB_Byte* data = nullptr;
    if (!ReadBinaryString(loader, &size, &data)) return;
    scanner->funcs.skip_token(scanner);  // NP, or noaccess
    if (scanner->error) return;
    scanner->funcs.skip_blanks(scanner);
    // The closing is either one token, such as NP, or two, as in "noaccess put"; the first was
    // skipped above and this takes the second.
    if (StartsWith(scanner->cursor, limit, "put")) {
      scanner->funcs.skip_token(scanner);
      if (scanner->error) return;
    }
    if (!first) continue;
    // A size equal to lenIV is allowed and gives an empty subroutine, whereas ParseCharStrings
    // refuses it for a glyph.
    if (lenIV >= 0 && size < lenIV) {
      scanner->error = OB_Err_Invalid_File_Format;
      return;
    }
    OB_Error error = StoreCharstring(t1->psaux, table, index, data, size, lenIV, lenIV >= 0);
    if (error) {
      scanner->error = error;
      return;
    }
  }
  // This is the declared count, not the number of entries read, as indices may have gaps.
  if (first) loader->num_subrs = count;
}

// Puts the entries at `a` and `b` of both glyph tables in each other's place.
OB_Error SwapGlyphs(T1_ReadState* loader, OB_Int32 a, OB_Int32 b) {
  // Works through the four slots of the swap table: name and charstring of a in 0 and 1, those of
  // b in 2 and 3. All four are put aside before either glyph is overwritten. The charstrings are
  // already decrypted, so they are moved with a plain append, and the name lengths include the
  // NUL.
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

// Reads "/name size RD bytes ND" entries into two parallel tables, glyph n having its name and its
// charstring at the same index, and afterwards sees to it that glyph 0 is ".notdef". A repeated
// CharStrings is only walked through, like a repeated Subrs.
void ParseCharStrings(OB_Face face, void* state) {
  T1_Face t1 = FaceOf(face);
  T1_ReadState* loader = StateOf(state);
  PS_Scanner scanner = ScannerOf(loader);
  OB_Memory memory = face->memory;
  const PS_Aux_Interface* psaux = t1->psaux;
  OB_Byte* limit = scanner->limit;

  OB_Int32 count = scanner->funcs.read_int(scanner);
  if (scanner->error || count == 0) return;
  // An entry takes more than one byte, so a count above what is left of the text can't be true;
  // the check comes before the tables are sized by it.
  if (count < 0 ||
      static_cast<OB_UInt64>(count) > static_cast<OB_UInt64>(limit - scanner->cursor)) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }

  bool first = loader->charstrings.init != PS_GROWTABLE_INITIALISED;
  if (first) {
    OB_Error error =
        psaux->table_ops->create(&loader->charstrings, count + kExtraGlyphSlots, memory);
    if (!error)
      error = psaux->table_ops->create(&loader->glyph_names, count + kExtraGlyphSlots, memory);
    if (!error) error = psaux->table_ops->create(&loader->swap_table, kSwapEntries, memory);
    if (error) {
      scanner->error = error;
      return;
    }
  }

  OB_Int32 lenIV = t1->type1.private_dict.lenIV;
  OB_Int32 n = 0;
  for (;;) {
    scanner->funcs.skip_blanks(scanner);
    OB_Byte* cur = scanner->cursor;
    if (cur >= limit) break;
    if (*cur == 'e' && IsKeyword(cur, limit, "end")) break;
    // A "def" ahead of the first glyph, as in "100 dict def", belongs to the dictionary's opening
    // and must not end the loop; it is skipped like other tokens.
    if (*cur == 'd' && n > 0 && IsKeyword(cur, limit, "def")) break;
    // Passes over what stands between the entries, such as "dict dup begin" or the ND after a
    // charstring.
    if (*cur != '/') {
      scanner->funcs.skip_token(scanner);
      if (scanner->error) return;
      continue;
    }
    if (cur + 1 >= limit) {
      scanner->error = OB_Err_Invalid_File_Format;
      return;
    }
    OB_Byte* name = cur + 1;
    scanner->cursor = name;
    scanner->funcs.skip_token(scanner);
    if (scanner->error) return;
    OB_Int32 name_length = static_cast<OB_Int32>(scanner->cursor - name);
    // The name needs a byte after it, which is stored with it and replaced by the NUL below.
    if (scanner->cursor >= limit) {
      scanner->error = OB_Err_Invalid_File_Format;
      return;
    }
    OB_Int32 size = 0;
    OB_Byte* data = nullptr;
    if (!ReadBinaryString(loader, &size, &data)) return;
    // In a repeated dictionary the cursor is already past the data, so nothing else is needed.
    if (!first) continue;

    OB_Error error =
        loader->glyph_names.funcs.append(&loader->glyph_names, n, name, name_length + 1);
    if (error) {
      scanner->error = error;
      return;
    }
    loader->glyph_names.elements[n][name_length] = '\0';
    // Only the first ".notdef" counts; later ones stay in the tables as ordinary glyphs.
    if (strcmp(reinterpret_cast<const char*>(loader->glyph_names.elements[n]), kNotdef) == 0 &&
        !loader->notdef_found) {
      loader->notdef_index = n;
      loader->notdef_found = 1;
    }
    bool encrypted = lenIV >= 0 && n < count + kExtraGlyphSlots - 1;
    // After the lenIV leading bytes are taken off, at least one byte of charstring must remain.
    if (encrypted && size <= lenIV) {
      scanner->error = OB_Err_Invalid_File_Format;
      return;
    }
    error = StoreCharstring(psaux, &loader->charstrings, n, data, size, lenIV, encrypted);
    if (error) {
      scanner->error = error;
      return;
    }
    n++;
  }
  if (!first) return;
  loader->num_glyphs = n;
  // Tells LoadFont that there are glyph tables to take over.
  loader->fontdata = 1;

  PS_GrowTable names = &loader->glyph_names;
  PS_GrowTable strings = &loader->charstrings;
  OB_Error error = OB_Err_Ok;
  if (!loader->notdef_found) {
    // The first glyph moves to a new last index; a blank .notdef takes its place.
    if (n > 0) {
      // With glyphs A, B, C and no ".notdef", A is stored again at index 3 and index 0 is then
      // overwritten, giving .notdef, B, C, A and 4 glyphs. Without any glyph the result is a
      // single ".notdef". Encodings are not disturbed, since they are resolved by name later on.
      error = names->funcs.append(names, n, names->elements[0], (OB_Int32)names->lengths[0]);
      if (!error)
        error =
            strings->funcs.append(strings, n, strings->elements[0], (OB_Int32)strings->lengths[0]);
    }
    if (!error) error = names->funcs.append(names, 0, kNotdef, kNotdefSize);
    // Stored with a plain append because this charstring is not encrypted and has no leading bytes
    // to drop.
    if (!error)
      error = strings->funcs.append(strings, 0, kNotdefCharstring, sizeof kNotdefCharstring);
    if (!error) loader->num_glyphs = n + 1;
  } else if (loader->notdef_index != 0) {
    // The glyph that was at index 0 takes the place where ".notdef" stood; the other indices stay
    // the same.
    error = SwapGlyphs(loader, 0, loader->notdef_index);
  }
  if (error) scanner->error = error;
}

// From here on ParseDictionary matches names against the private rows instead of the font rows.
void ParsePrivate(OB_Face, void* state) { StateOf(state)->keywords_encountered |= T1_PRIVATE; }

void ParseBuildCharArray(OB_Face face, void* state) {
  PS_Scanner scanner = ScannerOf(StateOf(state));
  // With no room for values, the call serves only to count the numbers; the count becomes the
  // length of the array, and a negative result becomes 0.
  OB_Int32 n = scanner->funcs.read_fixeds(scanner, 0, nullptr, 0);
  FaceOf(face)->len_buildchar = n > 0 ? static_cast<OB_UInt32>(n) : 0;
}

// ---- the keyword table ------------------------------------------------------------------

#define T1_FIELD(name, loc, kind, record, field, dict)                                 \
  {                                                                                    \
    name, loc, kind, nullptr, static_cast<OB_UInt32>(offsetof(record, field)),         \
        static_cast<OB_Byte>(sizeof(static_cast<record*>(nullptr)->field)), 0, 0, dict \
  }
// width is the size of one element, max the most elements the field holds, and count the offset of
// the member that receives the number read; the NOCOUNT forms pass 0 there.
#define T1_ARRAY(name, loc, record, field, width, max, count, dict)                              \
  {                                                                                              \
    name, loc, PS_FIELD_INTEGER_ARRAY, nullptr, static_cast<OB_UInt32>(offsetof(record, field)), \
        width, max, count, dict                                                                  \
  }
// The location is a placeholder: ApplyKeyword tests for a callback before it looks at the
// location.
#define T1_CALLBACK(name, reader, dict) \
  { name, PS_LOCATION_BLEND, PS_FIELD_CALLBACK, reader, 0, 0, 0, 0, dict }

constexpr OB_UInt32 kFont = PS_DICT_FONT;
constexpr OB_UInt32 kPriv = PS_DICT_PRIVATE;
constexpr OB_UInt32 kBoth = PS_DICT_BOTH;

#define INFO_FIELD(name, kind, field) \
  T1_FIELD(name, PS_LOCATION_FONT_INFO, kind, PS_FontInfoRec, field, kFont)
#define PRIV_FIELD(name, kind, field, dict) \
  T1_FIELD(name, PS_LOCATION_PRIVATE, kind, PS_PrivateRec, field, dict)
#define PRIV_ARRAY(name, field, max, count)                                        \
  T1_ARRAY(name, PS_LOCATION_PRIVATE, PS_PrivateRec, field, sizeof(OB_Int16), max, \
           static_cast<OB_UInt32>(offsetof(PS_PrivateRec, count)), kPriv)
#define PRIV_ARRAY_NOCOUNT(name, field, max) \
  T1_ARRAY(name, PS_LOCATION_PRIVATE, PS_PrivateRec, field, sizeof(OB_Int16), max, 0, kPriv)
#define FONT_FIELD(name, kind, field) \
  T1_FIELD(name, PS_LOCATION_FONT_DICT, kind, T1_FontProgram, field, kFont)

// ParseDictionary compares names by exact length and bytes and stops at the first row whose name
// fits, even when that row is for the other dictionary. So a keyword needs a single row, and one
// that is valid in both dictionaries, such as UniqueID, is marked kBoth instead of being listed
// twice.
const PS_Field_Desc kKeywords[] = {
    INFO_FIELD("version", PS_FIELD_STRING, version),
    INFO_FIELD("Notice", PS_FIELD_STRING, notice),
    INFO_FIELD("FullName", PS_FIELD_STRING, full_name),
    INFO_FIELD("FamilyName", PS_FIELD_STRING, family_name),
    INFO_FIELD("Weight", PS_FIELD_STRING, weight),
    INFO_FIELD("ItalicAngle", PS_FIELD_INTEGER, italic_angle),
    INFO_FIELD("isFixedPitch", PS_FIELD_BOOL, is_fixed_pitch),
    INFO_FIELD("UnderlinePosition", PS_FIELD_INTEGER, underline_position),
    INFO_FIELD("UnderlineThickness", PS_FIELD_INTEGER, underline_thickness),
    T1_FIELD("FSType", PS_LOCATION_FONT_EXTRA, PS_FIELD_INTEGER, PS_FontExtraRec, fs_type, kFont),
    PRIV_FIELD("UniqueID", PS_FIELD_INTEGER, unique_id, kBoth),
    PRIV_FIELD("lenIV", PS_FIELD_INTEGER, lenIV, kPriv),
    PRIV_FIELD("LanguageGroup", PS_FIELD_INTEGER, language_group, kPriv),
    PRIV_FIELD("password", PS_FIELD_INTEGER, password, kPriv),
    PRIV_FIELD("BlueScale", PS_FIELD_FIXED_1000, blue_scale, kPriv),
    PRIV_FIELD("BlueShift", PS_FIELD_INTEGER, blue_shift, kPriv),
    PRIV_FIELD("BlueFuzz", PS_FIELD_INTEGER, blue_fuzz, kPriv),
    PRIV_ARRAY("BlueValues", blue_values, 14, num_blue_values),
    PRIV_ARRAY("OtherBlues", other_blues, 10, num_other_blues),
    PRIV_ARRAY("FamilyBlues", family_blues, 14, num_family_blues),
    PRIV_ARRAY("FamilyOtherBlues", family_other_blues, 10, num_family_other_blues),
    PRIV_ARRAY_NOCOUNT("StdHW", std_hw, 1),
    PRIV_ARRAY_NOCOUNT("StdVW", std_vw, 1),
    PRIV_ARRAY_NOCOUNT("MinFeature", min_feature, 2),
    PRIV_ARRAY("StemSnapH", stem_snap_h, 12, num_stem_snap_h),
    PRIV_ARRAY("StemSnapV", stem_snap_v, 12, num_stem_snap_v),
    PRIV_FIELD("ExpansionFactor", PS_FIELD_FIXED, expansion_factor, kPriv),
    PRIV_FIELD("ForceBold", PS_FIELD_BOOL, force_bold, kPriv),
    FONT_FIELD("FontName", PS_FIELD_KEY, font_name),
    FONT_FIELD("PaintType", PS_FIELD_INTEGER, paint_type),
    FONT_FIELD("FontType", PS_FIELD_INTEGER, font_type),
    FONT_FIELD("StrokeWidth", PS_FIELD_FIXED, stroke_width),
    {"FontBBox", PS_LOCATION_BBOX, PS_FIELD_BBOX, nullptr, 0, 0, 0, 0, kFont},
    T1_FIELD("NDV", PS_LOCATION_FACE, PS_FIELD_INTEGER, T1_FontFace, ndv_idx, kPriv),
    T1_FIELD("CDV", PS_LOCATION_FACE, PS_FIELD_INTEGER, T1_FontFace, cdv_idx, kPriv),
    T1_ARRAY("DesignVector", PS_LOCATION_BLEND, T1_MasterBlend, design_vector, sizeof(OB_UInt32),
             16, static_cast<OB_UInt32>(offsetof(T1_MasterBlend, num_design_vector)), kFont),
    T1_CALLBACK("FontMatrix", ParseFontMatrix, kFont),
    T1_CALLBACK("Encoding", ParseEncoding, kFont),
    T1_CALLBACK("Subrs", ParseSubrs, kPriv),
    T1_CALLBACK("CharStrings", ParseCharStrings, kPriv),
    T1_CALLBACK("Private", ParsePrivate, kFont),
    T1_CALLBACK("BlendDesignPositions", T1_Keyword_BlendDesignPositions, kFont),
    T1_CALLBACK("BlendDesignMap", T1_Keyword_BlendDesignMap, kFont),
    T1_CALLBACK("BlendAxisTypes", T1_Keyword_BlendAxisTypes, kFont),
    T1_CALLBACK("WeightVector", T1_Keyword_WeightVector, kFont),
    T1_CALLBACK("BuildCharArray", ParseBuildCharArray, kPriv),
};

// The legacy level's older table of 39 rows: no FSType, ForceBold,
// ExpansionFactor, NDV, CDV, DesignVector, Private or BuildCharArray; FontName,
// FontBBox and "shareddict" are callbacks and StrokeWidth is an integer. Its rows
// name no dictionary: each applies wherever it appears.
#define LEGACY_CALLBACK(name, reader) T1_CALLBACK(name, reader, kBoth)
// These LEGACY_ forms differ from the ones above only in the dictionary mask, which is kBoth.
#define LEGACY_PRIV_FIELD(name, kind, field) PRIV_FIELD(name, kind, field, kBoth)
#define LEGACY_PRIV_ARRAY(name, field, max, count)                                 \
  T1_ARRAY(name, PS_LOCATION_PRIVATE, PS_PrivateRec, field, sizeof(OB_Int16), max, \
           static_cast<OB_UInt32>(offsetof(PS_PrivateRec, count)), kBoth)
#define LEGACY_PRIV_ARRAY_NOCOUNT(name, field, max) \
  T1_ARRAY(name, PS_LOCATION_PRIVATE, PS_PrivateRec, field, sizeof(OB_Int16), max, 0, kBoth)
#define LEGACY_FONT_FIELD(name, kind, field) \
  T1_FIELD(name, PS_LOCATION_FONT_DICT, kind, T1_FontProgram, field, kBoth)

// The offsets and sizes refer to the same records as in kKeywords, so a change to a record's
// members is picked up by both tables, but a new keyword has to be added to each one separately.
const PS_Field_Desc kLegacyKeywords[] = {
    INFO_FIELD("version", PS_FIELD_STRING, version),
    INFO_FIELD("Notice", PS_FIELD_STRING, notice),
    INFO_FIELD("FullName", PS_FIELD_STRING, full_name),
    INFO_FIELD("FamilyName", PS_FIELD_STRING, family_name),
    INFO_FIELD("Weight", PS_FIELD_STRING, weight),
    INFO_FIELD("ItalicAngle", PS_FIELD_INTEGER, italic_angle),
    INFO_FIELD("isFixedPitch", PS_FIELD_BOOL, is_fixed_pitch),
    INFO_FIELD("UnderlinePosition", PS_FIELD_INTEGER, underline_position),
    INFO_FIELD("UnderlineThickness", PS_FIELD_INTEGER, underline_thickness),
    LEGACY_PRIV_FIELD("UniqueID", PS_FIELD_INTEGER, unique_id),
    LEGACY_PRIV_FIELD("lenIV", PS_FIELD_INTEGER, lenIV),
    LEGACY_PRIV_FIELD("LanguageGroup", PS_FIELD_INTEGER, language_group),
    LEGACY_PRIV_FIELD("password", PS_FIELD_INTEGER, password),
    LEGACY_PRIV_FIELD("BlueScale", PS_FIELD_FIXED_1000, blue_scale),
    LEGACY_PRIV_FIELD("BlueShift", PS_FIELD_INTEGER, blue_shift),
    LEGACY_PRIV_FIELD("BlueFuzz", PS_FIELD_INTEGER, blue_fuzz),
    LEGACY_PRIV_ARRAY("BlueValues", blue_values, 14, num_blue_values),
    LEGACY_PRIV_ARRAY("OtherBlues", other_blues, 10, num_other_blues),
    LEGACY_PRIV_ARRAY("FamilyBlues", family_blues, 14, num_family_blues),
    LEGACY_PRIV_ARRAY("FamilyOtherBlues", family_other_blues, 10, num_family_other_blues),
    LEGACY_PRIV_ARRAY_NOCOUNT("StdHW", std_hw, 1),
    LEGACY_PRIV_ARRAY_NOCOUNT("StdVW", std_vw, 1),
    LEGACY_PRIV_ARRAY_NOCOUNT("MinFeature", min_feature, 2),
    LEGACY_PRIV_ARRAY("StemSnapH", stem_snap_h, 12, num_stem_snap_h),
    LEGACY_PRIV_ARRAY("StemSnapV", stem_snap_v, 12, num_stem_snap_v),
    LEGACY_FONT_FIELD("PaintType", PS_FIELD_INTEGER, paint_type),
    LEGACY_FONT_FIELD("FontType", PS_FIELD_INTEGER, font_type),
    LEGACY_FONT_FIELD("StrokeWidth", PS_FIELD_INTEGER, stroke_width),
    LEGACY_CALLBACK("FontName", T1_Keyword_FontName),
    LEGACY_CALLBACK("FontBBox", T1_Keyword_FontBBox),
    LEGACY_CALLBACK("FontMatrix", ParseFontMatrix),
    LEGACY_CALLBACK("Encoding", ParseEncoding),
    LEGACY_CALLBACK("Subrs", ParseSubrs),
    LEGACY_CALLBACK("CharStrings", ParseCharStrings),
    LEGACY_CALLBACK("BlendDesignPositions", T1_Keyword_BlendDesignPositions),
    LEGACY_CALLBACK("BlendDesignMap", T1_Keyword_BlendDesignMap),
    LEGACY_CALLBACK("BlendAxisTypes", T1_Keyword_BlendAxisTypes),
    LEGACY_CALLBACK("WeightVector", T1_Keyword_WeightVector),
    LEGACY_CALLBACK("shareddict", T1_Keyword_SharedDict),
};
static_assert(sizeof kLegacyKeywords / sizeof kLegacyKeywords[0] == 39);

// The older engine's table has no FSType and no ForceBold rows.
bool RowInLevel(const PS_Field_Desc& row) {
  // Matters for a build that is neither current nor legacy: it searches kKeywords, where these two
  // names must then count as unknown.
  if constexpr (cfg::kCurrent) return true;
  return strcmp(row.ident, "FSType") != 0 && strcmp(row.ident, "ForceBold") != 0;
}

// ---- the field applier and the dictionary walk -------------------------------------------

OB_Error ApplyKeyword(T1_Face face, T1_ReadState* loader, const PS_Field_Desc* row) {
  // Carries out one table row: a callback reads the value itself, while for the other kinds this
  // picks the record that the row's offset applies to and lets the scanner store the value there.
  PS_Scanner scanner = ScannerOf(loader);
  if (row->kind == PS_FIELD_CALLBACK) {
    // Callbacks return nothing and report through scanner->error, so it is cleared first to make
    // sure that what is returned comes from this callback.
    scanner->error = OB_Err_Ok;
    row->reader(&face->root, loader);
    return scanner->error;
  }

  T1_MasterBlend* blend = face->blend;
  // In a font with several designs, font info, private and box values go to one record per design,
  // so the store call gets the blend's list of records and their number.
  bool lists = blend && blend->num_designs > 0;
  void* single = nullptr;
  // Points at the variable, not at its present value, so the assignments to single in the switch
  // below are seen through objects. With a single record max_objects stays 0.
  void** objects = &single;
  OB_UInt32 max_objects = 0;
  switch (row->location) {
    case PS_LOCATION_FONT_INFO:
      if (lists) {
        objects = reinterpret_cast<void**>(blend->font_infos);
        max_objects = blend->num_designs;
      } else {
        single = &face->type1.font_info;
      }
      break;
    case PS_LOCATION_PRIVATE:
      if (lists) {
        objects = reinterpret_cast<void**>(blend->privates);
        max_objects = blend->num_designs;
      } else {
        single = &face->type1.private_dict;
      }
      break;
    case PS_LOCATION_BBOX:
      if (lists) {
        objects = reinterpret_cast<void**>(blend->bboxes);
        max_objects = blend->num_designs;
      } else {
        single = &face->type1.font_bbox;
      }
      break;
    case PS_LOCATION_FONT_EXTRA:
      single = &face->type1.font_extra;
      break;
    case PS_LOCATION_LOADER:
      single = loader;
      break;
    case PS_LOCATION_FACE:
      single = face;
      break;
    case PS_LOCATION_BLEND:
      // A DesignVector without a blend has nowhere to go.
      if (!blend) return OB_Err_Ignore;
      single = blend;
      break;
    // The rows of PS_LOCATION_FONT_DICT end up here.
    default:
      single = &face->type1;
      break;
  }
  if (row->kind == PS_FIELD_INTEGER_ARRAY || row->kind == PS_FIELD_FIXED_ARRAY)
    return scanner->funcs.store_field_array(scanner, row, objects, max_objects);
  return scanner->funcs.store_field(scanner, row, objects, max_objects);
}

// Walks one dictionary's text token by token and applies the rows of the names it knows. LoadFont
// calls it twice with the same loader, so the flags in keywords_encountered carry over from the
// first text to the second.
OB_Error ParseDictionary(T1_Face face, T1_ReadState* loader, OB_Byte* base, OB_UInt32 length) {
  PS_Scanner scanner = ScannerOf(loader);
  scanner->cursor = base;
  scanner->limit = base + length;
  scanner->error = OB_Err_Ok;
  OB_Byte* limit = scanner->limit;
  // Remembers where the last number began, because only the RD after it shows that it was the size
  // of a binary string.
  OB_Byte* number_start = nullptr;
  bool after_number = false;

  scanner->funcs.skip_blanks(scanner);
  while (scanner->cursor < limit) {
    OB_Byte* cur = scanner->cursor;
    if (IsKeyword(cur, limit, "eexec") || IsKeyword(cur, limit, "closefile")) break;

    if (IsKeyword(cur, limit, "FontDirectory")) {
      // A FontDirectory that follows Private sets a flag that lets only CharStrings through from
      // then on, so that later entries do not overwrite the values already read.
      if (loader->keywords_encountered & T1_PRIVATE)
        loader->keywords_encountered |= T1_FONTDIR_AFTER_PRIVATE;
      scanner->cursor = cur + 13;
      after_number = false;
    } else if (IsDigit(*cur)) {
      number_start = cur;
      scanner->funcs.skip_token(scanner);
      after_number = true;
    } else if (after_number && limit - cur > 6 &&
               ((cur[0] == 'R' && cur[1] == 'D') || (cur[0] == '-' && cur[1] == '|'))) {
      scanner->cursor = number_start;
      OB_Int32 size;
      OB_Byte* data;
      if (!ReadBinaryString(loader, &size, &data)) return OB_Err_Invalid_File_Format;
      after_number = false;
    } else if (*cur == '/' && limit - cur >= 2) {
      OB_Byte* name = cur + 1;
      scanner->cursor = name;
      scanner->funcs.skip_token(scanner);
      after_number = false;
      if (scanner->error) return scanner->error;
      OB_UInt32 name_length = static_cast<OB_UInt32>(scanner->cursor - name);
      // A name that ends with the text has no value after it and is not looked up.
      if (name_length >= 1 && name_length <= kMaxKeywordLength && scanner->cursor < limit) {
        OB_UInt32 dict =
            (loader->keywords_encountered & T1_PRIVATE) ? PS_DICT_PRIVATE : PS_DICT_FONT;
        const PS_Field_Desc* rows = cfg::kLegacy ? kLegacyKeywords : kKeywords;
        size_t num_rows = cfg::kLegacy ? std::size(kLegacyKeywords) : std::size(kKeywords);
        for (size_t r = 0; r < num_rows; r++) {
          const PS_Field_Desc& row = rows[r];
          if (strlen(row.ident) != name_length || memcmp(row.ident, name, name_length) != 0)
            continue;
          if (!RowInLevel(row)) break;
          // Right name, wrong dictionary: the entry is passed over and its value is skipped as
          // ordinary tokens.
          if (!(row.dict & dict)) break;
          if ((loader->keywords_encountered & T1_FONTDIR_AFTER_PRIVATE) &&
              strcmp(row.ident, "CharStrings") != 0)
            break;
          OB_Error error = ApplyKeyword(face, loader, &row);
          // Raised by a second Encoding or by a DesignVector in a font without a blend, for
          // instance; such an entry is left out and parsing goes on.
          if (error == OB_Err_Ignore) error = OB_Err_Ok;
          if (error) return error;
          // The ignored error is still set in the scanner and would otherwise end the walk at the
          // check below.
          scanner->error = OB_Err_Ok;
          break;
        }
      }
    } else {
      scanner->funcs.skip_token(scanner);
      after_number = false;
    }
    if (scanner->error) return scanner->error;
    scanner->funcs.skip_blanks(scanner);
  }
  return scanner->error;
}

// ---- loading ----------------------------------------------------------------------------

void LoaderTeardown(T1_ReadState* loader) {
  // Runs after success as well as after failure. Tables that LoadFont has handed to the font no
  // longer carry the marker and are passed over; those not taken, among them the encoding names
  // and the swap table, are freed here.
  PS_GrowTable tables[] = {&loader->encoding_table, &loader->charstrings, &loader->glyph_names,
                           &loader->swap_table, &loader->subrs};
  for (PS_GrowTable table : tables)
    if (table->init == PS_GROWTABLE_INITIALISED) table->funcs.free(table);
  T1_Parser_Release(&loader->parser);
}

// Moves a loader table into the font; the loader no longer owns it.
void TakeTable(PS_GrowTableRec* target, PS_GrowTableRec* source) {
  // Compacting comes before the copy, so that the font receives the table in its final state.
  // Clearing the marker afterwards keeps LoaderTeardown from freeing what the font now owns.
  source->funcs.compact(source);
  *target = *source;
  source->init = 0;
}

// Parses the plain text, decrypts the private part and parses that, then moves the results into
// the face. The order matters: the encoding needs the final glyph names, and those exist only
// after the private part has been read and its tables taken over. An early return leaves the
// clean-up to T1_Face_Load_Font.
OB_Error LoadFont(T1_Face face, T1_ReadState* loader) {
  T1_FontProgram* font = &face->type1;
  OB_Face root = &face->root;
  const PS_Aux_Interface* psaux = face->psaux;

  OB_Error error = T1_Parser_Open(&loader->parser, root->stream, root->memory, psaux);
  if (error) return error;
  error = ParseDictionary(face, loader, loader->parser.base_dict, loader->parser.base_len);
  if (error) return error;
  error = T1_Parser_Decrypt_Private(&loader->parser, psaux);
  if (error) return error;
  error = ParseDictionary(face, loader, loader->parser.private_dict, loader->parser.private_len);
  if (error) return error;

  // Blue values come in pairs of bottom and top, so an odd last one is dropped: 7 becomes 6.
  font->private_dict.num_blue_values &= ~1;

  error = T1_Blend_Check(face);
  if (error) return error;

  if (loader->subrs.init == PS_GROWTABLE_INITIALISED) {
    TakeTable(&font->subrs_table, &loader->subrs);
    font->num_subrs = loader->num_subrs;
    // Set after the table has been taken, so that these views refer to the font's own table.
    font->subrs = font->subrs_table.elements;
    font->subrs_len = font->subrs_table.lengths;
  }

  bool incremental = cfg::kCurrent && root->internal && root->internal->incremental_interface;
  if (!loader->fontdata) {
    // A font without CharStrings is accepted only if an incremental interface is there to supply
    // the glyphs.
    if (!incremental) return OB_Err_Invalid_File_Format;
  } else {
    TakeTable(&font->charstrings_table, &loader->charstrings);
    TakeTable(&font->glyph_names_table, &loader->glyph_names);
    font->num_glyphs = loader->num_glyphs;
    font->charstrings = font->charstrings_table.elements;
    font->charstrings_len = font->charstrings_table.lengths;
    font->glyph_names = reinterpret_cast<const char* const*>(font->glyph_names_table.elements);
  }

  // Resolves each code's name to a glyph index. A name that the font lacks leaves its code at
  // glyph 0 and ".notdef".
  if (font->encoding_type == T1_ENCODING_TYPE_ARRAY) {
    T1_CodeTable* encoding = &font->encoding;
    PS_GrowTable codes = &loader->encoding_table;
    encoding->code_first = 0;
    encoding->code_last = 0;
    // Compares each code with each glyph until one fits, so the cost is the product of both
    // counts; with two glyphs of the same name the lower index wins.
    for (OB_Int32 code = 0; code < loader->num_chars; code++) {
      encoding->char_index[code] = 0;
      encoding->char_name[code] = kNotdef;
      const char* name = reinterpret_cast<const char*>(codes->elements[code]);
      if (!name) continue;
      for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
        const char* glyph_name = font->glyph_names[g];
        if (glyph_name && strcmp(name, glyph_name) == 0) {
          encoding->char_index[code] = static_cast<OB_UInt16>(g);
          // Points at the glyph table's copy of the name and not at the loader's, which is freed
          // as soon as the load ends.
          encoding->char_name[code] = glyph_name;
          // One past the highest code with a real glyph: if 65 and 90 are the only ones in use,
          // the result is 91. Codes mapped to ".notdef" do not extend the range.
          if (strcmp(name, kNotdef) != 0) encoding->code_last = code + 1;
          break;
        }
      }
    }
  }
  return OB_Err_Ok;
}

}  // namespace

OB_Error T1_Face_Load_Font(T1_Face face) {
  T1_ReadState loader;
  // The zeroed state is what makes the marker checks work: a table that no callback has created
  // must not look initialised, either to the "first" tests or to LoaderTeardown.
  memset(&loader, 0, sizeof loader);
  T1_FontProgram* font = &face->type1;
  // The defaults must be in place before LoadFont runs, since the dictionaries write straight over
  // them.
  font->private_dict.lenIV = kDefaultLenIV;
  font->private_dict.blue_shift = kDefaultBlueShift;
  font->private_dict.blue_fuzz = kDefaultBlueFuzz;
  font->private_dict.blue_scale = kDefaultBlueScale;
  font->private_dict.expansion_factor = kDefaultExpansionFactor;
  // -1 marks an index that the font did not give, as 0 would be a valid one.
  face->ndv_idx = -1;
  face->cdv_idx = -1;
  face->len_buildchar = 0;

  OB_Error error = LoadFont(face, &loader);
  // Must run whatever LoadFont returned, since it gives back the parser and the tables that the
  // font did not take.
  LoaderTeardown(&loader);
  return error;
}
