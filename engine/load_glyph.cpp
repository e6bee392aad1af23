// Glyph loading: load-flag rewriting, the choice between the auto-hinter and the
// face's driver, metric snapping, advances, the face transform and rendering on
// load; the character load, the face transform and the sub-glyph query.
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/fixed_point_internal.h"
#include "engine/objects.h"
#include "ombrel/errors.h"
#include "ombrel/outline.h"
#include "ombrel/render.h"

namespace cfg = ombrel::build;

namespace {

// Whether the library's auto-hinter loads the glyph instead of the driver.
bool UseAutoHinter(OB_Face face, OB_Int32 flags) {
  OB_Library library = face->driver->root.library;
  OB_Module hinter = library->auto_hinter;
  if (!hinter) return false;
  auto hinter_interface =
      static_cast<const OB_AutoHinter_Interface*>(hinter->clazz->module_interface);
  if (!hinter_interface || !hinter_interface->load_glyph) return false;
  const OB_UInt32 driver_flags = face->driver->clazz->root.module_flags;

  if constexpr (cfg::kLegacy) {
    // No transform test, no target modes: a scalable outline driver without a
    // hinter of its own, or any such driver when the auto-hinter is forced.
    if (flags & (OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING)) return false;
    if (!(driver_flags & OB_MODULE_DRIVER_SCALABLE) ||
        (driver_flags & OB_MODULE_DRIVER_NO_OUTLINES))
      return false;
    return !(driver_flags & OB_MODULE_DRIVER_HAS_HINTER) || (flags & OB_LOAD_FORCE_AUTOHINT);
  }

  if (flags & (OB_LOAD_NO_HINTING | OB_LOAD_NO_AUTOHINT)) return false;
  if (!(driver_flags & OB_MODULE_DRIVER_SCALABLE) || (driver_flags & OB_MODULE_DRIVER_NO_OUTLINES))
    return false;

  const OB_Matrix& m = face->internal->transform_matrix;
  if constexpr (cfg::kCurrent) {
    if (face->face_flags & OB_FACE_FLAG_TRICKY) return false;
    // No rotation: exactly one of xx and yx is zero.
    if (!((m.yx == 0 && m.xx != 0) || (m.xx == 0 && m.yx != 0))) return false;
  } else {
    if (!(m.yy > 0 && m.yx == 0)) return false;
  }

  return (flags & OB_LOAD_FORCE_AUTOHINT) || !(driver_flags & OB_MODULE_DRIVER_HAS_HINTER) ||
         OB_LOAD_TARGET_MODE(flags) == OB_RENDER_MODE_LIGHT || face->internal->prefer_autohinter;
}

// value x ppem x 65536 / units per EM, rounded half away from zero as MulDiv
// rounds, in 64 bits: ppem x 65536 does not fit 32 bits above 32767 pixels.
[[maybe_unused]] OB_Fixed PixelsFromUnits(OB_Fixed value, OB_UInt16 ppem, OB_Face face) {
  const OB_UInt64 upem = face->units_per_EM;
  const OB_UInt64 magnitude =
      value < 0 ? static_cast<OB_UInt64>(-static_cast<OB_Int64>(value)) : OB_UInt64(value);
  // At most 2^31 x 2^16 x 2^16: the product fits 64 unsigned bits.
  OB_UInt64 result = upem ? (magnitude * ppem * 0x10000 + upem / 2) / upem : 0x7FFFFFFF;
  if (result > 0x7FFFFFFF) result = 0x7FFFFFFF;
  const OB_Fixed fixed = static_cast<OB_Fixed>(result);
  return value < 0 ? -fixed : fixed;
}

// Applies the face transform to the loaded glyph and its advance.
OB_Error TransformSlot(OB_Face face, OB_GlyphSlot slot) {
  const OB_Face_InternalRec* internal = face->internal;
  OB_Error error = OB_Err_Ok;
  OB_Renderer renderer = OB_GlyphSlot_FindRenderer(slot);
  if (renderer && renderer->clazz->transform_glyph) {
    error = renderer->clazz->transform_glyph(renderer, slot, &internal->transform_matrix,
                                             &internal->transform_delta);
  } else if (cfg::kCurrent && slot->format == OB_GLYPH_FORMAT_OUTLINE) {
    // Older levels leave the outline as it is when no renderer can move it.
    KZ_OB_Outline_Transform(&slot->outline, &internal->transform_matrix);
    KZ_OB_Outline_Translate(&slot->outline, internal->transform_delta.x,
                            internal->transform_delta.y);
  }
  KZ_OB_Vector_Transform(&slot->advance, &internal->transform_matrix);
  return error;
}

}  // namespace

