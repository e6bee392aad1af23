// The AFM reader: a line tokenizer over the metrics text and the parse of what
// the engine uses (CID flag, FontBBox, Ascender, Descender, track kerning and
// kerning pairs); character metrics are skipped.
#include <string.h>

#include <algorithm>

#include "engine/memory.h"
#include "psaux/psaux_internal.h"

namespace {

// Pulls keys and values out of AFM text in one forward pass and stores them in the caller's
// PS_MetricsFile. AfmBegin sets up the stream, the caller then fills in metrics and, for glyph
// lookup, get_index, AfmReadMetrics runs the parse, and AfmFinish frees the stream. Section
// parsers fetch a line's key through NextKeyId and its values through ReadValues. Between these
// calls the stream's status carries what ended the last token, so a value read stops at the end of
// its line and the next key search knows whether a rest of line must be skipped.
constexpr int kEndOfFile = -1;
constexpr OB_Byte kEndOfFileByte = 0x1A;
constexpr int kMaxValues = 5;

// The key table, in the order of its numbers.
constexpr const char* kKeys[PS_AFM_KEY_COUNT] = {
    "Ascender",
    "AxisLabel",
    "AxisType",
    "B",
    "BlendAxisTypes",
    "BlendDesignMap",
    "BlendDesignPositions",
    "C",
    "CC",
    "CH",
    "CapHeight",
    "CharWidth",
    "CharacterSet",
    "Characters",
    "Descender",
    "EncodingScheme",
    "EndAxis",
    "EndCharMetrics",
    "EndComposites",
    "EndDirection",
    "EndFontMetrics",
    "EndKernData",
    "EndKernPairs",
    "EndTrackKern",
    "EscChar",
    "FamilyName",
    "FontBBox",
    "FontName",
    "FullName",
    "IsBaseFont",
    "IsCIDFont",
    "IsFixedPitch",
    "IsFixedV",
    "ItalicAngle",
    "KP",
    "KPH",
    "KPX",
    "KPY",
    "L",
    "MappingScheme",
    "MetricsSets",
    "N",
    "Notice",
    "PCC",
    "StartAxis",
    "StartCharMetrics",
    "StartComposites",
    "StartDirection",
    "StartFontMetrics",
    "StartKernData",
    "StartKernPairs",
    "StartKernPairs0",
    "StartKernPairs1",
    "StartTrackKern",
    "StdHW",
    "StdVW",
    "TrackKern",
    "UnderlinePosition",
    "UnderlineThickness",
    "VV",
    "VVector",
    "Version",
    "W",
    "W0",
    "W0X",
    "W0Y",
    "W1",
    "W1X",
    "W1Y",
    "WX",
    "WY",
    "Weight",
    "WeightVector",
    "XHeight",
};

// Each number is the key's position in kKeys, which is what PS_AFM_Tokenize returns; inserting a
// string into the table shifts the numbers of the keys after it.
enum Key {
  kAscender = 0,
  kDescender = 14,
  kEndCharMetrics = 17,
  kEndFontMetrics = 20,
  kEndKernData = 21,
  kEndKernPairs = 22,
  kEndTrackKern = 23,
  kFontBBox = 26,
  kIsCIDFont = 30,
  kKP = 34,
  kKPX = 36,
  kKPY = 37,
  kMetricsSets = 40,
  kStartCharMetrics = 45,
  kStartFontMetrics = 48,
  kStartKernData = 49,
  kStartKernPairs = 50,
  kStartKernPairs0 = 51,
  kStartTrackKern = 53,
  kTrackKern = 56,
};

enum ValueKind { kString = 0, kName = 1, kFixed = 2, kInteger = 3, kBoolean = 4, kIndex = 5 };

// The caller sets kind before ReadValues, which uses it to choose both how the token is read and
// which union member is filled. For kString and kName that is a fresh copy from the parser's
// memory.
struct Value {
  int kind;
  union {
    char* s;
    OB_Fixed f;
    OB_Int32 i;
    OB_Bool b;
  };
};

// ---- the tokenizer ------------------------------------------------------------------------

// The next character, or kEndOfFile at the limit or on 0x1A (which stays unread,
// so that the end is final).
int GetChar(PS_AFM_Stream* stream) {
  if (stream->cursor >= stream->limit || *stream->cursor == kEndOfFileByte) return kEndOfFile;
  return *stream->cursor++;
}

inline bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Leaves either the cursor on a token's first character with the status unchanged, or a status
// telling which terminator was met. The early return keeps reads from running past a column or
// line that has already ended.
void SkipSpaces(PS_AFM_Stream* stream) {
  if (stream->status >= PS_AFM_STATUS_END_OF_COLUMN) return;
  for (;;) {
    const OB_Byte* before = stream->cursor;
    int c = GetChar(stream);
    if (c == ' ' || c == '\t') continue;
    if (IsLineEnd(c))
      stream->status = PS_AFM_STATUS_END_OF_LINE;
    else if (c == ';')
      stream->status = PS_AFM_STATUS_END_OF_COLUMN;
    else if (c == kEndOfFile)
      stream->status = PS_AFM_STATUS_END_OF_FILE;
    else
      stream->cursor = before;  // the token's first character
    return;
  }
}

// A key or value: up to the next space, tab, line end, ';' or the end.
const char* ReadOne(PS_AFM_Stream* stream, OB_UInt32* length) {
  SkipSpaces(stream);
  // The >= tests rely on the status values rising from normal through end of column and end of
  // line to end of file.
  if (stream->status >= PS_AFM_STATUS_END_OF_COLUMN) return nullptr;
  const OB_Byte* start = stream->cursor;
  const OB_Byte* end = start;
  for (;;) {
    // Taken before the character is read, so the terminator is consumed but not counted in the
    // length.
    end = stream->cursor;
    int c = GetChar(stream);
    if (c == ' ' || c == '\t') break;
    if (IsLineEnd(c)) {
      stream->status = PS_AFM_STATUS_END_OF_LINE;
      break;
    }
    if (c == ';') {
      stream->status = PS_AFM_STATUS_END_OF_COLUMN;
      break;
    }
    if (c == kEndOfFile) {
      stream->status = PS_AFM_STATUS_END_OF_FILE;
      break;
    }
  }
  *length = static_cast<OB_UInt32>(end - start);
  return reinterpret_cast<const char*>(start);
}

// The rest of the line.
const char* ReadString(PS_AFM_Stream* stream, OB_UInt32* length) {
  SkipSpaces(stream);
  // An ended column does not stop this read and a later ';' is plain text, so NextKey can use it
  // to drop the remaining columns of a line.
  if (stream->status >= PS_AFM_STATUS_END_OF_LINE) return nullptr;
  const OB_Byte* start = stream->cursor;
  const OB_Byte* end = start;
  for (;;) {
    end = stream->cursor;
    int c = GetChar(stream);
    if (IsLineEnd(c)) {
      stream->status = PS_AFM_STATUS_END_OF_LINE;
      break;
    }
    if (c == kEndOfFile) {
      stream->status = PS_AFM_STATUS_END_OF_FILE;
      break;
    }
  }
  *length = static_cast<OB_UInt32>(end - start);
  return reinterpret_cast<const char*>(start);
}

// The first key of the next line that has one; null at the end of the text.
const char* NextKey(PS_AFM_Stream* stream, OB_UInt32* length) {
  for (;;) {
    // If the last read stopped inside a line, its rest is dropped first; if it already consumed
    // the line end, skipping here would lose a whole line.
    if (stream->status < PS_AFM_STATUS_END_OF_LINE) {
      OB_UInt32 ignored = 0;
      ReadString(stream, &ignored);
    }
    stream->status = PS_AFM_STATUS_NORMAL;
    const char* key = ReadOne(stream, length);
    if (key) return key;
    if (stream->status != PS_AFM_STATUS_END_OF_LINE) return nullptr;
  }
}

// found separates the end of the text from a key that is present but not in the table; both return
// PS_AFM_KEY_UNKNOWN.
OB_Int32 NextKeyId(PS_AFM_Stream* stream, bool* found) {
  OB_UInt32 length = 0;
  const char* key = NextKey(stream, &length);
  *found = key != nullptr;
  return key ? PS_AFM_Tokenize(key, length) : PS_AFM_KEY_UNKNOWN;
}

// ---- values ----------------------------------------------------------------------------

char* CopyText(OB_Memory memory, const char* text, OB_UInt32 length) {
  // Keeps length + 1 within OB_Int32: the longest text accepted is 0x7FFFFFFE bytes, which needs
  // 0x7FFFFFFF with its zero.
  if (length >= 0x7FFFFFFF) return nullptr;
  OB_Error error = OB_Err_Ok;
  char* copy =
      static_cast<char*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(length + 1), &error));
  if (copy) {
    memcpy(copy, text, length);
    copy[length] = '\0';
  }
  return copy;
}

