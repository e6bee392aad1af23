// The CFF DICT parser: operands and operators of top, font and private
// dictionaries, integer and real operands converted to integers and 16.16 values,
// and the field table that says where each value goes.
#include <stddef.h>
#include <string.h>

#include "cff/cff_objects.h"
#include "engine/build_config.h"
#include "ombrel/fixed_point.h"

namespace {

// A DICT operator that lacks operands: the legacy level reports it as an invalid
// argument.
constexpr OB_Error kShortOfOperands =
    ombrel::build::kLegacy ? OB_Err_Invalid_Argument : OB_Err_Stack_Underflow;

// The last entry, 10^9, is the largest power of ten that a signed 32-bit integer holds, so every
// index must be checked against kMaxPowerTen first.
constexpr OB_Int32 kPowerTens[10] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};
constexpr OB_Int32 kMaxPowerTen = 9;
constexpr OB_Int32 kFixedIntMax = 0x7FFF;     // largest integer part of a 16.16 value
// A number below this limit takes one more digit without overflow: 214748363 * 10 + 9 is
// 2147483639, still under 2^31.
constexpr OB_Int32 kDigitLimit = 0x0CCCCCCC;  // past it another digit could overflow
constexpr OB_Int32 kMaxExponent = 1000;
constexpr OB_Fixed kFixedOne = 0x10000;

// Operand lead bytes.
enum : OB_Byte {
  kOpEscape = 12,
  kOpShortInt = 28,
  kOpLongInt = 29,
  kOpReal = 30,
  kOpFirstOperand = 27,  // bytes from here on start operands (but 31)
  kOpReserved31 = 31,
  kOpFirstSmall = 32,
  kOpFirstPosTwoByte = 247,
  kOpFirstNegTwoByte = 251,
};

enum : OB_Byte { kNibbleDot = 0xA, kNibbleExp = 0xB, kNibbleNegExp = 0xC, kNibbleMinus = 0xE };

// The kind selects the conversion in CFF_DictParser_Run. kFieldNone is no real kind but the mark
// that ends the table.
enum CFF_Field_Kind : OB_UInt32 {
  kFieldNone = 0,
  kFieldInteger = 1,
  kFieldFixed = 2,
  kFieldFixed1000 = 3,
  kFieldString = 4,
  kFieldBool = 5,
  kFieldDelta = 6,
  kFieldCallback = 7,
};

// A reader takes its operands from the parser's stack and writes into parser->object itself. An
// error it returns ends the parse.
typedef OB_Error (*CFF_Field_Reader)(CFF_DictParser* parser);

// One operator and its destination. The code combines the dictionary's object code with the
// operator, and offset and width locate the member inside the object. Only callbacks use reader,
// and only delta arrays use array_max and count_offset.
struct CFF_Dict_Field {
  OB_UInt32 kind;
  OB_UInt32 code;
  OB_UInt32 offset;
  OB_Byte width;
  CFF_Field_Reader reader;
  OB_UInt32 array_max;
  OB_UInt32 count_offset;
};

// Two-byte operators move above the one-byte range, so 12 7 becomes 0x107 and cannot be confused
// with operator 7.
constexpr OB_UInt32 Escaped(OB_UInt32 op) { return 0x100 + op; }

// ---- numbers -------------------------------------------------------------------------

OB_Int32 Magnitude(OB_Int64 value) { return static_cast<OB_Int32>(value < 0 ? -value : value); }

// A whole number as 16.16; 0 when it does not fit.
OB_Fixed IntToFixed(OB_Int64 value) {
  // The range is symmetric, so -32768 also gives 0 although 16.16 could hold it.
  if (value > kFixedIntMax || value < -kFixedIntMax) return 0;
  return static_cast<OB_Fixed>(value * kFixedOne);
}

// Reads nibbles of a real operand, high nibble first.
struct NibbleReader {
  const OB_Byte* p;
  const OB_Byte* limit;
  bool low = false;
  // -1 past the limit.
  OB_Int32 Next() {
    // The byte pointer moves on only after the low nibble, so this test covers both halves of a
    // byte.
    if (p >= limit) return -1;
    OB_Int32 nibble = low ? (*p & 0x0F) : (*p >> 4);
    if (low) p++;
    low = !low;
    return nibble;
  }
};