void KZ_OB_Set_Transform(OB_Face face, OB_Matrix* matrix, OB_Vector* delta) {
  if (!face) return;
  OB_Face_InternalRec* internal = face->internal;
  internal->transform_flags = 0;

  internal->transform_matrix = matrix ? *matrix : OB_Matrix{0x10000, 0, 0, 0x10000};
  const OB_Matrix& m = internal->transform_matrix;
  if (m.xy != 0 || m.yx != 0 || m.xx != 0x10000 || m.yy != 0x10000)
    internal->transform_flags |= OB_FACE_TRANSFORM_MATRIX;

  internal->transform_delta = delta ? *delta : OB_Vector{0, 0};
  if (internal->transform_delta.x != 0 || internal->transform_delta.y != 0)
    internal->transform_flags |= OB_FACE_TRANSFORM_DELTA;
}

OB_Error KZ_OB_Load_Glyph(OB_Face face, OB_UInt32 glyph_index, OB_Int32 load_flags) {
  if (!face || !face->size || !face->glyph) return OB_Err_Invalid_Face_Handle;
  OB_GlyphSlot slot = face->glyph;
  OB_Size size = face->size;
  OB_Driver driver = face->driver;
  OB_GlyphSlot_Reset(slot);

  OB_Int32 flags = load_flags;
  if constexpr (cfg::kLegacy) {
    // The legacy core checks the index itself; a piece of a composite is loaded
    // unscaled, unhinted, untransformed and not rendered.
    if (static_cast<OB_Int64>(glyph_index) >= face->num_glyphs) return OB_Err_Invalid_Argument;
    if (flags & OB_LOAD_NO_RECURSE) {
      flags |= OB_LOAD_IGNORE_TRANSFORM | OB_LOAD_NO_HINTING | OB_LOAD_NO_SCALE;
      flags &= ~OB_LOAD_RENDER;
    }
  }
  if (flags & OB_LOAD_NO_RECURSE) flags |= OB_LOAD_IGNORE_TRANSFORM | OB_LOAD_NO_SCALE;
  if (flags & OB_LOAD_NO_SCALE) {
    flags |= OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP;
    flags &= ~OB_LOAD_RENDER;
  }

  OB_Slot_LoadFunc driver_load = driver->clazz->load_glyph;
  OB_Error error = OB_Err_Ok;
  if (UseAutoHinter(face, flags)) {
    bool have_bitmap = false;
    // An embedded bitmap of the active size wins over hinting the outline.
    // (The legacy level makes no such attempt.)
    if (!cfg::kLegacy && (face->face_flags & OB_FACE_FLAG_FIXED_SIZES) &&
        !(flags & OB_LOAD_NO_BITMAP) && driver_load) {
      error = driver_load(slot, size, glyph_index, flags | OB_LOAD_SBITS_ONLY);
      have_bitmap = !error && slot->format == OB_GLYPH_FORMAT_BITMAP;
    }
    if (!have_bitmap) {
      OB_Module hinter = driver->root.library->auto_hinter;
      auto hinter_interface =
          static_cast<const OB_AutoHinter_Interface*>(hinter->clazz->module_interface);
      // The hinter loads through KZ_OB_Load_Glyph: the transform is applied once, here.
      OB_Int32 transform_flags = face->internal->transform_flags;
      face->internal->transform_flags = 0;
      error = hinter_interface->load_glyph(hinter, slot, size, glyph_index, flags);
      face->internal->transform_flags = transform_flags;
      if (error) return error;
    }
  } else {
    if (!driver_load) return OB_Err_Unimplemented_Feature;
    error = driver_load(slot, size, glyph_index, flags);
    if (error) return error;
    if (slot->format == OB_GLYPH_FORMAT_OUTLINE && KZ_OB_Outline_Check(&slot->outline) != OB_Err_Ok)
      return OB_Err_Invalid_Outline;
    if (!(flags & OB_LOAD_NO_HINTING))
      OB_GlyphSlot_SnapMetrics(slot, (flags & OB_LOAD_VERTICAL_LAYOUT) != 0);
  }

  if (flags & OB_LOAD_VERTICAL_LAYOUT)
    slot->advance = {0, slot->metrics.vertAdvance};
  else
    slot->advance = {slot->metrics.horiAdvance, 0};

  if (!(flags & OB_LOAD_LINEAR_DESIGN) && (face->face_flags & OB_FACE_FLAG_SCALABLE)) {
    const OB_Size_Metrics& metrics = size->metrics;
    if constexpr (cfg::kLegacy) {
      // From whole pixels per EM: font units to 16.16 pixels.
      slot->linearHoriAdvance = PixelsFromUnits(slot->linearHoriAdvance, metrics.x_ppem, face);
      slot->linearVertAdvance = PixelsFromUnits(slot->linearVertAdvance, metrics.y_ppem, face);
    } else {
      slot->linearHoriAdvance = KZ_OB_MulDiv(slot->linearHoriAdvance, metrics.x_scale, 64);
      slot->linearVertAdvance = KZ_OB_MulDiv(slot->linearVertAdvance, metrics.y_scale, 64);
    }
  }

  if (!(flags & OB_LOAD_IGNORE_TRANSFORM) && face->internal->transform_flags) {
    error = TransformSlot(face, slot);
    if (error) return error;
  }

  if ((flags & OB_LOAD_RENDER) && slot->format != OB_GLYPH_FORMAT_BITMAP &&
      slot->format != OB_GLYPH_FORMAT_COMPOSITE) {
    OB_UInt32 mode = static_cast<OB_UInt32>(OB_LOAD_TARGET_MODE(flags));
    // The legacy level has no target modes: monochrome or normal.
    if constexpr (cfg::kLegacy) mode = OB_RENDER_MODE_NORMAL;
    if (mode == OB_RENDER_MODE_NORMAL && (flags & OB_LOAD_MONOCHROME)) mode = OB_RENDER_MODE_MONO;
    return KZ_OB_Render_Glyph(slot, mode);
  }
  return OB_Err_Ok;
}