// Fills values in order and returns how many were read. It stops early when the line or column
// ends, so callers compare the result with the count they need.
int ReadValues(PS_AFM_Parser* parser, Value* values, int n) {
  if (n > kMaxValues) return 0;
  PS_AFM_Stream* stream = parser->stream;
  int i = 0;
  for (; i < n; i++) {
    Value* value = &values[i];
    OB_UInt32 length = 0;
    const char* text =
        value->kind == kString ? ReadString(stream, &length) : ReadOne(stream, &length);
    if (!text) break;
    // The converters take the address of their start pointer, so they get a local one; last bounds
    // them because the text has no terminating zero.
    OB_Byte* first = reinterpret_cast<OB_Byte*>(const_cast<char*>(text));
    OB_Byte* last = first + length;
    switch (value->kind) {
      case kString:
      case kName: {
        char* copy = CopyText(parser->memory, text, length);
        if (copy) value->s = copy;
        break;
      }
      case kFixed:
        value->f = PS_Conv_ToFixed(&first, last, 0);
        break;
      case kInteger:
        value->i = PS_Conv_ToInt(&first, last);
        break;
      case kBoolean:
        // Only the exact word "true" counts; "True" gives false.
        value->b = length == 4 && memcmp(text, "true", 4) == 0;
        break;
      case kIndex:
        value->i = parser->get_index ? parser->get_index(text, length, parser->user_data) : 0;
        break;
      default:
        break;
    }
  }
  return i;
}

