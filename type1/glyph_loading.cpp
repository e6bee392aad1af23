// Type 1 glyphs: a glyph's charstring decoded through the psaux decoder into the
// slot, hinted by the PostScript hinter or scaled, with its metrics; the largest
// advance and the unscaled advances, decoded metrics-only.
#include <string.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/glyph_loader.h"
#include "ombrel/fixed_point.h"
#include "ombrel/incremental.h"
#include "ombrel/outline.h"
#include "type1/type1_objects.h"

namespace cfg = ombrel::build;

namespace {

// Runs Type 1 charstrings through the psaux decoder and turns what the builder holds afterwards
// into slot fields or plain advances. BeginDecoder prepares a decoder from the face, then
// DecodeGlyph finds the bytes, runs them and lets an incremental interface replace the metrics.
// The two advance functions reuse one decoder for many glyphs in metrics-only mode, while
// T1_Slot_Load_Glyph decodes one glyph and applies font matrix, font offset and scale, in that
// order. Bytes fetched by DecodeGlyph stay held until ReleaseData, on failure too.
constexpr OB_Fixed kFixedOne = 0x10000;
// Vertical ppem below this sets the high precision flag on a loaded outline: 23 sets it, 24 does
// not.
constexpr OB_UInt16 kHighPrecisionPpem = 24;

T1_Face FaceOf(OB_Face face) { return reinterpret_cast<T1_Face>(face); }

// Null means that glyph data come from the font's own charstrings array. Builds without kCurrent
// get null for any face, so their incremental branches are not taken.
const OB_Incremental_InterfaceRec* Incremental(OB_Face face) {
  if constexpr (!cfg::kCurrent) return nullptr;
  return face->internal ? static_cast<const OB_Incremental_InterfaceRec*>(
                              face->internal->incremental_interface)
                        : nullptr;
}

// Rounded whole units of a decoded value.
OB_Int32 RoundedUnits(OB_Int32 value) { return KZ_OB_RoundFix(T1_Decoded_To_Fixed(value)) >> 16; }

// Decodes one glyph into the decoder; with an incremental interface, data is the
// glyph data to release afterwards.
OB_Error DecodeGlyph(PS_CharstringDecoder* decoder, OB_UInt32 glyph_index, OB_Data* data) {
  OB_Face face = decoder->builder.face;
  T1_Face t1 = FaceOf(face);
  T1_FontProgram* font = &t1->type1;
  decoder->font_matrix = font->font_matrix;
  decoder->font_offset = font->font_offset;

  const OB_Incremental_InterfaceRec* inc = Incremental(face);
  if (inc) {
    OB_Error error = inc->funcs->get_glyph_data(inc->object, glyph_index, data);
    if (error) return error;
    // The length is signed here but passed on as unsigned, so a negative one would turn into a
    // huge byte count.
    if (!data->pointer || data->length < 0) return OB_Err_Invalid_File_Format;
  } else {
    // Only the font's own glyphs are bounded by num_glyphs; an interface decides for itself which
    // indices it knows.
    if (glyph_index >= static_cast<OB_UInt32>(font->num_glyphs) || !font->charstrings)
      return OB_Err_Invalid_Argument;
    // Borrowed from the font, so ReleaseData merely forgets this pointer.
    data->pointer = font->charstrings[glyph_index];
    data->length = static_cast<OB_Int32>(font->charstrings_len[glyph_index]);
    if (!data->pointer) return OB_Err_Invalid_File_Format;
  }

  OB_Error error =
      decoder->funcs.run_charstring(decoder, data->pointer, static_cast<OB_UInt32>(data->length));
  // The interface is offered the decoded metrics in whole units and may overwrite them. With
  // kCurrent, a decoded advance of 500.75 is offered as 501. An error here fails the glyph
  // although its charstring ran.
  if (!error && inc && inc->funcs->get_glyph_metrics) {
    PS_OutlineBuilder* builder = &decoder->builder;
    OB_Incremental_MetricsRec metrics = {};
    metrics.bearing_x = RoundedUnits(builder->left_bearing.x);
    metrics.bearing_y = 0;
    metrics.advance = RoundedUnits(builder->advance.x);
    metrics.advance_v = RoundedUnits(builder->advance.y);
    error = inc->funcs->get_glyph_metrics(inc->object, glyph_index, 0, &metrics);
    if (!error) {
      // Puts whole units back into the form that T1_Decoded_To_Fixed expects from the builder. The
      // shift is done unsigned because the values may be negative: -3 becomes 0xFFFD0000, which is
      // -3.0 in 16.16.
      OB_Int32 shift = cfg::kCurrent ? 16 : 0;
      builder->left_bearing.x =
          static_cast<OB_Int32>(static_cast<OB_UInt32>(metrics.bearing_x) << shift);
      builder->advance.x = static_cast<OB_Int32>(static_cast<OB_UInt32>(metrics.advance) << shift);
      builder->advance.y =
          static_cast<OB_Int32>(static_cast<OB_UInt32>(metrics.advance_v) << shift);
    }
  }
  return error;
}

// Hands interface data back; a null pointer, left by a fetch that gave nothing, is skipped.
// Clearing the pointer makes a second call do nothing.
void ReleaseData(OB_Face face, OB_Data* data) {
  const OB_Incremental_InterfaceRec* inc = Incremental(face);
  if (inc && data->pointer) inc->funcs->free_glyph_data(inc->object, data);
  data->pointer = nullptr;
}

// Size and slot are null for callers that want only metrics. The decoder borrows the subroutines
// and the buildchar array from the face, so it must not outlive them, and glyphs decoded on one
// face share buildchar. The callback passed to begin lets the decoder run another glyph by index.
OB_Error BeginDecoder(T1_Face face, PS_CharstringDecoder* decoder, OB_Size size, OB_GlyphSlot slot,
                      bool hinting, OB_UInt32 hint_mode) {
  const PS_Decoder_Ops* ops = face->psaux ? face->psaux->decoder_ops : nullptr;
  if (!ops) return OB_Err_Unimplemented_Feature;
  OB_Error error = ops->begin(decoder, &face->root, size, slot, face->type1.glyph_names,
                              face->blend, hinting, hint_mode, T1_Metrics_Only_Callback);
  if (error) return error;
  decoder->num_subrs = static_cast<OB_UInt32>(face->type1.num_subrs);
  decoder->subrs = face->type1.subrs;
  decoder->subrs_len = face->type1.subrs_len;
  decoder->lenIV = face->type1.private_dict.lenIV;
  decoder->buildchar = face->buildchar;
  // Without an allocated array there is nothing to clear or index.
  decoder->len_buildchar = face->buildchar ? face->len_buildchar : 0;
  return OB_Err_Ok;
}

// The comparison is exact, so a matrix one 16.16 step away from identity is still applied.
bool IsIdentity(const OB_Matrix& m) {
  return m.xx == kFixedOne && m.yy == kFixedOne && m.xy == 0 && m.yx == 0;
}

}  // namespace

