// The "pcf" font driver's records: the table of contents, the tables it reads
// and the face. The reader (tables.cpp) fills a PCF_FaceRec; the driver
// (driver.cpp) turns it into a face with one strike.
#ifndef OMBREL_PCF_PCF_H
#define OMBREL_PCF_PCF_H

#include "bdf/face_fields.h"
#include "engine/stream_internal.h"
#include "ombrel/face.h"

// Table types.
enum : OB_UInt32 {
  PCF_PROPERTIES = 1,
  PCF_ACCELERATORS = 2,
  PCF_METRICS = 4,
  PCF_BITMAPS = 8,
  PCF_INK_METRICS = 16,
  PCF_BDF_ENCODINGS = 32,
  PCF_SWIDTHS = 64,
  PCF_GLYPH_NAMES = 128,
  PCF_BDF_ACCELERATORS = 256
};

// Format word fields.
enum : OB_UInt32 {
  PCF_FORMAT_MASK = 0xFFFFFF00,
  PCF_DEFAULT_FORMAT = 0x000,
  PCF_INKBOUNDS = 0x200,
  PCF_ACCEL_W_INKBOUNDS = 0x100,
  PCF_COMPRESSED_METRICS = 0x100,
  PCF_GLYPH_PAD_MASK = 0x3,
  PCF_BYTE_MASK = 0x4,  // most significant byte first
  PCF_BIT_MASK = 0x8,   // most significant bit first
  PCF_SCAN_UNIT_MASK = 0x30
};

inline OB_UInt32 PCF_Glyph_Pad(OB_UInt32 format) { return 1u << (format & PCF_GLYPH_PAD_MASK); }
inline OB_UInt32 PCF_Scan_Unit(OB_UInt32 format) {
  return 1u << ((format & PCF_SCAN_UNIT_MASK) >> 4);
}

struct PCF_TocEntry {
  OB_UInt32 type;
  OB_UInt32 format;
  OB_UInt32 size;
  OB_UInt32 offset;
};

struct PCF_Toc {
  OB_UInt32 version;
  OB_UInt32 count;
  PCF_TocEntry* tables;
};

struct PCF_Metric {
  OB_Int16 leftSideBearing;
  OB_Int16 rightSideBearing;
  OB_Int16 characterWidth;
  OB_Int16 ascent;
  OB_Int16 descent;
  OB_UInt16 attributes;
  OB_UInt32 bits;  // file position of the bitmap, 0 when it has none
};

struct PCF_Accel {
  OB_Byte noOverlap;
  OB_Byte constantMetrics;
  OB_Byte terminalFont;
  OB_Byte constantWidth;
  OB_Byte inkInside;
  OB_Byte inkMetrics;
  OB_Byte drawDirection;
  OB_Int32 fontAscent;
  OB_Int32 fontDescent;
  OB_Int32 maxOverlap;
  PCF_Metric minbounds;
  PCF_Metric maxbounds;
  PCF_Metric ink_minbounds;
  PCF_Metric ink_maxbounds;
};

struct PCF_Property {
  char* name;
  OB_Byte isString;
  union {
    char* atom;
    OB_Int32 l;
  } value;
};

typedef BDF_Encoding PCF_Encoding;

struct PCF_FaceRec {
  OB_FaceRec root;
  char* charset_encoding;
  char* charset_registry;
  PCF_Toc toc;
  PCF_Accel accel;
  OB_Int32 nprops;
  PCF_Property* properties;
  OB_Int32 nmetrics;
  PCF_Metric* metrics;
  OB_Int32 nencodings;
  PCF_Encoding* encodings;
  OB_Int16 defaultChar;
  OB_UInt32 bitmapsFormat;
  OB_UInt32 bitmaps_end;  // file position where the bitmap table ends
};
typedef PCF_FaceRec* PCF_Face;

// Reads every table the driver needs into the face (the stream only moves
// forward); 64 when memory runs out, another reader error otherwise.
OB_Error PCF_Font_Parse(OB_Stream stream, PCF_Face face);
// The property of that exact name, first match; null when none.
PCF_Property* PCF_Property_Lookup(PCF_Face face, const char* name);
bool PCF_Table_Present(const PCF_Toc* toc, OB_UInt32 type);
// Releases every table the reader filled in.
void PCF_Tables_Release(PCF_Face face);

// Bit and byte order conversions of glyph rows.
void PCF_Bits_Reverse(OB_Byte* buffer, OB_UInt32 length);
void PCF_Bytes_Swap16(OB_Byte* buffer, OB_UInt32 length);
void PCF_Bytes_Swap32(OB_Byte* buffer, OB_UInt32 length);

#endif
