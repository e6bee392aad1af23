// 64-bit integers from 32-bit words, and the legacy level's MulDiv, MulFix and
// DivFix built on them.
#include "legacy/word64_internal.h"

#include "engine/build_config.h"

#if OMBREL_LEVEL_LEGACY

namespace {

// Builds 64-bit add, subtract, multiply, divide and square root from pairs of 32-bit words, then
// scales 32-bit values through a 64-bit intermediate. Multiplication and division strip the signs,
// work on unsigned magnitudes and put the sign back last. The MulDiv and DivFix routines take a
// one-word shortcut for small operands and otherwise go through OB_Add64 and OB_Div64by32, while
// MulFix sums partial products in one word. The 64-bit division saturates at 0x7FFFFFFF instead of
// failing. No state survives a call.
constexpr OB_UInt32 kHalfMask = 0xFFFFu;
constexpr int kHalfBits = 16;
constexpr int kWordBits = 32;
constexpr OB_UInt32 kSaturated = 0x7FFFFFFFu;
// Beyond these magnitudes a 32-bit product plus the rounding term may overflow.
constexpr OB_UInt32 kSmallFactor = 46340;
// Chosen with kSmallFactor: 46340 * 46340 + 176095 / 2 = 2147395600 + 88047 = 2147483647, the
// largest 31-bit value.
constexpr OB_UInt32 kSmallDivisor = 176095;
// 2048 * 0x100000 is 2^31, so adding kFixHalf still fits an unsigned word.
constexpr OB_UInt32 kSmallFixA = 2048;
constexpr OB_UInt32 kSmallFixB = 0x100000;
constexpr OB_UInt32 kFixOne = 0x10000;
constexpr OB_UInt32 kFixHalf = 0x8000;
constexpr int kSqrtTableSize = 63;

// Start values of the square-root iteration by the top bit of the operand.
constexpr OB_Int32 kSqrtStart[kSqrtTableSize] = {
    1,         1,         2,         3,         4,          5,          8,         11,
    16,        22,        32,        45,        64,         90,         128,       181,
    256,       362,       512,       724,       1024,       1448,       2048,      2896,
    4096,      5892,      8192,      11585,     16384,      23170,      32768,     46340,
    65536,     92681,     131072,    185363,    262144,     370727,     524288,    741455,
    1048576,   1482910,   2097152,   2965820,   4194304,    5931641,    8388608,   11863283,
    16777216,  23726566,  33554432,  47453132,  67108864,   94906265,   134217728, 189812531,
    268435456, 379625062, 536870912, 759250125, 1073741824, 1518500250, 2147483647};

// Negating as unsigned keeps -2147483648 defined; its magnitude is 0x80000000.
OB_UInt32 Magnitude(OB_Int32 v) {
  return v < 0 ? 0u - static_cast<OB_UInt32>(v) : static_cast<OB_UInt32>(v);
}

OB_Int32 WithSign(OB_UInt32 magnitude, bool negative) {
  return static_cast<OB_Int32>(negative ? 0u - magnitude : magnitude);
}

void Negate(OB_Word64* x) {
  // The high word must be computed before low is overwritten: the +1 of two's complement reaches
  // it only when the old low word is 0.
  const OB_UInt32 high = ~static_cast<OB_UInt32>(x->high) + (x->low == 0 ? 1u : 0u);
  x->low = 0u - x->low;
  x->high = static_cast<OB_Int32>(high);
}

// Product of two magnitudes in 16-bit halves.
OB_Word64 MulMagnitudes(OB_UInt32 a, OB_UInt32 b) {
  const OB_UInt32 al = a & kHalfMask, ah = a >> kHalfBits;
  const OB_UInt32 bl = b & kHalfMask, bh = b >> kHalfBits;
  OB_UInt32 low = al * bl;
  const OB_UInt32 cross1 = al * bh, cross2 = ah * bl;
  OB_UInt32 high = ah * bh;
  OB_UInt32 middle = cross1 + cross2;
  // The lost bit is worth 2^32 in the cross sum, which itself sits 16 bits up, so it lands on bit
  // 16 of the high word.
  if (middle < cross1) high += 1u << kHalfBits;  // carry out of the cross sum
  // The cross sum straddles both words. For 0x10003 * 0x20005 it is 6 + 5 = 11, giving high 2 and
  // low 0xB000F.
  high += middle >> kHalfBits;
  middle <<= kHalfBits;
  low += middle;
  if (low < middle) high++;
  OB_Word64 r;
  r.low = low;
  r.high = static_cast<OB_Int32>(high);
  return r;
}

// Quotient of a non-negative 64-bit value by a magnitude; quotients that need
// more than 31 bits, and a zero divisor, saturate.
OB_UInt32 DivMagnitude(OB_UInt32 high, OB_UInt32 low, OB_UInt32 divisor) {
  if (high == 0) {
    if (static_cast<OB_Int32>(divisor) <= 0) return kSaturated;
    const OB_UInt32 q = low / divisor;
    return q > kSaturated ? kSaturated : q;
  }
  // Here the quotient would need more than 32 bits. Passing this test also gives the loop its
  // invariant, a remainder below the divisor; a zero divisor cannot pass.
  if (high >= divisor) return kSaturated;
  OB_UInt32 q = 0;
  for (int i = 0; i < kWordBits; i++) {
    // The bit shifted out of high means the remainder exceeds 32 bits and so the divisor; the
    // wrapping subtraction still leaves the right remainder.
    const bool carry = (high >> (kWordBits - 1)) != 0;
    high = (high << 1) | (low >> (kWordBits - 1));
    low <<= 1;
    q <<= 1;
    if (carry || high >= divisor) {
      high -= divisor;
      q |= 1u;
    }
  }
  return q > kSaturated ? kSaturated : q;
}

}  // namespace

