// The CIDFont loader: the header check and the search for "StartData", the keyword
// table of the CIDFont and its font dictionaries, the FDArray, FontMatrix and
// ExpansionFactor callbacks, the conversion of hexadecimal data, and the
// subroutines of every font dictionary.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT || OMBREL_LEVEL_LEGACY
#include <stddef.h>
#include <string.h>

#include "cid/cid_objects.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/fixed_point.h"
#include "psaux/text.h"

namespace cfg = ombrel::build;

namespace {

constexpr OB_Int32 kBBoxCoordinates = 4;
constexpr char kHeader[] = "%!PS-Adobe-3.0 Resource-CIDFont";
// The terminating null is left out of each length, since the words are compared with file bytes
// that have no terminator.
constexpr OB_UInt32 kHeaderLength = sizeof kHeader - 1;
constexpr char kStartData[] = "StartData";
constexpr OB_UInt32 kStartDataLength = sizeof kStartData - 1;
constexpr char kSfnts[] = "/sfnts";
constexpr OB_UInt32 kSfntsLength = sizeof kSfnts - 1;
// The data begins this far after the start of the word found.
constexpr OB_UInt32 kStartDataSkip = 10;
// Each skip is the word's length plus one, 9 + 1 and 6 + 1: the single separator after the word is
// counted as text, and the data starts right behind it.
constexpr OB_UInt32 kSfntsSkip = 7;
// The search reads a first chunk of this size, then kSearchChunk at a time, with
// the last kSearchKeep bytes of a chunk in front of the next.
constexpr OB_UInt32 kSearchFirst = 266;
// The kept bytes and one chunk must fit the search buffer, which has the size of the first chunk:
// 10 + 256 = 266. Raising one of these means raising the first as well.
constexpr OB_UInt32 kSearchChunk = 256;
// This must be at least 8, one less than the length of "StartData", or a word cut by a chunk's end
// would be missed.
constexpr OB_UInt32 kSearchKeep = 10;
// Stands two tokens before "StartData" in a font with hexadecimal data, with the length between
// them: "(Hex) 5000 StartData".
constexpr char kHexToken[] = "(Hex)";
constexpr char kFontDictMarker[] = "%ADOBeginFontDict";
constexpr OB_UInt32 kFontDictMarkerLength = sizeof kFontDictMarker - 1;
// Longer names are passed over without a table search. The longest keyword in the table now has 18
// letters; one with more than 21 would never match until this is raised.
constexpr OB_UInt32 kMaxKeywordLength = 21;
constexpr OB_UInt32 kHexChunk = 256;
// Four bytes are what the 32-bit result of CID_Read_Offset can hold.
constexpr OB_UInt32 kMaxOffsetBytes = 4;
constexpr OB_UInt64 kMaxBlock = 0x7FFFFFFF;  // the largest block the memory object hands out
// Applies to each dictionary that sets no lenIV of its own. A negative lenIV means that the
// subroutines are not encrypted.
constexpr OB_Int32 kDefaultLenIV = 4;
constexpr OB_Fixed kFixedOne = 0x10000;
constexpr OB_Int32 kFontMatrixValues = 6;
// Matrix values are read multiplied by 1000, so the usual 0.001 arrives as exactly 1.0 and keeps
// its precision in 16.16.
constexpr OB_Int32 kFontMatrixPowerTen = 3;
constexpr OB_Int32 kUnitsDivisor = 1000;
constexpr OB_UInt16 kCharstringSeed = PS_CHARSTRING_SEED;

CID_Face FaceOf(OB_Face face) { return reinterpret_cast<CID_Face>(face); }
CID_TextSource* SourceOf(void* loader) { return static_cast<CID_TextSource*>(loader); }

// The length is compared first, so the bytes are never read past the token, and "StartData2" is
// not taken for "StartData".
bool TokenIs(const OB_Byte* start, const OB_Byte* limit, const char* text) {
  size_t n = strlen(text);
  return static_cast<size_t>(limit - start) == n && memcmp(start, text, n) == 0;
}

// ---- opening ----------------------------------------------------------------------------

// Searches the stream from its position for "StartData" or "/sfnts"; on success
// `found` is the stream position of the word and `data` where the data begins.
OB_Error FindDataStart(OB_Stream stream, OB_UInt32* found, OB_UInt32* data, bool* sfnts) {
  // This is a plain byte search, so it can also hit the word inside a string or a comment.
  // CID_Parser_Open checks each hit by reading the text in tokens.
  OB_Byte buffer[kSearchFirst];
  // Keeps the stream position of `buffer[0]`; adding the index of a match to it gives the position
  // in the stream.
  OB_UInt32 chunk_start = OB_Stream_GetPos(stream);
  OB_UInt32 kept = 0;
  OB_UInt32 wanted = kSearchFirst;
  for (;;) {
    OB_UInt32 got = OB_Stream_ReadUpTo(stream, buffer + kept, wanted);
    OB_UInt32 total = kept + got;
    // The last few offsets have fewer bytes behind them than a word needs, so each comparison
    // first checks what is left.
    for (OB_UInt32 i = 0; i < total; i++) {
      if (total - i >= kStartDataLength && memcmp(buffer + i, kStartData, kStartDataLength) == 0) {
        *found = chunk_start + i;
        *data = *found + kStartDataSkip;
        *sfnts = false;
        return OB_Err_Ok;
      }
      if (total - i >= kSfntsLength && memcmp(buffer + i, kSfnts, kSfntsLength) == 0) {
        *found = chunk_start + i;
        *data = *found + kSfntsSkip;
        *sfnts = true;
        return OB_Err_Ok;
      }
    }
    // A short read means the stream is used up, and the bytes in the buffer have all been searched
    // by then.
    if (got < wanted) return OB_Err_Unknown_File_Format;
    // After a full first chunk, total is 266 and 10 bytes are kept, so `chunk_start` moves on by
    // 256 and the next read again fills the buffer to 266. The regions overlap when little was
    // read, hence memmove.
    kept = total < kSearchKeep ? total : kSearchKeep;
    memmove(buffer, buffer + total - kept, kept);
    chunk_start += total - kept;
    wanted = kSearchChunk;
  }
}

// The decimal value of a token, or -1 when it is not a plain number that fits.
OB_Int64 DecimalToken(const OB_Byte* start, const OB_Byte* limit) {
  // An empty token is no number and gives -1, as do "12a" and "-5".
  if (start >= limit) return -1;
  OB_Int64 value = 0;
  for (const OB_Byte* p = start; p < limit; p++) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    // Testing after each digit keeps the value far from overflowing 64 bits, however long the
    // token is.
    if (value > 0x7FFFFFFF) return -1;
  }
  return value;
}

