// A writer of small PCF files for the driver tests: properties, accelerators,
// metrics, bitmaps and encodings, in any byte order, bit order, row padding and
// scan unit, written from the format's description.
#ifndef OMBREL_TESTS_PCF_PCF_BUILDER_H
#define OMBREL_TESTS_PCF_PCF_BUILDER_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace pcftest {

using Bytes = std::vector<uint8_t>;

// One character as the tests describe it. The bearings and heights set the bitmap's size, rsb -
// lsb by ascent + descent, and nothing checks rows against them, so a test can describe an
// impossible glyph on purpose.
struct Glyph {
  int code;
  int lsb, rsb, width, ascent, descent;
  std::vector<Bytes> rows;  // most significant bit first, (rsb - lsb + 7) / 8 bytes a row
};

// is_string decides which of text and value is written; the other one is ignored.
struct Property {
  std::string name;
  bool is_string;
  std::string text;
  int32_t value;
};

struct Font {
  std::vector<Property> properties;
  std::vector<Glyph> glyphs;
  int font_ascent = 10, font_descent = 2;
  bool constant_width = false;
  // Bitmap format fields.
  bool msb_byte = true, msb_bit = true;
  // Both are powers of two in bytes: 0 means 1 byte, 2 means 4 bytes.
  int pad_log2 = 0, unit_log2 = 0;
  bool compressed_metrics = false;
  bool bdf_accelerators = true;
  int first_col = 0, last_col = 255, first_row = 0, last_row = 0;
};

enum {
  kProperties = 1,
  kAccelerators = 2,
  kMetrics = 4,
  kBitmaps = 8,
  kEncodings = 32,
  kBdfAccelerators = 256
};

// Collects bytes in out. U16 and U32 follow the order given to the constructor, while LE32 is
// little-endian in any case, as the header, the table of contents and the format words require.
class Writer {
 public:
  explicit Writer(bool msb) : msb_(msb) {}
  void U8(int v) { out.push_back(static_cast<uint8_t>(v)); }
  void U16(int v) {
    if (msb_) {
      // U8 keeps the low byte, so negative values come out in two's complement: -3 is FF FD.
      U8(v >> 8), U8(v);
    } else {
      U8(v), U8(v >> 8);
    }
  }
  void U32(uint32_t v) {
    if (msb_) {
      U8(v >> 24), U8(v >> 16), U8(v >> 8), U8(v);
    } else {
      U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24);
    }
  }
  void LE32(uint32_t v) { U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24); }
  Bytes out;

 private:
  bool msb_;
};

// The padding takes bits 0 and 1, the byte order bit 2, the bit order bit 3 and the scan unit bits
// 4 and 5, on top of the layout. Padding 4, unit 4 and only msb_byte set give 2 + 4 + 0x20 = 0x26.
inline uint32_t FormatWord(const Font& f, uint32_t layout) {
  return layout | static_cast<uint32_t>(f.pad_log2) | (f.msb_byte ? 4u : 0u) |
         (f.msb_bit ? 8u : 0u) | (static_cast<uint32_t>(f.unit_log2) << 4);
}

inline uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; i++) r |= ((b >> i) & 1) << (7 - i);
  return r;
}

struct Table {
  uint32_t type;
  uint32_t format;
  Bytes bytes;
};

// The compressed form is five bytes with 0x80 added, so it can hold only -128 to 127. The plain
// form is six 16-bit values, the last of them 0.
inline void Metric(Writer& w, const Glyph& g, bool compressed) {
  if (compressed) {
    for (int v : {g.lsb, g.rsb, g.width, g.ascent, g.descent}) w.U8(v + 0x80);
  } else {
    for (int v : {g.lsb, g.rsb, g.width, g.ascent, g.descent, 0}) w.U16(v);
  }
}

