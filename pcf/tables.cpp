// The PCF reader: table of contents, then the properties, accelerators,
// metrics, bitmap offsets and encodings, each read whole from its place in the
// file (the stream only moves forward) and checked against its own size. Only
// the current level has it.
#include "engine/build_config.h"

#if OMBREL_LEVEL_CURRENT

#include <stdlib.h>
#include <string.h>

#include "engine/byte_view.h"
#include "engine/memory.h"
#include "ombrel/errors.h"
#include "pcf/pcf.h"

namespace {

constexpr OB_UInt32 kVersion = 0x70636601;  // 0x01 'f' 'c' 'p'
constexpr OB_UInt32 kHeaderSize = 8;
constexpr OB_UInt32 kTocEntrySize = 16;
// Keeps count * kTocEntrySize inside 32 bits: 0x7FFFFFF * 16 = 0x7FFFFFF0. LoadTableIndex relies
// on this when it passes the product to the stream as a 32-bit length.
constexpr OB_UInt32 kMaxTables = 0x7FFFFFF;
// Name offset (4 bytes), string flag (1), value or string offset (4), packed with no padding.
constexpr OB_UInt32 kPropertyRecordSize = 9;
constexpr OB_UInt32 kMetricSize = 12;
constexpr OB_UInt32 kCompressedMetricSize = 5;
// Counted after the format word: eight single bytes, the last of them skipped, then three 32-bit
// values.
constexpr OB_UInt32 kAccelHeaderSize = 20;
constexpr OB_UInt32 kBitmapSizes = 4;  // one total per row padding
// Unlike kAccelHeaderSize this includes the format word, so the encodings reader subtracts 4
// wherever it indexes the body.
constexpr OB_UInt32 kEncodingHeaderSize = 14;
constexpr OB_UInt16 kNoGlyph = 0xFFFF;
// Compressed metrics store value + 0x80 in one byte, which gives a range of -128 to 127.
constexpr OB_Int32 kCompressedBias = 0x80;

// One table's bytes after its format word, read in the table's byte order.
struct Table {
  // Stays 0 when Open fails early. Readers may therefore derive a layout from it before they test
  // the error.
  OB_UInt32 format = 0;
  OB_UInt32 start = 0;  // file position of the format word
  // The size announced by the table of contents. The body can be shorter, either because less was
  // asked for or because the file ends first, so reads are checked with Has() and not against this
  // field.
  OB_UInt32 size = 0;   // bytes from the format word to the table's end
  ob::ByteView body;    // the bytes read after the format word
  // Must go back through Release(): the struct has no destructor, so each return path of a reader
  // has to call it.
  OB_Byte* owned = nullptr;