// The pointer is cleared, so a second call does nothing. CID_Face_Load_Font relies on this, as it
// calls here even when the opening has failed.
void ReleaseText(CID_TextSource* source) {
  if (source->postscript) OB_Stream_FreeExtracted(source->stream, &source->postscript);
  source->postscript = nullptr;
  source->postscript_len = 0;
}

// The text from the header up to and including "StartData" is pulled into memory, and the data's
// position and form are noted. A hit of the byte search counts only if it is also a token of that
// text; otherwise the search goes on. On failure the text may stay in `source`, and the caller
// releases it.
OB_Error CID_Parser_Open(CID_TextSource* source, OB_Stream stream, OB_Memory memory,
                         const PS_Aux_Interface* psaux) {
  // Zeroing the source and starting the scanner come before the first return, because the caller
  // finishes both whatever the outcome.
  memset(source, 0, sizeof *source);
  psaux->scanner_ops->start(&source->root, nullptr, nullptr, memory);
  source->stream = stream;
  source->num_dict = -1;
  // The text is measured from here, not from the start of the stream.
  OB_UInt32 base = OB_Stream_GetPos(stream);

  // A refused buffer is not a verdict on the format: the next driver is not tried.
  OB_Error frame_error = OB_Stream_OpenFrame(stream, kHeaderLength);
  if (frame_error == OB_Err_Out_Of_Memory) return frame_error;
  if (frame_error) return OB_Err_Unknown_File_Format;
  // The comparison reads straight from the frame, so the frame is closed only afterwards, and
  // before either return.
  bool equal = memcmp(stream->cursor, kHeader, kHeaderLength) == 0;
  OB_Stream_CloseFrame(stream);
  if (!equal) return OB_Err_Unknown_File_Format;

  for (;;) {
    OB_UInt32 found = 0, data = 0;
    bool sfnts = false;
    OB_Error error = FindDataStart(stream, &found, &data, &sfnts);
    if (error) return error;
    // The skip adds one byte to the word, so a word at the very end of the file would put the data
    // beyond it.
    if (data > stream->size) return OB_Err_Unknown_File_Format;

    // The search moved the stream, so it goes back to the header. After a rejected hit the text is
    // read again from there, up to the later hit.
    error = OB_Stream_SetPos(stream, base);
    if (!error) error = OB_Stream_TakeFrame(stream, data - base, &source->postscript);
    if (error) return error;
    source->postscript_len = data - base;
    source->data_offset = data;

    PS_Scanner scanner = &source->root;
    scanner->base = source->postscript;
    scanner->cursor = source->postscript;
    scanner->limit = source->postscript + source->postscript_len;
    scanner->error = OB_Err_Ok;
    const OB_Byte* back1_start = nullptr;  // the token before the current one
    const OB_Byte* back1_limit = nullptr;
    const OB_Byte* back2_start = nullptr;  // the one before that
    const OB_Byte* back2_limit = nullptr;
    // Reading from the top is what makes a hit reliable: "(StartData)" is one string token and not
    // the keyword. The two previous tokens are remembered because the data's form stands in front
    // of the keyword.
    for (;;) {
      scanner->funcs.skip_blanks(scanner);
      if (scanner->cursor >= scanner->limit) break;
      OB_Byte* start = scanner->cursor;
      scanner->funcs.skip_token(scanner);
      if (scanner->error) return scanner->error;
      OB_Byte* limit = scanner->cursor;
      if (TokenIs(start, limit, kStartData)) {
        // In "(Hex) 5000 StartData" the token two back is "(Hex)" and the one before the keyword
        // gives 5000 bytes. With other tokens there `binary_length` stays 0, which later marks
        // binary data.
        if (back2_start && TokenIs(back2_start, back2_limit, kHexToken)) {
          OB_Int64 length = DecimalToken(back1_start, back1_limit);
          // Two digits make each byte: more bytes than the rest of the file holds
          // cannot be there.
          if (length < 0 || static_cast<OB_UInt64>(length) > stream->size - data)
            return OB_Err_Syntax_Error;
          source->binary_length = static_cast<OB_UInt32>(length);
        }
        return OB_Err_Ok;
      }
      // A real "/sfnts" token means that the file wraps another kind of font, which is not read
      // here.
      if (TokenIs(start, limit, kSfnts)) return OB_Err_Unknown_File_Format;
      if (limit == start) break;  // no progress: the text is used up
      back2_start = back1_start;
      back2_limit = back1_limit;
      back1_start = start;
      back1_limit = limit;
    }
    // The word found was not a token of the text: search on after it.
    ReleaseText(source);
    // The search resumes right behind the word: a false "StartData" at 500 continues at 509.
    // Starting at 500 again would find the same word forever.
    error = OB_Stream_SetPos(stream, found + (sfnts ? kSfntsLength : kStartDataLength));
    if (error) return error;
  }
}

