// Loaders of the fixed-layout SFNT tables: 'head'/'bhed', 'maxp', 'hhea'/'vhea',
// 'OS/2', the 'post' header, 'PCLT', 'gasp' and the raw 'cmap' bytes.
#include <stddef.h>
#include <string.h>

#include "engine/byte_view.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "sfnt/sfnt_internal.h"

// Each loader seeks to its table through face->goto_table and decodes big-endian data into records
// held in the face. The fixed-size tables take one path: LoadFixedTable copies the table into a
// zero-padded stack buffer, then OB_Stream_ReadFieldTable runs a static field list over that
// buffer and stores each value at its offset in the record. 'maxp' and 'OS/2' run several lists in
// a row over the same buffer, choosing the later ones by the version just read. 'gasp' and 'cmap'
// vary in length, so they read from the font stream directly. The first error is returned to the
// caller unchanged.
#define SFNT_FIELD(op, type, field) OB_FRAME_FIELD(OB_FRAME_OP_##op, type, field)

// Hosts read these records in place: their layout is part of the ABI (natural
// alignment; the two metric pointers of 'hhea'/'vhea' follow at pointer alignment).
static_assert(sizeof(TT_Header) == 56 && offsetof(TT_Header, xMin) == 36 &&
              offsetof(TT_Header, glyphDataFormat) == 52);
// The file form of this table is 36 bytes, with the metric count at 34. On 64-bit hosts four bytes
// of padding follow, which puts the pointers at 40; with 4-byte pointers they start right at 36.
static_assert(offsetof(TT_HoriHeader, numberOfHMetrics) == 34 &&
              offsetof(TT_HoriHeader, long_metrics) == (sizeof(void*) == 8 ? 40 : 36) &&
              sizeof(TT_HoriHeader) == offsetof(TT_HoriHeader, long_metrics) + 2 * sizeof(void*));
static_assert(sizeof(TT_MaxProfile) == 32 && offsetof(TT_MaxProfile, maxComponentDepth) == 30);
// Record and file offsets part after panose: its 10 bytes end at 42, and the unicode ranges need
// 4-byte alignment, so they sit at 44 here but at 42 in the file. The same two-byte shift makes
// the code page ranges start at 80 in memory and at 78 in the file.
static_assert(offsetof(TT_OS2, panose) == 32 && offsetof(TT_OS2, ulUnicodeRange1) == 44 &&
              offsetof(TT_OS2, achVendID) == 60 && offsetof(TT_OS2, ulCodePageRange1) == 80 &&
              offsetof(TT_OS2, sxHeight) == 88 && sizeof(TT_OS2) == 100);
static_assert(sizeof(TT_Postscript) == 32 && offsetof(TT_Postscript, isFixedPitch) == 12);
// The three byte arrays fill offsets 20 to 49 with no gaps, so StrokeWeight lands at 50. The four
// single bytes end at 54, and two bytes of tail padding make 56.
static_assert(sizeof(TT_PCLT) == 56 && offsetof(TT_PCLT, TypeFace) == 20 &&
              offsetof(TT_PCLT, StrokeWeight) == 50);

