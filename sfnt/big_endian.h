// Big-endian values read in place from table bytes that the caller has already
// proven to lie inside their table.
#ifndef OMBREL_SFNT_BIG_ENDIAN_H
#define OMBREL_SFNT_BIG_ENDIAN_H

#include "ombrel/types.h"

namespace sfnt {

inline OB_UInt16 PeekU16(const OB_Byte* p) { return static_cast<OB_UInt16>((p[0] << 8) | p[1]); }
inline OB_Int16 PeekS16(const OB_Byte* p) { return static_cast<OB_Int16>(PeekU16(p)); }
inline OB_UInt32 PeekU24(const OB_Byte* p) {
  return (static_cast<OB_UInt32>(p[0]) << 16) | (static_cast<OB_UInt32>(p[1]) << 8) | p[2];
}
inline OB_UInt32 PeekU32(const OB_Byte* p) {
  return (static_cast<OB_UInt32>(p[0]) << 24) | (static_cast<OB_UInt32>(p[1]) << 16) |
         (static_cast<OB_UInt32>(p[2]) << 8) | p[3];
}

// Bytes left between p and limit (0 when p is at or past it).
inline OB_UInt64 BytesLeft(const OB_Byte* p, const OB_Byte* limit) {
  return p < limit ? static_cast<OB_UInt64>(limit - p) : 0;
}

// True when `count` bytes starting `offset` bytes after base end by limit; computed
// without overflow.
inline bool Fits(const OB_Byte* base, OB_UInt64 offset, OB_UInt64 count, const OB_Byte* limit) {
  OB_UInt64 left = BytesLeft(base, limit);
  return offset <= left && count <= left - offset;
}

}  // namespace sfnt

#endif