// With kCurrent the decoder already delivers 16.16. Otherwise it delivers whole units, and 600
// becomes 0x02580000.
OB_Fixed T1_Decoded_To_Fixed(OB_Int32 value) {
  if constexpr (cfg::kCurrent) return value;
  return static_cast<OB_Fixed>(static_cast<OB_UInt32>(value) << 16);
}

// Leaves bearing and advance in the decoder's builder, where the caller reads them. It does not
// switch to metrics-only mode itself; callers set metrics_only and load_points beforehand.
OB_Error T1_Metrics_Only_Callback(PS_CharstringDecoder* decoder, OB_UInt32 glyph_index) {
  OB_Data data = {};
  OB_Error error = DecodeGlyph(decoder, glyph_index, &data);
  ReleaseData(decoder->builder.face, &data);
  return error;
}

// The result is 16.16. Glyphs that fail to decode are skipped, so an error is returned only when
// the decoder cannot be set up, and *advance is then 0.
OB_Error T1_Compute_Max_Advance(T1_Face face, OB_Fixed* advance) {
  PS_CharstringDecoder decoder;
  *advance = 0;
  OB_Error error = BeginDecoder(face, &decoder, nullptr, nullptr, false, 0);
  if (error) return error;
  decoder.builder.metrics_only = 1;
  decoder.builder.load_points = 0;
  for (OB_Int32 g = 0; g < face->type1.num_glyphs; g++) {
    // The decoder is reused, so a charstring that sets no advance would otherwise report the
    // previous glyph's.
    decoder.builder.left_bearing = {0, 0};
    decoder.builder.advance = {0, 0};
    if (T1_Metrics_Only_Callback(&decoder, static_cast<OB_UInt32>(g))) continue;
    OB_Fixed x = T1_Decoded_To_Fixed(decoder.builder.advance.x);
    // Taking glyph 0 unconditionally lets a negative maximum through: advances of -20 and -5 give
    // -5, not 0.
    if (g == 0 || x > *advance) *advance = x;
  }
  return OB_Err_Ok;
}