// Operands are kept as pointers to their first bytes, and top is one past the last of them.
OB_UInt32 OperandCount(const CFF_DictParser* parser) {
  return static_cast<OB_UInt32>(parser->top - parser->stack);
}

// The bytes of operand i run up to the start of the next entry.
const OB_Byte* OperandStart(const CFF_DictParser* parser, OB_UInt32 i) { return parser->stack[i]; }
// For the last operand this reads the entry at top, which CFF_DictParser_Run fills with the
// operator's position before any field is handled. The stack therefore needs one slot more than
// kCffDictMaxOperands.
const OB_Byte* OperandLimit(const CFF_DictParser* parser, OB_UInt32 i) {
  return parser->stack[i + 1];
}

OB_Int32 OperandInt(const CFF_DictParser* parser, OB_UInt32 i) {
  return CFF_Dict_Operand_Int(OperandStart(parser, i), OperandLimit(parser, i));
}

OB_Fixed OperandFixed(const CFF_DictParser* parser, OB_UInt32 i) {
  return CFF_Dict_Operand_Fixed(OperandStart(parser, i), OperandLimit(parser, i));
}

// ---- callbacks ----------------------------------------------------------------------

OB_Error ReadFontMatrix(CFF_DictParser* parser) {
  constexpr OB_UInt32 kOperands = 6;
  if (OperandCount(parser) < kOperands) return kShortOfOperands;
  auto* dict = static_cast<CFF_TopDict*>(parser->object);
  OB_Int32 scaling = 0;
  OB_Fixed xx =
      CFF_Dict_Operand_Fixed_Auto(OperandStart(parser, 0), OperandLimit(parser, 0), &scaling);
  OB_Int32 power = -scaling;
  // A first value too large for 16.16 gives a positive scaling and so a negative power. Such a
  // matrix, or one beyond the power table, is replaced by the identity with one unit per em, and
  // parsing goes on without an error.
  if (power < 0 || power > kMaxPowerTen) {
    dict->font_matrix = {kFixedOne, 0, 0, kFixedOne};
    dict->font_offset = {0, 0};
    dict->units_per_em = 1;
    return OB_Err_Ok;
  }
  auto scaled = [&](OB_UInt32 i) {
    return CFF_Dict_Operand_Fixed_Scaled(OperandStart(parser, i), OperandLimit(parser, i), power);
  };
  dict->font_matrix.xx = xx;
  dict->font_matrix.yx = scaled(1);
  dict->font_matrix.xy = scaled(2);
  dict->font_matrix.yy = scaled(3);
  dict->font_offset.x = scaled(4);
  dict->font_offset.y = scaled(5);
  dict->units_per_em = static_cast<OB_UInt32>(kPowerTens[power]);
  return OB_Err_Ok;
}

// The values pass through 16.16 so that fractional bounds are rounded. Reading them with
// OperandInt would drop the fraction instead.
OB_Error ReadFontBBox(CFF_DictParser* parser) {
  if (OperandCount(parser) < 4) return kShortOfOperands;
  auto* dict = static_cast<CFF_TopDict*>(parser->object);
  dict->font_bbox.xMin = KZ_OB_RoundFix(OperandFixed(parser, 0));
  dict->font_bbox.yMin = KZ_OB_RoundFix(OperandFixed(parser, 1));
  dict->font_bbox.xMax = KZ_OB_RoundFix(OperandFixed(parser, 2));
  dict->font_bbox.yMax = KZ_OB_RoundFix(OperandFixed(parser, 3));
  return OB_Err_Ok;
}

// The size comes before the offset on the stack.
OB_Error ReadPrivate(CFF_DictParser* parser) {
  if (OperandCount(parser) < 2) return kShortOfOperands;
  auto* dict = static_cast<CFF_TopDict*>(parser->object);
  dict->private_size = OperandInt(parser, 0);
  dict->private_offset = OperandInt(parser, 1);
  return OB_Err_Ok;
}