// A sum smaller than one of its operands has wrapped, which is the carry. Both words are computed
// before either is stored, so result may be one of the operands, as MulDiv and DivFix need.
void OB_Add64(OB_Word64* a, OB_Word64* b, OB_Word64* result) {
  const OB_UInt32 low = a->low + b->low;
  const OB_UInt32 carry = low < a->low ? 1u : 0u;
  const OB_UInt32 high = static_cast<OB_UInt32>(a->high) + static_cast<OB_UInt32>(b->high) + carry;
  result->low = low;
  result->high = static_cast<OB_Int32>(high);
}

void OB_Sub64(const OB_Word64* a, const OB_Word64* b, OB_Word64* result) {
  const OB_UInt32 low = a->low - b->low;
  const OB_UInt32 borrow = a->low < b->low ? 1u : 0u;
  const OB_UInt32 high = static_cast<OB_UInt32>(a->high) - static_cast<OB_UInt32>(b->high) - borrow;
  result->low = low;
  result->high = static_cast<OB_Int32>(high);
}

void OB_MulTo64(OB_Int32 a, OB_Int32 b, OB_Word64* result) {
  *result = MulMagnitudes(Magnitude(a), Magnitude(b));
  if ((a < 0) != (b < 0)) Negate(result);
}

// Truncates toward zero, so -7 / 2 gives -3. A negative x is negated in place and stays that way,
// so the caller must not expect its old value afterwards.
OB_Int32 OB_Div64by32(OB_Word64* x, OB_Int32 y) {
  const bool x_negative = x->high < 0;
  if (x_negative) Negate(x);
  const bool negative = x_negative != (y < 0);
  const OB_UInt32 q = DivMagnitude(static_cast<OB_UInt32>(x->high), x->low, Magnitude(y));
  return WithSign(q, negative);
}

// Bits count from 0 across both words: {high 1, low 0} gives 32, and zero gives -1.
OB_Int32 OB_Word64_TopBit(const OB_Word64* x) {
  OB_UInt32 word = static_cast<OB_UInt32>(x->high);
  OB_Int32 base = kWordBits;
  if (word == 0) {
    word = x->low;
    base = 0;
  }
  if (word == 0) return -1;
  OB_Int32 bit = 0;
  while (word >>= 1) bit++;
  return base + bit;
}

