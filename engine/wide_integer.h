// Unsigned 128-bit products and quotients from 64-bit words, for targets whose
// compiler has no 128-bit integer type (the 32-bit build).
#ifndef OMBREL_ENGINE_WIDE_INTEGER_H
#define OMBREL_ENGINE_WIDE_INTEGER_H

#include "ombrel/types.h"

namespace ob {

struct WideUnsigned {
  OB_UInt64 high;
  OB_UInt64 low;
};

// Full product of two 64-bit magnitudes.
inline WideUnsigned WideMul(OB_UInt64 a, OB_UInt64 b) {
  constexpr OB_UInt64 kHalfMask = 0xFFFFFFFFu;
  const OB_UInt64 al = a & kHalfMask, ah = a >> 32, bl = b & kHalfMask, bh = b >> 32;
  const OB_UInt64 ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  const OB_UInt64 middle = (ll >> 32) + (lh & kHalfMask) + (hl & kHalfMask);
  WideUnsigned r;
  r.low = (middle << 32) | (ll & kHalfMask);
  r.high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
  return r;
}

inline WideUnsigned WideAdd(WideUnsigned a, OB_UInt64 b) {
  a.low += b;
  if (a.low < b) a.high++;
  return a;
}

// Quotient of a by d > 0, truncated to its low 64 bits (callers make sure it
// fits); the remainder goes to *remainder when that is given.
inline OB_UInt64 WideDiv(WideUnsigned a, OB_UInt64 d, OB_UInt64* remainder) {
  constexpr int kBits = 128;
  OB_UInt64 rem = 0, quotient = 0;
  for (int i = kBits - 1; i >= 0; --i) {
    const OB_UInt64 bit = i >= 64 ? (a.high >> (i - 64)) & 1u : (a.low >> i) & 1u;
    const bool carry = (rem >> 63) != 0;
    rem = (rem << 1) | bit;
    quotient <<= 1;
    if (carry || rem >= d) {
      rem -= d;
      quotient |= 1u;
    }
  }
  if (remainder) *remainder = rem;
  return quotient;
}

}  // namespace ob

#endif