// The first two operands are string ids, which replace the kCffNoString defaults. The third is a
// plain number.
OB_Error ReadROS(CFF_DictParser* parser) {
  if (OperandCount(parser) < 3) return kShortOfOperands;
  auto* dict = static_cast<CFF_TopDict*>(parser->object);
  dict->cid_registry = static_cast<OB_UInt32>(OperandInt(parser, 0));
  dict->cid_ordering = static_cast<OB_UInt32>(OperandInt(parser, 1));
  dict->cid_supplement = OperandInt(parser, 2);
  return OB_Err_Ok;
}

// ---- the field table -------------------------------------------------------------------

#define CFF_TOP(kind, op, field)                                        \
  {                                                                     \
    kind, kCffCodeTopDict | (op), offsetof(CFF_TopDict, field),         \
        static_cast<OB_Byte>(sizeof(CFF_TopDict::field)), nullptr, 0, 0 \
  }
// Offset and width stay 0 because the reader chooses its own destinations.
#define CFF_TOP_CALLBACK(op, reader) \
  { kFieldCallback, kCffCodeTopDict | (op), 0, 0, reader, 0, 0 }
// The width comes from the member's own type, so the table follows a change of type as long as the
// size stays one StoreValue handles: 1, 2 or 4 bytes.
#define CFF_PRIV(kind, op, field)                                           \
  {                                                                         \
    kind, kCffCodePrivateDict | (op), offsetof(CFF_PrivateDict, field),     \
        static_cast<OB_Byte>(sizeof(CFF_PrivateDict::field)), nullptr, 0, 0 \
  }
// Elements are written four bytes apart and the count as a single byte, so the array must have
// 32-bit elements and the count member must be one byte wide. max must not exceed the array's
// length, as it is the only bound on the writes.
#define CFF_PRIV_DELTA(op, field, max, count)                                                   \
  {                                                                                             \
    kFieldDelta, kCffCodePrivateDict | (op), offsetof(CFF_PrivateDict, field), 4, nullptr, max, \
        offsetof(CFF_PrivateDict, count)                                                        \
  }