// ---- callbacks ---------------------------------------------------------------------------

CID_FontDict* CurrentDict(CID_Face face, CID_TextSource* source) {
  // Null is returned before the first dictionary marker and before FDArray has created the
  // entries. The matrix and expansion callbacks then ignore their keyword, while CID_Apply_Keyword
  // treats a plain dictionary field there as a syntax error.
  CID_FontRecord* cid = &face->cid;
  if (source->num_dict < 0 || source->num_dict >= cid->num_dicts || !cid->font_dicts)
    return nullptr;
  return &cid->font_dicts[source->num_dict];
}

// Creates the array that turns on the marker counting in CID_Parse_Dictionary. Like the other
// callbacks it returns nothing and reports trouble through `scanner->error`.
void ParseFDArray(OB_Face face, void* loader) {
  CID_Face cface = FaceOf(face);
  CID_TextSource* source = SourceOf(loader);
  PS_Scanner scanner = &source->root;
  OB_Int32 count = scanner->funcs.read_int(scanner);
  CID_FontRecord* cid = &cface->cid;
  // A second FDArray is ignored, since replacing the array would lose the entries that have been
  // filled.
  if (cid->font_dicts) return;
  // Every font dictionary takes at least its marker in the text.
  if (count < 0 || static_cast<OB_UInt64>(count) > source->postscript_len) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  OB_Error error = OB_Err_Ok;
  cid->font_dicts = ob::NewArray<CID_FontDict>(face->memory, count, &error);
  if (error) {
    scanner->error = error;
    return;
  }
  // The count is set only once the array exists, so code that loops over `num_dicts` never meets a
  // missing array.
  cid->num_dicts = count;
  for (OB_Int32 i = 0; i < count; i++) cid->font_dicts[i].private_dict.lenIV = kDefaultLenIV;
}

// Takes the font's units from the vertical scale and divides the matrix by that scale, so that the
// stored matrix has 1.0 or -1.0 there. Together the two describe the same mapping as the text did.
void ParseFontMatrix(OB_Face face, void* loader) {
  CID_TextSource* source = SourceOf(loader);
  PS_Scanner scanner = &source->root;
  CID_FontDict* dict = CurrentDict(FaceOf(face), source);
  if (!dict) return;
  OB_Fixed v[kFontMatrixValues];
  OB_Int32 n = scanner->funcs.read_fixeds(scanner, kFontMatrixValues, v, kFontMatrixPowerTen);
  // The vertical scale is a divisor below, so 0 is refused, and so is the one 32-bit value that
  // has no positive counterpart.
  if (n < kFontMatrixValues || v[3] == 0 || v[3] == static_cast<OB_Fixed>(0x80000000u)) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  OB_Fixed d = v[3] < 0 ? -v[3] : v[3];
  // 0.001 arrives as 0x10000 and gives 1000 units; 0.0005 arrives as 0x8000 and gives 2000.
  OB_Int32 units = KZ_OB_DivFix(kFixedOne, KZ_OB_DivFix(d, kUnitsDivisor));
  // The face keeps its units in 16 bits.
  if (units <= 0 || units > 0xFFFF) {
    scanner->error = OB_Err_Invalid_File_Format;
    return;
  }
  face->units_per_EM = static_cast<OB_UInt16>(units);
  // With 0.0005 throughout, 0x8000 divided by 0x8000 brings the horizontal scale to 1.0 too. The
  // offsets are divided as well, so they end up in the same font units.
  if (d != kFixedOne) {
    v[0] = KZ_OB_DivFix(v[0], d);
    v[1] = KZ_OB_DivFix(v[1], d);
    v[2] = KZ_OB_DivFix(v[2], d);
    v[4] = KZ_OB_DivFix(v[4], d);
    v[5] = KZ_OB_DivFix(v[5], d);
    // A flipped font keeps its sign.
    v[3] = v[3] < 0 ? -kFixedOne : kFixedOne;
  }
  // PostScript lists a matrix by columns, so the second value goes to `yx` and the third to `xy`.
  dict->font_matrix.xx = v[0];
  dict->font_matrix.yx = v[1];
  dict->font_matrix.xy = v[2];
  dict->font_matrix.yy = v[3];
  // The offset is kept in whole font units and its fraction is dropped.
  dict->font_offset.x = v[4] >> 16;
  dict->font_offset.y = v[5] >> 16;
}

