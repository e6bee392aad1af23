// CFF glyphs: an embedded bitmap when the size has a strike, else the glyph's
// Type 2 charstring decoded into the slot, transformed by the font matrix,
// scaled or hinted, with its metrics.
#include <string.h>

#include "cff/cff_objects.h"
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "ombrel/fixed_point.h"
#include "ombrel/incremental.h"
#include "ombrel/outline.h"
#include "sfnt/sfnt_internal.h"

namespace cfg = ombrel::build;

namespace {

constexpr OB_Fixed kFixedOne = 0x10000;
// A size below 24 pixels per em gets the high-precision flag on its outline: 23 sets it, 24 does
// not.
constexpr OB_UInt16 kHighPrecisionPpem = 24;

// The test is exact, in 16.16: a scale that is off by one unit still takes the full transform.
bool IsIdentity(const OB_Matrix& m) {
  return m.xx == kFixedOne && m.yy == kFixedOne && m.xy == 0 && m.yx == 0;
}

// Any error from here is no final failure: CFF_Slot_Load goes on to the outline. The metrics are
// therefore written only after the read has succeeded.
OB_Error LoadBitmap(CFF_Face face, CFF_SizeRec* size, OB_GlyphSlot glyph, OB_UInt32 glyph_index,
                    OB_Int32 load_flags) {
  if (!face->sfnt || !face->sfnt->read_sbit_glyph) return OB_Err_Invalid_Argument;
  SFNT_Sbit_Metrics m;
  memset(&m, 0, sizeof(m));
  OB_Error error = face->sfnt->read_sbit_glyph(face, size->strike_index, glyph_index,
                                               static_cast<OB_UInt32>(load_flags),
                                               face->root.stream, &glyph->bitmap, &m);
  if (error) return error;
  // The slot is reused from glyph to glyph, so the counts are cleared to keep an earlier outline
  // from standing beside the bitmap.
  glyph->outline.n_points = 0;
  glyph->outline.n_contours = 0;
  // The strike's metrics are whole pixels and the slot's are 1/64 pixel: a width of 12 is stored
  // as 768.
  glyph->metrics.width = static_cast<OB_Pos>(m.width) * 64;
  glyph->metrics.height = static_cast<OB_Pos>(m.height) * 64;
  glyph->metrics.horiBearingX = static_cast<OB_Pos>(m.horiBearingX) * 64;
  glyph->metrics.horiBearingY = static_cast<OB_Pos>(m.horiBearingY) * 64;
  glyph->metrics.horiAdvance = static_cast<OB_Pos>(m.horiAdvance) * 64;
  glyph->metrics.vertBearingX = static_cast<OB_Pos>(m.vertBearingX) * 64;
  glyph->metrics.vertBearingY = static_cast<OB_Pos>(m.vertBearingY) * 64;
  glyph->metrics.vertAdvance = static_cast<OB_Pos>(m.vertAdvance) * 64;
  glyph->format = OB_GLYPH_FORMAT_BITMAP;
  // The bitmap's origin stays in whole pixels, without the factor 64, and follows the layout
  // direction that the caller asked for.
  if (load_flags & OB_LOAD_VERTICAL_LAYOUT) {
    glyph->bitmap_left = m.vertBearingX;
    glyph->bitmap_top = m.vertBearingY;
  } else {
    glyph->bitmap_left = m.horiBearingX;
    glyph->bitmap_top = m.horiBearingY;
  }
  return OB_Err_Ok;
}

// Outside the current level the answer is null without a look at the face, so callers have a
// single test for both "not supported" and "not installed".
const OB_Incremental_InterfaceRec* Incremental(OB_Face face) {
  if constexpr (!cfg::kCurrent) return nullptr;
  return face->internal ? static_cast<const OB_Incremental_InterfaceRec*>(
                              face->internal->incremental_interface)
                        : nullptr;
}

}  // namespace