namespace {

// The largest record read in one go (OS/2 version 2: 78 + 8 + 10 bytes).
constexpr OB_UInt32 kMaxFixedTable = 96;

// A table's bytes, read up to `want` bytes but never past the table's own end:
// what the table lacks reads as zero, so a short table cannot pull in the bytes
// of the table after it. The field tables then run over a memory stream.
struct FixedTable {
  // Sized for the largest `want` that a loader passes. A larger request would overrun this array,
  // so raise kMaxFixedTable together with any longer record.
  OB_Byte bytes[kMaxFixedTable];
  OB_StreamRec stream;
};

// Positions the font stream at the table and fills `table` with exactly `want` readable bytes;
// `want` must not exceed kMaxFixedTable. A goto_table error is passed straight back, before
// anything in `table` is written, so callers must check the result before using table->stream.
OB_Error LoadFixedTable(SFNT_Face face, OB_Stream stream, OB_UInt32 tag, OB_UInt32 want,
                        FixedTable* table) {
  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, tag, stream, &length);
  if (error) return error;
  // The object lives on the caller's stack uninitialised. Clearing the whole buffer first is what
  // makes the part beyond a short table read as zero.
  memset(table->bytes, 0, sizeof table->bytes);
  // With want 96, an 'OS/2' table of 78 bytes gives count 78 and leaves bytes 78 to 95 zero, while
  // a table of 100 bytes gives 96 and its tail is ignored. An empty table skips the read and
  // yields all zeros.
  const OB_UInt32 count = length < want ? length : want;
  if (count) {
    error = OB_Stream_ReadBytes(stream, table->bytes, count);
    if (error) return error;
  }
  memset(&table->stream, 0, sizeof table->stream);
  // The stream length is `want`, not `count`: the zero padding counts as data, so a short table
  // decodes to zeros instead of ending the stream early.
  OB_Stream_InitMemory(&table->stream, table->bytes, want);
  // Hands the font stream's allocator to the memory stream. It has to come after the memset above,
  // which would wipe it.
  table->stream.memory = stream->memory;
  return OB_Err_Ok;
}

// Entries must stay in file order, because each one consumes the next bytes of the table while its
// member name only picks the destination. The widths add up to the frame size: eight 4-byte and
// eleven 2-byte fields make 54. The two dates are read as pairs of 32-bit halves, high half first.
const OB_Frame_Field kHeaderFields[] = {OB_FRAME_START(54),
                                        SFNT_FIELD(ULONG_BE, TT_Header, version),
                                        SFNT_FIELD(ULONG_BE, TT_Header, fontRevision),
                                        SFNT_FIELD(LONG_BE, TT_Header, checkSumAdjustment),
                                        SFNT_FIELD(LONG_BE, TT_Header, magicNumber),
                                        SFNT_FIELD(USHORT_BE, TT_Header, flags),
                                        SFNT_FIELD(USHORT_BE, TT_Header, unitsPerEm),
                                        SFNT_FIELD(LONG_BE, TT_Header, created[0]),
                                        SFNT_FIELD(LONG_BE, TT_Header, created[1]),
                                        SFNT_FIELD(LONG_BE, TT_Header, modified[0]),
                                        SFNT_FIELD(LONG_BE, TT_Header, modified[1]),
                                        SFNT_FIELD(SHORT_BE, TT_Header, xMin),
                                        SFNT_FIELD(SHORT_BE, TT_Header, yMin),
                                        SFNT_FIELD(SHORT_BE, TT_Header, xMax),
                                        SFNT_FIELD(SHORT_BE, TT_Header, yMax),
                                        SFNT_FIELD(USHORT_BE, TT_Header, macStyle),
                                        SFNT_FIELD(USHORT_BE, TT_Header, lowestRecPPEM),
                                        SFNT_FIELD(SHORT_BE, TT_Header, fontDirectionHint),
                                        SFNT_FIELD(SHORT_BE, TT_Header, indexToLocFormat),
                                        SFNT_FIELD(SHORT_BE, TT_Header, glyphDataFormat),
                                        OB_FRAME_END};

// 'hhea' and 'vhea' share one layout; the vertical record mirrors the horizontal.
static_assert(sizeof(TT_HoriHeader) == sizeof(TT_VertHeader));
// The field list below is written with TT_HoriHeader offsets but is also applied to the vertical
// record, so the metric count has to sit at the same place in both.
static_assert(offsetof(TT_HoriHeader, numberOfHMetrics) ==
              offsetof(TT_VertHeader, numberOfVMetrics));
