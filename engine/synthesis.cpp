// Synthetic bold and oblique on a loaded slot, advance queries (through the
// driver's fast entry or by loading each glyph) and the gasp query.
#include "ombrel/synthesis.h"

#include "engine/build_config.h"
#include "engine/fixed_point_internal.h"
#include "ombrel/bitmap.h"
#include "ombrel/errors.h"
#include "ombrel/module.h"
#include "ombrel/outline.h"
#include "ombrel/sfnt.h"

// ---- synthetic styles ------------------------------------------------------------

// The legacy level has neither slot function (legacy/outline_tools.cpp has its
// emboldening and oblique exports).
#if !OMBREL_LEVEL_LEGACY
void KZ_OB_GlyphSlot_Embolden(OB_GlyphSlot slot) {
  // The strength comes from the active size; a slot without one is left alone.
  if (!slot || !slot->face || !slot->face->size) return;
  if (slot->format != OB_GLYPH_FORMAT_OUTLINE && slot->format != OB_GLYPH_FORMAT_BITMAP) return;
  OB_Face face = slot->face;
  // y_scale turns the em height into 26.6 pixels: 2048 units at scale 0x8000 give 1024 (16
  // pixels), so strength is 1024 / 24 = 42.
  OB_Pos strength = KZ_OB_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
  OB_Pos xstr, ystr;
  if (slot->format == OB_GLYPH_FORMAT_OUTLINE) {
    KZ_OB_Outline_Embolden(&slot->outline, strength);
    // Advance and metrics grow by twice the strength passed to the outline, 84 in that example.
    xstr = ystr = ob::WrapAdd(strength, strength);
  } else {
    // A failure here or in the emboldening below returns before the advance or any metric changes.
    if (KZ_OB_GlyphSlot_Own_Bitmap(slot)) return;
    // Bitmaps grow by whole pixels: 42 rounds down to ystr 0, and xstr then falls back to 64 so
    // that the glyph still gets one pixel wider.
    ystr = strength & ~63;
    xstr = ystr ? ystr : 64;
    if (KZ_OB_Bitmap_Embolden(slot->library, &slot->bitmap, xstr, ystr)) return;
  }
  // A zero advance stays zero, so a glyph that does not move the pen along an axis still does not.
  if (slot->advance.x) slot->advance.x = ob::WrapAdd(slot->advance.x, xstr);
  if (slot->advance.y) slot->advance.y = ob::WrapAdd(slot->advance.y, ystr);

  OB_Glyph_Metrics* metrics = &slot->metrics;
  metrics->width = ob::WrapAdd(metrics->width, xstr);
  metrics->height = ob::WrapAdd(metrics->height, ystr);
  metrics->horiBearingY = ob::WrapAdd(metrics->horiBearingY, ystr);
  metrics->horiAdvance = ob::WrapAdd(metrics->horiAdvance, xstr);
  // Half the growth goes to the left, which keeps the glyph centred in vertical layout.
  metrics->vertBearingX = ob::WrapSub(metrics->vertBearingX, xstr / 2);
  metrics->vertBearingY = ob::WrapAdd(metrics->vertBearingY, ystr);
  metrics->vertAdvance = ob::WrapAdd(metrics->vertAdvance, ystr);

  // bitmap_top counts pixels; ystr is a multiple of 64 here, so the shift loses nothing.
  if (slot->format == OB_GLYPH_FORMAT_BITMAP)
    slot->bitmap_top = ob::WrapAdd(slot->bitmap_top, ystr >> 6);
}

void KZ_OB_GlyphSlot_Oblique(OB_GlyphSlot slot) {
  if (!slot || slot->format != OB_GLYPH_FORMAT_OUTLINE) return;
  // x' = x + 0.375 y
  const OB_Matrix shear = {0x10000, 0x6000, 0, 0x10000};
  // Points on the baseline stay put and one at y = 640 moves right by 240; advance and metrics
  // keep their values.
  KZ_OB_Outline_Transform(&slot->outline, &shear);
}
#endif

OB_Error KZ_OB_Stream_OpenLZW(OB_Stream, OB_Stream) { return OB_Err_Unimplemented_Feature; }

// ---- advances, gasp (current level) ----------------------------------------------------

#if OMBREL_LEVEL_CURRENT