inline std::vector<Table> Tables(const Font& f) {
  std::vector<Table> tables;
  // Kept outside its block because its place among the tables depends on its kind.
  Table accelerators;
  const uint32_t plain = FormatWord(f, 0);
  {  // properties
    Writer w(f.msb_byte);
    // The format word comes first and is little-endian whatever f.msb_byte says, since it tells
    // the reader the order of everything after it.
    w.LE32(plain);
    std::string pool;
    std::vector<std::pair<int, int>> offsets;
    for (const Property& p : f.properties) {
      int name = static_cast<int>(pool.size());
      pool += p.name + '\0';
      // A string property stores the pool offset of its text in the field where an integer
      // property stores the number itself.
      int value = p.value;
      if (p.is_string) {
        value = static_cast<int>(pool.size());
        pool += p.text + '\0';
      }
      offsets.push_back({name, value});
    }
    w.U32(static_cast<uint32_t>(f.properties.size()));
    for (size_t i = 0; i < f.properties.size(); i++) {
      w.U32(offsets[i].first);
      w.U8(f.properties[i].is_string);
      w.U32(offsets[i].second);
    }
    // Records are 9 bytes long, so their total leaves the same remainder by 4 as their count does.
    // Ten records take 90 bytes, and 4 - 10 % 4 = 2 zeros bring that to 92.
    if (f.properties.size() % 4)
      for (size_t i = 0; i < 4 - f.properties.size() % 4; i++) w.U8(0);
    w.U32(static_cast<uint32_t>(pool.size()));
    for (char c : pool) w.U8(c);
    tables.push_back({kProperties, plain, w.out});
  }
  {  // accelerators
    Writer w(f.msb_byte);
    w.LE32(FormatWord(f, 0));
    for (int i = 0; i < 8; i++) w.U8(i == 3 ? f.constant_width : 0);
    w.U32(f.font_ascent);
    w.U32(f.font_descent);
    w.U32(0);
    // The minimum bounds stay zero, and the maximum bounds carry just the widest advance.
    Glyph lo = {0, 0, 0, 0, 0, 0, {}}, hi = lo;
    for (const Glyph& g : f.glyphs) {
      if (g.width > hi.width) hi.width = g.width;
    }
    Metric(w, lo, false);
    Metric(w, hi, false);
    accelerators = {f.bdf_accelerators ? uint32_t(kBdfAccelerators) : uint32_t(kAccelerators),
                    plain, w.out};
    // Read after the encodings when it is the BDF kind, before the metrics if not.
    if (!f.bdf_accelerators) tables.push_back(accelerators);
  }
  {  // metrics
    // The count that follows is 16 bits wide in the compressed layout and 32 bits in the plain
    // one.
    const uint32_t format = FormatWord(f, f.compressed_metrics ? 0x100 : 0);
    Writer w(f.msb_byte);
    w.LE32(format);
    if (f.compressed_metrics)
      w.U16(static_cast<int>(f.glyphs.size()));
    else
      w.U32(static_cast<uint32_t>(f.glyphs.size()));
    for (const Glyph& g : f.glyphs) Metric(w, g, f.compressed_metrics);
    tables.push_back({kMetrics, format, w.out});
  }
  {  // bitmaps
    Writer w(f.msb_byte);
    w.LE32(plain);
    w.U32(static_cast<uint32_t>(f.glyphs.size()));
    const size_t pad = size_t(1) << f.pad_log2, unit = size_t(1) << f.unit_log2;
    Bytes data;
    std::vector<uint32_t> offsets;
    for (const Glyph& g : f.glyphs) {
      // Offsets count from the start of the bitmap data and are taken before the glyph's rows are
      // added. A glyph without rows gets the offset where the next one begins.
      offsets.push_back(static_cast<uint32_t>(data.size()));
      const size_t width = static_cast<size_t>(g.rsb - g.lsb);
      const size_t pitch = ((width + 7) / 8 + pad - 1) / pad * pad;
      for (const Bytes& row : g.rows) {
        // The row starts as zeros, so a short one is padded on the right, and bytes past the pitch
        // are dropped.
        Bytes r(pitch, 0);
        for (size_t k = 0; k < row.size() && k < pitch; k++) r[k] = row[k];
        if (!f.msb_bit)
          for (uint8_t& b : r) b = Reverse(b);
        // Bytes need swapping only when byte order and bit order differ; when they agree, they
        // already lie in reading order. A unit of 1 has nothing to swap.
        if (f.msb_byte != f.msb_bit && unit > 1 && unit < 8)
          for (size_t k = 0; k + unit <= r.size(); k += unit)
            for (size_t a = 0; a < unit / 2; a++) std::swap(r[k + a], r[k + unit - 1 - a]);
        data.insert(data.end(), r.begin(), r.end());
      }
    }
    for (uint32_t o : offsets) w.U32(o);
    // There is one size field for each padding of 1, 2, 4 and 8 bytes. All four get the size for
    // the padding in use.
    for (int i = 0; i < 4; i++) w.U32(static_cast<uint32_t>(data.size()));
    w.out.insert(w.out.end(), data.begin(), data.end());
    tables.push_back({kBitmaps, plain, w.out});
  }
  {  // encodings
    Writer w(f.msb_byte);
    w.LE32(plain);
    for (int v : {f.first_col, f.last_col, f.first_row, f.last_row, 0}) w.U16(v);
    const int columns = f.last_col - f.first_col + 1;
    // 0xFFFF marks a code without a glyph.
    std::vector<int> index(static_cast<size_t>(columns * (f.last_row - f.first_row + 1)), 0xFFFF);
    for (size_t i = 0; i < f.glyphs.size(); i++) {
      const int code = f.glyphs[i].code;
      const int row = code >> 8, col = code & 0xFF;
      // A glyph whose code is outside the range keeps its metrics and bitmap but cannot be reached
      // by code.
      if (row < f.first_row || row > f.last_row || col < f.first_col || col > f.last_col) continue;
      // Entries run row by row. With columns 0x20 to 0x7E there are 95 in a row, so code 0x0120
      // lands at 1 x 95 + 0 = 95.
      index[static_cast<size_t>((row - f.first_row) * columns + col - f.first_col)] =
          static_cast<int>(i);
    }
    for (int v : index) w.U16(v);
    tables.push_back({kEncodings, plain, w.out});
  }
  if (f.bdf_accelerators) tables.push_back(accelerators);
  return tables;
}