// The table is searched from the top and the first matching code wins. Since the code includes the
// dictionary kind, a private operator met in a top dictionary matches nothing and is skipped. The
// kFieldNone row must stay last, because the search has no other end.
const CFF_Dict_Field kCffDictFieldTable[] = {
    CFF_TOP(kFieldString, 0, version),
    CFF_TOP(kFieldString, 1, notice),
    CFF_TOP(kFieldString, Escaped(0), copyright),
    CFF_TOP(kFieldString, 2, full_name),
    CFF_TOP(kFieldString, 3, family_name),
    CFF_TOP(kFieldString, 4, weight),
    CFF_TOP(kFieldBool, Escaped(1), is_fixed_pitch),
    CFF_TOP(kFieldFixed, Escaped(2), italic_angle),
    CFF_TOP(kFieldFixed, Escaped(3), underline_position),
    CFF_TOP(kFieldFixed, Escaped(4), underline_thickness),
    CFF_TOP(kFieldInteger, Escaped(5), paint_type),
    CFF_TOP(kFieldInteger, Escaped(6), charstring_type),
    CFF_TOP_CALLBACK(Escaped(7), ReadFontMatrix),
    CFF_TOP(kFieldInteger, 13, unique_id),
    CFF_TOP_CALLBACK(5, ReadFontBBox),
    CFF_TOP(kFieldInteger, Escaped(8), stroke_width),
    CFF_TOP(kFieldInteger, 15, charset_offset),
    CFF_TOP(kFieldInteger, 16, encoding_offset),
    CFF_TOP(kFieldInteger, 17, charstrings_offset),
    CFF_TOP_CALLBACK(18, ReadPrivate),
    CFF_TOP(kFieldInteger, Escaped(20), synthetic_base),
    CFF_TOP(kFieldString, Escaped(21), embedded_postscript),
    CFF_TOP_CALLBACK(Escaped(30), ReadROS),
    CFF_TOP(kFieldInteger, Escaped(31), cid_font_version),
    CFF_TOP(kFieldInteger, Escaped(32), cid_font_revision),
    CFF_TOP(kFieldInteger, Escaped(33), cid_font_type),
    CFF_TOP(kFieldInteger, Escaped(34), cid_count),
    CFF_TOP(kFieldInteger, Escaped(35), cid_uid_base),
    CFF_TOP(kFieldInteger, Escaped(36), cid_fd_array_offset),
    CFF_TOP(kFieldInteger, Escaped(37), cid_fd_select_offset),
    CFF_TOP(kFieldString, Escaped(38), cid_font_name),

    CFF_PRIV_DELTA(6, blue_values, 14, num_blue_values),
    CFF_PRIV_DELTA(7, other_blues, 10, num_other_blues),
    CFF_PRIV_DELTA(8, family_blues, 14, num_family_blues),
    CFF_PRIV_DELTA(9, family_other_blues, 10, num_family_other_blues),
    CFF_PRIV(kFieldFixed1000, Escaped(9), blue_scale),
    CFF_PRIV(kFieldInteger, Escaped(10), blue_shift),
    CFF_PRIV(kFieldInteger, Escaped(11), blue_fuzz),
    CFF_PRIV(kFieldInteger, 10, standard_width),
    CFF_PRIV(kFieldInteger, 11, standard_height),
    CFF_PRIV_DELTA(Escaped(12), snap_widths, 13, num_snap_widths),
    CFF_PRIV_DELTA(Escaped(13), snap_heights, 13, num_snap_heights),
    CFF_PRIV(kFieldBool, Escaped(14), force_bold),
    CFF_PRIV(kFieldFixed, Escaped(15), force_bold_threshold),
    CFF_PRIV(kFieldInteger, Escaped(16), lenIV),
    CFF_PRIV(kFieldInteger, Escaped(17), language_group),
    CFF_PRIV(kFieldFixed, Escaped(18), expansion_factor),
    CFF_PRIV(kFieldInteger, Escaped(19), initial_random_seed),
    CFF_PRIV(kFieldInteger, 19, local_subrs_offset),
    CFF_PRIV(kFieldInteger, 20, default_width),
    CFF_PRIV(kFieldInteger, 21, nominal_width),

    {kFieldNone, 0, 0, 0, nullptr, 0, 0},
};

#undef CFF_TOP
#undef CFF_TOP_CALLBACK
#undef CFF_PRIV
#undef CFF_PRIV_DELTA

// The value is narrowed into a local of the right size before the copy, so the correct bytes are
// stored on either byte order. Any width other than 1 or 2 writes four bytes.
void StoreValue(void* object, OB_UInt32 offset, OB_Byte width, OB_Int32 value) {
  OB_Byte* target = static_cast<OB_Byte*>(object) + offset;
  switch (width) {
    case 1: {
      OB_Byte v = static_cast<OB_Byte>(value);
      memcpy(target, &v, 1);
      break;
    }
    case 2: {
      OB_UInt16 v = static_cast<OB_UInt16>(value);
      memcpy(target, &v, 2);
      break;
    }
    default:
      memcpy(target, &value, 4);
      break;
  }
}

}  // namespace

// ---- number readers ---------------------------------------------------------------------

OB_Int32 CFF_Dict_Read_Integer(const OB_Byte* p, const OB_Byte* limit) {
  // At least one byte must be readable at p. An operand cut short by the limit reads as 0.
  OB_Byte b0 = p[0];
  if (b0 == kOpShortInt) {
    if (limit - p < 3) return 0;
    // The 16-bit cast extends the sign: 28 FF 9C gives -100.
    return static_cast<OB_Int16>((p[1] << 8) | p[2]);
  }
  if (b0 == kOpLongInt) {
    if (limit - p < 5) return 0;
    // The bytes are joined as unsigned, since shifting a high byte by 24 could overflow a signed
    // integer.
    OB_UInt32 v = (static_cast<OB_UInt32>(p[1]) << 24) | (static_cast<OB_UInt32>(p[2]) << 16) |
                  (static_cast<OB_UInt32>(p[3]) << 8) | p[4];
    return static_cast<OB_Int32>(v);
  }
  // One-byte operands are centred on 139: lead byte 32 gives -107 and 246 gives 107.
  if (b0 < kOpFirstPosTwoByte) return static_cast<OB_Int32>(b0) - 139;
  if (limit - p < 2) return 0;
  // The two-byte forms continue where the one-byte form stops: 247 0 is 108 and 250 255 is 1131.
  // The negative form mirrors this, with 251 0 as -108.
  if (b0 < kOpFirstNegTwoByte) return (b0 - kOpFirstPosTwoByte) * 256 + p[1] + 108;
  return -(b0 - kOpFirstNegTwoByte) * 256 - p[1] - 108;
}