// A callback is needed because the value goes to two places: the dictionary, and the private
// record that CID_Size_Init hands to the hinter.
void ParseExpansionFactor(OB_Face face, void* loader) {
  CID_TextSource* source = SourceOf(loader);
  PS_Scanner scanner = &source->root;
  CID_FontDict* dict = CurrentDict(FaceOf(face), source);
  if (!dict) return;
  OB_Fixed value = scanner->funcs.read_fixed(scanner, 0);
  dict->expansion_factor = value;
  dict->private_dict.expansion_factor = value;
}

// ---- the keyword table -------------------------------------------------------------------

#define CID_FIELD(name, loc, kind, record, field)                                   \
  {                                                                                 \
    name, loc, kind, nullptr, static_cast<OB_UInt32>(offsetof(record, field)),      \
        static_cast<OB_Byte>(sizeof(static_cast<record*>(nullptr)->field)), 0, 0, 0 \
  }
// The element size is fixed to that of OB_Int16, so the field named must be an array of that type
// with room for `max` values.
#define CID_ARRAY(name, field, max, count)                                             \
  {                                                                                    \
    name, PS_LOCATION_PRIVATE, PS_FIELD_INTEGER_ARRAY, nullptr,                        \
        static_cast<OB_UInt32>(offsetof(PS_PrivateRec, field)), sizeof(OB_Int16), max, \
        static_cast<OB_UInt32>(offsetof(PS_PrivateRec, count)), 0                      \
  }
// For short lists whose record has no counter, such as the single StdHW value.
#define CID_ARRAY_NOCOUNT(name, field, max)                                                 \
  {                                                                                         \
    name, PS_LOCATION_PRIVATE, PS_FIELD_INTEGER_ARRAY, nullptr,                             \
        static_cast<OB_UInt32>(offsetof(PS_PrivateRec, field)), sizeof(OB_Int16), max, 0, 0 \
  }
// The location given here has no effect, because CID_Apply_Keyword looks at the callback kind
// before it looks at the location.
#define CID_CALLBACK(name, reader) \
  { name, PS_LOCATION_BLEND, PS_FIELD_CALLBACK, reader, 0, 0, 0, 0, 0 }

// The location and the record type in each of these macros belong together: the location selects
// the object in CID_Apply_Keyword, and the offset is applied to that object.
#define FONT_FIELD(name, kind, field) \
  CID_FIELD(name, PS_LOCATION_CID_INFO, kind, CID_FontRecord, field)
#define INFO_FIELD(name, kind, field) \
  CID_FIELD(name, PS_LOCATION_FONT_INFO, kind, PS_FontInfoRec, field)
#define DICT_FIELD(name, kind, field) \
  CID_FIELD(name, PS_LOCATION_FONT_DICT, kind, CID_FontDict, field)
#define PRIV_FIELD(name, kind, field) \
  CID_FIELD(name, PS_LOCATION_PRIVATE, kind, PS_PrivateRec, field)