// Writes whole font units, not 16.16 values, despite the element type. A glyph that fails gets 0
// and the rest are still decoded; a vertical request gets zeros without decoding.
OB_Error T1_Face_Get_Advances(OB_Face face, OB_UInt32 first, OB_UInt32 count, OB_Int32 flags,
                              OB_Fixed* advances) {
  if (flags & OB_LOAD_VERTICAL_LAYOUT) {
    for (OB_UInt32 i = 0; i < count; i++) advances[i] = 0;
    return OB_Err_Ok;
  }
  T1_Face t1 = FaceOf(face);
  PS_CharstringDecoder decoder;
  OB_Error error = BeginDecoder(t1, &decoder, nullptr, nullptr, false, 0);
  if (error) return error;
  decoder.builder.metrics_only = 1;
  decoder.builder.load_points = 0;
  for (OB_UInt32 i = 0; i < count; i++) {
    decoder.builder.left_bearing = {0, 0};
    decoder.builder.advance = {0, 0};
    if (T1_Metrics_Only_Callback(&decoder, first + i))
      advances[i] = 0;
    else
      advances[i] = RoundedUnits(decoder.builder.advance.x);
  }
  return OB_Err_Ok;
}

// With OB_LOAD_NO_RECURSE the slot receives raw values plus the font matrix and offset for the
// caller to apply. Otherwise everything is applied here and the metrics are measured on the final
// outline.
OB_Error T1_Slot_Load_Glyph(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                            OB_Int32 load_flags) {
  OB_Face face = slot->face;
  T1_Face t1 = FaceOf(face);
  T1_FontProgram* font = &t1->type1;
  auto* t1_slot = reinterpret_cast<T1_GlyphSlotRec*>(slot);

  const OB_Incremental_InterfaceRec* inc = Incremental(face);
  if (glyph_index >= static_cast<OB_UInt32>(face->num_glyphs) && !inc)
    return OB_Err_Invalid_Argument;

  // Must come before hinting is worked out below, since it adds the flags tested there.
  if (load_flags & OB_LOAD_NO_RECURSE) load_flags |= OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING;
  t1_slot->x_scale = size ? size->metrics.x_scale : kFixedOne;
  t1_slot->y_scale = size ? size->metrics.y_scale : kFixedOne;
  bool hinting = !(load_flags & (OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING));

  // Cleared early so that a failed setup does not leave the previous glyph's outline in the slot.
  slot->outline.n_points = 0;
  slot->outline.n_contours = 0;
  slot->num_subglyphs = 0;
  slot->format = OB_GLYPH_FORMAT_OUTLINE;

  PS_CharstringDecoder decoder;
  OB_Error error = BeginDecoder(t1, &decoder, size, slot, hinting,
                                static_cast<OB_UInt32>(OB_LOAD_TARGET_MODE(load_flags)));
  if (error) return error;
  decoder.builder.no_recurse = (load_flags & OB_LOAD_NO_RECURSE) ? 1 : 0;

  OB_Data data = {};
  error = DecodeGlyph(&decoder, glyph_index, &data);
  // Runs before the error test so that a failed decode is finished as well. The builder's advance
  // and bearing are still read afterwards.
  decoder.funcs.finish(&decoder);
  if (error) {
    ReleaseData(face, &data);
    return error;
  }
  // Ownership of the point arrays belongs to the slot rather than to this glyph, so that flag
  // alone survives.
  slot->outline.flags &= OB_OUTLINE_OWNER;
  slot->outline.flags |= OB_OUTLINE_REVERSE_FILL;

  PS_OutlineBuilder* builder = &decoder.builder;
  OB_Glyph_Metrics* metrics = &slot->metrics;
  if (!(load_flags & OB_LOAD_NO_RECURSE)) {
    OB_Int32 x_advance = RoundedUnits(builder->advance.x);
    metrics->horiAdvance = x_advance;
    // Linear advances are stored before matrix, offset and scale, and so stay in font units.
    slot->linearHoriAdvance = x_advance;
    slot->internal->glyph_transformed = 0;

    OB_Int32 y_advance = RoundedUnits(builder->advance.y);
    // Vertical layout uses the height of the font box instead of the decoded advance: yMax 900 and
    // yMin -200 give 1100. The box holds whole units with kLegacy and 16.16 otherwise, hence the
    // shift.
    if (load_flags & OB_LOAD_VERTICAL_LAYOUT)
      y_advance = (font->font_bbox.yMax - font->font_bbox.yMin) >> (cfg::kLegacy ? 0 : 16);
    metrics->vertAdvance = y_advance;
    slot->linearVertAdvance = y_advance;

    if (size && size->metrics.y_ppem < kHighPrecisionPpem)
      slot->outline.flags |= OB_OUTLINE_HIGH_PRECISION;

    OB_Vector h_advance = {metrics->horiAdvance, 0};
    OB_Vector v_advance = {0, metrics->vertAdvance};
    if (!IsIdentity(font->font_matrix)) {
      KZ_OB_Outline_Transform(&slot->outline, &font->font_matrix);
      KZ_OB_Vector_Transform(&h_advance, &font->font_matrix);
      KZ_OB_Vector_Transform(&v_advance, &font->font_matrix);
    }
    // Added after the matrix and before scaling, so the offset itself is not transformed but does
    // grow with the size.
    if (font->font_offset.x || font->font_offset.y) {
      KZ_OB_Outline_Translate(&slot->outline, font->font_offset.x, font->font_offset.y);
      h_advance.x += font->font_offset.x;
      v_advance.y += font->font_offset.y;
    }
    metrics->horiAdvance = h_advance.x;
    metrics->vertAdvance = v_advance.y;

    if (!(load_flags & OB_LOAD_NO_SCALE)) {
      OB_Fixed x_scale = t1_slot->x_scale;
      OB_Fixed y_scale = t1_slot->y_scale;
      // Points that went through the hinter are already scaled, and scaling them again would apply
      // the factor twice. Advances are scaled below in both cases: 600 units at a scale of 0x8000
      // become 300, or 4.69 pixels in 26.6.
      if (!hinting || !builder->hints_funcs) {
        OB_Vector* point = slot->outline.points;
        for (OB_Int32 i = 0; i < slot->outline.n_points; i++, point++) {
          point->x = KZ_OB_MulFix(point->x, x_scale);
          point->y = KZ_OB_MulFix(point->y, y_scale);
        }
      }
      metrics->horiAdvance = KZ_OB_MulFix(metrics->horiAdvance, x_scale);
      metrics->vertAdvance = KZ_OB_MulFix(metrics->vertAdvance, y_scale);
    }

    OB_BBox cbox;
    KZ_OB_Outline_Get_CBox(&slot->outline, &cbox);
    metrics->horiBearingX = cbox.xMin;
    metrics->horiBearingY = cbox.yMax;
    metrics->width = cbox.xMax - cbox.xMin;
    metrics->height = cbox.yMax - cbox.yMin;
    if (load_flags & OB_LOAD_VERTICAL_LAYOUT)
      OB_Metrics_FillVertical(metrics, metrics->vertAdvance);
  } else {
    metrics->horiBearingX = RoundedUnits(builder->left_bearing.x);
    metrics->horiAdvance = RoundedUnits(builder->advance.x);
    // Nothing has been applied yet, so glyph_transformed tells the caller to use this matrix and
    // delta.
    slot->internal->glyph_matrix = font->font_matrix;
    slot->internal->glyph_delta = font->font_offset;
    slot->internal->glyph_transformed = 1;
  }

  slot->control_data = const_cast<OB_Byte*>(data.pointer);
  slot->control_len = data.length;
  // Interface bytes are given back here, so the slot must not keep pointing at them. Without an
  // interface, control_data points into the font's own charstring.
  if (inc) {
    ReleaseData(face, &data);
    slot->control_data = nullptr;
    slot->control_len = 0;
  }
  return OB_Err_Ok;
}
