// Builders of 'cmap' subtables for the character-map tests: big-endian byte strings
// assembled field by field.
#ifndef OMBREL_TESTS_SFNT_CMAP_BYTES_H
#define OMBREL_TESTS_SFNT_CMAP_BYTES_H

#include <stdint.h>

#include <initializer_list>
#include <vector>

namespace cmaptest {

// Assembles 'cmap' subtables, and whole tables around them, as big-endian bytes. The appending
// methods return the object, so a builder chains fields in file order; a length or offset not yet
// known is written as 0 and filled in later with put16 or put32. The builders check nothing, so
// tests can pass unsorted or overlapping data, or patch a finished table, to get malformed input.
// CmapTable joins finished subtables behind their encoding records.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // Bits above the low 16 are dropped: 0x12345 is written as 23 45.
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& u24(uint32_t v) { return u8(v >> 16).u16(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Bytes& append(const Bytes& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
  // Overwrites bytes already present and never grows the vector, so at + 1 must lie below size().
  void put16(size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, v >> 16);
    put16(at + 2, v);
  }
  size_t size() const { return b.size(); }
};

// Format 0: glyphs of codes 0..255.
inline Bytes Format0(const std::vector<uint8_t>& glyphs, uint32_t language = 0) {
  Bytes t;
  // 262 is the 6-byte header plus 256 glyph bytes.
  t.u16(0).u16(262).u16(language);
  // A short list is padded with glyph 0, and entries past 256 are ignored.
  for (int i = 0; i < 256; i++) t.u8(i < static_cast<int>(glyphs.size()) ? glyphs[i] : 0);
  return t;
}

// One format-4 segment. With `words` non-empty the segment maps through glyph words
// placed after the idRangeOffset array (range_offset is then computed), else by delta
// or by the explicit range_offset given.
struct Seg {
  uint16_t start, end;
  int16_t delta;
  // Written as given when words is empty, even if it points nowhere useful; replaced otherwise.
  uint16_t range_offset;
  std::vector<uint16_t> words;
};

inline Bytes Format4(const std::vector<Seg>& segs, uint32_t language = 0) {
  uint32_t n = static_cast<uint32_t>(segs.size());
  Bytes t;
  // The length stays 0 until the end. The count is stored doubled, and the three search fields
  // after it are left 0.
  t.u16(4).u16(0).u16(language).u16(2 * n).u16(0).u16(0).u16(0);
  for (const Seg& s : segs) t.u16(s.end);
  // The padding word that the format puts between the end codes and the start codes.
  t.u16(0);
  for (const Seg& s : segs) t.u16(s.start);
  for (const Seg& s : segs) t.u16(static_cast<uint16_t>(s.delta));
  size_t offsets = t.size();
  for (size_t i = 0; i < segs.size(); i++) t.u16(segs[i].range_offset);
  for (size_t i = 0; i < segs.size(); i++) {
    if (segs[i].words.empty()) continue;
    // The offset counts from its own field. With two segments the array starts at byte 28 and the
    // words at 32, so the first segment gets 4.
    t.put16(offsets + 2 * i, static_cast<uint32_t>(t.size() - (offsets + 2 * i)));
    for (uint16_t w : segs[i].words) t.u16(w);
  }
  t.put16(2, static_cast<uint32_t>(t.size()));
  return t;
}

inline Bytes Format6(uint16_t first, const std::vector<uint16_t>& glyphs) {
  Bytes t;
  t.u16(6).u16(static_cast<uint32_t>(10 + 2 * glyphs.size())).u16(0).u16(first);
  t.u16(static_cast<uint32_t>(glyphs.size()));
  for (uint16_t g : glyphs) t.u16(g);
  return t;
}

struct Group {
  // In format 13 the whole range maps to this glyph; in formats 8 and 12 it belongs to start and
  // rises by one per code.
  uint32_t start, end, glyph;
};

// Formats 12 and 13.
inline Bytes FormatGroups(uint16_t format, const std::vector<Group>& groups,
                          uint32_t language = 0) {
  Bytes t;
  t.u16(format).u16(0).u32(static_cast<uint32_t>(16 + 12 * groups.size())).u32(language);
  t.u32(static_cast<uint32_t>(groups.size()));
  for (const Group& g : groups) t.u32(g.start).u32(g.end).u32(g.glyph);
  return t;
}

inline Bytes Format8(const std::vector<Group>& groups, uint32_t language = 0) {
  Bytes t;
  // 8208 is 12 bytes of header, the 8192-byte key array and the 4-byte group count.
  t.u16(8).u16(0).u32(static_cast<uint32_t>(8208 + 12 * groups.size())).u32(language);
  // The key array stays zero whatever the groups hold.
  t.zeros(8192).u32(static_cast<uint32_t>(groups.size()));
  for (const Group& g : groups) t.u32(g.start).u32(g.end).u32(g.glyph);
  return t;
}

inline Bytes Format10(uint32_t first, const std::vector<uint16_t>& glyphs, uint32_t language = 0) {
  Bytes t;
  t.u16(10).u16(0).u32(static_cast<uint32_t>(20 + 2 * glyphs.size())).u32(language);
  t.u32(first).u32(static_cast<uint32_t>(glyphs.size()));
  for (uint16_t g : glyphs) t.u16(g);
  return t;
}

// Format 2 with the sub-header keys given per high byte (index of the sub-header, 0
// for single-byte codes) and sub-headers {firstCode, entryCount, idDelta, words}.
struct SubHeader {
  uint16_t first, count;
  int16_t delta;
  std::vector<uint16_t> words;
};

inline Bytes Format2(const std::vector<std::pair<int, int>>& keys,
                     const std::vector<SubHeader>& subs) {
  Bytes t;
  t.u16(2).u16(0).u16(0);
  std::vector<uint16_t> key(256, 0);
  // Keys are byte offsets into the sub-headers, which are 8 bytes long, so index 2 is stored as
  // 16. The byte must be 0 to 255.
  for (auto [byte, index] : keys) key[byte] = static_cast<uint16_t>(8 * index);
  for (uint16_t k : key) t.u16(k);
  size_t heads = t.size();
  for (const SubHeader& s : subs)
    t.u16(s.first).u16(s.count).u16(static_cast<uint16_t>(s.delta)).u16(0);
  for (size_t i = 0; i < subs.size(); i++) {
    // The range offset is the last word of the sub-header and counts from itself. With two
    // sub-headers the first field is at 524 and its words at 534, giving 10.
    size_t field = heads + 8 * i + 6;
    t.put16(field, static_cast<uint32_t>(t.size() - field));
    for (uint16_t w : subs[i].words) t.u16(w);
  }
  t.put16(2, static_cast<uint32_t>(t.size()));
  return t;
}

// Format 14: records of {selector, default ranges {start, additional}, mappings
// {code, glyph}}; an empty list is left out (offset 0) unless `empty_lists`.
struct Selector {
  uint32_t selector;
  // The second number counts the codes after the first: {0x4E00, 3} covers 0x4E00 to 0x4E03.
  std::vector<std::pair<uint32_t, uint8_t>> defaults;
  std::vector<std::pair<uint32_t, uint16_t>> mappings;
};

inline Bytes Format14(const std::vector<Selector>& sels, bool empty_lists = false) {
  Bytes t;
  t.u16(14).u32(0).u32(static_cast<uint32_t>(sels.size()));
  size_t records = t.size();
  // A record takes 11 bytes: the selector in 3, then two 4-byte offsets, left 0 here and filled in
  // below once their lists are placed.
  for (const Selector& s : sels) t.u24(s.selector).u32(0).u32(0);
  for (size_t i = 0; i < sels.size(); i++) {
    const Selector& s = sels[i];
    if (!s.defaults.empty() || empty_lists) {
      // Offsets count from the start of the subtable. Records begin at byte 10, so the first
      // record has its default offset at 13 and its mapping offset at 17.
      t.put32(records + 11 * i + 3, static_cast<uint32_t>(t.size()));
      t.u32(static_cast<uint32_t>(s.defaults.size()));
      for (auto [start, add] : s.defaults) t.u24(start).u8(add);
    }
    if (!s.mappings.empty() || empty_lists) {
      t.put32(records + 11 * i + 7, static_cast<uint32_t>(t.size()));
      t.u32(static_cast<uint32_t>(s.mappings.size()));
      for (auto [code, glyph] : s.mappings) t.u24(code).u16(glyph);
    }
  }
  t.put32(2, static_cast<uint32_t>(t.size()));
  return t;
}

// A whole 'cmap' table holding the subtables, one encoding record each.
struct Encoded {
  uint16_t platform, encoding;
  Bytes subtable;
};

inline Bytes CmapTable(const std::vector<Encoded>& subs) {
  Bytes t;
  t.u16(0).u16(static_cast<uint32_t>(subs.size()));
  // Subtables follow the 4-byte header and the 8-byte records without padding: with two records
  // the first one starts at 20.
  uint32_t offset = static_cast<uint32_t>(4 + 8 * subs.size());
  for (const Encoded& e : subs) {
    t.u16(e.platform).u16(e.encoding).u32(offset);
    offset += static_cast<uint32_t>(e.subtable.size());
  }
  for (const Encoded& e : subs) t.append(e.subtable);
  return t;
}

}  // namespace cmaptest

#endif