// Names are matched exactly, with case and without the slash, and the first matching row wins. A
// name that has no row is skipped, and its value is then walked over as ordinary tokens.
const PS_Field_Desc kKeywords[] = {
    FONT_FIELD("CIDFontName", PS_FIELD_KEY, cid_font_name),
    FONT_FIELD("CIDFontVersion", PS_FIELD_FIXED, cid_version),
    FONT_FIELD("CIDFontType", PS_FIELD_INTEGER, cid_font_type),
    FONT_FIELD("Registry", PS_FIELD_STRING, registry),
    FONT_FIELD("Ordering", PS_FIELD_STRING, ordering),
    FONT_FIELD("Supplement", PS_FIELD_INTEGER, supplement),
    FONT_FIELD("UIDBase", PS_FIELD_INTEGER, uid_base),
    FONT_FIELD("CIDMapOffset", PS_FIELD_INTEGER, cidmap_offset),
    FONT_FIELD("FDBytes", PS_FIELD_INTEGER, fd_bytes),
    FONT_FIELD("GDBytes", PS_FIELD_INTEGER, gd_bytes),
    FONT_FIELD("CIDCount", PS_FIELD_INTEGER, cid_count),
    INFO_FIELD("version", PS_FIELD_STRING, version),
    INFO_FIELD("Notice", PS_FIELD_STRING, notice),
    INFO_FIELD("FullName", PS_FIELD_STRING, full_name),
    INFO_FIELD("FamilyName", PS_FIELD_STRING, family_name),
    INFO_FIELD("Weight", PS_FIELD_STRING, weight),
    INFO_FIELD("ItalicAngle", PS_FIELD_INTEGER, italic_angle),
    INFO_FIELD("isFixedPitch", PS_FIELD_BOOL, is_fixed_pitch),
    INFO_FIELD("UnderlinePosition", PS_FIELD_INTEGER, underline_position),
    INFO_FIELD("UnderlineThickness", PS_FIELD_INTEGER, underline_thickness),
    CID_FIELD("FSType", PS_LOCATION_FONT_EXTRA, PS_FIELD_INTEGER, PS_FontExtraRec, fs_type),
    DICT_FIELD("PaintType", PS_FIELD_INTEGER, paint_type),
    DICT_FIELD("FontType", PS_FIELD_INTEGER, font_type),
    DICT_FIELD("SubrMapOffset", PS_FIELD_INTEGER, subrmap_offset),
    DICT_FIELD("SDBytes", PS_FIELD_INTEGER, sd_bytes),
    DICT_FIELD("SubrCount", PS_FIELD_INTEGER, num_subrs),
    DICT_FIELD("lenBuildCharArray", PS_FIELD_INTEGER, len_buildchar),
    DICT_FIELD("ForceBoldThreshold", PS_FIELD_FIXED, forcebold_threshold),
    DICT_FIELD("StrokeWidth", PS_FIELD_FIXED, stroke_width),
    PRIV_FIELD("UniqueID", PS_FIELD_INTEGER, unique_id),
    PRIV_FIELD("lenIV", PS_FIELD_INTEGER, lenIV),
    PRIV_FIELD("LanguageGroup", PS_FIELD_INTEGER, language_group),
    PRIV_FIELD("password", PS_FIELD_INTEGER, password),
    PRIV_FIELD("BlueScale", PS_FIELD_FIXED_1000, blue_scale),
    PRIV_FIELD("BlueShift", PS_FIELD_INTEGER, blue_shift),
    PRIV_FIELD("BlueFuzz", PS_FIELD_INTEGER, blue_fuzz),
    CID_ARRAY("BlueValues", blue_values, 14, num_blue_values),
    CID_ARRAY("OtherBlues", other_blues, 10, num_other_blues),
    CID_ARRAY("FamilyBlues", family_blues, 14, num_family_blues),
    CID_ARRAY("FamilyOtherBlues", family_other_blues, 10, num_family_other_blues),
    CID_ARRAY_NOCOUNT("StdHW", std_hw, 1),
    CID_ARRAY_NOCOUNT("StdVW", std_vw, 1),
    CID_ARRAY_NOCOUNT("MinFeature", min_feature, 2),
    CID_ARRAY("StemSnapH", stem_snap_h, 12, num_stem_snap_h),
    CID_ARRAY("StemSnapV", stem_snap_v, 12, num_stem_snap_v),
    PRIV_FIELD("ForceBold", PS_FIELD_BOOL, force_bold),
    // The legacy level reads the box as four whole font units.
    cfg::kLegacy
        ? PS_Field_Desc CID_CALLBACK("FontBBox", CID_Keyword_FontBBox)
        : PS_Field_Desc{"FontBBox", PS_LOCATION_BBOX, PS_FIELD_BBOX, nullptr, 0, 0, 0, 0, 0},
    CID_CALLBACK("FDArray", ParseFDArray),
    CID_CALLBACK("FontMatrix", ParseFontMatrix),
    CID_CALLBACK("ExpansionFactor", ParseExpansionFactor),
};

// ---- the field applier and the dictionary walk -----------------------------------------

OB_Error CID_Apply_Keyword(CID_Face face, CID_TextSource* source, const PS_Field_Desc* row) {
  PS_Scanner scanner = &source->root;
  if (row->kind == PS_FIELD_CALLBACK) {
    // A callback can report only through this field, so an old error is cleared first or it would
    // be taken for the callback's own.
    scanner->error = OB_Err_Ok;
    row->reader(&face->root, source);
    return scanner->error;
  }
  void* object = nullptr;
  switch (row->location) {
    case PS_LOCATION_CID_INFO:
      object = &face->cid;
      break;
    case PS_LOCATION_FONT_EXTRA:
      object = &face->cid.font_extra;
      break;
    case PS_LOCATION_FONT_INFO:
      object = &face->cid.font_info;
      break;
    case PS_LOCATION_BBOX:
      object = &face->cid.font_bbox;
      break;
    // Dictionary and private fields both land here: the private record begins the dictionary
    // entry, so one pointer serves the offsets of both.
    default: {
      CID_FontDict* dict = CurrentDict(face, source);
      if (!dict) return OB_Err_Syntax_Error;
      object = dict;
      break;
    }
  }
  // The storing functions take a list of objects and an index into it; there is one object here,
  // so the index is 0.
  void* objects[1] = {object};
  if (row->kind == PS_FIELD_INTEGER_ARRAY || row->kind == PS_FIELD_FIXED_ARRAY)
    return scanner->funcs.store_field_array(scanner, row, objects, 0);
  return scanner->funcs.store_field(scanner, row, objects, 0);
}