  bool msb() const { return (format & PCF_BYTE_MASK) != 0; }
  bool Has(OB_UInt64 offset, OB_UInt64 count) const { return body.Has(offset, count); }
  // The accessors take offsets counted from the end of the format word and do no bounds check.
  // Call Has() for the range first.
  OB_UInt16 U16(OB_UInt64 at) const {
    return msb() ? ob::PeekU16(body.data + at) : ob::PeekU16LE(body.data + at);
  }
  OB_Int16 S16(OB_UInt64 at) const { return static_cast<OB_Int16>(U16(at)); }
  OB_UInt32 U32(OB_UInt64 at) const {
    return msb() ? ob::PeekU32(body.data + at) : ob::PeekU32LE(body.data + at);
  }
  OB_Int32 S32(OB_UInt64 at) const { return static_cast<OB_Int32>(U32(at)); }
};

// Works on a table that Open never filled, since owned is then null, and clearing the fields makes
// a second call harmless. Strings needed later must be copied out before this, because the body
// points into the freed bytes.
void Release(OB_Stream stream, Table* table) {
  if (table->owned) OB_Stream_FreeExtracted(stream, &table->owned);
  table->owned = nullptr;
  table->body = ob::ByteView();
}

// Moves forward to the first table of the type and reads its format word and
// `want` bytes after it (at most what the table and the file hold; the whole
// table when 0).
OB_Error Open(OB_Stream stream, const PCF_Toc* toc, OB_UInt32 type, OB_UInt64 want, Table* table) {
  const PCF_TocEntry* entry = nullptr;
  // The table of contents is sorted by offset by now, so when a type occurs twice the one nearest
  // the start of the file is used.
  for (OB_UInt32 i = 0; i < toc->count && !entry; i++)
    if (toc->tables[i].type == type) entry = &toc->tables[i];
  if (!entry) return OB_Err_Invalid_File_Format;
  // A table that begins before the current position can't be reached any more. This is what makes
  // the order of calls in PCF_Font_Parse matter.
  if (entry->offset < OB_Stream_GetPos(stream)) return OB_Err_Invalid_Stream_Skip;
  if (OB_Stream_SetPos(stream, entry->offset)) return OB_Err_Invalid_Stream_Skip;

  OB_Error error = OB_Err_Ok;
  // The format word is little-endian in each table, even when its own byte-order bit says the
  // fields after it are big-endian.
  OB_UInt32 format = OB_Stream_FetchLE32(stream, &error);
  if (error) return error;
  // The size counts the format word, so anything below 4 would make the subtraction that follows
  // wrap around.
  if (entry->size < 4) return OB_Err_Invalid_Table;
  table->format = format;
  table->start = entry->offset;
  table->size = entry->size;
  OB_UInt64 length = entry->size - 4;
  if (want && want < length) length = want;
  // A last table may announce more than the file holds: what is there is read,
  // and each reader checks its fields against it.
  const OB_UInt64 left = stream->size - OB_Stream_GetPos(stream);
  if (length > left) length = left;
  // An empty body is not an error here. The caller's first Has() fails on it and picks the error
  // code.
  if (length == 0) return OB_Err_Ok;
  error = OB_Stream_TakeFrame(stream, static_cast<OB_UInt32>(length), &table->owned);
  if (error) return error;
  table->body = ob::ByteView(table->owned, length);
  return OB_Err_Ok;
}

// Equal offsets are ordered by size so that an empty table comes before a filled one at the same
// place. With sizes 0 and 20 at offset 100, the overlap check sees 100 + 0 > 100, which is false,
// and accepts them; the other order would give 120 > 100 and refuse the file. The values are
// compared and not subtracted because an unsigned difference may not fit the int result.
int CompareOffsets(const void* a, const void* b) {
  const PCF_TocEntry* x = static_cast<const PCF_TocEntry*>(a);
  const PCF_TocEntry* y = static_cast<const PCF_TocEntry*>(b);
  if (x->offset != y->offset) return x->offset < y->offset ? -1 : 1;
  return x->size < y->size ? -1 : x->size > y->size ? 1 : 0;
}

// Fills face->toc. The array belongs to the face once allocated and stays there even when a later
// check fails, so PCF_Tables_Release is what frees it.
OB_Error LoadTableIndex(OB_Stream stream, PCF_Face face) {
  OB_Memory memory = face->root.memory;
  if (OB_Stream_SetPos(stream, 0)) return OB_Err_Cannot_Open_Resource;
  OB_Byte header[kHeaderSize];
  if (OB_Stream_ReadBytes(stream, header, kHeaderSize)) return OB_Err_Cannot_Open_Resource;
  PCF_Toc& toc = face->toc;
  toc.version = ob::PeekU32LE(header);
  toc.count = ob::PeekU32LE(header + 4);
  if (toc.version != kVersion || toc.count < 1 || toc.count > kMaxTables)
    return OB_Err_Invalid_File_Format;
  // The entries must be in the file before anything is reserved for them.
  if (!ob::FitsIn(stream->size, kHeaderSize, static_cast<OB_UInt64>(toc.count) * kTocEntrySize))
    return OB_Err_Invalid_File_Format;

  OB_Error error = OB_Err_Ok;
  OB_Byte* bytes = nullptr;
  // Reads straight on from the header, as the entries begin at byte 8.
  error = OB_Stream_TakeFrame(stream, toc.count * kTocEntrySize, &bytes);
  if (error) return error;
  toc.tables = ob::NewArray<PCF_TocEntry>(memory, static_cast<OB_Int32>(toc.count), &error);
  if (!error) {
    // The four little-endian words of an entry fill PCF_TocEntry in the order its fields are
    // declared, so reordering that struct would break this.
    for (OB_UInt32 i = 0; i < toc.count; i++) {
      const OB_Byte* p = bytes + i * kTocEntrySize;
      toc.tables[i] = {ob::PeekU32LE(p), ob::PeekU32LE(p + 4), ob::PeekU32LE(p + 8),
                       ob::PeekU32LE(p + 12)};
    }
  }
  OB_Stream_FreeExtracted(stream, &bytes);
  if (error) return error;

  // By offset; every table must end before the next begins.
  qsort(toc.tables, toc.count, sizeof(PCF_TocEntry), CompareOffsets);
  // The sum is taken in 64 bits because a large offset plus a large size could wrap in 32 and slip
  // past the test. The last table is not compared with the file size here; Open cuts it to what is
  // there.
  for (OB_UInt32 i = 1; i < toc.count; i++) {
    const PCF_TocEntry& prev = toc.tables[i - 1];
    if (static_cast<OB_UInt64>(prev.offset) + prev.size > toc.tables[i].offset)
      return OB_Err_Invalid_Offset;
  }
  return OB_Err_Ok;
}

// A NUL-terminated string of the pool, copied; 9 when it does not end inside it.
OB_Error PoolString(OB_Memory memory, const OB_Byte* pool, OB_UInt32 pool_size, OB_Int32 offset,
                    char** acopy) {
  // An offset equal to pool_size is refused too, which leaves at least one byte for memchr to look
  // at. The search for the NUL must come before the copy, since the copy stops only at a NUL.
  if (offset < 0 || static_cast<OB_UInt32>(offset) >= pool_size) return OB_Err_Invalid_Offset;
  const char* s = reinterpret_cast<const char*>(pool + offset);
  if (!memchr(s, 0, pool_size - static_cast<OB_UInt32>(offset))) return OB_Err_Invalid_Offset;
  OB_Error error = OB_Err_Ok;
  *acopy = OB_Memory_CopyString(memory, s, &error);
  return error;
}

// Body layout: record count, the 9-byte records, padding to a multiple of 4, pool size, string
// pool. A name is always an offset into the pool; a value is one only when the record's flag byte
// is set.
OB_Error LoadProperties(OB_Stream stream, PCF_Face face) {
  Table t;
  OB_Error error = Open(stream, &face->toc, PCF_PROPERTIES, 0, &t);
  if (!error && (t.format & PCF_FORMAT_MASK) != PCF_DEFAULT_FORMAT) {
    Release(stream, &t);
    return OB_Err_Ok;  // another layout: no properties
  }
  if (!error && !t.Has(0, 4)) error = OB_Err_Invalid_Table;
  if (error) {
    Release(stream, &t);
    return error;
  }
  const OB_Int32 count = t.S32(0);
  const OB_UInt64 size = t.size;
  // Dividing the size avoids multiplying an unchecked count, and it bounds the count by the
  // table's size before an array is reserved for it.
  if (count < 0 || static_cast<OB_UInt64>(count) > size / kPropertyRecordSize) {
    Release(stream, &t);
    return OB_Err_Invalid_Table;
  }
  const OB_UInt64 records = 4;
  OB_UInt64 at = records + static_cast<OB_UInt64>(count) * kPropertyRecordSize;
  // Since 9 leaves a remainder of 1 when divided by 4, count % 4 is also the remainder of the
  // records' total length. For 3 records: 27 bytes, 4 - 3 = 1 byte of padding, 28 in all.
  if (count % 4) at += 4 - count % 4;
  OB_UInt32 pool_size = 0;
  if (!t.Has(at, 4)) error = OB_Err_Invalid_Stream_Skip;
  if (!error) {
    pool_size = t.U32(at);
    at += 4;
    if (pool_size > size - kPropertyRecordSize * static_cast<OB_UInt64>(count) ||
        !t.Has(at, pool_size))
      error = OB_Err_Invalid_Table;
  }
  if (!error && count > 0) {
    face->properties = ob::NewArray<PCF_Property>(face->root.memory, count, &error);
    // Set only once the array exists, because PCF_Tables_Release and PCF_Property_Lookup walk the
    // array by this count.
    if (!error) face->nprops = count;
  }
  const OB_Byte* pool = t.body.data + at;
  for (OB_Int32 i = 0; !error && i < count; i++) {
    const OB_UInt64 r = records + static_cast<OB_UInt64>(i) * kPropertyRecordSize;
    PCF_Property& prop = face->properties[i];
    error = PoolString(face->root.memory, pool, pool_size, t.S32(r), &prop.name);
    // Stored even when the name failed: PCF_Tables_Release goes by this flag to tell a string it
    // must free from a plain number.
    prop.isString = t.body.U8(r + 4) ? 1 : 0;
    if (!error && prop.isString)
      error = PoolString(face->root.memory, pool, pool_size, t.S32(r + 5), &prop.value.atom);
    else if (!error)
      prop.value.l = t.S32(r + 5);
  }
  Release(stream, &t);
  return error;
}

// Does no bounds check; the caller makes sure that 5 bytes (compressed) or 12 bytes are there from
// `at` on.
void ReadMetric(const Table& t, OB_UInt64 at, bool compressed, PCF_Metric* m) {
  if (compressed) {
    // For example 0x85 becomes 5 and 0x7B becomes -5.
    m->leftSideBearing = static_cast<OB_Int16>(t.body.U8(at) - kCompressedBias);
    m->rightSideBearing = static_cast<OB_Int16>(t.body.U8(at + 1) - kCompressedBias);
    m->characterWidth = static_cast<OB_Int16>(t.body.U8(at + 2) - kCompressedBias);
    m->ascent = static_cast<OB_Int16>(t.body.U8(at + 3) - kCompressedBias);
    m->descent = static_cast<OB_Int16>(t.body.U8(at + 4) - kCompressedBias);
    m->attributes = 0;
  } else {
    m->leftSideBearing = t.S16(at);
    m->rightSideBearing = t.S16(at + 2);
    m->characterWidth = t.S16(at + 4);
    m->ascent = t.S16(at + 6);
    m->descent = t.S16(at + 8);
    m->attributes = t.U16(at + 10);
  }
  // Zero means no bitmap. LoadBitmaps replaces it with a file position when the glyph's offset is
  // usable.
  m->bits = 0;
}

OB_Error LoadMetrics(OB_Stream stream, PCF_Face face) {
  Table t;
  OB_Error error = Open(stream, &face->toc, PCF_METRICS, 0, &t);
  // When Open failed before reading the format this is 0. No harm follows, as each step below
  // tests the error first.
  const OB_UInt32 layout = t.format & PCF_FORMAT_MASK;
  if (!error && layout != PCF_DEFAULT_FORMAT && layout != PCF_COMPRESSED_METRICS)
    error = OB_Err_Invalid_File_Format;
  const bool compressed = layout == PCF_COMPRESSED_METRICS;
  // The compressed layout has a 16-bit unsigned count, the other a signed 32-bit one. Both are
  // held in 64 bits, so a negative count can be caught and count * record can't overflow. 100
  // compressed metrics need 2 + 100 * 5 = 502 bytes.
  const OB_UInt64 count_size = compressed ? 2 : 4;
  if (!error && !t.Has(0, count_size)) error = OB_Err_Invalid_File_Format;
  OB_Int64 count = 0;
  if (!error) count = compressed ? t.U16(0) : t.S32(0);
  const OB_UInt64 record = compressed ? kCompressedMetricSize : kMetricSize;
  // Every record lies inside the table.
  if (!error && (count < 0 || !t.Has(count_size, static_cast<OB_UInt64>(count) * record)))
    error = OB_Err_Invalid_Table;
  if (!error && count > 0) {
    face->metrics =
        ob::NewArray<PCF_Metric>(face->root.memory, static_cast<OB_Int32>(count), &error);
    if (!error) face->nmetrics = static_cast<OB_Int32>(count);
  }
  for (OB_Int64 i = 0; !error && i < count; i++)
    ReadMetric(t, count_size + static_cast<OB_UInt64>(i) * record, compressed, &face->metrics[i]);
  Release(stream, &t);
  return error;
}

// Turns each glyph's offset into an absolute file position in its metric. Needs LoadMetrics to
// have run, for both the count and the array. The bitmap data itself is not read.
OB_Error LoadBitmaps(OB_Stream stream, PCF_Face face) {
  Table t;
  // Count word, one offset per glyph, then the four sizes. For 2 glyphs that is 4 + 8 + 16 = 28
  // bytes after the format word, so the data begins 32 bytes into the table.
  const OB_UInt64 want = 4 + static_cast<OB_UInt64>(face->nmetrics) * 4 + 4 * kBitmapSizes;
  OB_Error error = Open(stream, &face->toc, PCF_BITMAPS, want, &t);
  if (!error && (!t.Has(0, 4) || (t.format & PCF_FORMAT_MASK) != PCF_DEFAULT_FORMAT))
    error = OB_Err_Invalid_File_Format;
  // Offsets pair with metrics by position, so the two tables must agree on the number of glyphs.
  if (!error && t.S32(0) != face->nmetrics) error = OB_Err_Invalid_File_Format;
  if (!error && !t.Has(0, want)) error = OB_Err_Invalid_Stream_Operation;
  if (!error) {
    // Bitmap data starts after the offsets and the four sizes.
    const OB_UInt64 data_start = t.start + 4 + want;
    const OB_UInt64 table_end = static_cast<OB_UInt64>(t.start) + t.size;
    // Zero when the table ends before its data would begin; no offset passes the test below then.
    const OB_UInt64 data_size = table_end > data_start ? table_end - data_start : 0;
    for (OB_Int32 i = 0; i < face->nmetrics; i++) {
      OB_UInt32 offset = t.U32(4 + 4 * static_cast<OB_UInt64>(i));
      // An offset outside the data doesn't fail the font. That glyph keeps bits at 0 and the
      // others still load.
      if (offset < data_size) face->metrics[i].bits = static_cast<OB_UInt32>(data_start + offset);
    }
    face->bitmapsFormat = t.format;
    face->bitmaps_end = static_cast<OB_UInt32>(table_end);
  }
  Release(stream, &t);
  return error;
}

// The table is a grid of glyph numbers, row by row, where the row is the high byte of a character
// code and the column the low byte. Grid cells holding kNoGlyph are dropped, so the face gets a
// compact list.
OB_Error LoadEncodings(OB_Stream stream, PCF_Face face) {
  Table t;
  OB_Error error = Open(stream, &face->toc, PCF_BDF_ENCODINGS, 0, &t);
  if (!error &&
      (!t.Has(0, kEncodingHeaderSize - 4) || (t.format & PCF_FORMAT_MASK) != PCF_DEFAULT_FORMAT))
    error = OB_Err_Invalid_File_Format;
  if (error) {
    Release(stream, &t);
    return error;
  }
  const OB_Int32 first_col = t.S16(0), last_col = t.S16(2);
  const OB_Int32 first_row = t.S16(4), last_row = t.S16(6);
  face->defaultChar = t.S16(8);
  if (first_col > last_col || first_row > last_row) error = OB_Err_Invalid_File_Format;
  // Held in 64 bits so that the product below is too: 65536 columns by 65536 rows would not fit in
  // 32. After a reversed range these numbers are meaningless, and the error already set keeps them
  // from being used.
  const OB_Int64 columns = last_col - first_col + 1;
  const OB_Int64 count = columns * (last_row - first_row + 1);
  const OB_UInt64 at = kEncodingHeaderSize - 4;
  if (!error && !t.Has(at, static_cast<OB_UInt64>(count) * 2))
    error = OB_Err_Invalid_Stream_Operation;
  // A first pass counts the mapped cells so that the array gets its exact size; the second pass
  // must skip by the same test or it would run past the end. With nothing mapped, no array is made
  // and the load still succeeds.
  OB_Int32 mapped = 0;
  for (OB_Int64 j = 0; !error && j < count; j++)
    if (t.U16(at + 2 * static_cast<OB_UInt64>(j)) != kNoGlyph) mapped++;
  if (!error && mapped > 0) {
    face->encodings = ob::NewArray<PCF_Encoding>(face->root.memory, mapped, &error);
    for (OB_Int64 j = 0; !error && j < count; j++) {
      const OB_UInt16 glyph = t.U16(at + 2 * static_cast<OB_UInt64>(j));
      if (glyph == kNoGlyph) continue;
      PCF_Encoding& e = face->encodings[face->nencodings++];
      // With first_row 0x30, first_col 0x21 and 94 columns, cell 95 is row 0x31, column 0x22,
      // which gives code 0x3122.
      e.enc = static_cast<OB_UInt32>((first_row + j / columns) * 256 + j % columns + first_col);
      e.glyph = glyph;
    }
  }
  Release(stream, &t);
  return error;
}

// Serves both accelerator table types, as they share one layout. A missing table is an error,
// while an unknown layout leaves face->accel as it was.
OB_Error LoadAccelerators(OB_Stream stream, PCF_Face face, OB_UInt32 type) {
  Table t;
  OB_Error error = Open(stream, &face->toc, type, 0, &t);
  const OB_UInt32 layout = t.format & PCF_FORMAT_MASK;
  if (!error && layout != PCF_DEFAULT_FORMAT && layout != PCF_ACCEL_W_INKBOUNDS) {
    Release(stream, &t);
    return OB_Err_Ok;  // another layout: ignored
  }
  const bool ink = layout == PCF_ACCEL_W_INKBOUNDS;
  // Two metrics without ink bounds, four with them: 20 + 24 = 44 or 20 + 48 = 68 bytes.
  if (!error && !t.Has(0, kAccelHeaderSize + (ink ? 4 : 2) * kMetricSize))
    error = OB_Err_Invalid_Stream_Operation;
  if (!error) {
    PCF_Accel& a = face->accel;
    a.noOverlap = t.body.U8(0);
    a.constantMetrics = t.body.U8(1);
    a.terminalFont = t.body.U8(2);
    a.constantWidth = t.body.U8(3);
    a.inkInside = t.body.U8(4);
    a.inkMetrics = t.body.U8(5);
    a.drawDirection = t.body.U8(6);
    // Byte 7 is skipped; the 32-bit fields begin at 8.
    a.fontAscent = t.S32(8);
    a.fontDescent = t.S32(12);
    a.maxOverlap = t.S32(16);
    // The bounds use the 12-byte metric form in both layouts, hence the fixed false.
    ReadMetric(t, kAccelHeaderSize, false, &a.minbounds);
    ReadMetric(t, kAccelHeaderSize + kMetricSize, false, &a.maxbounds);
    if (ink) {
      ReadMetric(t, kAccelHeaderSize + 2 * kMetricSize, false, &a.ink_minbounds);
      ReadMetric(t, kAccelHeaderSize + 3 * kMetricSize, false, &a.ink_maxbounds);
    } else {
      // Without ink bounds of its own, the table's plain bounds stand in, so the ink fields are
      // filled either way.
      a.ink_minbounds = a.minbounds;
      a.ink_maxbounds = a.maxbounds;
    }
  }
  Release(stream, &t);
  return error;
}

}  // namespace