// One 4-byte field and sixteen 2-byte fields make 36 bytes. The two metric pointers have no
// counterpart in the file and are set by SFNT_Read_Metrics_Header.
const OB_Frame_Field kMetricsHeaderFields[] = {
    OB_FRAME_START(36),
    SFNT_FIELD(ULONG_BE, TT_HoriHeader, version),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, ascender),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, descender),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, lineGap),
    SFNT_FIELD(USHORT_BE, TT_HoriHeader, advanceWidthMax),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, minLeftSideBearing),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, minRightSideBearing),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, xMaxExtent),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, caretSlopeRise),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, caretSlopeRun),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, caretOffset),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, reserved[0]),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, reserved[1]),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, reserved[2]),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, reserved[3]),
    SFNT_FIELD(SHORT_BE, TT_HoriHeader, metricDataFormat),
    SFNT_FIELD(USHORT_BE, TT_HoriHeader, numberOfHMetrics),
    OB_FRAME_END};

// The part shared by every 'maxp' version: 4 + 2 = 6 bytes. It is read alone because the version
// decides whether the rest applies.
const OB_Frame_Field kMaxpFields[] = {
    OB_FRAME_START(6), SFNT_FIELD(LONG_BE, TT_MaxProfile, version),
    SFNT_FIELD(USHORT_BE, TT_MaxProfile, numGlyphs), OB_FRAME_END};

// Continues at byte 6, where kMaxpFields stops. Thirteen 2-byte fields make 26 bytes, which
// completes the 32-byte table.
const OB_Frame_Field kMaxpFields1[] = {OB_FRAME_START(26),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxPoints),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxContours),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxCompositePoints),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxCompositeContours),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxZones),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxTwilightPoints),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxStorage),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxFunctionDefs),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxInstructionDefs),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxStackElements),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxSizeOfInstructions),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxComponentElements),
                                       SFNT_FIELD(USHORT_BE, TT_MaxProfile, maxComponentDepth),
                                       OB_FRAME_END};

// The version 0 layout, common to all versions: 32 bytes up to panose, 10 for panose, 16 for the
// unicode ranges, 4 for the vendor ID and 16 for the rest make 78. Byte arrays are copied as they
// are, without byte swapping.
const OB_Frame_Field kOS2Fields[] = {OB_FRAME_START(78),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, version),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, xAvgCharWidth),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, usWeightClass),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, usWidthClass),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, fsType),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySubscriptXSize),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySubscriptYSize),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySubscriptXOffset),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySubscriptYOffset),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySuperscriptXSize),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySuperscriptYSize),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySuperscriptXOffset),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, ySuperscriptYOffset),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, yStrikeoutSize),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, yStrikeoutPosition),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, sFamilyClass),
                                     OB_FRAME_BYTES(TT_OS2, panose),
                                     SFNT_FIELD(ULONG_BE, TT_OS2, ulUnicodeRange1),
                                     SFNT_FIELD(ULONG_BE, TT_OS2, ulUnicodeRange2),
                                     SFNT_FIELD(ULONG_BE, TT_OS2, ulUnicodeRange3),
                                     SFNT_FIELD(ULONG_BE, TT_OS2, ulUnicodeRange4),
                                     OB_FRAME_BYTES(TT_OS2, achVendID),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, fsSelection),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, usFirstCharIndex),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, usLastCharIndex),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, sTypoAscender),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, sTypoDescender),
                                     SFNT_FIELD(SHORT_BE, TT_OS2, sTypoLineGap),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, usWinAscent),
                                     SFNT_FIELD(USHORT_BE, TT_OS2, usWinDescent),
                                     OB_FRAME_END};

// Bytes 78 to 85 of the table, applied from version 1 on. It must run directly after kOS2Fields on
// the same stream.
const OB_Frame_Field kOS2Fields1[] = {OB_FRAME_START(8),
                                      SFNT_FIELD(ULONG_BE, TT_OS2, ulCodePageRange1),
                                      SFNT_FIELD(ULONG_BE, TT_OS2, ulCodePageRange2), OB_FRAME_END};