// Counts the font-dictionary markers in [start, limit).
OB_Int32 CountMarkers(const OB_Byte* start, const OB_Byte* limit) {
  OB_Int32 count = 0;
  // The bound is tested on the remaining length, so a marker cut off by `limit` is neither read
  // past nor counted.
  for (const OB_Byte* p = start; limit - p >= static_cast<ptrdiff_t>(kFontDictMarkerLength); p++) {
    if (memcmp(p, kFontDictMarker, kFontDictMarkerLength) == 0) {
      count++;
      // With the loop's own step this moves on by the marker's full 17 bytes.
      p += kFontDictMarkerLength - 1;
    }
  }
  return count;
}

// Walks the text token by token. Each name with a slash is looked up in the table, and its reader
// then takes the value from the scanner's cursor, which stands just behind the name.
OB_Error CID_Parse_Dictionary(CID_Face face, CID_TextSource* source, OB_Byte* text,
                              OB_UInt32 length) {
  PS_Scanner scanner = &source->root;
  scanner->cursor = text;
  scanner->limit = text + length;
  scanner->error = OB_Err_Ok;
  for (;;) {
    // The markers are PostScript comments, so the scanner drops them along with the blanks.
    // Counting them in the skipped bytes is the only way to notice that a new dictionary begins.
    OB_Byte* before = scanner->cursor;
    scanner->funcs.skip_blanks(scanner);
    // Markers count only after FDArray has been read, since there are no entries to fill before
    // that.
    if (face->cid.font_dicts) {
      OB_Int32 markers = CountMarkers(before, scanner->cursor);
      if (markers) {
        // A marker past the last entry of the FDArray has no dictionary to fill.
        if (static_cast<OB_Int64>(source->num_dict) + markers >= face->cid.num_dicts)
          return OB_Err_Invalid_File_Format;
        // The number starts at -1, so the first marker selects entry 0.
        source->num_dict += markers;
      }
    }
    if (scanner->cursor >= scanner->limit) break;
    OB_Byte* start = scanner->cursor;
    scanner->funcs.skip_token(scanner);
    if (scanner->error || scanner->cursor >= scanner->limit) break;
    OB_Byte* end = scanner->cursor;
    // The leading slash is not counted: "/FDArray" gives 7. A lone one-byte token gives 0 and is
    // passed over below.
    OB_UInt32 name_length = static_cast<OB_UInt32>(end - start - 1);
    if (*start != '/' || name_length < 1 || name_length > kMaxKeywordLength) continue;
    for (const PS_Field_Desc& row : kKeywords) {
      if (strlen(row.ident) != name_length || memcmp(row.ident, start + 1, name_length) != 0)
        continue;
      OB_Error error = CID_Apply_Keyword(face, source, &row);
      if (error) return error;
      break;
    }
  }
  return OB_Err_Ok;
}

// ---- data ---------------------------------------------------------------------------------

OB_Error CID_Hex_To_Binary(OB_Byte* buffer, OB_UInt32 length, OB_UInt32 offset, CID_Face face) {
  // Reads pairs of digits until `length` bytes are made or a '>' ends the data. The caller passes
  // a zeroed buffer, so after an early '>' the remaining bytes are 0.
  OB_Stream stream = face->root.stream;
  OB_Error error = OB_Stream_SetPos(stream, offset);
  if (error) return error;
  OB_Byte chunk[kHexChunk];
  OB_UInt32 filled = 0;
  // This state outlives a chunk, so the two digits of a byte may lie in different reads.
  bool high = true;
  while (filled < length) {
    OB_UInt32 got = OB_Stream_ReadUpTo(stream, chunk, kHexChunk);
    // The file ended before the promised length and without a '>'.
    if (got == 0) return OB_Err_Syntax_Error;
    for (OB_UInt32 i = 0; i < got && filled < length; i++) {
      OB_Byte c = chunk[i];
      int digit = ps::HexDigit(c);
      if (digit < 0) {
        if (c == '>') {
          if (!high) filled++;  // the last byte's low nibble stays 0
          return OB_Err_Ok;
        }
        // Blanks and line ends may stand anywhere, even between the two digits of one byte. Other
        // characters make the data invalid.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0') continue;
        return OB_Err_Syntax_Error;
      }
      // For "4F" the first digit stores 0x40 and the second completes it to 0x4F. Only then does
      // `filled` move on, so the low digit finds its byte in place.
      if (high) {
        buffer[filled] = static_cast<OB_Byte>(digit << 4);
      } else {
        buffer[filled] = static_cast<OB_Byte>(buffer[filled] | digit);
        filled++;
      }
      high = !high;
    }
  }
  return OB_Err_Ok;
}

// The subroutines of a dictionary share one block that begins at `code[0]`, so only that pointer
// and the pointer array are freed. The loop needs `num_dicts` as it was when the lists were made.
void FreeSubrs(CID_Face face) {
  OB_Memory memory = face->root.memory;
  if (!face->subrs) return;
  for (OB_Int32 i = 0; i < face->cid.num_dicts; i++) {
    CID_SubrList* list = &face->subrs[i];
    if (list->code) ob::Free(memory, list->code[0]);
    ob::Free(memory, list->code);
    list->num_subrs = 0;
  }
  ob::Free(memory, face->subrs);
}