bool PCF_Table_Present(const PCF_Toc* toc, OB_UInt32 type) {
  for (OB_UInt32 i = 0; i < toc->count; i++)
    if (toc->tables[i].type == type) return true;
  return false;
}

// Returns the first match, or null. The result points into the face's array and is valid until
// PCF_Tables_Release.
PCF_Property* PCF_Property_Lookup(PCF_Face face, const char* name) {
  for (OB_Int32 i = 0; i < face->nprops; i++)
    if (face->properties[i].name && strcmp(face->properties[i].name, name) == 0)
      return &face->properties[i];
  return nullptr;
}

// The sequence follows the tables' expected places in the file, because Open refuses to go back.
// LoadBitmaps also depends on the result of LoadMetrics. On failure, what was already loaded stays
// in the face for PCF_Tables_Release.
OB_Error PCF_Font_Parse(OB_Stream stream, PCF_Face face) {
  OB_Error error = LoadTableIndex(stream, face);
  if (!error) error = LoadProperties(stream, face);
  // The BDF accelerators win over the plain ones when both exist. They are read last, since they
  // are expected after the encodings; the plain ones are expected before the metrics.
  const bool bdf_accel = !error && PCF_Table_Present(&face->toc, PCF_BDF_ACCELERATORS);
  if (!error && !bdf_accel) error = LoadAccelerators(stream, face, PCF_ACCELERATORS);
  if (!error) error = LoadMetrics(stream, face);
  if (!error) error = LoadBitmaps(stream, face);
  if (!error) error = LoadEncodings(stream, face);
  if (!error && bdf_accel) error = LoadAccelerators(stream, face, PCF_BDF_ACCELERATORS);
  return error;
}