OB_Error ReadInt(PS_AFM_Parser* parser, OB_Int32* result) {
  Value value = {};
  value.kind = kInteger;
  if (ReadValues(parser, &value, 1) != 1) return OB_Err_Syntax_Error;
  *result = value.i;
  return OB_Err_Ok;
}

// Entries the rest of the text can hold at most (a line per entry, `min_line`
// bytes at least): a count from the file never allocates beyond that.
OB_UInt32 EntriesThatFit(const PS_AFM_Stream* stream, OB_Int32 count, OB_UInt32 min_line) {
  if (count <= 0) return 0;
  // With 190 bytes left and a shortest line of 19 the room is 190 / 19 + 1 = 11, so a declared
  // 5000 is cut to 11 and a declared 6 stays 6.
  OB_UInt64 room = static_cast<OB_UInt64>(stream->limit - stream->cursor) / min_line + 1;
  return static_cast<OB_UInt32>(std::min<OB_UInt64>(static_cast<OB_UInt64>(count), room));
}

// ---- sections --------------------------------------------------------------------------------

OB_Error SkipSection(PS_AFM_Stream* stream, OB_Int32 lines, OB_Int32 end1, OB_Int32 end2) {
  OB_UInt32 length = 0;
  for (OB_Int32 i = 0; i < lines; i++)
    if (!NextKey(stream, &length)) return OB_Err_Syntax_Error;
  for (;;) {
    bool found = false;
    OB_Int32 key = NextKeyId(stream, &found);
    if (!found) return OB_Err_Syntax_Error;
    if (key == end1 || key == end2) return OB_Err_Ok;
  }
}

constexpr OB_UInt32 kShortestTrackLine = 19;  // "TrackKern 0 0 0 0 0"
constexpr OB_UInt32 kShortestPairLine = 8;    // "KP a b 0"