// The steps depend on each other: the index is mapped first, then a strike is tried, then the
// charstring is decoded in font units. Font matrix, offset and scale follow in that order, and the
// box is measured last, on the finished points. `size` may be null, which means a scale of 1.0 and
// no strike.
OB_Error CFF_Slot_Load(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                       OB_Int32 load_flags) {
  CFF_Face face = reinterpret_cast<CFF_Face>(slot->face);
  CFF_Font* cff = CFF_FontOf(slot->face);
  auto* cff_slot = reinterpret_cast<CFF_GlyphSlotRec*>(slot);
  auto* cff_size = reinterpret_cast<CFF_SizeRec*>(size);

  // A CID-keyed font with an inverse map is addressed by CID.
  if (cff->top_font.font_dict.cid_registry != kCffNoString && cff->charset.cids) {
    // Glyph 0 skips the lookup because the lookup answers 0 for a CID it does not know; otherwise
    // CID 0 would be refused as missing.
    if (glyph_index != 0) {
      glyph_index = CFF_Charset_CID_To_Glyph(&cff->charset, glyph_index);
      if (glyph_index == 0) return OB_Err_Invalid_Argument;
    }
  } else if (glyph_index >= cff->num_glyphs) {
    return OB_Err_Invalid_Argument;
  }

  // A caller that wants the glyph without recursion gets raw font units and applies the matrix
  // itself, so scaling and hinting must be off.
  if (load_flags & OB_LOAD_NO_RECURSE) load_flags |= OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING;
  // The scales are copied into the slot so that a sub-font can adjust them below without changing
  // the size, which other glyphs share.
  cff_slot->x_scale = size ? size->metrics.x_scale : kFixedOne;
  cff_slot->y_scale = size ? size->metrics.y_scale : kFixedOne;

  // The legacy level keeps its strikes as parsed records.
#if OMBREL_LEVEL_LEGACY
  const bool has_strikes = face->legacy_strikes != nullptr;
#else
  const bool has_strikes = face->sbit_table != nullptr;
#endif
  // `size` is tested first because `cff_size` is the same pointer and may not be read when it is
  // null.
  if (size && cff_size->strike_index != kCffNoStrike && has_strikes &&
      !(load_flags & OB_LOAD_NO_BITMAP)) {
    if (!LoadBitmap(face, cff_size, slot, glyph_index, load_flags)) return OB_Err_Ok;
  }
  // No bitmap was loaded if control gets here, and a caller that accepts bitmaps only must not
  // receive an outline.
  if (load_flags & OB_LOAD_SBITS_ONLY) return OB_Err_Invalid_Argument;

  const OB_Matrix* font_matrix = &cff->top_font.font_dict.font_matrix;
  const OB_Vector* font_offset = &cff->top_font.font_dict.font_offset;
  bool force_scaling = false;
  if (cff->num_subfonts) {
    OB_UInt32 fd = CFF_FDSelect_Lookup(&cff->fd_select, glyph_index);
    // The sub-font number is checked before it picks a sub-font.
    if (fd >= cff->num_subfonts) return OB_Err_Invalid_File_Format;
    const CFF_TopDict* sub = &cff->subfonts[fd]->font_dict;
    OB_UInt32 top_upem = cff->top_font.font_dict.units_per_em;
    // Sub-font units are brought to the top font's: with 1000 units on top and 2000 in the
    // sub-font, a scale of 0x10000 becomes 0x8000. A sub-font with 0 units is left alone, which
    // also avoids a division by zero.
    if (sub->units_per_em != top_upem && sub->units_per_em) {
      cff_slot->x_scale = KZ_OB_MulDiv(cff_slot->x_scale, static_cast<OB_Int32>(top_upem),
                                       static_cast<OB_Int32>(sub->units_per_em));
      cff_slot->y_scale = KZ_OB_MulDiv(cff_slot->y_scale, static_cast<OB_Int32>(top_upem),
                                       static_cast<OB_Int32>(sub->units_per_em));
      // The adjustment must reach the points even under OB_LOAD_NO_SCALE. With no size, a
      // coordinate of 1000 in the 2000-unit sub-font then comes out as 500.
      force_scaling = true;
    }
    // The sub-font's matrix and offset replace those of the top font; the two are not multiplied
    // together.
    font_matrix = &sub->font_matrix;
    font_offset = &sub->font_offset;
  }

  slot->outline.n_points = 0;
  slot->outline.n_contours = 0;
  slot->num_subglyphs = 0;
  bool hinting = !(load_flags & (OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING));
  slot->format = OB_GLYPH_FORMAT_OUTLINE;

  CFF_Decoder decoder;
  CFF_Decoder_Begin(&decoder, slot->face, size, slot, hinting,
                    static_cast<OB_UInt32>(OB_LOAD_TARGET_MODE(load_flags)));
  decoder.width_only = (load_flags & OB_LOAD_ADVANCE_ONLY) ? 1 : 0;
  decoder.builder.no_recurse = (load_flags & OB_LOAD_NO_RECURSE) ? 1 : 0;

  OB_Byte* bytes = nullptr;
  OB_UInt32 length = 0;
  OB_Error error = CFF_Glyph_Data_Get(slot->face, glyph_index, &bytes, &length);
  if (error) return error;
  // An error here is held back, not returned at once, so that the charstring obtained above is
  // released on every path.
  error = CFF_Decoder_Select_FD(&decoder, size, glyph_index);
  if (!error) error = CFF_Decoder_Run_Charstring(&decoder, bytes, length);
  // The control data points at the charstring only while it stays readable:
  // inside a memory stream's data, never into a released frame.
  bool in_memory = !Incremental(slot->face) && !cff->stream->read;
  // The pointer is copied before the release below, which is given the address of `bytes`. Pointer
  // and length are set together, so a null pointer goes with length 0.
  slot->control_data = in_memory ? bytes : nullptr;
  slot->control_len = in_memory ? static_cast<OB_Int32>(length) : 0;
  CFF_Glyph_Data_Free(slot->face, &bytes, length);

  if (decoder.builder.glyph) slot->outline = *decoder.builder.base;
  if (error) return error;

  CFF_Builder* builder = &decoder.builder;
  const OB_Incremental_InterfaceRec* inc = Incremental(slot->face);
  // The record is filled with the decoded values first, so a callback that leaves a field alone
  // keeps the font's own number. The vertical bearing is passed as 0 and not read back.
  if (inc && inc->funcs->get_glyph_metrics) {
    OB_Incremental_MetricsRec metrics = {};
    metrics.bearing_x = builder->left_bearing.x;
    metrics.bearing_y = 0;
    metrics.advance = builder->advance.x;
    metrics.advance_v = builder->advance.y;
    error = inc->funcs->get_glyph_metrics(inc->object, glyph_index, 0, &metrics);
    if (error) return error;
    builder->left_bearing.x = metrics.bearing_x;
    builder->advance.x = metrics.advance;
    builder->advance.y = metrics.advance_v;
  }

  OB_Glyph_Metrics* metrics = &slot->metrics;
  // The glyph is handed out untransformed: the font matrix and offset go along in the internal
  // record, and `glyph_transformed` tells the receiver that they still have to be applied.
  if (load_flags & OB_LOAD_NO_RECURSE) {
    metrics->horiBearingX = builder->left_bearing.x;
    metrics->horiAdvance = decoder.glyph_width;
    slot->internal->glyph_matrix = *font_matrix;
    slot->internal->glyph_delta = *font_offset;
    slot->internal->glyph_transformed = 1;
    return OB_Err_Ok;
  }

  metrics->horiAdvance = decoder.glyph_width;
  slot->linearHoriAdvance = decoder.glyph_width;
  slot->internal->glyph_transformed = 0;

  // The vertical advance comes from the vertical metrics if there are any, else from the OS/2
  // typographic height, else from the horizontal header. An ascender of 880 and a descender of
  // -120 give 1000.
  bool has_vertical = face->vertical_info && face->vertical.numberOfVMetrics > 0;
  if (has_vertical) {
    OB_Int16 bearing = 0;
    OB_UInt16 advance = 0;
    if (face->sfnt && face->sfnt->glyph_metrics)
      face->sfnt->glyph_metrics(face, 1, glyph_index, &bearing, &advance);
    metrics->vertBearingY = bearing;
    metrics->vertAdvance = advance;
  } else if (ob::sfnt::HasOs2(*face)) {
    metrics->vertAdvance = face->os2.sTypoAscender - face->os2.sTypoDescender;
  } else {
    metrics->vertAdvance = face->horizontal.ascender - face->horizontal.descender;
  }
  // Both linear advances are taken before the matrix and the scale, so they stay in the
  // charstring's font units.
  slot->linearVertAdvance = metrics->vertAdvance;

  // Just the ownership bit survives from the previous glyph; the other flags are set anew for this
  // one.
  slot->outline.flags &= OB_OUTLINE_OWNER;
  if (size && size->metrics.y_ppem < kHighPrecisionPpem)
    slot->outline.flags |= OB_OUTLINE_HIGH_PRECISION;
  slot->outline.flags |= OB_OUTLINE_REVERSE_FILL;

  // The advances travel as vectors through the same matrix as the points: with a scale of 0x8000,
  // a width of 1000 becomes 500. Only the component along each direction is kept.
  OB_Vector h_advance = {metrics->horiAdvance, 0};
  OB_Vector v_advance = {0, metrics->vertAdvance};
  if (!IsIdentity(*font_matrix)) {
    KZ_OB_Outline_Transform(&slot->outline, font_matrix);
    KZ_OB_Vector_Transform(&h_advance, font_matrix);
    KZ_OB_Vector_Transform(&v_advance, font_matrix);
  }
  // The offset is added after the matrix, so it is not multiplied by it.
  if (font_offset->x || font_offset->y) {
    KZ_OB_Outline_Translate(&slot->outline, font_offset->x, font_offset->y);
    h_advance.x += font_offset->x;
    v_advance.y += font_offset->y;
  }
  metrics->horiAdvance = h_advance.x;
  metrics->vertAdvance = v_advance.y;

  if (!(load_flags & OB_LOAD_NO_SCALE) || force_scaling) {
    OB_Fixed x_scale = cff_slot->x_scale;
    OB_Fixed y_scale = cff_slot->y_scale;
    // With hinting on and hinter functions present the points are already at their final scale,
    // and a second multiplication would shrink or blow them up. The advances still need scaling in
    // both cases.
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

  // The box encloses the control points, so it can be larger than the visible shape. From xMin 64
  // and xMax 640 come a bearing of 64 and a width of 576.
  OB_BBox cbox;
  KZ_OB_Outline_Get_CBox(&slot->outline, &cbox);
  metrics->width = cbox.xMax - cbox.xMin;
  metrics->height = cbox.yMax - cbox.yMin;
  metrics->horiBearingX = cbox.xMin;
  metrics->horiBearingY = cbox.yMax;
  // The glyph is centred on the vertical line with the values just computed: a bearing of 100 and
  // an advance of 1000 give 100 - 500 = -400.
  if (has_vertical)
    metrics->vertBearingX = metrics->horiBearingX - metrics->horiAdvance / 2;
  else if (load_flags & OB_LOAD_VERTICAL_LAYOUT)
    OB_Metrics_FillVertical(metrics, metrics->vertAdvance);
  return OB_Err_Ok;
}