// Bytes 86 to 95, applied from version 2 on and only after kOS2Fields1 has moved the stream past
// the code page ranges.
const OB_Frame_Field kOS2Fields2[] = {OB_FRAME_START(10),
                                      SFNT_FIELD(SHORT_BE, TT_OS2, sxHeight),
                                      SFNT_FIELD(SHORT_BE, TT_OS2, sCapHeight),
                                      SFNT_FIELD(USHORT_BE, TT_OS2, usDefaultChar),
                                      SFNT_FIELD(USHORT_BE, TT_OS2, usBreakChar),
                                      SFNT_FIELD(USHORT_BE, TT_OS2, usMaxContext),
                                      OB_FRAME_END};

// Covers just the 32-byte header that all 'post' formats share; glyph name data that may follow it
// is not touched.
const OB_Frame_Field kPostFields[] = {OB_FRAME_START(32),
                                      SFNT_FIELD(ULONG_BE, TT_Postscript, FormatType),
                                      SFNT_FIELD(ULONG_BE, TT_Postscript, italicAngle),
                                      SFNT_FIELD(SHORT_BE, TT_Postscript, underlinePosition),
                                      SFNT_FIELD(SHORT_BE, TT_Postscript, underlineThickness),
                                      SFNT_FIELD(ULONG_BE, TT_Postscript, isFixedPitch),
                                      SFNT_FIELD(ULONG_BE, TT_Postscript, minMemType42),
                                      SFNT_FIELD(ULONG_BE, TT_Postscript, maxMemType42),
                                      SFNT_FIELD(ULONG_BE, TT_Postscript, minMemType1),
                                      SFNT_FIELD(ULONG_BE, TT_Postscript, maxMemType1),
                                      OB_FRAME_END};

// Two 4-byte fields, six 2-byte fields, 30 bytes of arrays and four single bytes make 54, two less
// than the padded record.
const OB_Frame_Field kPCLTFields[] = {OB_FRAME_START(54),
                                      SFNT_FIELD(ULONG_BE, TT_PCLT, Version),
                                      SFNT_FIELD(ULONG_BE, TT_PCLT, FontNumber),
                                      SFNT_FIELD(USHORT_BE, TT_PCLT, Pitch),
                                      SFNT_FIELD(USHORT_BE, TT_PCLT, xHeight),
                                      SFNT_FIELD(USHORT_BE, TT_PCLT, Style),
                                      SFNT_FIELD(USHORT_BE, TT_PCLT, TypeFamily),
                                      SFNT_FIELD(USHORT_BE, TT_PCLT, CapHeight),
                                      SFNT_FIELD(USHORT_BE, TT_PCLT, SymbolSet),
                                      OB_FRAME_BYTES(TT_PCLT, TypeFace),
                                      OB_FRAME_BYTES(TT_PCLT, CharacterComplement),
                                      OB_FRAME_BYTES(TT_PCLT, FileName),
                                      SFNT_FIELD(CHAR, TT_PCLT, StrokeWeight),
                                      SFNT_FIELD(CHAR, TT_PCLT, WidthType),
                                      SFNT_FIELD(BYTE, TT_PCLT, SerifStyle),
                                      SFNT_FIELD(BYTE, TT_PCLT, Reserved),
                                      OB_FRAME_END};

// One fixed table through one field table.
OB_Error ReadSimple(SFNT_Face face, OB_Stream stream, OB_UInt32 tag, OB_UInt32 size,
                    const OB_Frame_Field* fields, void* record) {
  FixedTable table;
  OB_Error error = LoadFixedTable(face, stream, tag, size, &table);
  if (error) return error;
  return OB_Stream_ReadFieldTable(&table.stream, fields, record);
}

// 'head' and 'bhed' have the same layout and fill the same face->header, so the last successful
// call decides what the face holds.
OB_Error ReadHeaderRecord(SFNT_Face face, OB_Stream stream, OB_UInt32 tag) {
  return ReadSimple(face, stream, tag, 54, kHeaderFields, &face->header);
}

}  // namespace

OB_Error SFNT_Read_Head(SFNT_Face face, OB_Stream stream) {
  return ReadHeaderRecord(face, stream, OB_MAKE_TAG('h', 'e', 'a', 'd'));
}

OB_Error SFNT_Read_Bhed(SFNT_Face face, OB_Stream stream) {
  return ReadHeaderRecord(face, stream, OB_MAKE_TAG('b', 'h', 'e', 'd'));
}