// The file: header, table of contents in the given table order, tables padded to
// four bytes.
inline Bytes Build(const std::vector<Table>& tables) {
  Writer w(false);
  w.LE32(0x70636601);
  w.LE32(static_cast<uint32_t>(tables.size()));
  uint32_t offset = 8 + 16 * static_cast<uint32_t>(tables.size());
  for (const Table& t : tables) {
    w.LE32(t.type);
    w.LE32(t.format);
    // The recorded size leaves out the padding, while the running offset is rounded up to four.
    // The loop below must pad in the same way, or later offsets would miss their tables.
    w.LE32(static_cast<uint32_t>(t.bytes.size()));
    w.LE32(offset);
    offset += static_cast<uint32_t>((t.bytes.size() + 3) / 4 * 4);
  }
  for (const Table& t : tables) {
    w.out.insert(w.out.end(), t.bytes.begin(), t.bytes.end());
    while (w.out.size() % 4) w.out.push_back(0);
  }
  return w.out;
}

inline Bytes Build(const Font& f) { return Build(Tables(f)); }

// The offset of the table of contents entry i (its type, format, size, offset).
inline size_t TocEntry(size_t i) { return 8 + 16 * i; }

// Overwrites four existing bytes, so at + 4 must not exceed b.size(). It suits the header and the
// table of contents; fields inside a table follow msb_byte instead.
inline void PutLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace pcftest

#endif