OB_Int32 OB_Sqrt64(OB_Word64* x) {
  if (x->high < 0 || (x->high == 0 && x->low == 0)) return 0;
  const OB_Int32 top = OB_Word64_TopBit(x);
  if (top == 0) return 1;
  // A positive value has its top bit at 62 at most.
  OB_Int32 r = kSqrtStart[top];
  for (;;) {
    const OB_Int32 previous = r;
    // Newton step, the average of r and x / r. The sum is unsigned because two 31-bit values can
    // exceed a signed word. The division leaves x intact, since x is positive here.
    const OB_UInt32 sum = static_cast<OB_UInt32>(r) + static_cast<OB_UInt32>(OB_Div64by32(x, r));
    r = static_cast<OB_Int32>(sum >> 1);
    OB_Word64 square, d;
    OB_MulTo64(r, r, &square);
    OB_Sub64(x, &square, &d);
    // Stops once the estimate no longer rises and its square does not exceed x, which gives the
    // root rounded down. For x = 15 the estimates run 2, 4, 3.
    if (r <= previous && d.high >= 0) break;
  }
  return r;
}

// Rounds to nearest, halves away from zero: 7 * 3 / 2 becomes (21 + 1) / 2 = 11, and -7 gives -11.
// The early return comes before the zero-divisor case, so a == 0 or b == c returns a even when c
// is 0.
OB_Int32 OB_Legacy_MulDiv(OB_Int32 a, OB_Int32 b, OB_Int32 c) {
  if (a == 0 || b == c) return a;
  const bool negative = ((a < 0) != (b < 0)) != (c < 0);
  const OB_UInt32 ua = Magnitude(a), ub = Magnitude(b), uc = Magnitude(c);
  if (ua <= kSmallFactor && ub <= kSmallFactor && uc <= kSmallDivisor) {
    const OB_UInt32 q = uc == 0 ? kSaturated : (ua * ub + uc / 2) / uc;
    return WithSign(q, negative);
  }
  OB_Word64 product = MulMagnitudes(ua, ub);
  OB_Word64 half;
  half.low = uc / 2;
  half.high = 0;
  OB_Add64(&product, &half, &product);
  // A uc of 0x80000000 turns negative in the cast and flips the quotient's sign; Magnitude removes
  // that before the real sign is applied.
  return WithSign(Magnitude(OB_Div64by32(&product, static_cast<OB_Int32>(uc))), negative);
}

OB_Int32 OB_Legacy_MulFix(OB_Int32 a, OB_Int32 b) {
  if (a == 0 || b == static_cast<OB_Int32>(kFixOne)) return a;
  const bool negative = (a < 0) != (b < 0);
  const OB_UInt32 ua = Magnitude(a), ub = Magnitude(b);
  OB_UInt32 q;
  // Small operands round: 3 * 0x8000 + 0x8000 = 0x20000, giving 2.
  if (ua <= kSmallFixA && ub <= kSmallFixB) {
    q = (ua * ub + kFixHalf) >> kHalfBits;
  } else {
    // Truncated, and wrapping like the 32-bit words it is made of.
    const OB_UInt32 ah = ua >> kHalfBits, al = ua & kHalfMask;
    const OB_UInt32 bh = ub >> kHalfBits, bl = ub & kHalfMask;
    // With a = 0x18000 and b = 0x20000 the terms are 0x20000 + 0x10000 + 0 = 0x30000, that is 1.5
    // * 2 = 3.
    q = ah * ub + al * bh + ((al * bl) >> kHalfBits);
  }
  return WithSign(q, negative);
}

OB_Int32 OB_Legacy_DivFix(OB_Int32 a, OB_Int32 b) {
  if (b == 0) return WithSign(kSaturated, a < 0);
  const bool negative = (a < 0) != (b < 0);
  const OB_UInt32 ua = Magnitude(a), ub = Magnitude(b);
  // A numerator below 0x10000 can be shifted within one word, and this path truncates: 2 by 3
  // gives 43690. The 64-bit path adds half the divisor, so 0x20000 by 0x30000 gives 43691.
  if (ua <= kHalfMask) return WithSign((ua << kHalfBits) / ub, negative);
  OB_Word64 dividend;
  dividend.low = ua << kHalfBits;
  dividend.high = static_cast<OB_Int32>(ua >> kHalfBits);
  OB_Word64 half;
  half.low = ub / 2;
  half.high = 0;
  OB_Add64(&dividend, &half, &dividend);
  return WithSign(Magnitude(OB_Div64by32(&dividend, static_cast<OB_Int32>(ub))), negative);
}

#endif
