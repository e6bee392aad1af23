// A signed 128-bit integer for test models on targets whose compiler has none
// (the 32-bit build); elsewhere the compiler's own type.
#ifndef OMBREL_TESTS_SUPPORT_EXACT_INTEGER_H
#define OMBREL_TESTS_SUPPORT_EXACT_INTEGER_H

#include <stdint.h>

namespace test_support {

#ifdef __SIZEOF_INT128__
using Int128 = __int128;
#else
// Two's complement value in two 64-bit words. The words are unsigned, so sums and products wrap
// modulo 2^128 with defined behaviour.
class Int128 {
 public:
  constexpr Int128() : high_(0), low_(0) {}
  // Sign extension: -1 becomes two words of all ones.
  constexpr Int128(int64_t v) : high_(v < 0 ? ~uint64_t{0} : 0), low_(static_cast<uint64_t>(v)) {}
  constexpr Int128(int v) : Int128(static_cast<int64_t>(v)) {}

  explicit operator uint64_t() const { return low_; }
  explicit operator int64_t() const { return static_cast<int64_t>(low_); }
  explicit operator int32_t() const { return static_cast<int32_t>(low_); }

  friend Int128 operator+(Int128 a, Int128 b) {
    Int128 r;
    r.low_ = a.low_ + b.low_;
    // An unsigned sum that wrapped is smaller than its operands: 2^64 - 1 plus 1 gives a low word
    // of 0, so 1 is carried.
    r.high_ = a.high_ + b.high_ + (r.low_ < a.low_ ? 1 : 0);
    return r;
  }
  // Inverts all bits and adds one. -2^127 has no positive counterpart and maps to itself.
  friend Int128 operator-(Int128 a) { return Int128(~a.high_, ~a.low_) + Int128(1); }
  friend Int128 operator-(Int128 a, Int128 b) { return a + -b; }
  friend Int128 operator*(Int128 a, Int128 b) {
    const bool negative = a.Negative() != b.Negative();
    const Int128 p = MulMagnitudes(a.Abs(), b.Abs());
    return negative ? -p : p;
  }
  friend Int128 operator/(Int128 a, Int128 b) {
    Int128 q, r;
    DivMod(a, b, &q, &r);
    return q;
  }
  friend Int128 operator%(Int128 a, Int128 b) {
    Int128 q, r;
    DivMod(a, b, &q, &r);
    return r;
  }
  Int128& operator++() { return *this = *this + Int128(1); }
  Int128 operator++(int) {
    Int128 old = *this;
    ++*this;
    return old;
  }
  Int128& operator--() { return *this = *this - Int128(1); }
  Int128 operator--(int) {
    Int128 old = *this;
    --*this;
    return old;
  }
  Int128& operator+=(Int128 b) { return *this = *this + b; }
  Int128& operator-=(Int128 b) { return *this = *this - b; }

  friend bool operator==(Int128 a, Int128 b) { return a.high_ == b.high_ && a.low_ == b.low_; }
  friend bool operator!=(Int128 a, Int128 b) { return !(a == b); }
  friend bool operator<(Int128 a, Int128 b) {
    const int64_t ah = static_cast<int64_t>(a.high_), bh = static_cast<int64_t>(b.high_);
    // Only the high word carries the sign. When the high words are equal, the unsigned low words
    // give the right order for negative values too: the low word of -2 is one less than that of
    // -1.
    return ah != bh ? ah < bh : a.low_ < b.low_;
  }
  friend bool operator>(Int128 a, Int128 b) { return b < a; }
  friend bool operator<=(Int128 a, Int128 b) { return !(b < a); }
  friend bool operator>=(Int128 a, Int128 b) { return !(a < b); }

 private:
  constexpr Int128(uint64_t high, uint64_t low) : high_(high), low_(low) {}
  bool Negative() const { return (high_ >> 63) != 0; }
  Int128 Abs() const { return Negative() ? -*this : *this; }

  // Product of two non-negative values, modulo 2^128.
  static Int128 MulMagnitudes(Int128 a, Int128 b) {
    const uint64_t mask = 0xFFFFFFFFu;
    const uint64_t al = a.low_ & mask, ah = a.low_ >> 32, bl = b.low_ & mask, bh = b.low_ >> 32;
    const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    // Adds three values below 2^32, so the sum cannot overflow; what exceeds 32 bits is carried
    // into the high word below.
    const uint64_t middle = (ll >> 32) + (lh & mask) + (hl & mask);
    Int128 r;
    r.low_ = (middle << 32) | (ll & mask);
    // The product of the two high words would be a multiple of 2^128 and is left out. For 2^32
    // times 2^32, ah and bh are 1, so hh puts 1 in the high word and the low word is 0: 2^64.
    r.high_ = hh + (lh >> 32) + (hl >> 32) + (middle >> 32) + a.high_ * b.low_ + a.low_ * b.high_;
    return r;
  }
  // Truncating division; the remainder has the dividend's sign.
  static void DivMod(Int128 a, Int128 b, Int128* q, Int128* r) {
    // The magnitudes are divided and the signs put back at the end: -7 by 2 works on 7 and 2, gets
    // 3 and 1, and returns -3 and -1. The divisor must not be zero.
    const bool qneg = a.Negative() != b.Negative(), rneg = a.Negative();
    const Int128 n = a.Abs(), d = b.Abs();
    Int128 quotient, rem;
    // Binary long division from the top bit: each turn brings down one bit of n and subtracts d if
    // it fits.
    for (int i = 127; i >= 0; --i) {
      const uint64_t bit = i >= 64 ? (n.high_ >> (i - 64)) & 1 : (n.low_ >> i) & 1;
      rem = Int128((rem.high_ << 1) | (rem.low_ >> 63), (rem.low_ << 1) | bit);
      quotient = Int128((quotient.high_ << 1) | (quotient.low_ >> 63), quotient.low_ << 1);
      if (!(rem < d)) {
        rem = rem - d;
        quotient.low_ |= 1;
      }
    }
    *q = qneg ? -quotient : quotient;
    *r = rneg ? -rem : rem;
  }

  uint64_t high_;
  uint64_t low_;
};
#endif

}  // namespace test_support

#endif