// Reads the 6 common bytes, clears the rest of the record, then reads the remaining 26 bytes if
// the version has them. A version 0.5 table (0x00005000) therefore ends with numGlyphs set and all
// the limits zero.
OB_Error SFNT_Read_Maxp(SFNT_Face face, OB_Stream stream) {
  TT_MaxProfile* maxp = &face->max_profile;
  FixedTable table;
  OB_Error error = LoadFixedTable(face, stream, OB_MAKE_TAG('m', 'a', 'x', 'p'), 32, &table);
  if (error) return error;
  error = OB_Stream_ReadFieldTable(&table.stream, kMaxpFields, maxp);
  if (error) return error;
  const OB_Int32 version = maxp->version;
  const OB_UInt16 num_glyphs = maxp->numGlyphs;
  // Drops limits left from earlier contents of the record. The two values just read are saved
  // first and put back, since the memset covers them too.
  memset(maxp, 0, sizeof *maxp);
  maxp->version = version;
  maxp->numGlyphs = num_glyphs;
  // The comparison is signed, so a version with its top bit set counts as negative and takes the
  // short form.
  if (version >= 0x00010000) {
    error = OB_Stream_ReadFieldTable(&table.stream, kMaxpFields1, maxp);
    if (error) return error;
    // A zero here is replaced by 64 definitions. This also covers a truncated table: version 1.0
    // with only 6 bytes reads all its limits as zero, and maxFunctionDefs still becomes 64.
    if (maxp->maxFunctionDefs == 0) maxp->maxFunctionDefs = 64;
    // Room for the four phantom points within the 16-bit point range.
    if (maxp->maxTwilightPoints > 0xFFFF - 4) maxp->maxTwilightPoints = 0xFFFF - 4;
  }
  return OB_Err_Ok;
}

// Loads 'vhea' into face->vertical or 'hhea' into face->horizontal through one code path. The cast
// relies on the layout checks next to kMetricsHeaderFields.
OB_Error SFNT_Read_Metrics_Header(SFNT_Face face, OB_Stream stream, OB_Bool vertical) {
  const OB_UInt32 tag =
      vertical ? OB_MAKE_TAG('v', 'h', 'e', 'a') : OB_MAKE_TAG('h', 'h', 'e', 'a');
  TT_HoriHeader* header =
      vertical ? reinterpret_cast<TT_HoriHeader*>(&face->vertical) : &face->horizontal;
  OB_Error error = ReadSimple(face, stream, tag, 36, kMetricsHeaderFields, header);
  if (error) return error;
  // The field list does not write these pointers, so they are cleared here to keep the record from
  // carrying undefined or stale addresses.
  header->long_metrics = nullptr;
  header->short_metrics = nullptr;
  return OB_Err_Ok;
}

// Always loads 96 bytes, the version 2 size, then decodes as many of the three parts as the
// version calls for. Versions above 2 are decoded like version 2.
OB_Error SFNT_Read_OS2(SFNT_Face face, OB_Stream stream) {
  TT_OS2* os2 = &face->os2;
  FixedTable table;
  OB_Error error = LoadFixedTable(face, stream, OB_MAKE_TAG('O', 'S', '/', '2'), 96, &table);
  if (error) return error;
  error = OB_Stream_ReadFieldTable(&table.stream, kOS2Fields, os2);
  if (error) return error;
  // The members outside kOS2Fields are zeroed one by one, because a memset at this point would
  // erase what was just read. A version 0 table leaves them all at zero, and a version 1 table
  // leaves the last five at zero.
  os2->ulCodePageRange1 = 0;
  os2->ulCodePageRange2 = 0;
  os2->sxHeight = 0;
  os2->sCapHeight = 0;
  os2->usDefaultChar = 0;
  os2->usBreakChar = 0;
  os2->usMaxContext = 0;
  if (os2->version >= 1) {
    error = OB_Stream_ReadFieldTable(&table.stream, kOS2Fields1, os2);
    if (error) return error;
    if (os2->version >= 2) {
      // If a table claims version 2 but is only 86 bytes long, this reads the zero padding, so the
      // five values come out as 0 without an error.
      error = OB_Stream_ReadFieldTable(&table.stream, kOS2Fields2, os2);
      if (error) return error;
    }
  }
  return OB_Err_Ok;
}