// Digits are collected in number while the lengths and exponents track where the point belongs.
// Without scaling, the result is the value times 10^power_ten as 16.16, or 0 if it does not fit.
// With scaling, the result keeps as many digits as it can and the value equals result *
// 10^scaling. An operand that ends without an end nibble gives 0.
OB_Fixed CFF_Dict_Read_Real(const OB_Byte* start, const OB_Byte* limit, OB_Int32 power_ten,
                            OB_Int32* scaling) {
  NibbleReader reader{start + 1, limit};
  bool negative = false;
  OB_Int32 number = 0;
  OB_Int32 integer_length = 0;
  OB_Int32 fraction_length = 0;
  OB_Int32 exponent = 0;
  OB_Int32 exponent_add = 0;
  // Set before any early return, so a failed read leaves a defined scaling of 0.
  if (scaling) *scaling = 0;

  OB_Int32 nibble;
  for (;;) {
    nibble = reader.Next();
    if (nibble < 0) return 0;
    if (nibble == kNibbleMinus) {
      negative = true;
      continue;
    }
    if (nibble > 9) break;
    // Leading zeros must not count in integer_length, which the range check below relies on.
    if (number == 0 && nibble == 0) continue;
    // A digit that no longer fits is dropped but still raises the exponent, so the magnitude
    // holds. For 12345678901, number stops at 1234567890 and exponent_add is 1.
    if (number >= kDigitLimit) {
      exponent_add++;
    } else {
      number = number * 10 + nibble;
      integer_length++;
    }
  }
  if (nibble == kNibbleDot) {
    for (;;) {
      nibble = reader.Next();
      if (nibble < 0) return 0;
      if (nibble >= 10) break;
      // Zeros between the point and the first other digit only lower the exponent, which saves
      // room for real digits. 0.0005 becomes number 5 with fraction_length 1 and exponent_add -3.
      if (nibble == 0 && number == 0) {
        exponent_add--;
      } else if (number < kDigitLimit && fraction_length < kMaxPowerTen) {
        number = number * 10 + nibble;
        fraction_length++;
      }
    }
  }
  if (nibble == kNibbleExp || nibble == kNibbleNegExp) {
    bool negative_exponent = nibble == kNibbleNegExp;
    for (;;) {
      nibble = reader.Next();
      if (nibble < 0) return 0;
      if (nibble >= 10) break;
      exponent = exponent * 10 + nibble;
      // Bounded while read, so that a long exponent cannot overflow.
      if (exponent > kMaxExponent) return 0;
    }
    if (negative_exponent) exponent = -exponent;
  }

  exponent += power_ten + exponent_add;
  OB_Fixed result = 0;
  if (!scaling) {
    // The exponent moves the point. With power_ten 3, 0.039625 has number 39625, fraction_length 5
    // and exponent 2, so fraction_length becomes 3 and the result is 39625 / 1000, or 39.625.
    integer_length += exponent;
    fraction_length -= exponent;
    // More than five integer digits cannot fit in 16.16, and a value below 10^-6 is smaller than
    // its last bit.
    if (integer_length > 5 || integer_length < -5) return 0;
    // Digits too small to matter are dropped so that the divisor stays in the table. 0.00012345
    // arrives as 12345 with fraction_length 8 and becomes 12 with fraction_length 5.
    if (integer_length < 0) {
      number /= kPowerTens[-integer_length];
      fraction_length += integer_length;
    }
    // Ten significant digits after the point would need 10^10.
    while (fraction_length > kMaxPowerTen) {
      number /= 10;
      fraction_length--;
    }
    if (fraction_length > 0) {
      // The whole part is tested before the division, whose 16.16 result could not hold more.
      if (number / kPowerTens[fraction_length] > kFixedIntMax) return 0;
      result = KZ_OB_DivFix(number, kPowerTens[fraction_length]);
    } else {
      if (-fraction_length > kMaxPowerTen) return 0;
      // The product is formed in 64 bits so that the range test sees its true size. 12e2 has
      // fraction_length -2 and gives 12 * 100.
      OB_Int64 whole = static_cast<OB_Int64>(number) * kPowerTens[-fraction_length];
      if (whole > kFixedIntMax) return 0;
      result = static_cast<OB_Fixed>(whole * kFixedOne);
    }
  } else {
    // From here fraction_length counts all the digits kept, and the value is number * 10^(exponent
    // - fraction_length).
    fraction_length += integer_length;
    exponent += integer_length;
    if (fraction_length <= 5) {
      // Five digits above 32767 lose one place to the fraction, and scaling rises by one to make
      // up for it.
      if (number > kFixedIntMax) {
        result = KZ_OB_DivFix(number, 10);
        *scaling = exponent - fraction_length + 1;
      } else {
        if (exponent > 0) {
          // Trailing zeros are moved from the exponent into number to bring scaling towards 0:
          // 12e2 becomes 1200 with scaling 0. 4e4 would become 40000, which is too large, so it
          // ends as 4000 with scaling 1.
          OB_Int32 new_fraction_length = exponent < 5 ? exponent : 5;
          OB_Int32 shift = new_fraction_length - fraction_length;
          if (shift > 0) {
            exponent -= new_fraction_length;
            number *= kPowerTens[shift];
            if (number > kFixedIntMax) {
              number /= 10;
              exponent += 1;
            }
          } else {
            exponent -= fraction_length;
          }
        } else {
          // For 0.001, number is 1, exponent is -2 and fraction_length is 1, which gives 1.0 with
          // scaling -3.
          exponent -= fraction_length;
        }
        result = static_cast<OB_Fixed>(static_cast<OB_UInt32>(number) << 16);
        *scaling = exponent;
      }
    } else {
      // Five digits are kept before the point and the rest become the fraction: 0.123456789 gives
      // 12345.6789 with scaling -5. If those five exceed 32767, the division takes one more place.
      OB_Int32 excess = fraction_length - 5;
      // The cap keeps excess + 1 a valid index into kPowerTens.
      if (excess > kMaxPowerTen - 1) excess = kMaxPowerTen - 1;
      if (number / kPowerTens[excess] > kFixedIntMax) {
        result = KZ_OB_DivFix(number, kPowerTens[excess + 1]);
        *scaling = exponent - 4;
      } else {
        result = KZ_OB_DivFix(number, kPowerTens[excess]);
        *scaling = exponent - 5;
      }
    }
  }
  // The sign is applied last, so all the range tests above work on a non-negative number.
  return negative ? -result : result;
}