OB_Error KZ_OB_Load_Char(OB_Face face, OB_UInt32 char_code, OB_Int32 load_flags) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  OB_UInt32 glyph_index = face->charmap ? KZ_OB_Get_Char_Index(face, char_code) : char_code;
  return KZ_OB_Load_Glyph(face, glyph_index, load_flags);
}

OB_Error KZ_OB_Get_SubGlyph_Info(OB_GlyphSlot glyph, OB_UInt32 sub_index, OB_Int32* p_index,
                                 OB_UInt32* p_flags, OB_Int32* p_arg1, OB_Int32* p_arg2,
                                 OB_Matrix* p_transform) {
  if (!glyph || glyph->format != OB_GLYPH_FORMAT_COMPOSITE || sub_index >= glyph->num_subglyphs ||
      !glyph->subglyphs)
    return OB_Err_Invalid_Argument;
  const OB_SubGlyphRec& sub = glyph->subglyphs[sub_index];
  // Outputs the caller does not want may be null.
  if (p_index) *p_index = sub.index;
  if (p_flags) *p_flags = sub.flags;
  if (p_arg1) *p_arg1 = sub.arg1;
  if (p_arg2) *p_arg2 = sub.arg2;
  if (p_transform) *p_transform = sub.transform;
  return OB_Err_Ok;
}
