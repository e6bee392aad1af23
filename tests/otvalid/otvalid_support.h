// Helpers of the "otvalid" tests: big-endian table writing, checker runs over
// exact-size buffers, and SFNT faces made from DejaVu Sans with chosen layout
// tables in place of its own.
#ifndef OMBREL_TESTS_OTVALID_OTVALID_SUPPORT_H
#define OMBREL_TESTS_OTVALID_OTVALID_SUPPORT_H

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/build_config.h"
#include "ombrel/ombrel.h"

namespace otvtest {

// A table under construction, written big-endian.
struct Bytes {
  std::vector<OB_Byte> data;

  Bytes() = default;
  Bytes(std::initializer_list<OB_UInt16> words) {
    for (OB_UInt16 w : words) U16(w);
  }
  // Only the low 16 bits of the argument are stored and higher bits are dropped: 0x12345 becomes
  // the bytes 23 45.
  Bytes& U16(OB_UInt32 value) {
    data.push_back(OB_Byte(value >> 8));
    data.push_back(OB_Byte(value));
    return *this;
  }
  Bytes& U32(OB_UInt32 value) { return U16(value >> 16).U16(value & 0xFFFF); }
  Bytes& Words(std::initializer_list<OB_UInt16> words) {
    for (OB_UInt16 w : words) U16(w);
    return *this;
  }
  Bytes& Append(const Bytes& other) {
    data.insert(data.end(), other.data.begin(), other.data.end());
    return *this;
  }
  // The length is cut to 16 bits so that it can serve as a table offset; it stands for the real
  // length only up to 65535 bytes.
  OB_UInt16 Size() const { return OB_UInt16(data.size()); }
  // There is no bounds check: position + 1 must be below data.size().
  OB_UInt16 At(size_t position) const {
    return OB_UInt16((data[position] << 8) | data[position + 1]);
  }
};

// Each char passes through OB_Byte before the shift, so a negative char cannot spread its sign
// into the other bytes. "GSUB" gives 0x47535542.
inline OB_UInt32 Tag(const char* t) {
  return OB_UInt32(OB_Byte(t[0])) << 24 | OB_UInt32(OB_Byte(t[1])) << 16 |
         OB_UInt32(OB_Byte(t[2])) << 8 | OB_Byte(t[3]);
}

inline std::vector<OB_Byte> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, which SfntWith turns into an empty font.
  return std::vector<OB_Byte>(std::istreambuf_iterator<char>(in), {});
}

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// DejaVu Sans with its layout tables removed and `tables` added (tag -> bytes).
inline std::vector<OB_Byte> SfntWith(const std::map<std::string, Bytes>& tables) {
  std::vector<OB_Byte> font = ReadFile(kDejaVuSans);
  std::map<std::string, std::vector<OB_Byte>> all;
  if (font.size() < 12) return {};
  OB_UInt32 count = OB_UInt32(font[4] << 8 | font[5]);
  auto u32 = [&](size_t p) {
    return OB_UInt32(font[p]) << 24 | OB_UInt32(font[p + 1]) << 16 | OB_UInt32(font[p + 2]) << 8 |
           font[p + 3];
  };
  for (OB_UInt32 i = 0; i < count; i++) {
    size_t record = 12 + 16 * size_t(i);
    std::string tag(reinterpret_cast<const char*>(&font[record]), 4);
    if (tag == "BASE" || tag == "GDEF" || tag == "GPOS" || tag == "GSUB" || tag == "JSTF" ||
        tag == "MATH")
      continue;
    OB_UInt32 offset = u32(record + 8), length = u32(record + 12);
    all[tag] = std::vector<OB_Byte>(font.begin() + offset, font.begin() + offset + length);
  }
  // This runs after the copy, so a given table replaces a kept one that has the same tag.
  for (const auto& [tag, bytes] : tables) all[tag] = bytes.data;

  Bytes out;
  OB_UInt16 n = OB_UInt16(all.size());
  out.U32(0x00010000).U16(n).U16(0).U16(0).U16(0);
  // Table data starts right after the directory: with two tables, at 12 + 16 x 2 = 44.
  OB_UInt32 offset = 12 + 16 * OB_UInt32(n);
  std::vector<OB_Byte> body;
  // std::map iterates in ascending key order, which gives the sorted directory that SFNT calls
  // for.
  for (const auto& [tag, bytes] : all) {
    // The checksum is written as 0. The body is padded to four bytes after each table, so each
    // offset is aligned, while the length stays the unpadded one.
    out.U32(Tag(tag.c_str()))
        .U32(0)
        .U32(offset + OB_UInt32(body.size()))
        .U32(OB_UInt32(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
    while (body.size() % 4) body.push_back(0);
  }
  out.data.insert(out.data.end(), body.begin(), body.end());
  return out.data;
}

}  // namespace otvtest

#endif