OB_Int32 CFF_Dict_Operand_Int(const OB_Byte* start, const OB_Byte* limit) {
  // The shift discards the fraction and rounds down, so -1.5 gives -2. A real outside the 16.16
  // range has already become 0, even where a 32-bit integer could hold it.
  if (*start == kOpReal) return CFF_Dict_Read_Real(start, limit, 0, nullptr) >> 16;
  return CFF_Dict_Read_Integer(start, limit);
}

OB_Fixed CFF_Dict_Operand_Fixed(const OB_Byte* start, const OB_Byte* limit) {
  if (*start == kOpReal) return CFF_Dict_Read_Real(start, limit, 0, nullptr);
  // Integers outside -32767 to 32767 come back as 0.
  return IntToFixed(CFF_Dict_Read_Integer(start, limit));
}

OB_Fixed CFF_Dict_Operand_Fixed_Scaled(const OB_Byte* start, const OB_Byte* limit,
                                       OB_Int32 power_ten) {
  if (*start == kOpReal) return CFF_Dict_Read_Real(start, limit, power_ten, nullptr);
  // Reals handle any power through their exponent, but an integer is multiplied by a table entry,
  // so its power must be a valid index.
  if (power_ten < 0 || power_ten > kMaxPowerTen) return 0;
  // The product is 64 bits wide: a 32-bit value times 10^9 fits, and IntToFixed can then reject
  // what is too large.
  return IntToFixed(static_cast<OB_Int64>(CFF_Dict_Read_Integer(start, limit)) *
                    kPowerTens[power_ten]);
}