// Reads, for every dictionary, first its offset map and then all its subroutines in a single
// block. `cid_stream` and `data_offset` must be set before, as the positions in the font count
// from the start of the data. On an error all lists are dropped, including those of earlier
// dictionaries.
OB_Error CID_Read_Subrs(CID_Face face) {
  CID_FontRecord* cid = &face->cid;
  OB_Memory memory = face->root.memory;
  OB_Stream stream = face->cid_stream;
  OB_Error error = OB_Err_Ok;
  if (cid->num_dicts <= 0) return OB_Err_Ok;
  face->subrs = ob::NewArray<CID_SubrList>(memory, cid->num_dicts, &error);
  if (error) return error;

  // One buffer serves all dictionaries and is replaced only when a larger map comes along.
  OB_Byte* map = nullptr;  // the offsets of one dictionary, read raw
  OB_UInt64 map_size = 0;
  for (OB_Int32 n = 0; n < cid->num_dicts && !error; n++) {
    CID_FontDict* dict = &cid->font_dicts[n];
    CID_SubrList* list = &face->subrs[n];
    OB_UInt64 count = dict->num_subrs;
    // A dictionary without subroutines keeps an empty list.
    if (count == 0) continue;
    OB_UInt32 width = dict->sd_bytes;
    // The subroutine map and every subroutine lie within the data.
    OB_UInt64 map_bytes = (count + 1) * width;
    // The sums are made in 64 bits, where the offsets from the font cannot wrap. The map has one
    // offset more than there are subroutines, because each one ends where the next begins: 3
    // subroutines with 2-byte offsets take 8 bytes.
    OB_UInt64 map_pos = static_cast<OB_UInt64>(dict->subrmap_offset) + cid->data_offset;
    // The position is checked against the stream's size first, so the subtraction after it cannot
    // go below 0.
    if (width > kMaxOffsetBytes || map_pos > stream->size || map_bytes > stream->size - map_pos ||
        map_bytes > kMaxBlock) {
      error = OB_Err_Invalid_File_Format;
      break;
    }
    if (map_bytes > map_size) {
      ob::Free(memory, map);
      map = static_cast<OB_Byte*>(
          OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(map_bytes), &error));
      if (error) break;
      map_size = map_bytes;
    }
    error = OB_Stream_ReadBytesAt(stream, static_cast<OB_UInt32>(map_pos), map,
                                  static_cast<OB_UInt32>(map_bytes));
    if (error) break;

    const OB_Byte* cursor = map;
    // This first pass only checks the map, before memory is taken for the subroutines. Offsets 10,
    // 14, 14, 30 pass and describe sizes of 4, 0 and 16; equal neighbours mean an empty
    // subroutine.
    OB_UInt32 first = CID_Read_Offset(&cursor, width);
    OB_UInt32 last = first;
    for (OB_UInt64 i = 1; i <= count; i++) {
      OB_UInt32 next = CID_Read_Offset(&cursor, width);
      if (next < last) error = OB_Err_Invalid_File_Format;  // offsets that go back
      last = next;
    }
    OB_UInt64 block_pos = static_cast<OB_UInt64>(first) + cid->data_offset;
    OB_UInt64 block_size = last - first;
    // The difference in size means something only if the offsets never went back, so `error` is
    // tested first. The last condition keeps the byte size of the pointer array within one block.
    if (!error && (block_pos > stream->size || block_size > stream->size - block_pos ||
                   block_size > kMaxBlock || count + 1 > kMaxBlock / sizeof(OB_Byte*)))
      error = OB_Err_Invalid_File_Format;
    if (error) break;

    // The extra pointer marks the end of the last subroutine, so the length of any entry is the
    // distance to the next.
    list->code = ob::NewArray<OB_Byte*>(memory, static_cast<OB_Int32>(count + 1), &error);
    if (error) break;
    // At least one byte is requested, so a set of empty subroutines still gets a block.
    OB_Byte* block = static_cast<OB_Byte*>(
        OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(block_size ? block_size : 1), &error));
    if (error) break;
    // The block is attached before it is read, so that FreeSubrs finds and frees it if the read
    // fails.
    list->code[0] = block;
    list->num_subrs = static_cast<OB_UInt32>(count);
    error = OB_Stream_ReadBytesAt(stream, static_cast<OB_UInt32>(block_pos), block,
                                  static_cast<OB_UInt32>(block_size));
    if (error) break;

    // The second pass repeats the map to place the pointers. With the offsets 10, 14, 14, 30 they
    // stand at 0, 4, 4 and 20 within the block.
    cursor = map;
    OB_UInt32 previous = CID_Read_Offset(&cursor, width);
    OB_Int32 lenIV = dict->private_dict.lenIV;
    for (OB_UInt64 i = 0; i < count; i++) {
      OB_UInt32 next = CID_Read_Offset(&cursor, width);
      OB_UInt32 size = next - previous;
      list->code[i + 1] = list->code[i] + size;
      // Each subroutine is decrypted in place and on its own, starting from the same seed. The
      // leading lenIV bytes still count in its span.
      if (lenIV >= 0) face->psaux->decrypt_block(list->code[i], size, kCharstringSeed);
      previous = next;
    }
  }
  // The map is released on success and on failure alike; the breaks above all lead here.
  ob::Free(memory, map);
  if (error) FreeSubrs(face);
  return error;
}

}  // namespace