namespace {

// The driver's fast entry answers for loads that keep to font units or need no
// hinting (or only light hinting).
OB_Face_GetAdvancesFunc FastEntry(OB_Face face, OB_Int32 flags) {
  OB_Face_GetAdvancesFunc entry =
      face->driver && face->driver->clazz ? face->driver->clazz->get_advances : nullptr;
  if (!entry) return nullptr;
  if ((flags & (OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING)) ||
      OB_LOAD_TARGET_MODE(flags) == OB_RENDER_MODE_LIGHT)
    return entry;
  return nullptr;
}

// Font units from the fast entry to 16.16 pixels.
OB_Error ScaleAdvances(OB_Face face, OB_UInt32 count, OB_Int32 flags, OB_Fixed* advances) {
  if (flags & OB_LOAD_NO_SCALE) return OB_Err_Ok;
  if (!face->size) return OB_Err_Invalid_Size_Handle;
  OB_Fixed scale =
      (flags & OB_LOAD_VERTICAL_LAYOUT) ? face->size->metrics.y_scale : face->size->metrics.x_scale;
  // scale is a 16.16 factor to 26.6 pixels, so dividing by 64 instead of 65536 yields 16.16
  // pixels: 1000 units at 0x8000 become 512000, or 7.8125 pixels.
  for (OB_UInt32 i = 0; i < count; i++) advances[i] = KZ_OB_MulDiv(advances[i], scale, 64);
  return OB_Err_Ok;
}

OB_UInt32 GlyphCount(OB_Face face) {
  // A negative count cast to unsigned would be huge and let bad indices pass.
  return face->num_glyphs > 0 ? static_cast<OB_UInt32>(face->num_glyphs) : 0;
}

}  // namespace

OB_Error KZ_OB_Get_Advances(OB_Face face, OB_UInt32 start, OB_UInt32 count, OB_Int32 flags,
                            OB_Fixed* padvances) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  OB_UInt32 num_glyphs = GlyphCount(face);
  OB_UInt32 end = start + count;
  // end < count catches wrap-around: start 5 with count 0xFFFFFFFF gives end 4. A start equal to
  // num_glyphs fails even when count is 0.
  if (start >= num_glyphs || end < count || end > num_glyphs) return OB_Err_Invalid_Glyph_Index;
  if (count == 0) return OB_Err_Ok;
  if (!padvances) return OB_Err_Invalid_Argument;

  if (OB_Face_GetAdvancesFunc entry = FastEntry(face, flags)) {
    OB_Error error = entry(face, start, count, flags, padvances);
    if (!error) return ScaleAdvances(face, count, flags, padvances);
    // Only this error leads on to loading the glyphs; any other is final.
    if (error != OB_Err_Unimplemented_Feature) return error;
  }
  if (flags & OB_ADVANCE_FLAG_FAST_ONLY) return OB_Err_Unimplemented_Feature;

  flags |= OB_LOAD_ADVANCE_ONLY;
  for (OB_UInt32 i = 0; i < count; i++) {
    // If a load fails, the entries before i have already been written.
    OB_Error error = KZ_OB_Load_Glyph(face, start + i, flags);
    if (error) return error;
    OB_GlyphSlot slot = face->glyph;
    OB_Fixed advance = (flags & OB_LOAD_VERTICAL_LAYOUT) ? slot->advance.y : slot->advance.x;
    // Scaled slot advances are 26.6; ten more fraction bits match the fast path's 16.16, so 500
    // becomes 512000.
    padvances[i] = (flags & OB_LOAD_NO_SCALE) ? advance : ob::WrapShl(advance, 10);
  }
  return OB_Err_Ok;
}

OB_Error KZ_OB_Get_Advance(OB_Face face, OB_UInt32 gindex, OB_Int32 flags, OB_Fixed* padvance) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (gindex >= GlyphCount(face)) return OB_Err_Invalid_Glyph_Index;
  if (!padvance) return OB_Err_Invalid_Argument;
  if (OB_Face_GetAdvancesFunc entry = FastEntry(face, flags)) {
    OB_Error error = entry(face, gindex, 1, flags, padvance);
    if (!error) return ScaleAdvances(face, 1, flags, padvance);
    if (error != OB_Err_Unimplemented_Feature) return error;
  }
  return KZ_OB_Get_Advances(face, gindex, 1, flags, padvance);
}

OB_Error KZ_OB_Library_SetLcdFilter(OB_Library, OB_Int32) { return OB_Err_Unimplemented_Feature; }

OB_Int32 KZ_OB_Get_Gasp(OB_Face face, OB_UInt32 ppem) {
  // The flag has to be tested before the cast below, which only suits SFNT faces.
  if (!face || !(face->face_flags & OB_FACE_FLAG_SFNT)) return -1;
  const TT_Gasp& gasp = reinterpret_cast<SFNT_Face>(face)->gasp;
  if (gasp.numRanges == 0 || !gasp.gaspRanges) return -1;
  // Finds the first range whose maxPPEM is at least ppem, relying on ascending order: with limits
  // 8, 16 and 65535, ppem 12 picks the second.
  OB_UInt32 i = 0;
  while (i < gasp.numRanges && ppem > gasp.gaspRanges[i].maxPPEM) i++;
  if (i >= gasp.numRanges) return -1;
  OB_Int32 flags = gasp.gaspRanges[i].gaspFlag;
  // Version 0 defines just the two low bits, so 0xF is reported as 3.
  return gasp.version != 0 ? flags : (flags & 3);
}

#endif