OB_Fixed CFF_Dict_Operand_Fixed_Auto(const OB_Byte* start, const OB_Byte* limit,
                                     OB_Int32* scaling) {
  if (*start == kOpReal) return CFF_Dict_Read_Real(start, limit, 0, scaling);
  OB_Int64 number = CFF_Dict_Read_Integer(start, limit);
  // Large magnitudes of either sign are brought into range the same way.
  OB_Int32 magnitude = Magnitude(number);
  bool negative = number < 0;
  if (magnitude <= kFixedIntMax) {
    *scaling = 0;
    return static_cast<OB_Fixed>(number * kFixedOne);
  }
  // Counts the decimal digits, starting at five because smaller magnitudes have returned above.
  // The loop tests digits before using it as an index, as the table ends at 9.
  OB_Int32 digits = 5;
  while (digits < 10 && magnitude >= kPowerTens[digits]) digits++;
  OB_Fixed result;
  // Keeps five digits before the point, or four when five would exceed 32767. 100000 gives 10000.0
  // with scaling 1, and 40000 gives 4000.0 with scaling 1.
  if (magnitude / kPowerTens[digits - 5] > kFixedIntMax) {
    *scaling = digits - 4;
    result = KZ_OB_DivFix(magnitude, kPowerTens[digits - 4]);
  } else {
    *scaling = digits - 5;
    result = KZ_OB_DivFix(magnitude, kPowerTens[digits - 5]);
  }
  return negative ? -result : result;
}

// ---- defaults ------------------------------------------------------------------------------

void CFF_TopDict_Defaults(CFF_TopDict* dict) {
  // Clears the whole structure, so this must run before parsing, which writes only the fields
  // whose operators appear. units_per_em stays 0 here, while ReadFontMatrix stores at least 1, so
  // 0 means that no matrix was read.
  memset(dict, 0, sizeof(*dict));
  // String fields need an explicit marker because 0 is itself a valid string id.
  dict->version = kCffNoString;
  dict->notice = kCffNoString;
  dict->copyright = kCffNoString;
  dict->full_name = kCffNoString;
  dict->family_name = kCffNoString;
  dict->weight = kCffNoString;
  dict->embedded_postscript = kCffNoString;
  dict->cid_registry = kCffNoString;
  dict->cid_ordering = kCffNoString;
  dict->cid_font_name = kCffNoString;
  dict->underline_position = -100 * kFixedOne;
  dict->underline_thickness = 50 * kFixedOne;
  dict->charstring_type = 2;
  dict->font_matrix = {kFixedOne, 0, 0, kFixedOne};
  dict->cid_count = 8720;
}

void CFF_PrivateDict_Defaults(CFF_PrivateDict* dict) {
  memset(dict, 0, sizeof(*dict));
  // 39.625 in 16.16, on the same scale of 1000 that kFieldFixed1000 applies to a parsed value.
  dict->blue_scale = 2596864;  // 0.039625 x 1000
  dict->blue_shift = 7;
  dict->blue_fuzz = 1;
  dict->lenIV = -1;
  dict->expansion_factor = 3932;  // 0.06
}

// ---- parser --------------------------------------------------------------------------------

void CFF_DictParser_Start(CFF_DictParser* parser, OB_UInt32 code, void* object,
                          OB_Library library) {
  // Start must come before CFF_DictParser_Run, which relies on top pointing at the stack. The
  // object must be of the type that code stands for, because the table's offsets and the
  // callbacks' casts are applied to it unchecked.
  memset(parser, 0, sizeof(*parser));
  parser->top = parser->stack;
  parser->object_code = code;
  parser->object = object;
  parser->library = library;
}

