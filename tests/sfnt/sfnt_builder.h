// Test-side SFNT editing: split a font into its tables, change them, and pack
// the result again, so malformed variants of real fonts are made in a line.
#ifndef OMBREL_TESTS_SFNT_SFNT_BUILDER_H
#define OMBREL_TESTS_SFNT_SFNT_BUILDER_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

namespace sfnttest {

using Bytes = std::vector<uint8_t>;

// The parameter takes exactly four characters plus the terminator, so a literal of another length
// does not compile. The first letter lands in the highest byte: "true" becomes 0x74727565.
constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
         uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Only the low 16 bits are written; anything above them is dropped without notice.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
// Overwrites in place and never grows the vector, so at + 1 must already be inside it.
inline void Set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  Set16(b, at, v >> 16);
  Set16(b, at + 2, v & 0xFFFF);
}
inline uint32_t Get16(const Bytes& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
inline uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) << 16 | Get16(b, at + 2); }

// A file that cannot be opened gives the same empty result as an empty file.
inline Bytes ReadFile(const std::string& path) {
  Bytes data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

inline Bytes Fixture(const char* name) {
  return ReadFile(std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/sfnt/" + name);
}

// A single font as a list of tables in directory order.
struct Sfnt {
  uint32_t version = 0x00010000;
  std::vector<std::pair<uint32_t, Bytes>> tables;

  // Copies each table out, so later edits never touch the input. Offsets and lengths are taken as
  // they stand, which means the input must be a well-formed single font.
  static Sfnt Parse(const Bytes& file) {
    Sfnt s;
    s.version = Get32(file, 0);
    const uint32_t n = Get16(file, 4);
    for (uint32_t i = 0; i < n; i++) {
      // Entries are 16 bytes after a 12-byte header: entry 2 starts at 44, its offset field at 52
      // and its length at 56. The checksum at 48 is not kept.
      const size_t e = 12 + 16 * i;
      const uint32_t off = Get32(file, e + 8), len = Get32(file, e + 12);
      s.tables.emplace_back(Get32(file, e), Bytes(file.begin() + off, file.begin() + off + len));
    }
    return s;
  }

  // The pointer goes stale once a table is added or removed.
  Bytes* Find(uint32_t tag) {
    for (auto& t : tables)
      if (t.first == tag) return &t.second;
    return nullptr;
  }
  // An unknown tag appends an empty table, so removing a table and assigning it again moves it to
  // the end of the file.
  Bytes& operator[](uint32_t tag) {
    if (Bytes* b = Find(tag)) return *b;
    tables.emplace_back(tag, Bytes());
    return tables.back().second;
  }
  // Erases the first match only and returns at once, since erasing invalidates the iterator.
  void Remove(uint32_t tag) {
    for (auto it = tables.begin(); it != tables.end(); ++it)
      if (it->first == tag) {
        tables.erase(it);
        return;
      }
  }
  void Rename(uint32_t from, uint32_t to) {
    for (auto& t : tables)
      if (t.first == from) t.first = to;
  }

  // Directory offset of entry i once built (for patching directories).
  static size_t EntryAt(size_t i) { return 12 + 16 * i; }

  // Writes entries in list order without sorting and leaves checksums and search fields at zero.
  Bytes Build() const {
    Bytes out;
    Put32(out, version);
    Put16(out, uint32_t(tables.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    size_t offset = 12 + 16 * tables.size();
    for (const auto& t : tables) {
      Put32(out, t.first);
      Put32(out, 0);
      Put32(out, uint32_t(offset));
      Put32(out, uint32_t(t.second.size()));
      // Data is padded to four bytes while the entry keeps the true length: a 53-byte table
      // advances the offset by 56. The padding loop below has to agree with this rounding.
      offset += (t.second.size() + 3) & ~size_t(3);
    }
    for (const auto& t : tables) {
      out.insert(out.end(), t.second.begin(), t.second.end());
      while (out.size() % 4) out.push_back(0);
    }
    return out;
  }
};

struct NameRecord {
  uint16_t platform, encoding, language, name_id;
  Bytes string;
};

inline Bytes Utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) Put16(b, c);
  return b;
}
inline Bytes Latin(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Strings collect in a separate buffer because the records must all come first.
inline Bytes NameTable(const std::vector<NameRecord>& records) {
  Bytes out, storage;
  Put16(out, 0);
  Put16(out, uint32_t(records.size()));
  // Where the strings begin: two records give 6 + 24 = 30.
  Put16(out, uint32_t(6 + 12 * records.size()));
  for (const NameRecord& r : records) {
    Put16(out, r.platform);
    Put16(out, r.encoding);
    Put16(out, r.language);
    Put16(out, r.name_id);
    Put16(out, uint32_t(r.string.size()));
    // Taken before the string is appended, so it is that string's start relative to the storage.
    Put16(out, uint32_t(storage.size()));
    storage.insert(storage.end(), r.string.begin(), r.string.end());
  }
  out.insert(out.end(), storage.begin(), storage.end());
  return out;
}

}  // namespace sfnttest

#endif