OB_Error SFNT_Read_Post_Header(SFNT_Face face, OB_Stream stream) {
  return ReadSimple(face, stream, OB_MAKE_TAG('p', 'o', 's', 't'), 32, kPostFields,
                    &face->postscript);
}

OB_Error SFNT_Read_PCLT(SFNT_Face face, OB_Stream stream) {
  return ReadSimple(face, stream, OB_MAKE_TAG('P', 'C', 'L', 'T'), 54, kPCLTFields, &face->pclt);
}

// Reads the 4-byte header, limits the range count to what the table can hold, then allocates and
// fills the range array. gaspRanges may be used only when numRanges is not zero, since the early
// exits leave the pointer unset.
OB_Error SFNT_Read_Gasp(SFNT_Face face, OB_Stream stream) {
  TT_Gasp* gasp = &face->gasp;
  OB_Memory memory = stream->memory;
  OB_UInt32 length = 0;
  OB_Error error = face->goto_table(face, OB_MAKE_TAG('g', 'a', 's', 'p'), stream, &length);
  if (error) return error;

  OB_Byte head[4] = {0, 0, 0, 0};
  // A table shorter than the header keeps zeros in the missing bytes: with a length of 2 the
  // version is read and the count is 0.
  error = OB_Stream_ReadBytes(stream, head, length < 4 ? length : 4);
  if (error) return error;
  gasp->version = ob::PeekU16(head);
  OB_UInt32 count = ob::PeekU16(head + 2);
  // Set to zero before the first exit that follows, so a rejected version, an empty table or a
  // failed allocation leaves the face with no ranges.
  gasp->numRanges = 0;
  if (gasp->version > 1) return OB_Err_Invalid_Table;
  // Only the ranges that lie inside the table are read.
  const OB_UInt32 room = length < 4 ? 0 : (length - 4) / 4;
  if (count > room) count = room;
  if (count == 0) return OB_Err_Ok;

  TT_GaspRange* ranges = ob::NewArray<TT_GaspRange>(memory, static_cast<OB_Int32>(count), &error);
  if (error) return error;
  // The count came from 16 bits, so 4 * count is at most 262140 and cannot overflow. Until the
  // array is stored in the face it belongs to this function, which is why the failure path frees
  // it.
  error = OB_Stream_OpenFrame(stream, 4 * count);
  if (error) {
    OB_Memory_Free(memory, ranges);
    return error;
  }
  for (OB_UInt32 i = 0; i < count; i++) {
    ranges[i].maxPPEM = OB_Frame_TakeBE16(stream);
    ranges[i].gaspFlag = OB_Frame_TakeBE16(stream);
  }
  OB_Stream_CloseFrame(stream);
  // The face takes over the array only once it is completely filled, and the count is set after
  // the pointer. The cast loses nothing, as count never exceeds the 16-bit value in the header.
  gasp->gaspRanges = ranges;
  gasp->numRanges = static_cast<OB_UInt16>(count);
  return OB_Err_Ok;
}

// Keeps the whole table as raw bytes without looking at its contents. face->cmap_table stays in
// use after the return, so no frame is closed here.
OB_Error SFNT_Read_Cmap_Table(SFNT_Face face, OB_Stream stream) {
  OB_Error error =
      face->goto_table(face, OB_MAKE_TAG('c', 'm', 'a', 'p'), stream, &face->cmap_size);
  if (error) return error;
  error = OB_Stream_TakeFrame(stream, face->cmap_size, &face->cmap_table);
  // goto_table has already stored the length, so it is reset to keep the size from describing
  // bytes that were not obtained.
  if (error) face->cmap_size = 0;
  return error;
}