// Reads a section's declared count and replaces the section's array with one of as
// many entries as the declared count and the rest of the text allow (a second
// section of the same kind replaces the first).
template <typename Entry>
OB_Error ReserveSection(PS_AFM_Parser* parser, OB_UInt32 shortest_line, Entry** entries,
                        OB_UInt32* capacity) {
  OB_Int32 declared = 0;
  if (ReadInt(parser, &declared)) return OB_Err_Syntax_Error;
  *capacity = EntriesThatFit(parser->stream, declared, shortest_line);
  ob::Free(parser->memory, *entries);
  // A count of zero or less allocates nothing, and the first entry line then fails the caller's
  // check against capacity.
  if (*capacity == 0) return OB_Err_Ok;
  OB_Error error = OB_Err_Ok;
  *entries = ob::NewArray<Entry>(
      parser->memory, static_cast<OB_Int32>(std::min<OB_UInt32>(*capacity, 0x7FFFFFFF)), &error);
  return error;
}

OB_Error ParseTrackKern(PS_AFM_Parser* parser) {
  PS_MetricsFile* metrics = parser->metrics;
  OB_UInt32 capacity = 0;
  // Cleared before ReserveSection frees the old array, so an early error cannot leave a count for
  // entries that are gone.
  metrics->NumTrackKern = 0;
  if (OB_Error error = ReserveSection(parser, kShortestTrackLine, &metrics->TrackKerns, &capacity))
    return error;
  OB_UInt32 read = 0;
  for (;;) {
    bool found = false;
    OB_Int32 key = NextKeyId(parser->stream, &found);
    if (!found) return OB_Err_Syntax_Error;
    switch (key) {
      case kTrackKern: {
        if (read >= capacity) return OB_Err_Syntax_Error;
        Value values[5] = {};
        values[0].kind = kInteger;
        for (int k = 1; k < 5; k++) values[k].kind = kFixed;
        if (ReadValues(parser, values, 5) < 5) return OB_Err_Syntax_Error;
        PS_TrackKernEntry* entry = &metrics->TrackKerns[read++];
        entry->degree = values[0].i;
        entry->min_ptsize = values[1].f;
        entry->min_kern = values[2].f;
        entry->max_ptsize = values[3].f;
        entry->max_kern = values[4].f;
        // With a negative degree a positive minimum kern changes sign: degree -1 with 0.5 stores
        // -0.5. The maximum kern is stored as read.
        if (entry->degree < 0 && entry->min_kern > 0) entry->min_kern = -entry->min_kern;
        break;
      }
      case kEndTrackKern:
      case kEndKernData:
      case kEndFontMetrics:
        // Set only once the section has ended, so a failure half way leaves the count at 0.
        metrics->NumTrackKern = read;
        return OB_Err_Ok;
      // Words outside the key table are passed over with their line, while a known key that has no
      // case here fails the parse.
      case PS_AFM_KEY_UNKNOWN:
        break;
      default:
        return OB_Err_Syntax_Error;
    }
  }
}

// Indices 3 and 7 give 0x00030007, so for 16-bit indices sorting by key orders pairs by first
// glyph and then by second.
OB_UInt32 PairKey(const PS_KernPairEntry& pair) { return (pair.index1 << 16) | pair.index2; }

bool PairBefore(const PS_KernPairEntry& a, const PS_KernPairEntry& b) {
  OB_UInt32 ka = PairKey(a), kb = PairKey(b);
  // Different pairs can share a key: (0, 0x10001) and (1, 1) both give 0x00010001, so the later
  // fields must decide.
  if (ka != kb) return ka < kb;
  // Equal keys keep a fixed order whatever the sort does.
  if (a.index1 != b.index1) return a.index1 < b.index1;
  if (a.index2 != b.index2) return a.index2 < b.index2;
  if (a.x != b.x) return a.x < b.x;
  return a.y < b.y;
}

