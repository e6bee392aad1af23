// Reading raw font bytes. Every reader of bytes that come from a font uses
// these: the Peek functions read in place from bytes already proven to lie in
// their block, and ByteView is a block with its real size, whose checked
// readers answer false (and leave the output alone) instead of reading past
// the end. Offsets and counts are 64-bit, so a count from font data cannot wrap.
#ifndef OMBREL_ENGINE_BYTE_VIEW_H
#define OMBREL_ENGINE_BYTE_VIEW_H

#include "ombrel/types.h"

namespace ob {

// ---- in place, from bytes the caller has proven to be there ----------------------

inline OB_UInt16 PeekU16(const OB_Byte* p) {
  return static_cast<OB_UInt16>((static_cast<OB_UInt32>(p[0]) << 8) | p[1]);
}
inline OB_Int16 PeekS16(const OB_Byte* p) { return static_cast<OB_Int16>(PeekU16(p)); }
inline OB_UInt32 PeekU24(const OB_Byte* p) {
  return (static_cast<OB_UInt32>(p[0]) << 16) | (static_cast<OB_UInt32>(p[1]) << 8) | p[2];
}
inline OB_UInt32 PeekU32(const OB_Byte* p) {
  return (static_cast<OB_UInt32>(p[0]) << 24) | (static_cast<OB_UInt32>(p[1]) << 16) |
         (static_cast<OB_UInt32>(p[2]) << 8) | p[3];
}
inline OB_Int32 PeekS32(const OB_Byte* p) { return static_cast<OB_Int32>(PeekU32(p)); }

// Little-endian forms, for the formats that store them (Windows fonts, PCF, PFB
// segment headers).
inline OB_UInt16 PeekU16LE(const OB_Byte* p) {
  return static_cast<OB_UInt16>((static_cast<OB_UInt32>(p[1]) << 8) | p[0]);
}
inline OB_UInt32 PeekU32LE(const OB_Byte* p) {
  return (static_cast<OB_UInt32>(p[3]) << 24) | (static_cast<OB_UInt32>(p[2]) << 16) |
         (static_cast<OB_UInt32>(p[1]) << 8) | p[0];
}

// The n (1 to 4) bytes at p as an unsigned number, in either byte order.
inline OB_UInt32 PeekBE(const OB_Byte* p, int n) {
  OB_UInt32 value = 0;
  for (int i = 0; i < n; i++) value = (value << 8) | p[i];
  return value;
}
inline OB_UInt32 PeekLE(const OB_Byte* p, int n) {
  OB_UInt32 value = 0;
  for (int i = n - 1; i >= 0; i--) value = (value << 8) | p[i];
  return value;
}

// ---- bounds ----------------------------------------------------------------------

// Bytes left between p and limit (0 when p is at or past it).
inline OB_UInt64 BytesLeft(const OB_Byte* p, const OB_Byte* limit) {
  return p < limit ? static_cast<OB_UInt64>(limit - p) : 0;
}

// True when `count` bytes starting `offset` bytes after base end by limit.
inline bool Fits(const OB_Byte* base, OB_UInt64 offset, OB_UInt64 count, const OB_Byte* limit) {
  OB_UInt64 left = BytesLeft(base, limit);
  return offset <= left && count <= left - offset;
}

// True when `count` items starting at `offset` lie inside a block of `size`.
inline bool FitsIn(OB_UInt64 size, OB_UInt64 offset, OB_UInt64 count) {
  return offset <= size && count <= size - offset;
}

// ---- a block with its size --------------------------------------------------------

struct ByteView {
  const OB_Byte* data = nullptr;
  OB_UInt64 size = 0;

  constexpr ByteView() = default;
  constexpr ByteView(const OB_Byte* bytes, OB_UInt64 length) : data(bytes), size(length) {}

  bool empty() const { return size == 0; }
  const OB_Byte* end() const { return data + size; }

  // True when `count` bytes at `offset` lie inside the view.
  bool Has(OB_UInt64 offset, OB_UInt64 count) const { return FitsIn(size, offset, count); }

  // The `length` bytes at `offset`, or an empty view when they do not fit.
  ByteView Sub(OB_UInt64 offset, OB_UInt64 length) const {
    return Has(offset, length) ? ByteView(data + offset, length) : ByteView();
  }
  // Everything from `offset` on, or an empty view when offset is past the end.
  ByteView From(OB_UInt64 offset) const {
    return offset <= size ? ByteView(data + offset, size - offset) : ByteView();
  }

  // Unchecked reads: the caller has checked Has(offset, width) once for a record.
  OB_Byte U8(OB_UInt64 offset) const { return data[offset]; }
  OB_UInt16 U16(OB_UInt64 offset) const { return PeekU16(data + offset); }
  OB_Int16 S16(OB_UInt64 offset) const { return PeekS16(data + offset); }
  OB_UInt32 U24(OB_UInt64 offset) const { return PeekU24(data + offset); }
  OB_UInt32 U32(OB_UInt64 offset) const { return PeekU32(data + offset); }
  OB_Int32 S32(OB_UInt64 offset) const { return PeekS32(data + offset); }

  // Checked reads: false when the value does not lie inside the view.
  bool ReadU8(OB_UInt64 offset, OB_Byte* out) const {
    if (!Has(offset, 1)) return false;
    *out = U8(offset);
    return true;
  }
  bool ReadU16(OB_UInt64 offset, OB_UInt16* out) const {
    if (!Has(offset, 2)) return false;
    *out = U16(offset);
    return true;
  }
  bool ReadS16(OB_UInt64 offset, OB_Int16* out) const {
    if (!Has(offset, 2)) return false;
    *out = S16(offset);
    return true;
  }
  bool ReadU32(OB_UInt64 offset, OB_UInt32* out) const {
    if (!Has(offset, 4)) return false;
    *out = U32(offset);
    return true;
  }
};

}  // namespace ob

#endif
