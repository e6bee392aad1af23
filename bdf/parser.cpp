// Reading a BDF font: the parser state, the three section callbacks (header,
// properties, glyphs), the corrections made after the last line, and releasing
// a font.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bdf/parser.h"
#include "engine/memory.h"
#include "ombrel/fixed_point.h"

namespace {

enum ParserFlag : OB_UInt32 {
  kStartFont = 0x1,  // STARTFONT seen, ENDFONT not yet
  kFont = 0x2,
  kSize = 0x4,
  kFontBox = 0x8,
  kProperties = 0x10,
  kGlyphs = 0x20,  // CHARS seen
  kGlyph = 0x40,   // inside STARTCHAR
  kEncoding = 0x80,
  kSwidth = 0x100,
  kDwidth = 0x200,
  kBbx = 0x400,
  kBitmap = 0x800,
  kSwidthCorrected = 0x1000,
  kExtraColumns = 0x40000000,  // reported once
  kExtraRows = 0x80000000      // reported once
};
// ENDCHAR clears this whole set. STARTCHAR clears the data flags below and then sets kGlyph.
constexpr OB_UInt32 kGlyphFlags = kGlyph | kEncoding | kSwidth | kDwidth | kBbx | kBitmap;
// What a glyph's keywords apply to; a new STARTCHAR leaves the previous glyph.
constexpr OB_UInt32 kGlyphDataFlags = kEncoding | kSwidth | kDwidth | kBbx | kBitmap;

constexpr BDF_Options kDefaultOptions = {1, 1, 0, BDF_PROPORTIONAL};
constexpr const char* kSpaces = " +";
constexpr int kDecimal = 10;
// The largest 16-bit value, so the first box offset compared with it takes its place in the
// running minimum.
constexpr OB_Int16 kNoLeftBearing = 32767;
constexpr OB_UInt32 kCharsLimit = 0x110000;
constexpr OB_UInt32 kEncodedGrowth = 64;
constexpr OB_UInt32 kUnencodedGrowth = 4;
// The largest bitmap size that survives the cast to OB_UInt16 when it is stored in a glyph.
constexpr OB_UInt64 kMaxBitmapBytes = 65535;
constexpr size_t kMaxFontNameLength = 255;
constexpr OB_UInt32 kXlfdFields = 15;
constexpr OB_UInt32 kXlfdSpacingField = 11;  // zero-based
constexpr size_t kCommentSkip = 8;           // "COMMENT" and one more character
constexpr OB_UInt32 kMaxCommentBytes = 0x7FFFFFF0;
constexpr OB_Int32 kScalableUnitsPerPoint = 72000;  // 1000 units at 72 points per inch

const OB_Byte kLastByteMask[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// State of one read, handed to the section callbacks as the client pointer. It is freed when
// reading ends; the font it points to outlives it on success.
struct Parser {
  OB_UInt32 flags;
  // Holds the announced number of properties first; the CHARS line then replaces it with the
  // number of glyphs, which FinishFont compares with what was read.
  OB_UInt32 count;
  OB_UInt32 row;
  OB_Int16 minlb;
  OB_Int16 maxlb;
  OB_Int16 maxrb;
  OB_Int16 maxas;
  OB_Int16 maxds;
  OB_Int16 rbearing;
  // Owned here from STARTCHAR until ENCODING, which gives it to the new glyph or frees it.
  char* glyph_name;
  // -1 selects the unencoded list, any other value the encoded one.
  OB_Int32 glyph_enc;
  BDF_Font* font;
  BDF_Options opts;
  OB_UInt32 have[BDF_SET_WORDS];  // encodings already seen
  BDF_Field_List list;
  OB_Memory memory;
  OB_UInt32 stream_size;
};

// Matches a prefix, not a whole word, so where one keyword begins with another the longer one has
// to be tested first.
bool Is(const char* line, const char* keyword) {
  return strncmp(line, keyword, strlen(keyword)) == 0;
}

// A missing field becomes null, which the number readers turn into 0; callers that require a field
// check the count themselves.
const char* Field(const BDF_Field_List& list, OB_UInt32 i) {
  return i < list.count ? list.items[i] : nullptr;
}

// Bit 37, for example, is bit 5 of word 1.
void SetBit(OB_UInt32* set, OB_UInt32 bit) { set[bit >> 5] |= 1u << (bit & 31); }
bool HasBit(const OB_UInt32* set, OB_UInt32 bit) { return (set[bit >> 5] >> (bit & 31)) & 1; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

OB_Int16 Max16(OB_Int16 a, OB_Int16 b) { return a > b ? a : b; }
OB_Int16 Min16(OB_Int16 a, OB_Int16 b) { return a < b ? a : b; }
OB_Int16 Sum16(OB_Int32 a, OB_Int32 b) { return static_cast<OB_Int16>(a + b); }

// dwidth x 72000 / (point size x horizontal resolution), rounded; a product of
// size and resolution beyond 32 bits takes the same quotient in 64 bits.
OB_UInt16 ScalableWidth(OB_UInt16 dwidth, const BDF_Font* font) {
  // Multiplying in 64 bits keeps the product exact, which the range test below relies on. At 12
  // points and 75 dpi the divisor is 900, so a dwidth of 8 gives 8 * 72000 / 900 = 640.
  OB_Int64 divisor = static_cast<OB_Int64>(font->point_size) * font->resolution_x;
  if (divisor >= INT32_MIN && divisor <= INT32_MAX)
    return static_cast<OB_UInt16>(
        KZ_OB_MulDiv(dwidth, kScalableUnitsPerPoint, static_cast<OB_Int32>(divisor)));
  OB_UInt64 magnitude = static_cast<OB_UInt64>(divisor < 0 ? -divisor : divisor);
  // The magnitude is at least 2^31 here, so it cannot be zero, and the quotient is at most 2.
  // Adding half of the divisor first rounds to nearest.
  OB_UInt64 q =
      (static_cast<OB_UInt64>(dwidth) * kScalableUnitsPerPoint + magnitude / 2) / magnitude;
  return static_cast<OB_UInt16>(divisor < 0 ? 0 - q : q);
}

// Splits the line at runs of spaces.
OB_Error Split(Parser* p, char* line, OB_UInt32 length) {
  return BDF_Line_Split(&p->list, kSpaces, line, length);
}

// The fields after the keyword joined by single spaces, copied; 3 when none.
OB_Error CopyTail(Parser* p, char* line, OB_UInt32 length, char** acopy) {
  OB_Error error = Split(p, line, length);
  if (error) return error;
  // Removes the keyword, so the join starts at the first argument.
  BDF_Fields_Drop(&p->list, 1);
  char* joined = BDF_Fields_Concat(&p->list, ' ', nullptr);
  // Null means that nothing followed the keyword. A keyword with a trailing space still has one
  // empty field and yields an empty string.
  if (!joined) return OB_Err_Invalid_File_Format;
  *acopy = OB_Memory_CopyString(p->memory, joined, &error);
  return error;
}

// Collects the comments in one growing block, each ended by a newline. There is no terminating NUL
// while lines are being added; FinishFont supplies it.
OB_Error AppendComment(BDF_Font* font, const char* text, OB_UInt32 length) {
  if (length > kMaxCommentBytes - font->comments_len) return OB_Err_Out_Of_Memory;
  OB_UInt32 new_length = font->comments_len + length + 1;
  OB_Error error =
      ob::Resize(font->memory, font->comments, static_cast<OB_Int32>(font->comments_len),
                 static_cast<OB_Int32>(new_length));
  if (error) return error;
  memcpy(font->comments + font->comments_len, text, length);
  font->comments[new_length - 1] = '\n';
  font->comments_len = new_length;
  return OB_Err_Ok;
}

// The text after "COMMENT" and the character that follows it.
OB_Error AppendCommentLine(BDF_Font* font, const char* line, OB_UInt32 length) {
  // "COMMENT" alone has 7 bytes and is stored as an empty line; "COMMENT hi" has 10, and the 2
  // from offset 8 are copied.
  if (length < kCommentSkip) return AppendComment(font, "", 0);
  return AppendComment(font, line + kCommentSkip, length - static_cast<OB_UInt32>(kCommentSkip));
}

// Spacing from the font name when it is a 15-field XLFD name.
OB_Error GuessSpacing(BDF_Font* font, const char* name, OB_Int32 assumed) {
  // Set before anything else, so a name that is no XLFD name, or has an unknown spacing letter,
  // keeps the assumed spacing.
  font->spacing = assumed;
  if (strlen(name) >= kMaxFontNameLength) return OB_Err_Invalid_Argument;
  OB_UInt32 fields = 1;
  const char* spacing_field = nullptr;
  for (const char* s = name; *s; s++) {
    if (*s != '-') continue;
    // An XLFD name starts with a hyphen, which makes field 0 empty. The eleventh hyphen is met
    // while fields is 11, and the spacing letter follows it.
    if (fields == kXlfdSpacingField) spacing_field = s + 1;
    fields++;
  }
  if (fields != kXlfdFields || !spacing_field) return OB_Err_Ok;
  switch (*spacing_field) {
    case 'C':
    case 'c':
      font->spacing = BDF_CHARCELL;
      break;
    case 'M':
    case 'm':
      font->spacing = BDF_MONOWIDTH;
      break;
    case 'P':
    case 'p':
      font->spacing = BDF_PROPORTIONAL;
      break;
    default:
      break;
  }
  return OB_Err_Ok;
}

// Bit depth of a SIZE line's fifth field: 1, 2, 4, 8 or 16.
OB_UInt16 RoundDepth(OB_UInt16 depth) {
  // Finds the highest power of two not above the depth, capped at 8, and doubles it unless it
  // matches exactly: 3 gives 4, 5 gives 8, 8 stays 8, and 16 or more gives 16.
  int top = 0;
  for (OB_UInt32 d = depth; d > 1; d >>= 1) top++;
  OB_UInt16 s = static_cast<OB_UInt16>(top < 4 ? 1u << top : 8u);
  return depth == s ? s : static_cast<OB_UInt16>(2 * s);
}

// Appends a zeroed glyph to a list, growing it by `growth` (at least).
OB_Error AppendGlyph(BDF_Glyph_List* list, OB_UInt32 growth, OB_Memory memory, BDF_Glyph** aglyph) {
  // Growing may move the array, so a glyph pointer from an earlier call must not be used after
  // this one.
  if (list->count >= list->capacity) {
    OB_UInt64 capacity = static_cast<OB_UInt64>(list->capacity) + growth;
    // Keeps the array's size in bytes within a signed 32-bit integer.
    if (capacity > 0x7FFFFFFF / sizeof(BDF_Glyph)) return OB_Err_Out_Of_Memory;
    OB_Error error = ob::Resize(memory, list->glyphs, static_cast<OB_Int32>(list->capacity),
                                static_cast<OB_Int32>(capacity));
    if (error) return error;
    list->capacity = static_cast<OB_UInt32>(capacity);
  }
  *aglyph = &list->glyphs[list->count++];
  **aglyph = BDF_Glyph();
  return OB_Err_Ok;
}

// GlyphEncoding appends at the end, so the glyph being described is the last one of its list.
// Looking it up again for each line avoids holding a pointer across a resize.
BDF_Glyph* CurrentGlyph(Parser* p) {
  BDF_Glyph_List& list = p->glyph_enc == -1 ? p->font->unencoded : p->font->encoded;
  return list.count ? &list.glyphs[list.count - 1] : nullptr;
}

OB_Error SectionGlyphs(char* line, OB_UInt32 length, OB_UInt32, BDF_Line_Callback_Slot*,
                       void* client);

// ---- glyph section -------------------------------------------------------------------------

OB_Error StartGlyphs(Parser* p, char* line, OB_UInt32 length) {
  if (!Is(line, "CHARS")) return BDF_Err_Chars_Expected;
  OB_Error error = Split(p, line, length);
  if (error) return error;
  // A missing number reads as 0, and the array then starts with 64 entries. The count is a
  // starting size, since AppendGlyph enlarges the array when more glyphs come.
  OB_UInt32 count = BDF_Parse_Unsigned(Field(p->list, 1), nullptr, kDecimal);
  if (count >= kCharsLimit) return OB_Err_Invalid_Argument;
  p->count = count;
  // Encodings are unique and below 65536, so no font fills more encoded rows.
  OB_UInt32 capacity = count ? count : kEncodedGrowth;
  if (capacity > BDF_ENCODING_LIMIT) capacity = BDF_ENCODING_LIMIT;
  BDF_Font* font = p->font;
  font->encoded.glyphs =
      ob::NewArray<BDF_Glyph>(p->memory, static_cast<OB_Int32>(capacity), &error);
  if (error) return error;
  font->encoded.capacity = capacity;
  p->flags |= kGlyphs;
  return OB_Err_Ok;
}

// Comparing instead of subtracting cannot overflow. Ties do not arise among encoded glyphs,
// because GlyphEncoding refuses an encoding already seen.
int CompareEncodings(const void* a, const void* b) {
  OB_Int32 ea = static_cast<const BDF_Glyph*>(a)->encoding;
  OB_Int32 eb = static_cast<const BDF_Glyph*>(b)->encoding;
  return ea < eb ? -1 : ea > eb ? 1 : 0;
}

// Chooses the list for the glyph, appends it there and opens the way for the metric keywords,
// which need kEncoding. A glyph without an encoding is dropped unless the options keep it.
OB_Error GlyphEncoding(Parser* p, char* line, OB_UInt32 length) {
  if (!(p->flags & kGlyph)) return BDF_Err_Encoding_Outside_Glyph;
  OB_Error error = Split(p, line, length);
  if (error) return error;
  BDF_Font* font = p->font;
  OB_Int32 encoding = BDF_Parse_Signed(Field(p->list, 1), nullptr, kDecimal);
  if (encoding >= static_cast<OB_Int32>(BDF_ENCODING_LIMIT)) return OB_Err_Invalid_File_Format;
  // All negative encodings become -1, the one value that the other functions test for.
  if (encoding < 0) encoding = -1;
  if (encoding >= 0) {
    // A repeated encoding does not replace the first glyph: a second ENCODING 65 is handled as
    // unencoded, and the font is marked as modified.
    if (HasBit(p->have, static_cast<OB_UInt32>(encoding))) {
      encoding = -1;
      font->modified = 1;
    } else {
      SetBit(p->have, static_cast<OB_UInt32>(encoding));
    }
  }
  p->glyph_enc = encoding;

  BDF_Glyph* glyph = nullptr;
  if (encoding >= 0) {
    error = AppendGlyph(&font->encoded, kEncodedGrowth, p->memory, &glyph);
    if (error) return error;
    glyph->encoding = encoding;
  } else if (p->opts.keep_unencoded) {
    // Grown geometrically: unencoded glyphs are not limited in number.
    OB_UInt32 growth = font->unencoded.capacity / 2;
    error = AppendGlyph(&font->unencoded, growth > kUnencodedGrowth ? growth : kUnencodedGrowth,
                        p->memory, &glyph);
    if (error) return error;
    // An unencoded glyph gets its index in the list as its encoding.
    glyph->encoding = static_cast<OB_Int32>(font->unencoded.count - 1);
  }
  if (glyph) {
    glyph->name = p->glyph_name;
  } else {
    OB_Memory_Free(p->memory, p->glyph_name);
  }
  // The name now belongs to the glyph or is freed; keeping the pointer would free it a second time
  // at the next STARTCHAR or at the end of the read.
  p->glyph_name = nullptr;
  // Cleared per glyph, so surplus rows and columns are noticed again in the next one.
  p->flags &= ~(kExtraColumns | kExtraRows);
  p->flags |= kEncoding;
  return OB_Err_Ok;
}

void BitmapRow(Parser* p, BDF_Glyph* glyph, const char* line, OB_UInt32 length) {
  BDF_Font* font = p->font;
  // Rows beyond the box height are ignored, but the font counts as modified because data was left
  // out.
  if (p->row >= glyph->bbx.height) {
    if (!(p->flags & kExtraRows)) {
      p->flags |= kExtraRows;
      font->modified = 1;
    }
    return;
  }
  const OB_UInt64 bpr = glyph->bytes_per_row;
  // A glyph with an empty box has no buffer; its rows are counted and otherwise skipped.
  if (!glyph->bitmap || bpr == 0 || (p->row + 1) * bpr > glyph->bitmap_size) {
    p->row++;
    return;
  }
  OB_Byte* out = glyph->bitmap + p->row * bpr;
  // Missing digits at the end of a short row read as 0.
  for (OB_UInt64 i = 0; i < bpr; i++) {
    // Byte i comes from digits 2i and 2i + 1, high half first: "A5" gives 0xA5, and a lone "F"
    // gives 0xF0. A character that is no hex digit counts as 0.
    OB_UInt64 at = 2 * i;
    int high = at < length ? HexValue(line[at]) : 0;
    int low = at + 1 < length ? HexValue(line[at + 1]) : 0;
    out[i] = static_cast<OB_Byte>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
  }
  // Clears the padding bits after the last pixel. A width of 10 at 1 bit per pixel uses 2 bits of
  // its second byte, and the mask 0xC0 keeps those.
  if (glyph->bbx.width) out[bpr - 1] &= kLastByteMask[(glyph->bbx.width * font->bpp) & 7];
  // Another hex digit after the last byte means that the row is too wide; trailing blanks do not
  // count as such.
  if (2 * bpr < length && HexValue(line[2 * bpr]) >= 0 && !(p->flags & kExtraColumns)) {
    p->flags |= kExtraColumns;
    font->modified = 1;
  }
  p->row++;
}

OB_Error GlyphBox(Parser* p, BDF_Glyph* glyph, char* line, OB_UInt32 length) {
  OB_Error error = Split(p, line, length);
  if (error) return error;
  // The keyword and four numbers.
  if (p->list.count < 5) return OB_Err_Invalid_File_Format;
  BDF_BBox& box = glyph->bbx;
  box.width = static_cast<OB_UInt16>(BDF_Parse_Short(Field(p->list, 1), nullptr, kDecimal));
  box.height = static_cast<OB_UInt16>(BDF_Parse_Short(Field(p->list, 2), nullptr, kDecimal));
  box.x_offset = BDF_Parse_Short(Field(p->list, 3), nullptr, kDecimal);
  box.y_offset = BDF_Parse_Short(Field(p->list, 4), nullptr, kDecimal);
  // A height of 16 with a y offset of -4 gives ascent 12 and descent 4.
  box.ascent = Sum16(box.height, box.y_offset);
  box.descent = static_cast<OB_Int16>(-box.y_offset);

  // These extremes over the glyph boxes let FinishFont rebuild the font's bounding box.
  p->maxas = Max16(box.ascent, p->maxas);
  p->maxds = Max16(box.descent, p->maxds);
  p->rbearing = Sum16(box.width, box.x_offset);
  p->maxrb = Max16(p->rbearing, p->maxrb);
  p->minlb = Min16(box.x_offset, p->minlb);
  p->maxlb = Max16(box.x_offset, p->maxlb);

  // Without a DWIDTH line before the box, the glyph advances by its box width. This must precede
  // the correction below, which derives swidth from dwidth.
  if (!(p->flags & kDwidth)) glyph->dwidth = box.width;
  BDF_Font* font = p->font;
  if (p->opts.correct_metrics) {
    OB_UInt16 swidth = ScalableWidth(glyph->dwidth, font);
    if (swidth != glyph->swidth) {
      glyph->swidth = swidth;
      if (p->glyph_enc == -1) {
        // Corrected glyphs are marked in two sets: unencoded ones by list index, encoded ones by
        // encoding. An index past the limit has no bit, so that glyph is corrected without a mark.
        OB_UInt32 position = static_cast<OB_UInt32>(font->unencoded.count - 1);
        if (position < BDF_ENCODING_LIMIT) SetBit(font->umod, position);
      } else {
        SetBit(font->nmod, static_cast<OB_UInt32>(glyph->encoding));
      }
      p->flags |= kSwidthCorrected;
      font->modified = 1;
    }
  }
  p->flags |= kBbx;
  return OB_Err_Ok;
}

OB_Error GlyphBitmap(Parser* p, BDF_Glyph* glyph) {
  if (!(p->flags & kBbx)) return BDF_Err_Bitmap_Before_Box;
  // Rounds up to whole bytes: 10 pixels take 2 bytes at 1 bit each, and 5 bytes at 4 bits each.
  OB_UInt64 bpr = (static_cast<OB_UInt64>(glyph->bbx.width) * p->font->bpp + 7) / 8;
  OB_UInt64 total = bpr * glyph->bbx.height;
  if (total > kMaxBitmapBytes) return BDF_Err_Bitmap_Too_Big;
  OB_Error error = OB_Err_Ok;
  ob::Free(p->memory, glyph->bitmap);
  glyph->bitmap_size = 0;
  // An empty box needs no buffer, so the bitmap stays null and BitmapRow passes over any rows.
  if (total) {
    glyph->bitmap = static_cast<OB_Byte*>(
        OB_Memory_AllocZeroed(p->memory, static_cast<OB_Int32>(total), &error));
    if (error) return error;
  }
  glyph->bytes_per_row = static_cast<OB_UInt32>(bpr);
  glyph->bitmap_size = static_cast<OB_UInt16>(total);
  p->flags |= kBitmap;
  p->row = 0;
  return OB_Err_Ok;
}

OB_Error SectionGlyphs(char* line, OB_UInt32 length, OB_UInt32, BDF_Line_Callback_Slot*,
                       void* client) {
  Parser* p = static_cast<Parser*>(client);
  BDF_Font* font = p->font;

  if (Is(line, "COMMENT")) return AppendCommentLine(font, line, length);
  if (!(p->flags & kGlyphs)) return StartGlyphs(p, line, length);

  // The keywords tested before the bitmap rows all contain a letter that is no hex digit, so a row
  // of digits is never taken for one of them.
  if (Is(line, "ENDFONT")) {
    if (font->encoded.count)
      qsort(font->encoded.glyphs, font->encoded.count, sizeof(BDF_Glyph), CompareEncodings);
    // Clearing this flag is what tells FinishFont that the font was complete.
    p->flags &= ~kStartFont;
    return OB_Err_Ok;
  }
  if (Is(line, "ENDCHAR")) {
    p->glyph_enc = 0;
    p->flags &= ~kGlyphFlags;
    return OB_Err_Ok;
  }
  // Skips the contents of a glyph that is not kept. The test has to come after ENDCHAR, which
  // resets glyph_enc; otherwise the remaining glyphs would be skipped too.
  if ((p->flags & kGlyph) && p->glyph_enc == -1 && !p->opts.keep_unencoded) return OB_Err_Ok;

  if (Is(line, "STARTCHAR")) {
    // A name is still here when the previous STARTCHAR had no ENCODING line.
    ob::Free(p->memory, p->glyph_name);
    OB_Error error = CopyTail(p, line, length, &p->glyph_name);
    if (error) return error;
    p->flags &= ~kGlyphDataFlags;
    p->flags |= kGlyph;
    return OB_Err_Ok;
  }
  if (Is(line, "ENCODING")) return GlyphEncoding(p, line, length);

  // The remaining keywords describe the glyph of the last ENCODING line of this
  // STARTCHAR; without one there is none to describe.
  BDF_Glyph* glyph = (p->flags & kEncoding) ? CurrentGlyph(p) : nullptr;

  if (p->flags & kBitmap) {
    if (glyph) BitmapRow(p, glyph, line, length);
    return OB_Err_Ok;
  }
  if (Is(line, "SWIDTH")) {
    if (!glyph) return BDF_Err_Metrics_Before_Encoding;
    OB_Error error = Split(p, line, length);
    if (error) return error;
    glyph->swidth =
        static_cast<OB_UInt16>(BDF_Parse_Unsigned(Field(p->list, 1), nullptr, kDecimal));
    p->flags |= kSwidth;
    return OB_Err_Ok;
  }
  if (Is(line, "DWIDTH")) {
    if (!glyph) return BDF_Err_Metrics_Before_Encoding;
    OB_Error error = Split(p, line, length);
    if (error) return error;
    glyph->dwidth =
        static_cast<OB_UInt16>(BDF_Parse_Unsigned(Field(p->list, 1), nullptr, kDecimal));
    // A scalable width given earlier in the glyph is kept; otherwise it is derived from the device
    // width.
    if (!(p->flags & kSwidth)) glyph->swidth = ScalableWidth(glyph->dwidth, font);
    p->flags |= kDwidth;
    return OB_Err_Ok;
  }
  if (Is(line, "BBX")) {
    if (!glyph) return BDF_Err_Metrics_Before_Encoding;
    return GlyphBox(p, glyph, line, length);
  }
  if (Is(line, "BITMAP")) {
    if (!glyph) return BDF_Err_Metrics_Before_Encoding;
    return GlyphBitmap(p, glyph);
  }
  return OB_Err_Invalid_File_Format;
}

// ---- property section ------------------------------------------------------------------------

OB_Error StoreMissingMetric(BDF_Font* font, const char* name, OB_Int16 value, OB_Int32* field) {
  // A metric that the font states itself wins. Otherwise the box value goes both into the font's
  // field and into the property list.
  if (BDF_Font_Property_By_Name(font, name)) return OB_Err_Ok;
  *field = value;
  // Room for the longest 16-bit value, "-32768", and its NUL.
  char text[8];
  snprintf(text, sizeof text, "%hd", value);
  font->modified = 1;
  return BDF_Font_Store_Property(font, name, text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

OB_Error SectionProperties(char* line, OB_UInt32 length, OB_UInt32, BDF_Line_Callback_Slot* next,
                           void* client) {
  Parser* p = static_cast<Parser*>(client);
  BDF_Font* font = p->font;

  if (Is(line, "ENDPROPERTIES")) {
    OB_Error error = StoreMissingMetric(font, "FONT_ASCENT", font->bbx.ascent, &font->font_ascent);
    if (!error)
      error = StoreMissingMetric(font, "FONT_DESCENT", font->bbx.descent, &font->font_descent);
    if (error) return error;
    p->flags &= ~kProperties;
    // The header hands over to this section and this section to the glyphs. The header does not
    // accept CHARS, so a font reaches its glyphs through a property section.
    next->func = SectionGlyphs;
    return OB_Err_Ok;
  }
  if (Is(line, "_XFREE86_GLYPH_RANGES")) return OB_Err_Ok;
  if (Is(line, "COMMENT"))
    return BDF_Font_Store_Property(font, "COMMENT",
                                   length >= kCommentSkip ? line + kCommentSkip : "");

  OB_UInt32 name_end = 0;
  while (name_end < length && !IsBlank(line[name_end])) name_end++;
  char* value = line + name_end;
  while (*value && IsBlank(*value)) value++;
  // Written after the value has been found, because the search for the value would stop at this
  // NUL. If the name fills the line, this rewrites the existing terminator.
  line[name_end] = 0;

  BDF_Hash_Node* known = BDF_Hash_Get(&font->proptbl_names, line);
  const BDF_Font_Property* desc = known ? BDF_Property_Description(font, known->data) : nullptr;
  // Text values, and names without a known description, keep their inner spacing and lose one pair
  // of quotes. Other formats are split and joined again, which reduces runs of spaces to one.
  if (!desc || desc->format == BDF_ATOM) {
    if (*value == '"') value++;
    // Blanks after the closing quote go first, so that the quote is at the end when it is tested;
    // blanks inside the quotes stay.
    char* end = value + strlen(value);
    while (end > value && IsBlank(end[-1])) end--;
    if (end > value && end[-1] == '"') end--;
    *end = 0;
  } else {
    OB_Error error = Split(p, value, static_cast<OB_UInt32>(strlen(value)));
    if (error) return error;
    value = BDF_Fields_Concat(&p->list, ' ', nullptr);
  }
  return BDF_Font_Store_Property(font, line, value);
}

// ---- header ------------------------------------------------------------------------------------

OB_Error StartFont(Parser* p) {
  OB_Error error = OB_Err_Ok;
  BDF_Font* font = ob::New<BDF_Font>(p->memory, &error);
  if (error) return error;
  // Stored before the steps that can still fail, so that BDF_Font_Read finds the partly built font
  // and releases it.
  p->font = font;
  p->flags = kStartFont;
  // BDF_Font_Release takes the allocator from the font, so this has to be set before any failure
  // can lead there.
  font->memory = p->memory;
  font->spacing = p->opts.font_spacing;
  font->default_char = -1;
  error = BDF_Names_Setup(font);
  if (!error) error = BDF_Hash_Create(&font->proptbl, p->memory);
  return error;
}

OB_Error SectionHeader(char* line, OB_UInt32 length, OB_UInt32, BDF_Line_Callback_Slot* next,
                       void* client) {
  Parser* p = static_cast<Parser*>(client);
  BDF_Font* font = p->font;

  if (Is(line, "COMMENT")) {
    // Comments ahead of STARTFONT have no font to go to and are dropped.
    if (p->opts.keep_comments && font) return AppendCommentLine(font, line, length);
    return OB_Err_Ok;
  }
  if (!(p->flags & kStartFont)) {
    if (!Is(line, "STARTFONT")) return BDF_Err_Not_Startfont;
    return StartFont(p);
  }

  if (Is(line, "STARTPROPERTIES")) {
    OB_Error error = Split(p, line, length);
    if (error) return error;
    p->count = BDF_Parse_Unsigned(Field(p->list, 1), nullptr, kDecimal);
    // The array grows when a font announces too few; a property takes at least
    // two bytes of the file, which bounds what an announcement may reserve.
    OB_UInt32 capacity = p->count;
    // In a stream of 1000 bytes, an announcement of a million properties reserves 500.
    if (capacity > p->stream_size / 2) capacity = p->stream_size / 2;
    if (capacity > 0x7FFFFFFF / sizeof(BDF_Font_Property)) return OB_Err_Out_Of_Memory;
    ob::Free(p->memory, font->props);
    font->props_size = 0;
    font->props =
        ob::NewArray<BDF_Font_Property>(p->memory, static_cast<OB_Int32>(capacity), &error);
    if (error) return error;
    // Stays 0 until the array exists, so the size never promises entries that were not allocated.
    font->props_size = capacity;
    p->flags |= kProperties;
    next->func = SectionProperties;
    return OB_Err_Ok;
  }
  if (Is(line, "FONTBOUNDINGBOX")) {
    // Together with the check under SIZE this enforces the order FONT, SIZE, FONTBOUNDINGBOX.
    if (!(p->flags & kSize)) return BDF_Err_Box_Before_Size;
    OB_Error error = Split(p, line, length);
    if (error) return error;
    if (p->list.count < 5) return OB_Err_Invalid_File_Format;
    BDF_BBox& box = font->bbx;
    box.width = static_cast<OB_UInt16>(BDF_Parse_Short(Field(p->list, 1), nullptr, kDecimal));
    box.height = static_cast<OB_UInt16>(BDF_Parse_Short(Field(p->list, 2), nullptr, kDecimal));
    box.x_offset = BDF_Parse_Short(Field(p->list, 3), nullptr, kDecimal);
    box.y_offset = BDF_Parse_Short(Field(p->list, 4), nullptr, kDecimal);
    box.ascent = Sum16(box.height, box.y_offset);
    box.descent = static_cast<OB_Int16>(-box.y_offset);
    p->flags |= kFontBox;
    return OB_Err_Ok;
  }
  // Tested after FONTBOUNDINGBOX, which begins with the same four letters and would match here.
  if (Is(line, "FONT")) {
    char* name = nullptr;
    OB_Error error = CopyTail(p, line, length, &name);
    if (error) return error;
    ob::Free(p->memory, font->name);
    // The font owns the name from here on, so an error from GuessSpacing does not leak it.
    font->name = name;
    error = GuessSpacing(font, name, p->opts.font_spacing);
    if (error) return error;
    p->flags |= kFont;
    return OB_Err_Ok;
  }
  if (Is(line, "SIZE")) {
    if (!(p->flags & kFont)) return BDF_Err_Size_Before_Font;
    OB_Error error = Split(p, line, length);
    if (error) return error;
    if (p->list.count < 4) return OB_Err_Invalid_File_Format;
    font->point_size =
        static_cast<OB_Int32>(BDF_Parse_Unsigned(Field(p->list, 1), nullptr, kDecimal));
    font->resolution_x =
        static_cast<OB_Int32>(BDF_Parse_Unsigned(Field(p->list, 2), nullptr, kDecimal));
    font->resolution_y =
        static_cast<OB_Int32>(BDF_Parse_Unsigned(Field(p->list, 3), nullptr, kDecimal));
    font->bpp = 1;
    // The depth is an optional fifth field; without it the font has 1 bit per pixel.
    if (p->list.count == 5)
      font->bpp =
          RoundDepth(static_cast<OB_UInt16>(BDF_Parse_Short(Field(p->list, 4), nullptr, kDecimal)));
    p->flags |= kSize;
    return OB_Err_Ok;
  }
  return OB_Err_Invalid_File_Format;
}

// Glyphs that never had a BITMAP line are blank: they keep no buffer (the driver
// gives them a zeroed one), but their size is known and bounded like any other.
OB_Error SizeBlankGlyphs(BDF_Glyph_List* list, OB_UInt16 bpp) {
  for (OB_UInt32 i = 0; i < list->count; i++) {
    BDF_Glyph& glyph = list->glyphs[i];
    // A null bitmap also occurs after a BITMAP line with an empty box; the sizes then come out as
    // 0 again.
    if (glyph.bitmap) continue;
    OB_UInt64 bpr = (static_cast<OB_UInt64>(glyph.bbx.width) * bpp + 7) / 8;
    OB_UInt64 total = bpr * glyph.bbx.height;
    if (total > kMaxBitmapBytes) return BDF_Err_Bitmap_Too_Big;
    glyph.bytes_per_row = static_cast<OB_UInt32>(bpr);
    glyph.bitmap_size = static_cast<OB_UInt16>(total);
  }
  return OB_Err_Ok;
}

OB_Error FinishFont(Parser* p) {
  BDF_Font* font = p->font;
  // Taken from the box as the header gave it, before the correction below may change the width.
  if (font->spacing != BDF_PROPORTIONAL) font->monowidth = font->bbx.width;
  OB_UInt64 glyphs = static_cast<OB_UInt64>(font->encoded.count) + font->unencoded.count;
  // A wrong CHARS count is no error. Glyphs that were dropped for want of an encoding also make
  // the numbers differ.
  if (glyphs != p->count) font->modified = 1;

  // Without glyphs the smallest left bearing would still be its start value of 32767, so the
  // header's box is left alone.
  if (p->opts.correct_metrics && glyphs > 0) {
    BDF_BBox& box = font->bbx;
    // From the leftmost to the rightmost edge over all glyphs: a smallest offset of -1 and a
    // largest right edge of 9 give a width of 10.
    OB_UInt16 width = static_cast<OB_UInt16>(p->maxrb - p->minlb);
    if (box.width != width) {
      box.width = width;
      font->modified = 1;
    }
    if (box.x_offset != p->minlb) {
      box.x_offset = p->minlb;
      font->modified = 1;
    }
    if (box.ascent != p->maxas) {
      box.ascent = p->maxas;
      font->modified = 1;
    }
    if (box.descent != p->maxds) {
      box.descent = p->maxds;
      // The y offset mirrors the descent, so it changes with it: a descent of 4 gives -4.
      box.y_offset = static_cast<OB_Int16>(-p->maxds);
      font->modified = 1;
    }
    if (box.ascent + box.descent != box.height)
      box.height = static_cast<OB_UInt16>(box.ascent + box.descent);
  }

  // ENDFONT never came; the CHARS flag tells which part the input ended in.
  if (p->flags & kStartFont)
    return (p->flags & kGlyphs) ? BDF_Err_End_In_Glyphs : BDF_Err_End_In_Header;

  if (font->comments_len > 0) {
    // Appending an empty text adds one newline, which becomes the terminating NUL; the length is
    // then reduced so that it does not count it.
    OB_Error error = AppendComment(font, "", 0);
    if (error) return error;
    font->comments[font->comments_len - 1] = 0;
    font->comments_len--;
  }
  OB_Error error = SizeBlankGlyphs(&font->encoded, font->bpp);
  if (!error) error = SizeBlankGlyphs(&font->unencoded, font->bpp);
  return error;
}

// A glyph owns its name and its bitmap, so both go before the array that holds the pointers.
void ReleaseGlyphs(BDF_Glyph_List* list, OB_Memory memory) {
  for (OB_UInt32 i = 0; i < list->count; i++) {
    ob::Free(memory, list->glyphs[i].name);
    ob::Free(memory, list->glyphs[i].bitmap);
  }
  ob::Free(memory, list->glyphs);
  *list = BDF_Glyph_List();
}

}  // namespace

OB_Error BDF_Font_Read(OB_Stream stream, OB_Memory memory, const BDF_Options* options,
                       BDF_Font** afont) {
  *afont = nullptr;
  OB_Error error = OB_Err_Ok;
  Parser* p = ob::New<Parser>(memory, &error);
  if (error) return error;
  p->memory = memory;
  p->minlb = kNoLeftBearing;
  // The options are copied, so the caller's structure is not needed after this line.
  p->opts = options ? *options : kDefaultOptions;
  p->stream_size = stream->size;
  BDF_Fields_Setup(&p->list, memory);

  OB_UInt32 line_number = 0;
  // SectionHeader takes the first line, and later sections install themselves through the slot.
  // FinishFont runs only when the whole scan succeeded.
  error = BDF_Lines_Scan(stream, memory, SectionHeader, p, &line_number);
  // No font exists when the input had no line to act on, for example when it is empty or holds
  // just comments.
  if (!error) error = p->font ? FinishFont(p) : OB_Err_Invalid_File_Format;

  BDF_Font* font = p->font;
  // Still set when the input ended between STARTCHAR and ENCODING.
  OB_Memory_Free(memory, p->glyph_name);
  BDF_Fields_Release(&p->list);
  OB_Memory_Free(memory, p);
  if (error) {
    if (font) {
      // Releases the contents but not the structure, which has to be freed separately; *afont
      // stays null.
      BDF_Font_Release(font);
      OB_Memory_Free(memory, font);
    }
    return error;
  }
  *afont = font;
  return OB_Err_Ok;
}

// Accepts null and fonts that were only partly read. The structure itself remains the caller's to
// free.
void BDF_Font_Release(BDF_Font* font) {
  if (!font) return;
  OB_Memory memory = font->memory;
  ob::Free(memory, font->name);
  BDF_Hash_Destroy(&font->proptbl, memory);
  ob::Free(memory, font->comments);
  // Just the entries in use are visited, and of these only atoms have a text of their own to free.
  for (OB_UInt32 i = 0; i < font->props_used; i++)
    if (font->props[i].format == BDF_ATOM) ob::Free(memory, font->props[i].value.atom);
  ob::Free(memory, font->props);
  font->props_used = font->props_size = 0;
  ReleaseGlyphs(&font->encoded, memory);
  ReleaseGlyphs(&font->unencoded, memory);
  ReleaseGlyphs(&font->overflow, memory);
  BDF_Hash_Destroy(&font->proptbl_names, memory);
  for (OB_UInt32 i = 0; i < font->nuser_props; i++) {
    // The names of user properties are owned by the font, whatever the format of the value.
    OB_Memory_Free(memory, font->user_props[i].name);
    if (font->user_props[i].format == BDF_ATOM) ob::Free(memory, font->user_props[i].value.atom);
  }
  ob::Free(memory, font->user_props);
  font->nuser_props = 0;
}