OB_Error ParseKernPairs(PS_AFM_Parser* parser) {
  PS_MetricsFile* metrics = parser->metrics;
  OB_UInt32 capacity = 0;
  metrics->NumKernPair = 0;
  if (OB_Error error = ReserveSection(parser, kShortestPairLine, &metrics->KernPairs, &capacity))
    return error;
  OB_UInt32 read = 0;
  for (;;) {
    bool found = false;
    OB_Int32 key = NextKeyId(parser->stream, &found);
    if (!found) return OB_Err_Syntax_Error;
    switch (key) {
      case kKP:
      case kKPX:
      case kKPY: {
        if (read >= capacity) return OB_Err_Syntax_Error;
        Value values[4] = {};
        values[0].kind = kIndex;
        values[1].kind = kIndex;
        values[2].kind = kInteger;
        values[3].kind = kInteger;
        int n = ReadValues(parser, values, 4);
        if (n < 3) return OB_Err_Syntax_Error;
        PS_KernPairEntry* pair = &metrics->KernPairs[read++];
        pair->index1 = static_cast<OB_UInt32>(values[0].i);
        pair->index2 = static_cast<OB_UInt32>(values[1].i);
        pair->x = key == kKPY ? 0 : values[2].i;
        // "KPX a b 5" stores (5, 0), "KPY a b 5" stores (0, 5), "KP a b 5 6" stores (5, 6) and "KP
        // a b 5" stores (5, 0).
        pair->y = key == kKPY ? values[2].i : (key == kKP && n == 4 ? values[3].i : 0);
        break;
      }
      case kEndKernPairs:
      case kEndKernData:
      case kEndFontMetrics:
        metrics->NumKernPair = read;
        // Sorts only the entries read, not the whole reserved array; repeated pairs are kept and
        // end up side by side.
        std::sort(metrics->KernPairs, metrics->KernPairs + read, PairBefore);
        return OB_Err_Ok;
      case PS_AFM_KEY_UNKNOWN:
        break;
      default:
        return OB_Err_Syntax_Error;
    }
  }
}

// The section parsers consume their own end key, so after one returns the loop resumes with the
// key that follows it.
OB_Error ParseKernData(PS_AFM_Parser* parser) {
  for (;;) {
    bool found = false;
    OB_Int32 key = NextKeyId(parser->stream, &found);
    if (!found) return OB_Err_Syntax_Error;
    OB_Error error = OB_Err_Ok;
    switch (key) {
      case kStartTrackKern:
        error = ParseTrackKern(parser);
        break;
      case kStartKernPairs:
      case kStartKernPairs0:
        error = ParseKernPairs(parser);
        break;
      case kEndKernData:
      case kEndFontMetrics:
        return OB_Err_Ok;
      case PS_AFM_KEY_UNKNOWN:
        break;
      default:
        return OB_Err_Syntax_Error;
    }
    if (error) return error;
  }
}

// Drops the kerning a failed parse may have left half done, along with the CID flag. The bounding
// box, ascender and descender keep whatever was stored.
void ReleaseKerning(PS_AFM_Parser* parser) {
  PS_MetricsFile* metrics = parser->metrics;
  ob::Free(parser->memory, metrics->TrackKerns);
  metrics->NumTrackKern = 0;
  ob::Free(parser->memory, metrics->KernPairs);
  metrics->NumKernPair = 0;
  metrics->IsCIDFont = 0;
}

// Reads `n` fixed values of the current line into out; 160 unless all are there.
OB_Error ReadFixedValues(PS_AFM_Parser* parser, OB_Fixed* out, int n) {
  // n must not exceed the four slots here; ReadValues itself would allow five.
  Value values[4] = {};
  for (int k = 0; k < n; k++) values[k].kind = kFixed;
  if (ReadValues(parser, values, n) != n) return OB_Err_Syntax_Error;
  // Copied only after the full count is known, so out is untouched on failure.
  for (int k = 0; k < n; k++) out[k] = values[k].f;
  return OB_Err_Ok;
}

