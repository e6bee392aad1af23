// Type 2 charstrings: the outline builder, the interpreter with its bounded
// operand stack, transient array and subroutine levels, the hinter's recorder
// calls, the width rules, and accented characters composed from two glyphs.
#include <stdint.h>
#include <string.h>

#include "cff/cff_objects.h"
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "ombrel/fixed_point.h"
#include "ombrel/incremental.h"

namespace cfg = ombrel::build;

namespace {

// Turns charstring bytes into an outline. CFF_Decoder_Run_Charstring reads numbers onto the
// decoder's stack and lets operators consume them, moving a pen held in 16.16 and passing points
// to the builder, which writes them to the glyph loader's current outline. Subroutine calls move
// between the decoder's zones without recursion; only an accented character runs the interpreter
// again, through ComposeSeac, on the same decoder. Space is reserved before points are put,
// because PutPoint does not check. At endchar the contour is closed, hints are applied and the
// outline is committed, in that order.
constexpr OB_Fixed kFixedOne = 0x10000;
constexpr OB_Int32 kRandomSeedDefault = 29572;
constexpr OB_Fixed kRandomSeedRestart = 10355;
constexpr OB_UInt32 kSqrtMaxSteps = 64;
constexpr OB_UInt16 kSubGlyphArgsAreXYValues = 0x2;
constexpr OB_UInt16 kSubGlyphUseMyMetrics = 0x200;

enum : OB_Byte { kTagOnCurve = 1, kTagCubic = 2 };

// Operator bytes; escaped operators are 0x100 + the second byte.
enum CFF_Operator : OB_UInt32 {
  kHStem = 1,
  kVStem = 3,
  kVMoveTo = 4,
  kRLineTo = 5,
  kHLineTo = 6,
  kVLineTo = 7,
  kRRCurveTo = 8,
  kClosePath = 9,
  kCallSubr = 10,
  kReturn = 11,
  kEscape = 12,
  kHsbw = 13,
  kEndChar = 14,
  kBlend = 16,
  kHStemHM = 18,
  kHintMask = 19,
  kCntrMask = 20,
  kRMoveTo = 21,
  kHMoveTo = 22,
  kVStemHM = 23,
  kRCurveLine = 24,
  kRLineCurve = 25,
  kVVCurveTo = 26,
  kHHCurveTo = 27,
  kShortInt = 28,
  kCallGSubr = 29,
  kVHCurveTo = 30,
  kHVCurveTo = 31,
  kDotSection = 0x100,
  kVStem3 = 0x101,
  kHStem3 = 0x102,
  kAnd = 0x103,
  kOr = 0x104,
  kNot = 0x105,
  kSeac = 0x106,
  kSbw = 0x107,
  kStore = 0x108,
  kAbs = 0x109,
  kAdd = 0x10A,
  kSub = 0x10B,
  kDiv = 0x10C,
  kLoad = 0x10D,
  kNeg = 0x10E,
  kEq = 0x10F,
  kCallOtherSubr = 0x110,
  kPop = 0x111,
  kDrop = 0x112,
  kPut = 0x114,
  kGet = 0x115,
  kIfElse = 0x116,
  kRandom = 0x117,
  kMul = 0x118,
  kSqrt = 0x11A,
  kDup = 0x11B,
  kExch = 0x11C,
  kIndex = 0x11D,
  kRoll = 0x11E,
  kSetCurrentPoint = 0x121,
  kHFlex = 0x122,
  kFlex = 0x123,
  kHFlex1 = 0x124,
  kFlex1 = 0x125,
};

// Byte values that start a number, apart from kShortInt, which lies among the operators: 32 to 246
// is complete in one byte, 247 to 250 and 251 to 254 take a second one, and 255 takes four more.
constexpr OB_Byte kFirstOperand = 32;
constexpr OB_Byte kFirstPosTwoByte = 247;
constexpr OB_Byte kFirstNegTwoByte = 251;
constexpr OB_Byte kFixedOperand = 255;

const OB_Incremental_InterfaceRec* Incremental(OB_Face face) {
  if constexpr (!cfg::kCurrent) return nullptr;
  return face->internal ? static_cast<const OB_Incremental_InterfaceRec*>(
                              face->internal->incremental_interface)
                        : nullptr;
}

// ---- builder ---------------------------------------------------------------------------

void BuilderBegin(CFF_Builder* builder, OB_Face face, OB_Size size, OB_GlyphSlot slot,
                  OB_Bool hinting) {
  // Zeroing leaves loader, outlines and hinter null when there is no slot, and the point and
  // contour helpers below take null as nothing to draw.
  memset(builder, 0, sizeof(*builder));
  builder->memory = face->memory;
  builder->face = face;
  builder->glyph = slot;
  builder->load_points = 1;
  if (slot) {
    OB_GlyphLoader loader = slot->internal->loader;
    builder->loader = loader;
    builder->base = &loader->base.outline;
    builder->current = &loader->current.outline;
    OB_GlyphLoader_Restart(loader);
    // Hints need both a slot, which holds the recorder, and a size, which holds the globals.
    // Without either the glyph is drawn unhinted.
    if (hinting && size) {
      builder->hints_funcs = static_cast<const PSH_Type2_Hint_Ops*>(slot->internal->glyph_hints);
      auto* globals = static_cast<CFF_HinterGlobals*>(size->internal);
      builder->hints_globals = globals ? globals->top : nullptr;
    }
  }
}

// Makes room for count more points on top of those already committed and those of the current
// part. The sum is made in 64 bits so that it cannot wrap and pass the test by mistake. Without a
// loader nothing is stored and nothing is needed.
OB_Error ReservePoints(CFF_Builder* builder, OB_UInt32 count) {
  if (!builder->loader) return OB_Err_Ok;
  OB_GlyphLoader loader = builder->loader;
  OB_UInt64 need = static_cast<OB_UInt64>(builder->base->n_points) +
                   static_cast<OB_UInt64>(builder->current->n_points) + count;
  if (need <= loader->max_points) return OB_Err_Ok;
  return OB_GlyphLoader_Reserve_Points(loader, count, 0);
}

// Writes at n_points without a bounds check, so callers reserve first. The shift keeps whole units
// and rounds down: 10.75 becomes 10 and -0.5 becomes -1. With load_points off only the count
// moves.
void PutPoint(CFF_Builder* builder, OB_Fixed x, OB_Fixed y, bool on_curve) {
  OB_Outline* outline = builder->current;
  if (!outline) return;
  if (builder->load_points) {
    outline->points[outline->n_points] = {x >> 16, y >> 16};
    outline->tags[outline->n_points] = on_curve ? kTagOnCurve : kTagCubic;
  }
  outline->n_points++;
}

OB_Error AppendPoint(CFF_Builder* builder, OB_Fixed x, OB_Fixed y) {
  OB_Error error = ReservePoints(builder, 1);
  if (!error) PutPoint(builder, x, y, true);
  return error;
}

OB_Error OpenContour(CFF_Builder* builder) {
  OB_Outline* outline = builder->current;
  if (!outline) return OB_Err_Ok;
  if (!builder->load_points) {
    outline->n_contours++;
    return OB_Err_Ok;
  }
  OB_Error error = OB_GlyphLoader_Reserve_Points(builder->loader, 0, 1);
  if (error) return error;
  if (outline->n_contours > 0)
    outline->contours[outline->n_contours - 1] = static_cast<OB_Int16>(outline->n_points - 1);
  outline->n_contours++;
  return OB_Err_Ok;
}

// Adds the contour and its start point once per path; later drawing operators of the same path
// return early on path_begun. The point is the pen position before the operator moves it.
OB_Error BeginPath(CFF_Builder* builder, OB_Fixed x, OB_Fixed y) {
  if (builder->path_begun) return OB_Err_Ok;
  builder->path_begun = 1;
  OB_Error error = OpenContour(builder);
  if (!error) error = AppendPoint(builder, x, y);
  return error;
}

// Tidies the contour just drawn. A final on-curve point equal to the first is dropped, as outlines
// close by themselves: a triangle drawn as points 0 to 3, with 3 lying on 0, ends at 2. A contour
// of one point is removed together with its point. With load_points off nothing is tidied, since
// there are no stored points to compare.
void EndContour(CFF_Builder* builder) {
  OB_Outline* outline = builder->current;
  if (!outline || outline->n_contours <= 0 || !builder->load_points) return;
  OB_Int32 first = outline->n_contours == 1 ? 0 : outline->contours[outline->n_contours - 2] + 1;
  OB_Int32 last = outline->n_points - 1;
  if (last > first) {
    const OB_Vector& p1 = outline->points[first];
    const OB_Vector& pl = outline->points[last];
    if (p1.x == pl.x && p1.y == pl.y && outline->tags[last] == kTagOnCurve) {
      outline->n_points--;
      last--;
    }
  }
  if (first == last) {
    outline->n_contours--;
    outline->n_points--;
  } else if (last > first) {
    outline->contours[outline->n_contours - 1] = static_cast<OB_Int16>(last);
  } else {
    outline->n_contours--;  // opened without a point of its own
  }
}

// ---- the interpreter's helpers -----------------------------------------------------------

OB_Fixed RandomSeed(const void* storage) {
  // The seed comes from an address, so the results of the random operator can differ between runs.
  // It is cut to 16 bits, a fraction below 1.0, and is never 0.
  OB_UInt32 v = static_cast<OB_UInt32>(reinterpret_cast<uintptr_t>(storage));
  v = (v ^ (v >> 10) ^ (v >> 20)) & 0xFFFF;
  return v ? static_cast<OB_Fixed>(v) : kRandomSeedDefault;
}

// Newton steps on a 16.16 value, starting from the value itself. For 4.0 the root goes 262144,
// 163840, 134349, 131112, 131072, which is 2.0, and the next step repeats it. The root stays at 1
// or more, so the division is defined; the step limit ends a run that would flip between two
// neighbours.
OB_Fixed FixedSqrt(OB_Fixed value) {
  if (value <= 0) return 0;
  OB_Int64 root = value;
  for (OB_UInt32 step = 0; step < kSqrtMaxSteps; step++) {
    OB_Int64 quotient = (static_cast<OB_Int64>(value) << 16) / root;
    OB_Int64 next = (root + quotient + 1) >> 1;
    if (next == root) break;
    root = next;
  }
  return static_cast<OB_Fixed>(root);
}

// Folds a 64-bit sum back to 32 bits by dropping the high part. Pen arithmetic goes through it
// because signed overflow would be undefined, and a charstring can supply deltas that large.
OB_Fixed Wrap(OB_Int64 v) { return static_cast<OB_Fixed>(static_cast<OB_UInt32>(v)); }

// A drawing operator's points: begin the path, then reserve them.
OB_Error StartDrawing(CFF_Builder* builder, OB_Fixed x, OB_Fixed y, OB_UInt32 points) {
  OB_Error error = BeginPath(builder, x, y);
  if (!error) error = ReservePoints(builder, points);
  return error;
}

struct Pen {
  OB_Fixed x;
  OB_Fixed y;
};

// Each pair is relative to the point before it and not to the start of the curve. The first two
// points are control points, the third lies on the curve and leaves the pen there. Room for three
// points must have been reserved.
void Curve(CFF_Builder* builder, Pen* pen, OB_Fixed dx1, OB_Fixed dy1, OB_Fixed dx2, OB_Fixed dy2,
           OB_Fixed dx3, OB_Fixed dy3) {
  pen->x = Wrap(static_cast<OB_Int64>(pen->x) + dx1);
  pen->y = Wrap(static_cast<OB_Int64>(pen->y) + dy1);
  PutPoint(builder, pen->x, pen->y, false);
  pen->x = Wrap(static_cast<OB_Int64>(pen->x) + dx2);
  pen->y = Wrap(static_cast<OB_Int64>(pen->y) + dy2);
  PutPoint(builder, pen->x, pen->y, false);
  pen->x = Wrap(static_cast<OB_Int64>(pen->x) + dx3);
  pen->y = Wrap(static_cast<OB_Int64>(pen->y) + dy3);
  PutPoint(builder, pen->x, pen->y, true);
}

void Line(CFF_Builder* builder, Pen* pen, OB_Fixed dx, OB_Fixed dy) {
  pen->x = Wrap(static_cast<OB_Int64>(pen->x) + dx);
  pen->y = Wrap(static_cast<OB_Int64>(pen->y) + dy);
  PutPoint(builder, pen->x, pen->y, true);
}

bool GetGlyphData(CFF_Decoder* decoder, OB_Int32 glyph, OB_Byte** bytes, OB_UInt32* length,
                  OB_Error* error) {
  *error = CFF_Glyph_Data_Get(decoder->builder.face, static_cast<OB_UInt32>(glyph), bytes, length);
  return !*error;
}

// Builds an accented character from a base and an accent. Unless no_recurse asks for a two-part
// composite record, it runs both charstrings on this decoder, which resets the stack, zones and
// hint count. The operands therefore come by value, and the callers return right after the call
// instead of going on with their own charstring.
OB_Error ComposeSeac(CFF_Decoder* decoder, OB_Fixed asb, OB_Fixed adx, OB_Fixed ady, OB_Int32 bchar,
                     OB_Int32 achar) {
  CFF_Builder* builder = &decoder->builder;
  // Both engine levels refuse a nested accent, so that a self-referencing
  // accented glyph cannot recurse.
  if (decoder->seac) return OB_Err_Syntax_Error;
  if constexpr (cfg::kCurrent) {
    adx = Wrap(static_cast<OB_Int64>(adx) + builder->left_bearing.x);
    ady = Wrap(static_cast<OB_Int64>(ady) + builder->left_bearing.y);
  }
  OB_Int32 base_glyph, accent_glyph;
  if (Incremental(builder->face)) {
    base_glyph = bchar;
    accent_glyph = achar;
  } else {
    base_glyph = CFF_Find_Std_Code_Glyph(decoder->cff, bchar);
    accent_glyph = CFF_Find_Std_Code_Glyph(decoder->cff, achar);
  }
  if (base_glyph < 0 || accent_glyph < 0) return OB_Err_Syntax_Error;

  if (builder->no_recurse) {
    OB_GlyphSlot glyph = builder->glyph;
    OB_GlyphLoader loader = builder->loader;
    if (!glyph || !loader) return OB_Err_Syntax_Error;
    OB_Error error = OB_GlyphLoader_Reserve_SubGlyphs(loader, 2);
    if (error) return error;
    OB_SubGlyph sub = loader->current.subglyphs;
    sub[0] = {};
    sub[0].index = base_glyph;
    sub[0].flags = kSubGlyphArgsAreXYValues | kSubGlyphUseMyMetrics;
    sub[1] = {};
    sub[1].index = accent_glyph;
    sub[1].flags = kSubGlyphArgsAreXYValues;
    sub[1].arg1 = adx >> 16;
    sub[1].arg2 = ady >> 16;
    glyph->num_subglyphs = 2;
    glyph->subglyphs = loader->base.subglyphs;
    glyph->format = OB_GLYPH_FORMAT_COMPOSITE;
    loader->current.num_subglyphs = 2;
    return OB_Err_Ok;
  }

  // Drops what the composing charstring has drawn so far; the two parts take its place.
  if (builder->loader) OB_GlyphLoader_Clear_Current(builder->loader);
  decoder->seac = 1;
  OB_Error error = OB_Err_Ok;
  OB_Byte* bytes = nullptr;
  OB_UInt32 length = 0;
  if (GetGlyphData(decoder, base_glyph, &bytes, &length, &error)) {
    error = CFF_Decoder_Run_Charstring(decoder, bytes, length);
    CFF_Glyph_Data_Free(builder->face, &bytes, length);
  } else {
    // The accent is still drawn in that case. Missing accent data, in contrast, is returned as an
    // error.
    error = OB_Err_Ok;  // a base without data is skipped
  }
  if (!error) {
    // The accent's run may overwrite bearing, advance and width, so the values left by the base
    // are kept aside and put back.
    OB_Vector left_bearing = builder->left_bearing;
    OB_Vector advance = builder->advance;
    OB_Int32 glyph_width = decoder->glyph_width;
    builder->left_bearing = {0, 0};
    // An accent that starts with hsbw adds its own side bearing to pos_x. Taking asb off first
    // cancels it: with adx 240 and asb 50 the start is 190, and a bearing of 50 brings the pen to
    // 240.
    if constexpr (cfg::kCurrent)
      builder->pos_x = Wrap(static_cast<OB_Int64>(adx) - asb);
    else
      builder->pos_x = adx;
    builder->pos_y = ady;
    if (GetGlyphData(decoder, accent_glyph, &bytes, &length, &error)) {
      error = CFF_Decoder_Run_Charstring(decoder, bytes, length);
      CFF_Glyph_Data_Free(builder->face, &bytes, length);
    }
    builder->left_bearing = left_bearing;
    builder->advance = advance;
    decoder->glyph_width = glyph_width;
  }
  // Reached after a failed part as well, so no offset and no accent flag is left for the next run
  // of this decoder.
  builder->pos_x = 0;
  builder->pos_y = 0;
  decoder->seac = 0;
  return error;
}

// Operand counts that carry a width in front: odd counts, bit 1 for the
// one-coordinate moves, 1 or 5 for endchar.
bool HasWidth(OB_UInt32 op, OB_UInt32 num_args) {
  switch (op) {
    case kHMoveTo:
    case kVMoveTo:
      // hmoveto with 1 operand has no width; with 2 the lower one is the width.
      return (num_args & 2) != 0;
    case kEndChar:
      return num_args == 1 || num_args == 5;
    default:
      return (num_args & 1) != 0;
  }
}

// Stack-clearing operators that may come first in a charstring, so a surplus operand in front of
// them can be taken for the width. Line and curve operators are absent, since a path starts with a
// move.
bool IsWidthOperator(OB_UInt32 op) {
  switch (op) {
    case kRMoveTo:
    case kHMoveTo:
    case kVMoveTo:
    case kHStem:
    case kVStem:
    case kHStemHM:
    case kVStemHM:
    case kHintMask:
    case kCntrMask:
    case kEndChar:
    case kHStem3:
    case kVStem3:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------------

OB_Int32 CFF_Subrs_Bias(OB_Int32 charstring_type, OB_UInt32 count) {
  // The bias is added to the operand of a call, so that short negative numbers are of use too.
  // With 1000 subroutines it is 107, and operand -107 calls entry 0; from 1240 entries on it is
  // 1131.
  if (charstring_type == 1) return 0;
  if (count < 1240) return 107;
  if (count < 33900) return 1131;
  return 32768;
}

// First of the three calls for a glyph. Local subroutines and widths stay zero until
// CFF_Decoder_Select_FD, so a run without that step has no local subroutine to call.
void CFF_Decoder_Begin(CFF_Decoder* decoder, OB_Face face, OB_Size size, OB_GlyphSlot slot,
                       OB_Bool hinting, OB_UInt32 hint_mode) {
  CFF_Font* cff = CFF_FontOf(face);
  memset(decoder, 0, sizeof(*decoder));
  BuilderBegin(&decoder->builder, face, size, slot, hinting);
  decoder->cff = cff;
  decoder->num_globals = cff->num_global_subrs;
  decoder->globals = cff->global_subrs;
  decoder->globals_bias =
      CFF_Subrs_Bias(cff->top_font.font_dict.charstring_type, decoder->num_globals);
  decoder->hint_mode = hint_mode;
}

// Must follow CFF_Decoder_Begin, whose font and hinter pointers it reads. glyph_width starts at
// the default, which stands unless the charstring gives a width of its own.
OB_Error CFF_Decoder_Select_FD(CFF_Decoder* decoder, OB_Size size, OB_UInt32 glyph_index) {
  CFF_Font* cff = decoder->cff;
  CFF_SubFont* sub = &cff->top_font;
  if (cff->num_subfonts) {
    OB_UInt32 fd = CFF_FDSelect_Lookup(&cff->fd_select, glyph_index);
    if (fd >= cff->num_subfonts) return OB_Err_Invalid_File_Format;
    sub = cff->subfonts[fd];
    if (size && decoder->builder.hints_funcs) {
      auto* globals = static_cast<CFF_HinterGlobals*>(size->internal);
      decoder->builder.hints_globals = globals ? globals->subs[fd] : nullptr;
    }
  }
  decoder->num_locals = sub->num_local_subrs;
  decoder->locals = sub->local_subrs;
  decoder->locals_bias =
      CFF_Subrs_Bias(cff->top_font.font_dict.charstring_type, decoder->num_locals);
  decoder->glyph_width = sub->private_dict.default_width;
  decoder->nominal_width = sub->private_dict.nominal_width;
  return OB_Err_Ok;
}

// Walks the charset and returns the first glyph with the code's SID, or -1 for a code outside the
// table, a font without a charset or no match.
OB_Int32 CFF_Find_Std_Code_Glyph(CFF_Font* font, OB_Int32 code) {
  if (!font->charset.sids || code < 0 || code >= PS_ENCODING_SIZE) return -1;
  OB_UInt16 sid = CFF_Standard_Encoding_SID(static_cast<OB_UInt32>(code));
  for (OB_UInt32 g = 0; g < font->num_glyphs; g++)
    if (font->charset.sids[g] == sid) return static_cast<OB_Int32>(g);
  return -1;
}

// On success the caller owes a CFF_Glyph_Data_Free with the same face, which takes the same choice
// between interface and INDEX. Interface data with a negative length is refused, as it would turn
// huge once unsigned.
OB_Error CFF_Glyph_Data_Get(OB_Face face, OB_UInt32 glyph_index, OB_Byte** bytes,
                            OB_UInt32* length) {
  const OB_Incremental_InterfaceRec* inc = Incremental(face);
  if (inc) {
    OB_Data data = {};
    OB_Error error = inc->funcs->get_glyph_data(inc->object, glyph_index, &data);
    if (error) return error;
    if (!data.pointer || data.length < 0) return OB_Err_Invalid_File_Format;
    *bytes = const_cast<OB_Byte*>(data.pointer);
    *length = static_cast<OB_UInt32>(data.length);
    return OB_Err_Ok;
  }
  CFF_Font* cff = CFF_FontOf(face);
  return CFF_Index_Element_Access(&cff->charstrings_index, glyph_index, bytes, length);
}

void CFF_Glyph_Data_Free(OB_Face face, OB_Byte** bytes, OB_UInt32 length) {
  const OB_Incremental_InterfaceRec* inc = Incremental(face);
  if (inc) {
    OB_Data data = {*bytes, static_cast<OB_Int32>(length)};
    if (*bytes) inc->funcs->free_glyph_data(inc->object, &data);
    *bytes = nullptr;
    return;
  }
  CFF_Index_Element_Release(&CFF_FontOf(face)->charstrings_index, bytes);
}

// ---- the interpreter ------------------------------------------------------------------------

OB_Error CFF_Decoder_Run_Charstring(CFF_Decoder* decoder, const OB_Byte* bytes, OB_UInt32 length) {
  CFF_Builder* builder = &decoder->builder;
  const PSH_Type2_Hint_Ops* hinter = builder->hints_funcs;
  bool type2 = decoder->cff->top_font.font_dict.charstring_type == 2;
  OB_Fixed seed = RandomSeed(decoder->stack);

  // State of an earlier run is dropped, which is what lets ComposeSeac run base and accent in
  // turn. The transient values in buildchar are not reset here and carry over.
  decoder->num_hints = 0;
  decoder->read_width = 1;
  decoder->top = decoder->stack;
  decoder->zone = decoder->zones;
  decoder->zone->base = bytes;
  decoder->zone->limit = bytes + length;
  decoder->zone->cursor = bytes;
  Pen pen = {builder->pos_x, builder->pos_y};
  builder->path_begun = 0;
  if (hinter) hinter->begin_glyph(hinter->recorder);

  OB_Fixed* stack = decoder->stack;
  for (;;) {
    CFF_Decoder_Zone* zone = decoder->zone;
    const OB_Byte* ip = zone->cursor;
    const OB_Byte* limit = zone->limit;
    // Running out of bytes ends the whole run with success, in a subroutine too, without the
    // closing steps of endchar.
    if (ip >= limit) return OB_Err_Ok;
    OB_Byte v = *ip++;

    if (v >= kFirstOperand || v == kShortInt) {
      OB_Fixed value;
      if (v == kShortInt) {
        if (limit - ip < 2) return OB_Err_Invalid_File_Format;
        // The sign comes from the 16-bit cast, and the shift is done unsigned: bytes 0xFF 0x38
        // give -200, stored as -200.0 in 16.16.
        value = static_cast<OB_Fixed>(
            static_cast<OB_UInt32>(static_cast<OB_Int16>((ip[0] << 8) | ip[1])) << 16);
        ip += 2;
      } else if (v < kFirstPosTwoByte) {
        // 139 stands for zero: 32 gives -107 and 246 gives 107.
        value = static_cast<OB_Fixed>(static_cast<OB_UInt32>(v - 139) << 16);
      } else if (v < kFirstNegTwoByte) {
        if (limit - ip < 1) return OB_Err_Invalid_File_Format;
        // Follows on from the one-byte range: 247 0 gives 108, and 250 255 gives 3 * 256 + 255 +
        // 108 = 1131. The negative form below mirrors it.
        value = ((v - kFirstPosTwoByte) * 256 + *ip++ + 108) * kFixedOne;
      } else if (v < kFixedOperand) {
        if (limit - ip < 1) return OB_Err_Invalid_File_Format;
        value = (-(v - kFirstNegTwoByte) * 256 - *ip++ - 108) * kFixedOne;
      } else {
        if (limit - ip < 4) return OB_Err_Invalid_File_Format;
        OB_UInt32 raw = (static_cast<OB_UInt32>(ip[0]) << 24) |
                        (static_cast<OB_UInt32>(ip[1]) << 16) |
                        (static_cast<OB_UInt32>(ip[2]) << 8) | ip[3];
        ip += 4;
        // For type 2 the four bytes are a 16.16 number already. Otherwise they are an integer:
        // 1000 becomes 1000.0, and the shift keeps just the low 16 bits of a larger one.
        value = type2 ? static_cast<OB_Fixed>(raw) : static_cast<OB_Fixed>(raw << 16);
      }
      zone->cursor = ip;
      if (decoder->top - stack >= static_cast<OB_Int32>(kCffMaxOperands))
        return OB_Err_Stack_Overflow;
      *decoder->top++ = value;
      continue;
    }

    OB_UInt32 op = v;
    if (v == kEscape) {
      if (ip >= limit) return OB_Err_Invalid_File_Format;
      op = 0x100 + *ip++;
    }
    // Saved before the operator runs: a call switches decoder->zone, and the matching return picks
    // up from here.
    zone->cursor = ip;
    OB_UInt32 num_args = static_cast<OB_UInt32>(decoder->top - stack);
    OB_Fixed* args = stack;

    // A width can only stand in front of the first such operator. read_width is cleared after it,
    // so surplus operands later on are not mistaken for a width.
    if (IsWidthOperator(op) && decoder->read_width) {
      if (num_args > 0 && HasWidth(op, num_args)) {
        decoder->glyph_width = decoder->nominal_width + (stack[0] >> 16);
        if (decoder->width_only) return OB_Err_Ok;
        // The rest slides down, so the cases below count and index operands as if no width had
        // been there.
        memmove(stack, stack + 1, (num_args - 1) * sizeof(OB_Fixed));
        num_args--;
        decoder->top--;
      }
      decoder->read_width = 0;
    }

    auto need = [&](OB_UInt32 n) { return num_args >= n; };
    auto clear = [&]() { decoder->top = stack; };
    // Operators that take the top n operands and leave the rest below.
    auto take = [&](OB_UInt32 n) { return decoder->top - n; };

    OB_Error error = OB_Err_Ok;
    switch (op) {
      case kRMoveTo:
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        // The old contour ends with the move; the new one is not opened until something is drawn.
        EndContour(builder);
        builder->path_begun = 0;
        args = take(2);
        pen.x = Wrap(static_cast<OB_Int64>(pen.x) + args[0]);
        pen.y = Wrap(static_cast<OB_Int64>(pen.y) + args[1]);
        clear();
        break;
      case kHMoveTo:
      case kVMoveTo:
        if (!need(1)) return OB_Err_Too_Few_Arguments;
        EndContour(builder);
        builder->path_begun = 0;
        args = take(1);
        if (op == kHMoveTo)
          pen.x = Wrap(static_cast<OB_Int64>(pen.x) + args[0]);
        else
          pen.y = Wrap(static_cast<OB_Int64>(pen.y) + args[0]);
        clear();
        break;

      case kRLineTo: {
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        OB_UInt32 first = num_args & 1;
        error = StartDrawing(builder, pen.x, pen.y, num_args / 2);
        if (error) return error;
        for (OB_UInt32 i = first; i + 1 < num_args; i += 2)
          Line(builder, &pen, stack[i], stack[i + 1]);
        clear();
        break;
      }
      case kHLineTo:
      case kVLineTo: {
        if (!need(1)) return OB_Err_Too_Few_Arguments;
        error = StartDrawing(builder, pen.x, pen.y, num_args);
        if (error) return error;
        // Directions alternate from one operand to the next: hlineto with 10 20 30 goes 10 across,
        // 20 up and 30 across.
        bool horizontal = op == kHLineTo;
        for (OB_UInt32 i = 0; i < num_args; i++) {
          if (horizontal)
            Line(builder, &pen, stack[i], 0);
          else
            Line(builder, &pen, 0, stack[i]);
          horizontal = !horizontal;
        }
        clear();
        break;
      }
      case kRRCurveTo: {
        if (!need(6)) return OB_Err_Too_Few_Arguments;
        OB_UInt32 curves = num_args / 6;
        error = StartDrawing(builder, pen.x, pen.y, curves * 3);
        if (error) return error;
        // Skips a surplus at the bottom of the stack: 14 operands make two curves, read from index
        // 2.
        for (OB_UInt32 i = num_args - curves * 6; i < num_args; i += 6)
          Curve(builder, &pen, stack[i], stack[i + 1], stack[i + 2], stack[i + 3], stack[i + 4],
                stack[i + 5]);
        clear();
        break;
      }
      case kHHCurveTo:
      case kVVCurveTo: {
        if (!need(4)) return OB_Err_Too_Few_Arguments;
        // Four operands per curve, and one more if the count is no multiple of four. 9 operands
        // give used 9 and two curves with an extra; 10 also give 9, and the lowest one is skipped.
        OB_UInt32 used = (num_args & ~3u) + ((num_args & 3) ? 1 : 0);
        OB_UInt32 i = num_args - used;
        error = StartDrawing(builder, pen.x, pen.y, (used / 4) * 3);
        if (error) return error;
        OB_Fixed extra = 0;
        // The odd operand is the cross-direction delta at the start of the first curve. It is
        // zeroed after that curve, so the later ones start straight along the axis.
        if (used & 1) extra = stack[i++];
        for (; i + 4 <= num_args; i += 4) {
          if (op == kHHCurveTo)
            Curve(builder, &pen, stack[i], extra, stack[i + 1], stack[i + 2], stack[i + 3], 0);
          else
            Curve(builder, &pen, extra, stack[i], stack[i + 1], stack[i + 2], 0, stack[i + 3]);
          extra = 0;
        }
        clear();
        break;
      }
      case kHVCurveTo:
      case kVHCurveTo: {
        if (!need(4)) return OB_Err_Too_Few_Arguments;
        OB_UInt32 used = (num_args & ~3u) + ((num_args & 3) ? 1 : 0);
        OB_UInt32 i = num_args - used;
        error = StartDrawing(builder, pen.x, pen.y, (used / 4) * 3);
        if (error) return error;
        bool horizontal = op == kHVCurveTo;
        for (; i + 4 <= num_args; i += 4) {
          // True only if exactly one operand is left after this curve. It adds the second
          // coordinate to the final delta; the other curves end straight along the axis on which
          // the next one starts.
          bool last = i + 4 == num_args - 1;
          OB_Fixed e = last ? stack[i + 4] : 0;
          if (horizontal)
            Curve(builder, &pen, stack[i], 0, stack[i + 1], stack[i + 2], e, stack[i + 3]);
          else
            Curve(builder, &pen, 0, stack[i], stack[i + 1], stack[i + 2], stack[i + 3], e);
          horizontal = !horizontal;
        }
        clear();
        break;
      }
      case kRCurveLine: {
        if (!need(8)) return OB_Err_Too_Few_Arguments;
        // Two operands are kept for the closing line: 14 make two curves and a line, 7 points in
        // all.
        OB_UInt32 curves = (num_args - 2) / 6;
        error = StartDrawing(builder, pen.x, pen.y, curves * 3 + 1);
        if (error) return error;
        OB_UInt32 i = 0;
        for (OB_UInt32 c = 0; c < curves; c++, i += 6)
          Curve(builder, &pen, stack[i], stack[i + 1], stack[i + 2], stack[i + 3], stack[i + 4],
                stack[i + 5]);
        Line(builder, &pen, stack[i], stack[i + 1]);
        clear();
        break;
      }
      case kRLineCurve: {
        if (!need(8)) return OB_Err_Too_Few_Arguments;
        // Six operands are kept for the curve and the rest are pairs: 10 make two lines and a
        // curve, 5 points in all.
        OB_UInt32 lines = ((num_args & ~1u) - 6) / 2;
        error = StartDrawing(builder, pen.x, pen.y, lines + 3);
        if (error) return error;
        OB_UInt32 i = 0;
        for (OB_UInt32 l = 0; l < lines; l++, i += 2) Line(builder, &pen, stack[i], stack[i + 1]);
        Curve(builder, &pen, stack[i], stack[i + 1], stack[i + 2], stack[i + 3], stack[i + 4],
              stack[i + 5]);
        clear();
        break;
      }
      case kFlex: {
        if (!need(13)) return OB_Err_Too_Few_Arguments;
        // Two curves take twelve operands. The thirteenth, the flex depth, is not used, so a flex
        // is always drawn as curves.
        args = take(13);
        error = StartDrawing(builder, pen.x, pen.y, 6);
        if (error) return error;
        Curve(builder, &pen, args[0], args[1], args[2], args[3], args[4], args[5]);
        Curve(builder, &pen, args[6], args[7], args[8], args[9], args[10], args[11]);
        clear();
        break;
      }
      case kHFlex: {
        if (!need(7)) return OB_Err_Too_Few_Arguments;
        args = take(7);
        error = StartDrawing(builder, pen.x, pen.y, 6);
        if (error) return error;
        // The operator leaves out deltas that are zero. The second curve returns to this height,
        // so its one vertical delta is computed from it.
        OB_Fixed start_y = pen.y;
        Curve(builder, &pen, args[0], 0, args[1], args[2], args[3], 0);
        Curve(builder, &pen, args[4], 0, args[5], Wrap(static_cast<OB_Int64>(start_y) - pen.y),
              args[6], 0);
        clear();
        break;
      }
      case kHFlex1: {
        if (!need(9)) return OB_Err_Too_Few_Arguments;
        args = take(9);
        error = StartDrawing(builder, pen.x, pen.y, 6);
        if (error) return error;
        OB_Fixed start_y = pen.y;
        Curve(builder, &pen, args[0], args[1], args[2], args[3], args[4], 0);
        OB_Fixed y_before = pen.y;
        // The last delta closes the height: it undoes the change made by the first curve and by
        // args[7], so the end lies at start_y.
        Curve(builder, &pen, args[5], 0, args[6], args[7], args[8],
              Wrap(static_cast<OB_Int64>(start_y) - y_before - args[7]));
        clear();
        break;
      }
      case kFlex1: {
        if (!need(11)) return OB_Err_Too_Few_Arguments;
        args = take(11);
        error = StartDrawing(builder, pen.x, pen.y, 6);
        if (error) return error;
        // The eleventh operand is a dx or a dy, depending on which way the first five steps went
        // further. Sums of 50 across and 3 up make it a dx, and the end returns to start_y. On a
        // tie it is a dy, and the end returns to start_x. One end coordinate is thus absolute,
        // which is why the second curve is put point by point.
        OB_Int64 dx = 0, dy = 0;
        for (OB_UInt32 k = 0; k < 10; k += 2) {
          dx += args[k];
          dy += args[k + 1];
        }
        OB_Int64 adx = dx < 0 ? -dx : dx;
        OB_Int64 ady = dy < 0 ? -dy : dy;
        OB_Fixed start_x = pen.x, start_y = pen.y;
        Curve(builder, &pen, args[0], args[1], args[2], args[3], args[4], args[5]);
        OB_Fixed x = pen.x, y = pen.y;
        x = Wrap(static_cast<OB_Int64>(x) + args[6]);
        y = Wrap(static_cast<OB_Int64>(y) + args[7]);
        PutPoint(builder, x, y, false);
        x = Wrap(static_cast<OB_Int64>(x) + args[8]);
        y = Wrap(static_cast<OB_Int64>(y) + args[9]);
        PutPoint(builder, x, y, false);
        if (ady < adx) {
          x = Wrap(static_cast<OB_Int64>(x) + args[10]);
          y = start_y;
        } else {
          x = start_x;
          y = Wrap(static_cast<OB_Int64>(y) + args[10]);
        }
        PutPoint(builder, x, y, true);
        pen.x = x;
        pen.y = y;
        clear();
        break;
      }

      case kEndChar:
        // Four operands left mean an accented character: offset, then base and accent codes.
        // Running the parts changes glyph_width, so the composing glyph's own width is kept and
        // put back.
        if (num_args >= 4) {
          args = take(4);
          OB_Int32 width = decoder->glyph_width;
          error = ComposeSeac(decoder, 0, args[0], args[1], args[2] >> 16, args[3] >> 16);
          decoder->glyph_width = width;
          return error;
        }
        // Has to come before the hinter, which gets the final point count, since EndContour may
        // drop a point.
        EndContour(builder);
        if (hinter) {
          if (hinter->end_glyph(hinter->recorder,
                                static_cast<OB_UInt32>(builder->current->n_points)))
            return OB_Err_Invalid_File_Format;
          error = hinter->fit_outline(hinter->recorder, builder->current, builder->hints_globals,
                                      decoder->hint_mode);
          if (error) return error;
        }
        // Adds the current part to the base outline, so that an accent run after this one starts
        // with an empty current part.
        OB_GlyphLoader_Commit_Current(builder->loader);
        return OB_Err_Ok;

      case kHStem:
      case kVStem:
      case kHStemHM:
      case kVStemHM:
      case kHStem3:
      case kVStem3: {
        bool horizontal = op == kHStem || op == kHStemHM || op == kHStem3;
        if (hinter)
          hinter->add_stems(hinter->recorder, horizontal ? kPshDimensionY : kPshDimensionX,
                            num_args / 2, stack);
        // Stems come as pairs of operands. They are counted even without a hinter, because the
        // length of a later mask depends on the number.
        decoder->num_hints += num_args / 2;
        clear();
        break;
      }
      case kHintMask:
      case kCntrMask: {
        // Operands in front of a mask are vertical stems whose own operator was left out.
        if (num_args > 0) {
          if (hinter) hinter->add_stems(hinter->recorder, kPshDimensionX, num_args / 2, stack);
          decoder->num_hints += num_args / 2;
        }
        // One bit per stem, rounded up to whole bytes: 10 stems take 2 bytes. The bytes follow the
        // operator and are skipped below, or they would be read as numbers and operators.
        OB_UInt32 mask_bytes = (decoder->num_hints + 7) / 8;
        // The mask must lie inside the charstring before the hinter reads it.
        if (static_cast<OB_UInt64>(limit - ip) <= mask_bytes) return OB_Err_Invalid_File_Format;
        if (hinter) {
          if (op == kHintMask)
            hinter->set_mask(hinter->recorder, static_cast<OB_UInt32>(builder->current->n_points),
                             decoder->num_hints, ip);
          else
            hinter->set_counters(hinter->recorder, decoder->num_hints, ip);
        }
        zone->cursor = ip + mask_bytes;
        clear();
        break;
      }

      case kDotSection:
        break;
      case kAbs:
      case kNeg:
      case kSqrt:
      case kDup:
      case kDrop:
      case kGet: {
        if (!need(1)) return OB_Err_Too_Few_Arguments;
        OB_Fixed* a = decoder->top - 1;
        switch (op) {
          case kAbs:
            if (*a < 0) *a = Wrap(-static_cast<OB_Int64>(*a));
            break;
          case kNeg:
            *a = Wrap(-static_cast<OB_Int64>(*a));
            break;
          case kSqrt:
            *a = FixedSqrt(*a);
            break;
          case kDup:
            if (num_args >= kCffMaxOperands) return OB_Err_Stack_Overflow;
            a[1] = a[0];
            decoder->top++;
            break;
          case kDrop:
            decoder->top--;
            break;
          default: {
            // The index is cut to a whole number; one outside 0 to 31 reads as 0, and put ignores
            // such an index.
            OB_Int32 idx = *a >> 16;
            *a = idx >= 0 && idx < static_cast<OB_Int32>(kCffMaxTransients)
                     ? decoder->buildchar[idx]
                     : 0;
            break;
          }
        }
        break;
      }
      case kAdd:
      case kSub:
      case kDiv:
      case kMul:
      case kAnd:
      case kOr:
      case kEq:
      case kExch:
      case kPut: {
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        OB_Fixed* a = decoder->top - 2;
        OB_Fixed x = a[0], y = a[1];
        // Two operands become one result in a[0]. exch raises top again for its second result, and
        // put lowers it once more, having none.
        decoder->top--;
        switch (op) {
          case kAdd:
            a[0] = Wrap(static_cast<OB_Int64>(x) + y);
            break;
          case kSub:
            a[0] = Wrap(static_cast<OB_Int64>(x) - y);
            break;
          case kDiv:
            a[0] = KZ_OB_DivFix(x, y);
            break;
          case kMul:
            a[0] = KZ_OB_MulFix(x, y);
            break;
          case kAnd:
            a[0] = (x && y) ? kFixedOne : 0;
            break;
          case kOr:
            a[0] = (x || y) ? kFixedOne : 0;
            break;
          case kEq:
            a[0] = x == y ? kFixedOne : 0;
            break;
          case kExch:
            a[0] = y;
            a[1] = x;
            decoder->top++;
            break;
          default: {
            OB_Int32 idx = y >> 16;
            if (idx >= 0 && idx < static_cast<OB_Int32>(kCffMaxTransients))
              decoder->buildchar[idx] = x;
            decoder->top--;
            break;
          }
        }
        break;
      }
      case kIfElse: {
        if (!need(4)) return OB_Err_Too_Few_Arguments;
        OB_Fixed* a = decoder->top - 4;
        // The lower two operands are the choices and the upper two are compared: 7 9 1 2 leaves 7,
        // since 1 <= 2.
        a[0] = a[2] <= a[3] ? a[0] : a[1];
        decoder->top -= 3;
        break;
      }
      case kRandom: {
        if (num_args >= kCffMaxOperands) return OB_Err_Stack_Overflow;
        OB_Fixed r = seed;
        // The seed lies between 1 and 0xFFFF. The step up turns 0xFFFF into 0x10000, so results
        // are above 0 and reach 1.0.
        if (r >= 0x8000) r++;
        *decoder->top++ = r;
        seed = KZ_OB_MulFix(seed, kFixedOne - seed);
        if (seed == 0) seed = kRandomSeedRestart;
        break;
      }
      case kIndex: {
        // The element copied must exist below the operand.
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        OB_Fixed* a = decoder->top - 1;
        OB_Int32 idx = *a >> 16;
        OB_Int32 below = static_cast<OB_Int32>(num_args) - 1;
        // Indices out of range are clamped and not refused: a negative one copies the element just
        // below the operand, one too large copies the lowest.
        if (idx < 0) idx = 0;
        if (idx > below - 1) idx = below - 1;
        *a = a[-(idx + 1)];
        break;
      }
      case kRoll: {
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        OB_Int32 count = decoder->top[-2] >> 16;
        OB_Int32 shift = decoder->top[-1] >> 16;
        if (count < 1) count = 1;
        if (static_cast<OB_UInt32>(count) > num_args - 2) return OB_Err_Too_Few_Arguments;
        decoder->top -= 2;
        OB_Fixed* base = decoder->top - count;
        // Reduces the shift to 0 up to count - 1 moves upward. Count 3 and shift -1 give 2 steps,
        // and a b c becomes c a b, then b c a.
        OB_Int32 steps = shift % count;
        if (steps < 0) steps += count;
        for (OB_Int32 s = 0; s < steps; s++) {
          OB_Fixed last = base[count - 1];
          memmove(base + 1, base, static_cast<size_t>(count - 1) * sizeof(OB_Fixed));
          base[0] = last;
        }
        break;
      }

      case kCallSubr:
      case kCallGSubr: {
        if (!need(1)) return OB_Err_Too_Few_Arguments;
        decoder->top--;
        bool local = op == kCallSubr;
        OB_Int64 idx = static_cast<OB_Int64>(*decoder->top >> 16) +
                       (local ? decoder->locals_bias : decoder->globals_bias);
        OB_UInt32 count = local ? decoder->num_locals : decoder->num_globals;
        OB_Byte** table = local ? decoder->locals : decoder->globals;
        // Checked in both directions once the bias is added.
        if (idx < 0 || idx >= static_cast<OB_Int64>(count) || !table)
          return OB_Err_Invalid_File_Format;
        // Allows 32 levels below the glyph's own charstring, which also stops a subroutine that
        // calls itself.
        if (zone - decoder->zones >= static_cast<OB_Int32>(kCffMaxSubrCalls))
          return OB_Err_Invalid_File_Format;
        const OB_Byte* sub_base = table[idx];
        const OB_Byte* sub_limit = table[idx + 1];
        if (!sub_base || sub_limit <= sub_base) return OB_Err_Invalid_File_Format;
        decoder->zone++;
        decoder->zone->base = sub_base;
        decoder->zone->cursor = sub_base;
        decoder->zone->limit = sub_limit;
        break;
      }
      case kReturn:
        // Outside a call there is no zone to go back to. Otherwise the caller goes on at its saved
        // cursor, just past the call.
        if (zone == decoder->zones) return OB_Err_Invalid_File_Format;
        decoder->zone--;
        break;

      case kBlend:
      case kStore:
      case kLoad:
      case kNot:
        return OB_Err_Unimplemented_Feature;

      case kHsbw:
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        args = take(2);
        decoder->glyph_width = decoder->nominal_width + (args[1] >> 16);
        builder->left_bearing = {args[0], 0};
        // The pen starts at the side bearing, shifted by pos_x and pos_y, which is how an accent
        // gets its offset.
        pen.x = Wrap(static_cast<OB_Int64>(builder->pos_x) + args[0]);
        pen.y = builder->pos_y;
        clear();
        break;
      case kSbw:
        if (!need(4)) return OB_Err_Too_Few_Arguments;
        args = take(4);
        decoder->glyph_width = decoder->nominal_width + (args[2] >> 16);
        builder->left_bearing = {args[0], args[1]};
        pen.x = Wrap(static_cast<OB_Int64>(builder->pos_x) + args[0]);
        pen.y = Wrap(static_cast<OB_Int64>(builder->pos_y) + args[1]);
        clear();
        break;
      case kSetCurrentPoint:
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        args = take(2);
        // Counts from the glyph's start position and not from the pen, unlike a move.
        pen.x = Wrap(static_cast<OB_Int64>(builder->pos_x) + args[0]);
        pen.y = Wrap(static_cast<OB_Int64>(builder->pos_y) + args[1]);
        clear();
        break;
      case kClosePath:
        // The contour itself is closed by the next move or by endchar.
        clear();
        break;
      case kCallOtherSubr: {
        if (!need(2)) return OB_Err_Too_Few_Arguments;
        OB_Int32 n = decoder->top[-2] >> 16;
        if (n < 0 || static_cast<OB_Int64>(n) + 2 > num_args) return OB_Err_Too_Few_Arguments;
        // The call is not carried out. Its operands are left in memory from top upward, where pop
        // can uncover them again.
        decoder->top -= n + 2;
        break;
      }
      case kPop:
        if (num_args >= kCffMaxOperands) return OB_Err_Stack_Overflow;
        // Raises top over a slot without writing it, so what was last stored there becomes the
        // operand.
        decoder->top++;
        break;
      case kSeac: {
        if (!need(5)) return OB_Err_Too_Few_Arguments;
        args = take(5);
        error = ComposeSeac(decoder, args[0], args[1], args[2], args[3] >> 16, args[4] >> 16);
        if (!error) OB_GlyphLoader_Commit_Current(builder->loader);
        return error;
      }

      default:
        return OB_Err_Invalid_File_Format;
    }
  }
}