// The most significant byte comes first: 0x01 0x2C gives 300. Nothing is checked here, so the
// caller must have `byte_count` bytes at the cursor, which is left behind them. A count of 0 gives
// 0 and does not move it.
OB_UInt32 CID_Read_Offset(const OB_Byte** cursor, OB_UInt32 byte_count) {
  OB_UInt32 value = 0;
  const OB_Byte* p = *cursor;
  for (OB_UInt32 i = 0; i < byte_count; i++) value = (value << 8) | p[i];
  *cursor = p + byte_count;
  return value;
}

int CID_Is_NameChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}

// The values are stored as whole units, not 16.16, and CID_Face_Init copies them without a shift
// at the legacy level; the two must change together. Coordinates that are not read stay 0.
void CID_Keyword_FontBBox(OB_Face face, void* loader) {
  PS_Scanner scanner = &static_cast<CID_TextSource*>(loader)->root;
  OB_Int16 coords[kBBoxCoordinates] = {};
  scanner->funcs.read_coords(scanner, kBBoxCoordinates, coords);
  OB_BBox* bbox = &reinterpret_cast<CID_Face>(face)->cid.font_bbox;
  bbox->xMin = coords[0];
  bbox->yMin = coords[1];
  bbox->xMax = coords[2];
  bbox->yMax = coords[3];
}

// Opens the text, applies its keywords, then prepares the data stream and the subroutines. Each
// step runs only if the ones before it succeeded, and the clean-up of the text and the scanner at
// the end runs in every case. What was put into the face stays there for CID_Face_Free_Font.
OB_Error CID_Face_Load_Font(CID_Face face, OB_Int32 face_index) {
  CID_TextSource source;
  OB_Face root = &face->root;
  OB_Memory memory = root->memory;
  CID_FontRecord* cid = &face->cid;
  OB_Error error = CID_Parser_Open(&source, root->stream, memory, face->psaux);
  if (!error) error = CID_Parse_Dictionary(face, &source, source.postscript, source.postscript_len);
  // Offsets of more than four bytes cannot be read; the glyph count is signed.
  if (!error && (cid->fd_bytes > kMaxOffsetBytes || cid->gd_bytes > kMaxOffsetBytes ||
                 cid->cid_count > 0x7FFFFFFF))
    error = OB_Err_Invalid_File_Format;
  // A negative index only checks the font, so neither the data stream nor the subroutines are set
  // up for it.
  if (!error && face_index >= 0) {
    face->cid_stream = ob::New<OB_StreamRec>(memory, &error);
    if (!error && source.binary_length == 0) {
      *face->cid_stream = *root->stream;
      // The cached read entry belongs to the face stream's own record; the copy
      // reads the same file, with the same bytes, through the plain entry.
      if (face->cid_stream->read == OB_CachedFileStream_Read)
        face->cid_stream->read = OB_FileStream_Read;
      // The copied record still covers the whole file, so offsets need the position where the data
      // begins.
      cid->data_offset = source.data_offset;
    } else if (!error) {
      face->binary_data = static_cast<OB_Byte*>(
          OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(source.binary_length), &error));
      if (!error)
        error =
            CID_Hex_To_Binary(face->binary_data, source.binary_length, source.data_offset, face);
      if (!error) {
        // The decoded bytes take the place of the file, and the data then begins at offset 0.
        OB_Stream_InitMemory(face->cid_stream, face->binary_data, source.binary_length);
        face->cid_stream->memory = memory;
        cid->data_offset = 0;
      }
    }
    // This comes after both branches, since it reads through the stream and the data offset that
    // they set.
    if (!error) error = CID_Read_Subrs(face);
  }
  ReleaseText(&source);
  source.root.funcs.finish(&source.root);
  return error;
}

// Also has to cope with a face whose loading stopped partway, where later fields were never
// filled.
void CID_Face_Free_Font(CID_Face face) {
  OB_Memory memory = face->root.memory;
  CID_FontRecord* cid = &face->cid;
  // The subroutines go first: their release counts by `num_dicts`, which is set to 0 further down.
  FreeSubrs(face);
  PS_FontInfoRec* info = &cid->font_info;
  ob::Free(memory, info->version);
  ob::Free(memory, info->notice);
  ob::Free(memory, info->full_name);
  ob::Free(memory, info->family_name);
  ob::Free(memory, info->weight);
  ob::Free(memory, cid->font_dicts);
  cid->num_dicts = 0;
  ob::Free(memory, cid->cid_font_name);
  ob::Free(memory, cid->registry);
  ob::Free(memory, cid->ordering);
  ob::Free(memory, face->binary_data);
  // Only the record is freed. For binary data it is a copy of the face's stream, which is still in
  // use by its owner, so it is not closed here.
  ob::Free(memory, face->cid_stream);
}

#endif