// Operands are only located and pushed as pointers, and they are converted when their operator
// arrives and the field is known. The input bytes must therefore stay in place during the run. On
// an error, fields stored earlier keep their new values.
OB_Error CFF_DictParser_Run(CFF_DictParser* parser, const OB_Byte* start, const OB_Byte* limit) {
  parser->start = start;
  parser->limit = limit;
  parser->cursor = start;
  const OB_Byte* p = start;
  while (p < limit) {
    OB_Byte v = *p;
    if (v >= kOpFirstOperand && v != kOpReserved31) {
      // Checked before the push, so that a slot remains for the closing entry written at the
      // operator.
      if (OperandCount(parser) >= kCffDictMaxOperands) return OB_Err_Invalid_Argument;
      *parser->top++ = p;
      if (v == kOpReal) {
        // Up to the byte that holds an end nibble.
        p++;
        for (;;) {
          // A real cut off by the end of the data ends the parse without an error, and the fields
          // read so far stand.
          if (p >= limit) return OB_Err_Ok;
          OB_Byte b = *p++;
          if ((b & 0xF0) == 0xF0 || (b & 0x0F) == 0x0F) break;
        }
      } else if (v == kOpShortInt) {
        // The step is cut to the bytes left, so p never passes limit. An operand shortened this
        // way is the last thing read and has no operator to use it.
        p += limit - p > 3 ? 3 : limit - p;
      } else if (v == kOpLongInt) {
        p += limit - p > 5 ? 5 : limit - p;
      } else if (v >= kOpFirstPosTwoByte) {
        p += limit - p > 2 ? 2 : limit - p;
      } else {
        p++;
      }
      continue;
    }

    // An operator: its byte closes the last operand.
    *parser->top = p;
    OB_UInt32 code = v;
    if (v == kOpEscape) {
      // An escape byte needs a second byte to name the operator.
      if (p + 1 >= limit) return OB_Err_Invalid_Argument;
      p++;
      code = Escaped(*p);
    }
    p++;
    code |= parser->object_code;
    OB_UInt32 num_args = OperandCount(parser);
    for (const CFF_Dict_Field* field = kCffDictFieldTable; field->kind != kFieldNone; field++) {
      if (field->code != code) continue;
      // Only a delta array may come without operands, which sets its count to 0.
      if (num_args == 0 && field->kind != kFieldDelta) return OB_Err_Invalid_Argument;
      // Single-value fields take the bottom operand and ignore any others.
      const OB_Byte* first = parser->stack[0];
      const OB_Byte* first_limit = parser->stack[1];
      switch (field->kind) {
        case kFieldInteger:
        case kFieldString:
        case kFieldBool:
          StoreValue(parser->object, field->offset, field->width,
                     CFF_Dict_Operand_Int(first, first_limit));
          break;
        case kFieldFixed:
          StoreValue(parser->object, field->offset, field->width,
                     CFF_Dict_Operand_Fixed(first, first_limit));
          break;
        case kFieldFixed1000:
          StoreValue(parser->object, field->offset, field->width,
                     CFF_Dict_Operand_Fixed_Scaled(first, first_limit, 3));
          break;
        case kFieldDelta: {
          // Operands beyond the array's capacity are dropped without an error.
          OB_UInt32 count = num_args < field->array_max ? num_args : field->array_max;
          StoreValue(parser->object, field->count_offset, 1, static_cast<OB_Int32>(count));
          OB_UInt32 sum = 0;  // wraps instead of overflowing
          for (OB_UInt32 i = 0; i < count; i++) {
            // Each operand is the difference from the element before it, so 5 10 -3 is stored as
            // 5, 15, 12.
            sum += static_cast<OB_UInt32>(OperandInt(parser, i));
            StoreValue(parser->object, field->offset + i * 4, 4, static_cast<OB_Int32>(sum));
          }
          break;
        }
        case kFieldCallback: {
          OB_Error error = field->reader(parser);
          if (error) return error;
          break;
        }
        default:
          break;
      }
      break;
    }
    // The stack is emptied even when no field matched, so the operands of an unknown operator
    // cannot pass to the next one.
    parser->top = parser->stack;
  }
  // Operands left without an operator at the end are ignored.
  return OB_Err_Ok;
}
