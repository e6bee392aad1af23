// PostScript number and byte conversions: integers in a radix, 16.16 numbers
// with a power of ten, hexadecimal bytes. Each reads [*cursor, limit) and
// leaves *cursor after what it read, never beyond limit.
#include "engine/fixed_point_internal.h"
#include "psaux/psaux_internal.h"
#include "psaux/text.h"

namespace {

constexpr OB_Int32 kMinRadix = 2;
constexpr OB_Int32 kMaxRadix = 36;
constexpr OB_Int32 kDecimal = 10;
constexpr OB_Int64 kMaxDivider = 10000000;  // decimals beyond the seventh are ignored
constexpr OB_UInt32 kFixedMax = 0x7FFFFFFF;
// Exponents are clamped while they are read: far beyond this every value has
// saturated or vanished.
constexpr OB_Int32 kExponentBound = 1000;
// A divider beyond this leaves the fraction (below 2^27 << 16) rounded to 0.
constexpr OB_Int64 kVanishingDivider = OB_Int64{1} << 45;

// Digit value in radix 36 (0-9, then letters of either case), or -1.
int DigitValue(OB_Byte c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

bool IsDecimalDigit(OB_Byte c) { return c >= '0' && c <= '9'; }

// A signed decimal exponent, its magnitude clamped to kExponentBound.
OB_Int32 ReadExponent(OB_Byte** cursor, OB_Byte* limit) {
  OB_Byte* p = *cursor;
  bool negative = false;
  if (p < limit && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    p++;
  }
  OB_Int32 value = 0;
  for (; p < limit && IsDecimalDigit(*p); p++) {
    value = value * kDecimal + (*p - '0');
    if (value > kExponentBound) value = kExponentBound;
  }
  *cursor = p;
  return negative ? -value : value;
}

// (decimal / divider) in 16.16, rounded as KZ_OB_DivFix rounds, for a divider
// that may exceed 32 bits.
OB_Int64 Fraction(OB_Int64 decimal, OB_Int64 divider) {
  return ((decimal << 16) + divider / 2) / divider;
}

}  // namespace

OB_Int32 PS_Conv_Strtol(OB_Byte** cursor, OB_Byte* limit, OB_Int32 radix) {
  OB_Byte* p = *cursor;
  if (p >= limit || radix < kMinRadix || radix > kMaxRadix) return 0;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p++;
    if (p == limit) return 0;
  }
  OB_UInt32 value = 0;  // accumulates modulo 2^32
  for (; p < limit; p++) {
    if (*p >= 0x80 || ps::IsSpace(*p)) break;
    int digit = DigitValue(*p);
    if (digit < 0 || digit >= radix) break;
    value = value * static_cast<OB_UInt32>(radix) + static_cast<OB_UInt32>(digit);
  }
  *cursor = p;
  OB_Int32 result = static_cast<OB_Int32>(value);
  return negative ? ob::WrapNeg(result) : result;
}

OB_Int32 PS_Conv_ToInt(OB_Byte** cursor, OB_Byte* limit) {
  OB_Byte* p = *cursor;
  OB_Int32 value = PS_Conv_Strtol(&p, limit, kDecimal);
  if (p < limit && *p == '#') {
    p++;
    value = PS_Conv_Strtol(&p, limit, value);
  }
  *cursor = p;
  return value;
}

OB_Fixed PS_Conv_ToFixed(OB_Byte** cursor, OB_Byte* limit, OB_Int32 power_ten) {
  OB_Byte* p = *cursor;
  if (p >= limit) return 0;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p++;
    if (p == limit) return 0;
  }

  // Integer part, shifted to 16.16 (modulo 2^32 for parts beyond 16 bits).
  OB_Int32 integral = 0;
  if (*p != '.') {
    OB_UInt32 value = 0;
    for (; p < limit && IsDecimalDigit(*p); p++) value = value * kDecimal + (*p - '0');
    integral = ob::WrapShl(static_cast<OB_Int32>(value), 16);
  }

  // Decimals: while the integer part is 0 a positive power of ten takes them into
  // it; then at most seven are kept.
  OB_Int64 decimal = 0;
  OB_Int64 divider = 1;
  if (p < limit && *p == '.') {
    for (p++; p < limit && IsDecimalDigit(*p); p++) {
      OB_Int32 digit = *p - '0';
      if (integral == 0 && power_ten > 0) {
        integral = digit << 16;
        power_ten--;
      } else if (divider < kMaxDivider) {
        decimal = decimal * kDecimal + digit;
        divider *= kDecimal;
      }
    }
  }

  if (limit - p >= 2 && (*p == 'e' || *p == 'E')) {
    p++;
    power_ten += ReadExponent(&p, limit);
    if (power_ten > kExponentBound) power_ten = kExponentBound;
    if (power_ten < -kExponentBound) power_ten = -kExponentBound;
  }
  *cursor = p;

  bool saturated = false;
  for (; power_ten > 0 && (integral != 0 || decimal != 0); power_ten--) {
    if (ob::UAbs(integral) > kFixedMax / kDecimal) {
      saturated = true;
      break;
    }
    integral *= kDecimal;
    // decimal / divider times ten: dividing the divider is exact while it is a
    // power of ten above 1, and keeps the decimals in range.
    if (decimal > kFixedMax / kDecimal && divider >= kDecimal)
      divider /= kDecimal;
    else if (decimal > kFixedMax / kDecimal) {
      saturated = true;
      break;
    } else
      decimal *= kDecimal;
  }
  for (; power_ten < 0; power_ten++) {
    if (integral == 0 && divider > kVanishingDivider) break;
    integral /= kDecimal;
    if (divider <= kVanishingDivider) divider *= kDecimal;
  }

  OB_Int64 total = saturated ? OB_Int64{kFixedMax} : integral + Fraction(decimal, divider);
  if (total > OB_Int64{kFixedMax}) total = kFixedMax;
  OB_Fixed result = static_cast<OB_Fixed>(total);
  return negative ? ob::WrapNeg(result) : result;
}

OB_UInt32 PS_Conv_ASCIIHexDecode(OB_Byte** cursor, OB_Byte* limit, OB_Byte* buffer, OB_UInt32 n) {
  OB_Byte* p = *cursor;
  if (p >= limit) return 0;
  OB_UInt64 room = static_cast<OB_UInt64>(limit - p);
  OB_Byte* end = p + (OB_UInt64{2} * n < room ? OB_UInt64{2} * n : room);
  OB_UInt32 digits = 0;
  for (; p < end; p++) {
    if (ps::IsSpace(*p)) continue;
    int value = ps::HexDigit(*p);
    if (value < 0) break;
    if (digits % 2 == 0)
      buffer[digits / 2] = static_cast<OB_Byte>(value << 4);
    else
      buffer[digits / 2] = static_cast<OB_Byte>(buffer[digits / 2] | value);
    digits++;
  }
  *cursor = p;
  return (digits + 1) / 2;
}
