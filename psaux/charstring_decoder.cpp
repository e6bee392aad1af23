// The Type 1 charstring decoder: numbers held as 16.16 font units, subroutines
// nested at most kT1MaxSubrCalls deep, the OtherSubrs of flex, hint replacement,
// counter control, Multiple Masters blending and the arithmetic ones, seac, and
// the hint operators fed into the PostScript hinter's recorder. The legacy level
// decodes a stricter subset without a hinter (see kLegacyDecoder).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/fixed_point_internal.h"
#include "engine/glyph_loader.h"
#include "engine/service.h"
#include "ombrel/fixed_point.h"
#include "ombrel/incremental.h"
#include "psaux/charstring_decoder.h"

namespace cfg = ombrel::build;

namespace {

// One-byte operators and the escaped ones (12 x), as indices of the operand table.
enum Op : OB_Int32 {
  // The values index kOperandCount, so a new operator needs its entry at the same position there.
  // kOpMax sizes that table.
  kOpNone = 0,
  kOpEndchar,
  kOpHsbw,
  kOpSeac,
  kOpSbw,
  kOpClosepath,
  kOpHlineto,
  kOpHmoveto,
  kOpHvcurveto,
  kOpRlineto,
  kOpRmoveto,
  kOpRrcurveto,
  kOpVhcurveto,
  kOpVlineto,
  kOpVmoveto,
  kOpDotsection,
  kOpHstem,
  kOpHstem3,
  kOpVstem,
  kOpVstem3,
  kOpDiv,
  // Handled before the table lookup in RunCharstring, because its real operand count is itself on
  // the stack.
  kOpCallothersubr,
  kOpCallsubr,
  kOpPop,
  kOpReturn,
  kOpSetcurrentpoint,
  kOpUnknown15,
  kOpMax
};

// Operands each operator takes.
constexpr OB_Int32 kOperandCount[kOpMax] = {
    0,  // none
    0,  // endchar
    2,  // hsbw
    5,  // seac
    4,  // sbw
    0,  // closepath
    1,  // hlineto
    1,  // hmoveto
    4,  // hvcurveto
    2,  // rlineto
    2,  // rmoveto
    6,  // rrcurveto
    4,  // vhcurveto
    1,  // vlineto
    1,  // vmoveto
    0,  // dotsection
    2,  // hstem
    6,  // hstem3
    2,  // vstem
    6,  // vstem3
    2,  // div
    2,  // callothersubr
    1,  // callsubr
    0,  // pop
    0,  // return
    2,  // setcurrentpoint
    2,  // the obsolete operator 15
};

// Charstring bytes.
enum : OB_Byte {
  kByteHstem = 1,
  kByteVstem = 3,
  kByteVmoveto = 4,
  kByteRlineto = 5,
  kByteHlineto = 6,
  kByteVlineto = 7,
  kByteRrcurveto = 8,
  kByteClosepath = 9,
  kByteCallsubr = 10,
  kByteReturn = 11,
  kByteEscape = 12,
  kByteHsbw = 13,
  kByteEndchar = 14,
  kByteObsolete15 = 15,
  kByteRmoveto = 21,
  kByteHmoveto = 22,
  kByteVhcurveto = 30,
  kByteHvcurveto = 31,
  kByteFirstNumber = 32,
  kByteLastSmallNumber = 246,
  kByteLastPositiveNumber = 250,
  kByteLastNegativeNumber = 254,
  kByteLongNumber = 255,
};

// Second bytes after an escape.
enum : OB_Byte {
  kEscDotsection = 0,
  kEscVstem3 = 1,
  kEscHstem3 = 2,
  kEscSeac = 6,
  kEscSbw = 7,
  kEscDiv = 12,
  kEscCallothersubr = 16,
  kEscPop = 17,
  kEscSetcurrentpoint = 33,
};

// OtherSubr numbers.
enum : OB_Int32 {
  kOtherFlexEnd = 0,
  kOtherFlexStart = 1,
  kOtherFlexVector = 2,
  kOtherHintReplace = 3,
  kOtherCounter1 = 12,
  kOtherCounter2 = 13,
  kOtherBlend1 = 14,
  kOtherBlend6 = 18,
  kOtherStoreWeights = 19,
  kOtherAdd = 20,
  kOtherSub = 21,
  kOtherMul = 22,
  kOtherDiv = 23,
  kOtherPut = 24,
  kOtherGet = 25,
  kOtherIfElse = 27,
  kOtherRandom = 28,
};

// The legacy decoder knows OtherSubrs 0 to 3, 12, 13 and 14 to 18 only, wants
// OtherSubr 0 and 3 followed by the pops (and setcurrentpoint) they consume
// themselves, refuses operator 15, has no hinter, returns the builder's errors
// and reports every syntax or stack problem as an invalid file.
constexpr bool kLegacyDecoder = cfg::kLegacy;
constexpr OB_Error kSyntaxError = kLegacyDecoder ? OB_Err_Invalid_File_Format : OB_Err_Syntax_Error;
constexpr OB_Error kStackError =
    kLegacyDecoder ? OB_Err_Invalid_File_Format : OB_Err_Stack_Underflow;
// The bytes that must follow OtherSubr 0 (pop pop setcurrentpoint) and 3 (pop).
constexpr OB_Byte kFlexEndTail[] = {kByteEscape, kEscPop,     kByteEscape,
                                    kEscPop,     kByteEscape, kEscSetcurrentpoint};
constexpr OB_Byte kHintReplaceTail[] = {kByteEscape, kEscPop};

// At the legacy level: consumes `tail` at ip, or fails.
template <size_t N>
bool ConsumeTail(const OB_Byte*& ip, const OB_Byte* limit, const OB_Byte (&tail)[N]) {
  // The length is tested first, so memcmp stays within the charstring. On a mismatch ip is left
  // where it was.
  if (static_cast<size_t>(limit - ip) < N || memcmp(ip, tail, N) != 0) return false;
  ip += N;
  return true;
}

constexpr OB_Int32 kFlexEndResults = 2;
// Five-byte numbers beyond this magnitude stay plain integers until a div. The bound itself is
// still scaled: 32000 * 65536 is 2097152000, which fits in 32 bits.
constexpr OB_Int32 kLargeNumberBound = 32000;
constexpr OB_UInt32 kRandomSeedDefault = 0x7384;
constexpr OB_Fixed kRandomSeedReset = 0x2873;
constexpr OB_Fixed kFixedOne = 0x10000;
constexpr OB_UInt16 kSubGlyphArgsAreXYValues = 0x2;
constexpr OB_UInt16 kSubGlyphUseMyMetrics = 0x200;
constexpr OB_Int32 kEncodingCodes = PS_ENCODING_SIZE;

// ---- seac ------------------------------------------------------------------------------

bool HasIncremental(OB_Face face) {
  if constexpr (!cfg::kCurrent) return false;
  return face && face->internal && face->internal->incremental_interface;
}

// Builds an accented glyph from a base and an accent. It either describes the two as subglyphs,
// when no_recurse is set, or runs both charstrings through parse_callback. asb is the accent's
// side bearing; adx and ady place its origin.
OB_Error Seac(PS_CharstringDecoder* decoder, OB_Fixed asb, OB_Fixed adx, OB_Fixed ady,
              OB_Int32 bchar, OB_Int32 achar) {
  PS_OutlineBuilder* builder = &decoder->builder;
  OB_Face face = builder->face;
  // The flag is set while the parts are being decoded, so a part that uses seac itself is refused
  // instead of recursing.
  if (decoder->seac) return kSyntaxError;
  adx += builder->left_bearing.x;

  OB_Int32 base_index, accent_index;
  // With an incremental interface the two codes are taken as glyph indices as they are; otherwise
  // they are standard encoding codes that need the glyph names to be resolved.
  if (HasIncremental(face)) {
    if (bchar < 0 || achar < 0) return kSyntaxError;
    base_index = bchar;
    accent_index = achar;
  } else {
    if (!decoder->glyph_names) return kSyntaxError;
    base_index = PS_Decoder_Find_Std_Glyph(decoder, bchar);
    accent_index = PS_Decoder_Find_Std_Glyph(decoder, achar);
    if (base_index < 0 || accent_index < 0) return kSyntaxError;
  }

  if (builder->no_recurse) {
    OB_GlyphSlot glyph = builder->glyph;
    OB_GlyphLoader loader = builder->loader;
    if (!glyph || !loader) return kSyntaxError;
    OB_Error error = OB_GlyphLoader_Reserve_SubGlyphs(loader, 2);
    if (error) return error;
    OB_SubGlyph sub = loader->current.subglyphs;
    sub[0] = {};
    sub[0].index = base_index;
    sub[0].flags = kSubGlyphArgsAreXYValues | kSubGlyphUseMyMetrics;
    sub[1] = {};
    sub[1].index = accent_index;
    sub[1].flags = kSubGlyphArgsAreXYValues;
    // Subglyph offsets are whole units: 16.16 operands are rounded, while the older engine already
    // holds integers. The accent's own bearing is subtracted, as in the pos_x computation further
    // down.
    sub[1].arg1 = cfg::kCurrent ? KZ_OB_RoundFix(adx - asb) >> 16 : adx - asb;
    sub[1].arg2 = cfg::kCurrent ? KZ_OB_RoundFix(ady) >> 16 : ady;
    glyph->num_subglyphs = 2;
    glyph->subglyphs = loader->base.subglyphs;
    glyph->format = OB_GLYPH_FORMAT_COMPOSITE;
    loader->current.num_subglyphs = 2;
    return OB_Err_Ok;
  }

  if (!decoder->parse_callback) return kSyntaxError;
  // Drops whatever the composite's own charstring has put in the loader's current part before the
  // base glyph is decoded.
  if (builder->loader) OB_GlyphLoader_Clear_Current(builder->loader);

  decoder->seac = 1;
  OB_Error error = decoder->parse_callback(decoder, static_cast<OB_UInt32>(base_index));
  if (!error) {
    // The base glyph's metrics become those of the composite, so they are kept aside while the
    // accent overwrites them. With a left bearing of 30 before the call, adx 200 and asb 50, pos_x
    // becomes 230 - 50 = 180; an accent whose hsbw gives 50 then starts at x = 230.
    OB_Vector left_bearing = builder->left_bearing;
    OB_Vector advance = builder->advance;
    builder->left_bearing = {0, 0};
    builder->pos_x = adx - asb;
    builder->pos_y = ady;
    error = decoder->parse_callback(decoder, static_cast<OB_UInt32>(accent_index));
    builder->left_bearing = left_bearing;
    builder->advance = advance;
  }
  // Reached on failure too: a leftover offset would shift the next glyph, and a leftover flag
  // would make its seac fail.
  builder->pos_x = 0;
  builder->pos_y = 0;
  decoder->seac = 0;
  return error;
}

// ---- the interpreter -------------------------------------------------------------------

OB_Fixed RandomSeed(const void* a, const void* b) {
  OB_UInt32 s = static_cast<OB_UInt32>(reinterpret_cast<uintptr_t>(a)) ^
                static_cast<OB_UInt32>(reinterpret_cast<uintptr_t>(b));
  s = (s ^ (s >> 10) ^ (s >> 20)) & 0xFFFF;
  // Zero would be a fixed point of the generator, whose next seed is seed * (1 - seed).
  if (s == 0) s = kRandomSeedDefault;
  return static_cast<OB_Fixed>(s);
}

// Shift left of a 16.16 value held unscaled, without overflow on the way.
inline OB_Int32 ToFixed(OB_Int32 v) {
  return static_cast<OB_Int32>(static_cast<OB_UInt32>(v) << 16);
}

// An operand as an integer: the older engine pushes whole numbers.
inline OB_Int32 IntOf(OB_Int32 v) { return cfg::kCurrent ? v >> 16 : v; }

// An operand as the hinter takes it (16.16).
inline OB_Fixed HintValue(OB_Int32 v) { return cfg::kCurrent ? v : ToFixed(v); }

// Decodes one charstring in a single loop. Numbers are pushed and restart the loop, callothersubr
// is handled on its own, and the other operators share one operand check and a switch. Subroutines
// do not recurse: they swap ip and limit and save the caller's position in a zone. Seac re-enters
// this function for the parts when the callback decodes them with it.
OB_Error RunCharstring(PS_CharstringDecoder* decoder, const OB_Byte* charstring,
                       OB_UInt32 charstring_length) {
  PS_OutlineBuilder* builder = &decoder->builder;
  // Null at the legacy level and for a builder without hint functions; the hint operators then
  // just consume their operands.
  const PSH_Type1_Hint_Ops* hinter = kLegacyDecoder ? nullptr : builder->hints_funcs;
  OB_Int32* const bottom = decoder->stack;
  OB_Int32* const stack_end = decoder->stack + kT1MaxOperands;

  // Handled OtherSubrs leave their results in place on the stack, so a pop that claims one merely
  // lowers this counter.
  OB_Int32 known_results = 0;      // results of a handled OtherSubr, for pop
  OB_Int32 unhandled_results = 0;  // operands of an unhandled OtherSubr, for pop
  // A copy is needed because numbers pushed before the pops would overwrite the operands in the
  // stack. It holds as many entries as the stack, so the operand count always fits.
  OB_Int32 unhandled_operands[kT1MaxOperands];
  OB_Int32 unhandled_next = 0;
  // Set while an unscaled large number waits for its div; numbers that follow it stay unscaled as
  // well, so that both operands of the div have the same scale.
  bool large_int = false;
  OB_Fixed seed = RandomSeed(&known_results, &large_int);

  decoder->top = bottom;
  // The first zone is the charstring itself; each nested subroutine takes the next one.
  decoder->zone = decoder->zones;
  PS_Decoder_Zone* zone = decoder->zone;
  zone->base = charstring;
  zone->limit = charstring + charstring_length;
  zone->cursor = charstring;
  builder->parse_state = PS_BUILDER_STATE_START;
  // Values stored by put last for one run only; every run starts with a cleared array.
  if (decoder->buildchar && decoder->len_buildchar > 0)
    memset(decoder->buildchar, 0, decoder->len_buildchar * sizeof(OB_Fixed));

  // pos_x and pos_y are the origin offset, which Seac sets for the accent. orig_x is the reference
  // for vertical stems and is moved by hsbw.
  OB_Fixed x = builder->pos_x, y = builder->pos_y, orig_x = x;
  if (hinter) hinter->begin_glyph(hinter->recorder);

  // Working copies for speed of access: zone->cursor is brought up to date only when a subroutine
  // is called, as the return reads it back.
  const OB_Byte* ip = zone->cursor;
  const OB_Byte* limit = zone->limit;
  OB_Int32* top = bottom;

  while (ip < limit) {
    OB_Byte v = *ip++;
    Op op = kOpNone;
    OB_Int32 value = 0;
    bool is_number = false;

    switch (v) {
      case kByteHstem:
        op = kOpHstem;
        break;
      case kByteVstem:
        op = kOpVstem;
        break;
      case kByteVmoveto:
        op = kOpVmoveto;
        break;
      case kByteRlineto:
        op = kOpRlineto;
        break;
      case kByteHlineto:
        op = kOpHlineto;
        break;
      case kByteVlineto:
        op = kOpVlineto;
        break;
      case kByteRrcurveto:
        op = kOpRrcurveto;
        break;
      case kByteClosepath:
        op = kOpClosepath;
        break;
      case kByteCallsubr:
        op = kOpCallsubr;
        break;
      case kByteReturn:
        op = kOpReturn;
        break;
      case kByteHsbw:
        op = kOpHsbw;
        break;
      case kByteEndchar:
        op = kOpEndchar;
        break;
      case kByteObsolete15:
        op = kOpUnknown15;
        break;
      case kByteRmoveto:
        op = kOpRmoveto;
        break;
      case kByteHmoveto:
        op = kOpHmoveto;
        break;
      case kByteVhcurveto:
        op = kOpVhcurveto;
        break;
      case kByteHvcurveto:
        op = kOpHvcurveto;
        break;
      case kByteEscape:
        if (ip >= limit) return kSyntaxError;
        switch (*ip++) {
          case kEscDotsection:
            op = kOpDotsection;
            break;
          case kEscVstem3:
            op = kOpVstem3;
            break;
          case kEscHstem3:
            op = kOpHstem3;
            break;
          case kEscSeac:
            op = kOpSeac;
            break;
          case kEscSbw:
            op = kOpSbw;
            break;
          case kEscDiv:
            op = kOpDiv;
            break;
          case kEscCallothersubr:
            op = kOpCallothersubr;
            break;
          case kEscPop:
            op = kOpPop;
            break;
          case kEscSetcurrentpoint:
            op = kOpSetcurrentpoint;
            break;
          default:
            return kSyntaxError;
        }
        break;
      case kByteLongNumber:
        // All four bytes have to lie before the limit of the current zone; a number cannot
        // continue in the caller of a subroutine.
        if (limit - ip < 4) return kSyntaxError;
        value = static_cast<OB_Int32>((static_cast<OB_UInt32>(ip[0]) << 24) |
                                      (static_cast<OB_UInt32>(ip[1]) << 16) |
                                      (static_cast<OB_UInt32>(ip[2]) << 8) | ip[3]);
        ip += 4;
        // A large number is kept as an integer because 16.16 cannot hold it. For 64000 2 div, both
        // operands stay unscaled and the fixed-point quotient is 32000.0, an ordinary 16.16 value.
        if (value > kLargeNumberBound || value < -kLargeNumberBound) {
          if constexpr (cfg::kCurrent) large_int = true;
        } else if (!large_int) {
          if constexpr (cfg::kCurrent) value = ToFixed(value);
        }
        is_number = true;
        break;
      default:
        if (v < kByteFirstNumber) return kSyntaxError;
        if (v <= kByteLastSmallNumber) {
          // One byte covers -107 to 107: byte 139 is 0, byte 32 is -107.
          value = static_cast<OB_Int32>(v) - 139;
        } else {
          if (ip >= limit) return kSyntaxError;
          // Two-byte numbers continue that range with 108 to 1131 and -108 to -1131. Bytes 248 and
          // 10 give 1 * 256 + 10 + 108 = 374; bytes 251 and 0 give -108.
          if (v <= kByteLastPositiveNumber)
            value = (static_cast<OB_Int32>(v) - 247) * 256 + *ip + 108;
          else
            value = -((static_cast<OB_Int32>(v) - 251) * 256 + *ip) - 108;
          ip++;
        }
        if constexpr (cfg::kCurrent)
          if (!large_int) value = ToFixed(value);
        is_number = true;
        break;
    }

    if (is_number) {
      // This check bounds the pushes of numbers; operators that push a result without a check
      // reuse slots they have just popped.
      if (top >= stack_end) return kSyntaxError;
      *top++ = value;
      continue;
    }

    // Cleared by operators only, since numbers have already restarted the loop; div needs the old
    // state until it has run.
    if (op != kOpDiv) large_int = false;
    // Pending results survive callsubr and return, so an OtherSubr may be called in a subroutine
    // and its results popped by the caller. Other operators forfeit them.
    if (op != kOpCallsubr && op != kOpReturn && op != kOpPop) {
      known_results = 0;
      unhandled_results = 0;
    }

    if (op == kOpCallothersubr) {
      // The top two entries are the operand count and, above it, the OtherSubr number; the
      // operands lie below them.
      if (top - bottom < 2) return kStackError;
      top -= 2;
      OB_Int32 subr = IntOf(top[1]);
      OB_Int32 count = IntOf(top[0]);
      // Checked before top moves, so the cases below may read top[0] to top[count - 1] without
      // testing the stack again.
      if (count < 0 || count > top - bottom) return kStackError;
      top -= count;
      bool has_blend = decoder->blend != nullptr;
      OB_Int32 results = 0;

      switch (subr) {
        case kOtherFlexEnd:
          // Flex has to be open and have all its vectors. The curve points were already added one
          // by one, so the three operands are not used for drawing.
          if (count != 3 || !decoder->flex_state ||
              decoder->num_flex_vectors != static_cast<OB_Int32>(kT1MaxFlexVectors))
            return kSyntaxError;
          if constexpr (kLegacyDecoder) {
            if (!ConsumeTail(ip, limit, kFlexEndTail)) return kSyntaxError;
            // The tail just consumed contains the setcurrentpoint that would otherwise end the
            // flex state.
            decoder->flex_state = 0;
            break;
          }
          // Two slots stay on the stack for the two pops, and setcurrentpoint then takes them off
          // again.
          results = kFlexEndResults;
          break;
        case kOtherFlexStart: {
          if (count != 0) return kSyntaxError;
          decoder->flex_state = 1;
          decoder->num_flex_vectors = 0;
          // Opens the contour at the point before the flex and reserves the six points of its two
          // curves, which put_point adds without an error result to check.
          OB_Error error = builder->funcs.begin_path(builder, x, y);
          if (!error) error = builder->funcs.reserve_points(builder, 6);
          if (error) {
            if constexpr (kLegacyDecoder) return error;
            goto Stop;
          }
          break;
        }
        case kOtherFlexVector: {
          // Only inside flex: its points rely on the start's reservation.
          if (count != 0 || !decoder->flex_state ||
              decoder->num_flex_vectors >= static_cast<OB_Int32>(kT1MaxFlexVectors))
            return kSyntaxError;
          OB_Int32 index = decoder->num_flex_vectors++;
          decoder->flex_vectors[index] = {x, y};
          // Vector 0 is the reference point and adds no point to the outline. Of the following
          // six, 3 and 6 end a curve and lie on it; the others are control points.
          if (index > 0) builder->funcs.put_point(builder, x, y, index == 3 || index == 6);
          break;
        }
        case kOtherHintReplace:
          if (count != 1) return kSyntaxError;
          // The subroutine number stays on the stack for the callsubr that follows.
          if constexpr (kLegacyDecoder)
            if (!ConsumeTail(ip, limit, kHintReplaceTail)) return kSyntaxError;
          // Tells the recorder at which outline point the set of active hints changes.
          if (hinter && builder->current)
            hinter->new_mask(hinter->recorder, static_cast<OB_UInt32>(builder->current->n_points));
          results = 1;
          // The pop has been consumed along with the tail, so the operand goes back on the stack
          // here and known_results stays 0, as cleared above.
          if constexpr (kLegacyDecoder) {
            top += results;
            continue;
          }
          break;
        case kOtherCounter1:
        case kOtherCounter2:
          // Counter hints are not evaluated; the whole stack is emptied, not merely the operands
          // of this call.
          top = bottom;
          break;
        case 14:
        case 15:
        case 16:
        case 17:
        case kOtherBlend6: {
          if (!has_blend) return kSyntaxError;
          // Numbers 14 to 17 yield 1 to 4 values and 18 yields 6.
          OB_Int32 n = subr == kOtherBlend6 ? 6 : subr - 13;
          OB_UInt32 designs = decoder->blend->num_designs;
          // Each result needs one value per design. The 64-bit product keeps a large design count
          // from wrapping into a match.
          if (static_cast<OB_Int64>(count) != static_cast<OB_Int64>(n) * designs)
            return kSyntaxError;
          OB_Int32* values = top;
          // The first n operands are values for the first design, followed by designs - 1 deltas
          // for each of them in turn. With two designs, value 100, delta 40 and a second weight of
          // 0.5, the result is 100 + 20 = 120. The weight of design 0 is not needed, since the
          // deltas are relative to it.
          const OB_Int32* delta = top + n;
          for (OB_Int32 i = 0; i < n; i++) {
            OB_Int32 sum = values[i];
            for (OB_UInt32 d = 1; d < designs; d++)
              sum = static_cast<OB_Int32>(
                  static_cast<OB_UInt32>(sum) +
                  static_cast<OB_UInt32>(KZ_OB_MulFix(*delta++, decoder->blend->weight_vector[d])));
            values[i] = sum;
          }
          results = n;
          break;
        }
        case kOtherStoreWeights: {
          if constexpr (!cfg::kCurrent) goto Unhandled;
          if (count != 1 || !has_blend) return kSyntaxError;
          OB_Int32 index = top[0] >> 16;
          OB_UInt32 designs = decoder->blend->num_designs;
          // The complete weight vector has to fit from index on; the 64-bit sum cannot wrap past
          // the length check.
          if (index < 0 || !decoder->buildchar ||
              static_cast<OB_UInt64>(index) + designs > decoder->len_buildchar)
            return kSyntaxError;
          memcpy(decoder->buildchar + index, decoder->blend->weight_vector,
                 designs * sizeof(OB_Fixed));
          break;
        }
        case kOtherAdd:
        case kOtherSub:
        case kOtherMul:
        case kOtherDiv:
          if constexpr (!cfg::kCurrent) goto Unhandled;
          if (count != 2) return kSyntaxError;
          switch (subr) {
            case kOtherAdd:
              // Added as unsigned numbers, so an overflow wraps instead of being undefined; the
              // subtraction below does the same.
              top[0] = static_cast<OB_Int32>(static_cast<OB_UInt32>(top[0]) +
                                             static_cast<OB_UInt32>(top[1]));
              break;
            case kOtherSub:
              top[0] = static_cast<OB_Int32>(static_cast<OB_UInt32>(top[0]) -
                                             static_cast<OB_UInt32>(top[1]));
              break;
            case kOtherMul:
              top[0] = KZ_OB_MulFix(top[0], top[1]);
              break;
            default:
              if (top[1] == 0) return kSyntaxError;
              top[0] = KZ_OB_DivFix(top[0], top[1]);
              break;
          }
          results = 1;
          break;
        case kOtherPut: {
          if constexpr (kLegacyDecoder) return kSyntaxError;
          if (count != 2 || !has_blend) return kSyntaxError;
          // The operands are the value, then the index it is stored under.
          OB_Int32 index = IntOf(top[1]);
          if (index < 0 || !decoder->buildchar ||
              static_cast<OB_UInt32>(index) >= decoder->len_buildchar)
            return kSyntaxError;
          decoder->buildchar[index] = top[0];
          break;
        }
        case kOtherGet: {
          if constexpr (kLegacyDecoder) return kSyntaxError;
          if (count != 1 || !has_blend) return kSyntaxError;
          OB_Int32 index = IntOf(top[0]);
          if (index < 0 || !decoder->buildchar ||
              static_cast<OB_UInt32>(index) >= decoder->len_buildchar)
            return kSyntaxError;
          top[0] = decoder->buildchar[index];
          results = 1;
          break;
        }
        case kOtherIfElse:
          if constexpr (kLegacyDecoder) return kSyntaxError;
          if (count != 4) return kSyntaxError;
          // Four operands a b c d leave a if c <= d, otherwise b. The comparison holds for 16.16
          // and for whole numbers alike.
          if (top[2] > top[3]) top[0] = top[1];
          results = 1;
          break;
        case kOtherRandom:
          if constexpr (!cfg::kCurrent) goto Unhandled;
          if (count != 0) return kSyntaxError;
          // Skipping upward by one from 0x8000 on maps the seed to a result above 0 and up to 1.0:
          // 0xFFFF becomes 0x10000. With no operands, the slot written is one of the two popped
          // for the call.
          top[0] = seed >= 0x8000 ? seed + 1 : seed;
          // A seed of 0x8000 (0.5) is followed by 0x4000 (0.25) and then 0x3000 (0.1875).
          seed = KZ_OB_MulFix(seed, kFixedOne - seed);
          if (seed == 0) seed = kRandomSeedReset;
          results = 1;
          break;
        default:
        Unhandled:
          if constexpr (kLegacyDecoder) return kSyntaxError;
          // Its operands wait for the following pops, which push them back.
          memcpy(unhandled_operands, top, static_cast<size_t>(count) * sizeof(OB_Int32));
          unhandled_results = count;
          unhandled_next = 0;
          break;
      }
      // Keeps the results on the stack; for an unhandled OtherSubr this is 0 and its operands come
      // back through the pops.
      top += results;
      known_results = results;
      continue;
    }

    OB_Int32 num_args = kOperandCount[op];
    // One underflow test serves all the operators below. The arguments stay readable through args
    // after top is lowered, until something is pushed.
    if (top - bottom < num_args) return kStackError;
    top -= num_args;
    OB_Int32* args = top;

    switch (op) {
      case kOpEndchar: {
        // The contour is closed before the points are counted, and the outline is fitted while it
        // is still the loader's current part; the commit has to come last.
        builder->funcs.end_contour(builder);
        if (hinter) {
          OB_UInt32 points =
              builder->current ? static_cast<OB_UInt32>(builder->current->n_points) : 0;
          if (hinter->end_glyph(hinter->recorder, points)) return kSyntaxError;
          if (builder->current)
            hinter->fit_outline(hinter->recorder, builder->current, builder->hints_globals,
                                decoder->hint_mode);
        }
        if (builder->loader) OB_GlyphLoader_Commit_Current(builder->loader);
        return OB_Err_Ok;
      }
      case kOpHsbw:
        builder->parse_state = PS_BUILDER_STATE_WIDTH;
        builder->left_bearing.x = ob::WrapAdd(builder->left_bearing.x, args[0]);
        builder->advance = {args[1], 0};
        // The pen starts at the side bearing, shifted by the origin offset, and vertical stems are
        // measured from the same x.
        orig_x = x = ob::WrapAdd(builder->pos_x, args[0]);
        y = builder->pos_y;
        // Metrics are complete at this point, so no outline is decoded for a caller that wants
        // nothing else.
        if (builder->metrics_only) return OB_Err_Ok;
        break;
      case kOpSeac:
        // Ends this run, because decoding the parts may reuse the decoder's stack and zones and
        // leave nothing here to continue with.
        return Seac(decoder, args[0], args[1], args[2], IntOf(args[3]), IntOf(args[4]));
      case kOpSbw:
        builder->parse_state = PS_BUILDER_STATE_WIDTH;
        builder->left_bearing.x = ob::WrapAdd(builder->left_bearing.x, args[0]);
        builder->left_bearing.y = ob::WrapAdd(builder->left_bearing.y, args[1]);
        builder->advance = {args[2], args[3]};
        x = ob::WrapAdd(builder->pos_x, args[0]);
        y = ob::WrapAdd(builder->pos_y, args[1]);
        if (builder->metrics_only) return OB_Err_Ok;
        break;
      case kOpClosepath:
        // Without an open or announced contour there is nothing to end. The pen stays where it is,
        // and the state goes back to waiting for a move.
        if (builder->parse_state == PS_BUILDER_STATE_MOVE ||
            builder->parse_state == PS_BUILDER_STATE_PATH)
          builder->funcs.end_contour(builder);
        builder->parse_state = PS_BUILDER_STATE_WIDTH;
        break;
      case kOpHlineto:
      case kOpVlineto:
      case kOpRlineto: {
        // Called before the pen moves, because a new contour has to start at the old position.
        if (OB_Error error = builder->funcs.begin_path(builder, x, y)) {
          if constexpr (kLegacyDecoder) return error;
          goto Stop;
        }
        if (op == kOpHlineto) {
          x = ob::WrapAdd(x, args[0]);
        } else if (op == kOpVlineto) {
          y = ob::WrapAdd(y, args[0]);
        } else {
          x = ob::WrapAdd(x, args[0]);
          y = ob::WrapAdd(y, args[1]);
        }
        if (OB_Error error = builder->funcs.append_point(builder, x, y)) {
          if constexpr (kLegacyDecoder) return error;
          goto Stop;
        }
        break;
      }
      case kOpHmoveto:
      case kOpVmoveto:
      case kOpRmoveto:
        // A move adds no point itself, so successive moves add up; the next drawing operator
        // starts the contour where the pen ends.
        if (op == kOpHmoveto) {
          x = ob::WrapAdd(x, args[0]);
        } else if (op == kOpVmoveto) {
          y = ob::WrapAdd(y, args[0]);
        } else {
          x = ob::WrapAdd(x, args[0]);
          y = ob::WrapAdd(y, args[1]);
        }
        // Within flex the moves only lead to the next vector, which OtherSubr 2 records, and must
        // not announce a new contour. Elsewhere a move before hsbw or sbw is refused.
        if (!decoder->flex_state) {
          if (builder->parse_state == PS_BUILDER_STATE_START) return kSyntaxError;
          builder->parse_state = PS_BUILDER_STATE_MOVE;
        }
        break;
      case kOpRrcurveto:
      case kOpHvcurveto:
      case kOpVhcurveto: {
        OB_Error error = builder->funcs.begin_path(builder, x, y);
        // Room for the two control points and the end point, needed up front because put_point
        // reports no failure.
        if (!error) error = builder->funcs.reserve_points(builder, 3);
        if (error) {
          if constexpr (kLegacyDecoder) return error;
          goto Stop;
        }
        if (op == kOpRrcurveto) {
          x = ob::WrapAdd(x, args[0]);
          y = ob::WrapAdd(y, args[1]);
          builder->funcs.put_point(builder, x, y, 0);
          x = ob::WrapAdd(x, args[2]);
          y = ob::WrapAdd(y, args[3]);
          builder->funcs.put_point(builder, x, y, 0);
          x = ob::WrapAdd(x, args[4]);
          y = ob::WrapAdd(y, args[5]);
        } else if (op == kOpHvcurveto) {
          // Starts horizontally and ends vertically. From (0, 0), the operands 10 20 30 40 give
          // control points (10, 0) and (30, 30) and the end point (30, 70).
          x = ob::WrapAdd(x, args[0]);
          builder->funcs.put_point(builder, x, y, 0);
          x = ob::WrapAdd(x, args[1]);
          y = ob::WrapAdd(y, args[2]);
          builder->funcs.put_point(builder, x, y, 0);
          y = ob::WrapAdd(y, args[3]);
        } else {
          // The mirrored case, vertical at the start and horizontal at the end; the same operands
          // give (0, 10), (20, 40) and (60, 40).
          y = ob::WrapAdd(y, args[0]);
          builder->funcs.put_point(builder, x, y, 0);
          x = ob::WrapAdd(x, args[1]);
          y = ob::WrapAdd(y, args[2]);
          builder->funcs.put_point(builder, x, y, 0);
          x = ob::WrapAdd(x, args[3]);
        }
        // The end point shared by all three forms, and the only one of the three points that lies
        // on the curve.
        builder->funcs.put_point(builder, x, y, 1);
        break;
      }
      case kOpHstem:
      case kOpVstem:
        if (hinter) {
          OB_Fixed pair[2] = {HintValue(args[0]), HintValue(args[1])};
          // Only the position is shifted by the side bearing, not the width in pair[1].
          if (op == kOpVstem) pair[0] += HintValue(orig_x);
          hinter->add_stem(hinter->recorder, op == kOpHstem ? kPshDimensionY : kPshDimensionX,
                           pair);
        }
        break;
      case kOpHstem3:
      case kOpVstem3:
        if (hinter) {
          OB_Fixed coords[6];
          for (int i = 0; i < 6; i++) coords[i] = HintValue(args[i]);
          if (op == kOpVstem3) {
            // Positions are at the even indices and widths at the odd ones, so just these three
            // are shifted.
            coords[0] += HintValue(orig_x);
            coords[2] += HintValue(orig_x);
            coords[4] += HintValue(orig_x);
          }
          hinter->add_stem3(hinter->recorder, op == kOpHstem3 ? kPshDimensionY : kPshDimensionX,
                            coords);
        }
        break;
      case kOpDotsection:
        break;
      case kOpUnknown15:
        if constexpr (kLegacyDecoder) return kSyntaxError;
        break;
      case kOpDiv:
        // The quotient is 16.16 whether both operands are scaled or neither is: 3.0 by 2.0 and
        // plain 3 by 2 both give 1.5. Two operands were popped, so there is room for it.
        if constexpr (cfg::kCurrent) {
          *top++ = KZ_OB_DivFix(args[0], args[1]);
        } else {
          if (args[1] == 0) return kSyntaxError;
          *top++ = args[0] / args[1];
        }
        large_int = false;
        break;
      case kOpCallsubr: {
        OB_Int32 index = IntOf(args[0]);
        if (index < 0 || static_cast<OB_UInt32>(index) >= decoder->num_subrs || !decoder->subrs)
          return kSyntaxError;
        // Limits the nesting and thereby the zone index, which also stops a subroutine that calls
        // itself.
        if (zone - decoder->zones >= static_cast<ptrdiff_t>(kT1MaxSubrCalls)) return kSyntaxError;
        const OB_Byte* base = decoder->subrs[index];
        if (!base) return kSyntaxError;
        const OB_Byte* sub_limit;
        // With a length table the entries are used from their first byte. Without one, a
        // subroutine ends where the next begins, so subrs needs an entry after the last one, and
        // lenIV leading bytes are skipped if it is not negative.
        if (decoder->subrs_len) {
          sub_limit = base + decoder->subrs_len[index];
        } else {
          sub_limit = decoder->subrs[index + 1];
          if (!sub_limit || sub_limit < base) return kSyntaxError;
          if (decoder->lenIV >= 0) {
            if (sub_limit - base < decoder->lenIV) return kSyntaxError;
            base += decoder->lenIV;
          }
        }
        // The position after the callsubr is saved in the caller's zone before moving to the next;
        // the return resumes from it. Operands stay on the common stack, so a subroutine sees
        // those of its caller.
        zone->cursor = ip;
        zone++;
        zone->base = base;
        zone->cursor = base;
        zone->limit = sub_limit;
        ip = base;
        limit = sub_limit;
        decoder->zone = zone;
        break;
      }
      case kOpPop:
        // The result already lies on the stack, so counting it off is enough. An operand of an
        // unhandled OtherSubr has to be pushed back, first operand first.
        if (known_results > 0) {
          known_results--;
        } else if (unhandled_results > 0) {
          if (top >= stack_end) return kSyntaxError;
          *top++ = unhandled_operands[unhandled_next++];
          unhandled_results--;
        } else {
          return kSyntaxError;
        }
        break;
      case kOpReturn:
        // A return in the charstring itself has no caller to go back to.
        if (zone <= decoder->zones) return kSyntaxError;
        zone--;
        ip = zone->cursor;
        limit = zone->limit;
        decoder->zone = zone;
        break;
      case kOpSetcurrentpoint:
        // The operands are dropped: after flex the pen already stands at the last vector, and only
        // the flex state remains to be ended.
        decoder->flex_state = 0;
        break;
      default:
        return kSyntaxError;
    }
  }
  // The end of the charstring, or of a subroutine without return.
  decoder->top = top;
  return OB_Err_Ok;

Stop:
  // No move before drawing, or a loader that cannot grow: the glyph so far stays.
  decoder->top = top;
  return OB_Err_Ok;
}

// ---- decoder set-up ----------------------------------------------------------------------

OB_Error DecoderBegin(PS_CharstringDecoder* decoder, OB_Face face, OB_Size size, OB_GlyphSlot slot,
                      const char* const* glyph_names, T1_MasterBlend* blend, OB_Bool hinting,
                      OB_UInt32 hint_mode, PS_Decoder_ParseFunc parse_callback) {
  // Fields that are not set below, such as the subroutine table, lenIV and buildchar, are zero
  // afterwards and have to be filled in by the caller after this call.
  memset(decoder, 0, sizeof *decoder);
  const PS_Names_Interface* psnames = nullptr;
  if (face && face->driver)
    psnames = static_cast<const PS_Names_Interface*>(
        OB_Module_QueryService(&face->driver->root, PS_SERVICE_ID_POSTSCRIPT_CMAPS));
  // Also the exit for a null face, so the code below may use face. The builder has not been
  // started in that case.
  if (!psnames) return OB_Err_Unimplemented_Feature;
  decoder->psnames = psnames;
  PS_Builder_Funcs.begin(&decoder->builder, face, size, slot, hinting);
  decoder->num_glyphs = static_cast<OB_UInt32>(face->num_glyphs);
  decoder->glyph_names = glyph_names;
  decoder->hint_mode = hint_mode;
  decoder->blend = blend;
  decoder->parse_callback = parse_callback;
  decoder->funcs = PS_Decoder_Funcs;
  return OB_Err_Ok;
}

void DecoderFinish(PS_CharstringDecoder* decoder) { PS_Builder_Finish(&decoder->builder); }

}  // namespace

// Goes from the code through the standard string to the first glyph of that name. It returns -1
// for any failure, as 0 is a valid glyph index here.
OB_Int32 PS_Decoder_Find_Std_Glyph(PS_CharstringDecoder* decoder, OB_Int32 code) {
  if (code < 0 || code >= kEncodingCodes || !decoder->psnames || !decoder->glyph_names) return -1;
  const char* name = decoder->psnames->standard_string(decoder->psnames->standard_encoding[code]);
  if (!name) return -1;
  for (OB_UInt32 n = 0; n < decoder->num_glyphs; n++) {
    const char* glyph_name = decoder->glyph_names[n];
    if (glyph_name && strcmp(glyph_name, name) == 0) return static_cast<OB_Int32>(n);
  }
  return -1;
}

// Const objects are local to their file by default; extern gives the table external linkage.
extern const PS_Decoder_Ops PS_Decoder_Funcs = {DecoderBegin, DecoderFinish, RunCharstring};