void PCF_Tables_Release(PCF_Face face) {
  OB_Memory memory = face->root.memory;
  ob::Free(memory, face->encodings);
  face->nencodings = 0;
  ob::Free(memory, face->metrics);
  face->nmetrics = 0;
  // The strings are separate copies made by PoolString, so they go before the array that holds
  // their pointers.
  for (OB_Int32 i = 0; i < face->nprops; i++) {
    ob::Free(memory, face->properties[i].name);
    if (face->properties[i].isString) ob::Free(memory, face->properties[i].value.atom);
  }
  ob::Free(memory, face->properties);
  face->nprops = 0;
  ob::Free(memory, face->toc.tables);
  face->toc.count = 0;
}

// ---- bitmap conversions -----------------------------------------------------------------

void PCF_Bits_Reverse(OB_Byte* buffer, OB_UInt32 length) {
  for (OB_UInt32 i = 0; i < length; i++) {
    OB_UInt32 b = buffer[i];
    // Swaps neighbouring bits, then pairs, then nibbles. 0xB0 goes to 0x70, then 0xD0, then 0x0D.
    b = ((b >> 1) & 0x55) | ((b & 0x55) << 1);
    b = ((b >> 2) & 0x33) | ((b & 0x33) << 2);
    b = ((b >> 4) & 0x0F) | ((b & 0x0F) << 4);
    buffer[i] = static_cast<OB_Byte>(b);
  }
}

void PCF_Bytes_Swap16(OB_Byte* buffer, OB_UInt32 length) {
  // Written as i + 1 < length so that a length of 0 doesn't wrap. With an odd length the last byte
  // stays as it is.
  for (OB_UInt32 i = 0; i + 1 < length; i += 2) {
    OB_Byte b = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = b;
  }
}

void PCF_Bytes_Swap32(OB_Byte* buffer, OB_UInt32 length) {
  // One to three bytes left over at the end stay untouched. A full group 1 2 3 4 becomes 4 3 2 1.
  for (OB_UInt32 i = 0; i + 3 < length; i += 4) {
    OB_Byte b0 = buffer[i], b1 = buffer[i + 1];
    buffer[i] = buffer[i + 3];
    buffer[i + 1] = buffer[i + 2];
    buffer[i + 2] = b1;
    buffer[i + 3] = b0;
  }
}

#endif