// The keys after "StartFontMetrics". A failure in the character metrics sets
// *in_char_metrics: that one leaves the kerning arrays alone.
OB_Error ParseMetrics(PS_AFM_Parser* parser, bool* in_char_metrics) {
  PS_AFM_Stream* stream = parser->stream;
  PS_MetricsFile* metrics = parser->metrics;
  for (;;) {
    bool found = false;
    OB_Int32 key = NextKeyId(stream, &found);
    if (!found) return OB_Err_Syntax_Error;
    switch (key) {
      case kMetricsSets: {
        OB_Int32 sets = 0;
        if (ReadInt(parser, &sets)) return OB_Err_Syntax_Error;
        if (sets != 0 && sets != 2) return OB_Err_Unimplemented_Feature;
        break;
      }
      case kIsCIDFont: {
        Value value = {};
        value.kind = kBoolean;
        if (ReadValues(parser, &value, 1) != 1) return OB_Err_Syntax_Error;
        metrics->IsCIDFont = value.b;
        break;
      }
      case kFontBBox: {
        OB_Fixed box[4];
        if (ReadFixedValues(parser, box, 4)) return OB_Err_Syntax_Error;
        metrics->FontBBox = {box[0], box[1], box[2], box[3]};
        break;
      }
      case kAscender:
        if (ReadFixedValues(parser, &metrics->Ascender, 1)) return OB_Err_Syntax_Error;
        break;
      case kDescender:
        if (ReadFixedValues(parser, &metrics->Descender, 1)) return OB_Err_Syntax_Error;
        break;
      case kStartCharMetrics: {
        OB_Int32 lines = 0;
        OB_Error error = ReadInt(parser, &lines);
        if (!error) error = SkipSection(stream, lines, kEndCharMetrics, kEndFontMetrics);
        if (error) {
          *in_char_metrics = true;
          return error;
        }
        break;
      }
      case kStartKernData:
        // Kerning ends the parse: its result is returned at once, so keys after the kerning data
        // are not read.
        return ParseKernData(parser);
      case kEndFontMetrics:
        return OB_Err_Ok;
      // Unlike in the kerning sections, keys without a case here are skipped, whether known or
      // not.
      default:
        break;
    }
  }
}

// ---- the operations -------------------------------------------------------------------

OB_Error AfmBegin(PS_AFM_Parser* parser, OB_Memory memory, const OB_Byte* base,
                  const OB_Byte* limit) {
  OB_Error error = OB_Err_Ok;
  PS_AFM_Stream* stream = ob::New<PS_AFM_Stream>(memory, &error);
  if (error) return error;
  // The text is not copied, so it must stay valid until the parse is done.
  stream->cursor = base;
  stream->base = base;
  stream->limit = limit;
  stream->status = PS_AFM_STATUS_END_OF_LINE;  // the first key search keeps the first line
  parser->memory = memory;
  parser->stream = stream;
  // The caller must set metrics before reading, or AfmReadMetrics refuses; get_index may stay
  // null, and names then map to index 0.
  parser->metrics = nullptr;
  parser->get_index = nullptr;
  parser->user_data = nullptr;
  return OB_Err_Ok;
}

void AfmFinish(PS_AFM_Parser* parser) { ob::Free(parser->memory, parser->stream); }

OB_Error AfmReadMetrics(PS_AFM_Parser* parser) {
  if (!parser->metrics) return OB_Err_Invalid_Argument;
  OB_UInt32 length = 0;
  const char* key = NextKey(parser->stream, &length);
  bool in_char_metrics = false;
  OB_Error error = OB_Err_Unknown_File_Format;
  // The first key must be this word in full; the length test rules out shortened forms, which
  // PS_AFM_Tokenize would match.
  if (key && length == 16 && strncmp(key, "StartFontMetrics", 16) == 0)
    error = ParseMetrics(parser, &in_char_metrics);
  if (error && !in_char_metrics) ReleaseKerning(parser);
  return error;
}

}  // namespace

// Finds the run of table entries that share the token's first letter and compares only within it,
// so equal first letters must stay together in kKeys. The comparison covers the token's length, so
// a key must stand before longer keys that begin with it: "KP" gives 34 because it precedes KPH,
// KPX and KPY.
OB_Int32 PS_AFM_Tokenize(const char* text, OB_UInt32 length) {
  if (length == 0) return PS_AFM_KEY_UNKNOWN;
  for (OB_Int32 n = 0; n < PS_AFM_KEY_COUNT; n++) {
    if (kKeys[n][0] != text[0]) continue;
    for (; n < PS_AFM_KEY_COUNT && kKeys[n][0] == text[0]; n++)
      if (strncmp(kKeys[n], text, length) == 0) return n;
    break;
  }
  return PS_AFM_KEY_UNKNOWN;
}

// A const object at namespace scope has internal linkage by default; extern makes the table
// visible to other sources.
extern const PS_AFM_Ops PS_AFM_Funcs = {AfmBegin, AfmFinish, AfmReadMetrics};
