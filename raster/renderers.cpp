// Renderer modules: "raster1" and "raster5" over the mono scan converter,
// "smooth", "smooth-lcd" and "smooth-lcdv" over the anti-aliased one. Each turns
// the outline of a glyph slot into a bitmap that the slot owns.
#include <string.h>

#include "engine/memory.h"
#include "engine/module_classes.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/module.h"
#include "ombrel/outline.h"
#include "raster/raster_internal.h"

namespace {

constexpr OB_UInt32 kModeNormal = OB_RENDER_MODE_NORMAL;
constexpr OB_UInt32 kModeLight = OB_RENDER_MODE_LIGHT;
constexpr OB_UInt32 kModeMono = OB_RENDER_MODE_MONO;
constexpr OB_UInt32 kModeLcd = OB_RENDER_MODE_LCD;
constexpr OB_UInt32 kModeLcdV = OB_RENDER_MODE_LCD_V;

// The outline's control box grid-fitted to whole pixels, in 64-bit so that
// outlines near the coordinate limits cannot wrap.
struct PixelBox {
  OB_Int64 x_min, y_min, x_max, y_max;  // 26.6, multiples of 64
  OB_Int64 Width() const { return (x_max - x_min) >> 6; }
  OB_Int64 Rows() const { return (y_max - y_min) >> 6; }
};

PixelBox GridFittedBox(const OB_Outline& outline) {
  OB_BBox cbox;
  KZ_OB_Outline_Get_CBox(&outline, &cbox);
  PixelBox box;
  box.x_min = static_cast<OB_Int64>(cbox.xMin) & -64;
  box.y_min = static_cast<OB_Int64>(cbox.yMin) & -64;
  box.x_max = (static_cast<OB_Int64>(cbox.xMax) + 63) & -64;
  box.y_max = (static_cast<OB_Int64>(cbox.yMax) + 63) & -64;
  return box;
}

void FreeOwnedBitmap(OB_Renderer render, OB_GlyphSlot slot) {
  if (slot->internal && (slot->internal->flags & OB_GLYPH_OWN_BITMAP)) {
    OB_Memory_Free(render->root.memory, slot->bitmap.buffer);
    slot->bitmap.buffer = nullptr;
    slot->internal->flags &= ~OB_GLYPH_OWN_BITMAP;
  }
}

// Allocates the zero-filled buffer of pitch x rows bytes that the slot will own.
// Sizes that the allocator cannot take are refused as too large a bitmap.
OB_Error AllocateSlotBitmap(OB_Renderer render, OB_GlyphSlot slot) {
  const OB_Int64 size =
      static_cast<OB_Int64>(slot->bitmap.pitch) * static_cast<OB_Int64>(slot->bitmap.rows);
  if (size < 0 || size > 0x7FFFFFFF) return OB_Err_Raster_Overflow;
  OB_Error error = 0;
  slot->bitmap.buffer = static_cast<OB_Byte*>(
      OB_Memory_AllocZeroed(render->root.memory, static_cast<OB_Int32>(size), &error));
  if (error) return error;
  if (slot->internal) slot->internal->flags |= OB_GLYPH_OWN_BITMAP;
  return 0;
}

OB_Error RasterRender(OB_Renderer render, OB_GlyphSlot slot, OB_Int32 flags) {
  OB_Raster_Params params;
  memset(&params, 0, sizeof(params));
  params.target = &slot->bitmap;
  params.source = &slot->outline;
  params.flags = flags;
  if (!render->raster_render) return OB_Err_Cannot_Render_Glyph;
  return render->raster_render(render->raster, &params);
}

inline void Translate(OB_GlyphSlot slot, OB_Int64 dx, OB_Int64 dy) {
  KZ_OB_Outline_Translate(&slot->outline, static_cast<OB_Pos>(dx), static_cast<OB_Pos>(dy));
}

void FinishSlot(OB_GlyphSlot slot, const PixelBox& box) {
  slot->format = OB_GLYPH_FORMAT_BITMAP;
  slot->bitmap_left = static_cast<OB_Int32>(box.x_min >> 6);
  slot->bitmap_top = static_cast<OB_Int32>(box.y_max >> 6);
}

bool IsRaster5(OB_Renderer render) { return render->clazz == &OB_Raster5_Renderer_Class; }

}  // namespace

OB_Error OB_Renderer_Attach_Pool(OB_Module module) {
  OB_Renderer render = reinterpret_cast<OB_Renderer>(module);
  OB_Library library = module->library;
  const OB_Raster_Funcs* funcs = render->clazz->raster_class;
  if (funcs && funcs->reset && library)
    funcs->reset(render->raster, library->raster_pool, library->raster_pool_size);
  return 0;
}

// The anti-aliased converter has no mode entry: there is nothing to set.
OB_Error OB_Renderer_Forward_Mode(OB_Renderer render, OB_UInt32 mode_tag, void* data) {
  const OB_Raster_Funcs* funcs = render->clazz->raster_class;
  if (!funcs || !funcs->set_mode) return OB_Err_Unimplemented_Feature;
  return funcs->set_mode(render->raster, mode_tag, data);
}

OB_Error OB_Renderer_Transform_Slot(OB_Renderer render, OB_GlyphSlot slot, const OB_Matrix* matrix,
                                    const OB_Vector* delta) {
  if (slot->format != render->glyph_format) return OB_Err_Invalid_Argument;
  if (matrix) KZ_OB_Outline_Transform(&slot->outline, matrix);
  if (delta) KZ_OB_Outline_Translate(&slot->outline, delta->x, delta->y);
  return 0;
}

void OB_Renderer_Slot_CBox(OB_Renderer render, OB_GlyphSlot slot, OB_BBox* cbox) {
  memset(cbox, 0, sizeof(*cbox));
  if (slot->format == render->glyph_format) KZ_OB_Outline_Get_CBox(&slot->outline, cbox);
}

OB_Error OB_Mono_Draw_Glyph(OB_Renderer render, OB_GlyphSlot slot, OB_UInt32 mode,
                            const OB_Vector* origin) {
  if (slot->format != render->glyph_format) return OB_Err_Invalid_Argument;
  const bool raster5 = IsRaster5(render);
  if (raster5 ? mode == kModeMono : mode != kModeMono) return OB_Err_Cannot_Render_Glyph;

  if (origin) KZ_OB_Outline_Translate(&slot->outline, origin->x, origin->y);
  const PixelBox box = GridFittedBox(slot->outline);
  const OB_Int64 width = box.Width(), rows = box.Rows();

  FreeOwnedBitmap(render, slot);
  OB_Error error = 0;
  if (width > ob::raster::kMaxBitmapSide || rows > ob::raster::kMaxBitmapSide) {
    error = OB_Err_Raster_Overflow;
  } else {
    OB_Bitmap& bitmap = slot->bitmap;
    if (mode & 2) {
      bitmap.pixel_mode = OB_PIXEL_MODE_MONO;
      bitmap.pitch = static_cast<OB_Int32>(((width + 15) >> 4) << 1);
    } else {
      bitmap.pixel_mode = OB_PIXEL_MODE_GRAY;
      bitmap.num_grays = 256;
      bitmap.pitch = static_cast<OB_Int32>((width + 3) & ~3);
    }
    bitmap.width = static_cast<OB_Int32>(width);
    bitmap.rows = static_cast<OB_Int32>(rows);
    error = AllocateSlotBitmap(render, slot);
    if (!error) {
      Translate(slot, -box.x_min, -box.y_min);
      error = RasterRender(render, slot,
                           bitmap.pixel_mode == OB_PIXEL_MODE_GRAY ? OB_RASTER_FLAG_AA : 0);
      Translate(slot, box.x_min, box.y_min);
      if (!error) FinishSlot(slot, box);
    }
  }
  if (origin) KZ_OB_Outline_Translate(&slot->outline, -origin->x, -origin->y);
  return error;
}

// Renders the slot in 8-bit gray, then spreads it over three columns or rows per
// pixel for the LCD modes.
OB_Error OB_Smooth_Draw_Glyph(OB_Renderer render, OB_GlyphSlot slot, OB_UInt32 mode,
                              const OB_Vector* origin, OB_UInt32 required) {
  if (slot->format != render->glyph_format) return OB_Err_Invalid_Argument;
  if (mode != required) return OB_Err_Cannot_Render_Glyph;

  if (origin) KZ_OB_Outline_Translate(&slot->outline, origin->x, origin->y);
  const PixelBox box = GridFittedBox(slot->outline);
  OB_Int64 width = box.Width(), rows = box.Rows();
  const OB_Int64 glyph_width = width, glyph_rows = rows;

  FreeOwnedBitmap(render, slot);
  OB_Int64 pitch = width;
  if (required == kModeLcd) {
    width *= 3;
    pitch = (width + 3) & ~OB_Int64{3};
  } else if (required == kModeLcdV) {
    rows *= 3;
  }
  OB_Error error = 0;
  if (width > ob::raster::kMaxBitmapSide || rows > ob::raster::kMaxBitmapSide) {
    error = OB_Err_Raster_Overflow;
  } else {
    OB_Bitmap& bitmap = slot->bitmap;
    bitmap.pixel_mode = OB_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    bitmap.width = static_cast<OB_Int32>(width);
    bitmap.rows = static_cast<OB_Int32>(rows);
    bitmap.pitch = static_cast<OB_Int32>(pitch);
    // This module's own converter reads the points less the box's corner
    // instead of having the outline moved there and back; any other renders
    // the moved outline.
    const bool placed = render->raster_render == OB_AA_Raster_Funcs.render;
    if (!placed) Translate(slot, -box.x_min, -box.y_min);
    error = AllocateSlotBitmap(render, slot);
    if (!error && placed)
      error = ob::raster::AA_Render_Placed(render->raster, &slot->outline, &bitmap, box.x_min,
                                           box.y_min, glyph_width, glyph_rows);
    else if (!error)
      error = RasterRender(render, slot, OB_RASTER_FLAG_AA);
    if (!error && required == kModeLcd) {
      for (OB_Int64 y = 0; y < rows; y++) {
        OB_Byte* line = bitmap.buffer + y * pitch;
        for (OB_Int64 j = glyph_width; j-- > 0;) {
          const OB_Byte v = line[j];
          line[3 * j] = line[3 * j + 1] = line[3 * j + 2] = v;
        }
      }
    } else if (!error && required == kModeLcdV) {
      // The glyph fills the bottom third: the last rows of the buffer.
      for (OB_Int64 i = 0; i < glyph_rows; i++) {
        const OB_Byte* source = bitmap.buffer + (2 * glyph_rows + i) * pitch;
        for (int k = 0; k < 3; k++) {
          OB_Byte* line = bitmap.buffer + (3 * i + k) * pitch;
          if (line != source) memcpy(line, source, static_cast<size_t>(pitch));
        }
      }
    }
    if (!placed) Translate(slot, box.x_min, box.y_min);
    if (!error) FinishSlot(slot, box);
  }
  if (origin) KZ_OB_Outline_Translate(&slot->outline, -origin->x, -origin->y);
  return error;
}

OB_Error OB_Smooth_Draw_Gray(OB_Renderer render, OB_GlyphSlot slot, OB_UInt32 mode,
                             const OB_Vector* origin) {
  if (mode == kModeLight) mode = kModeNormal;
  return OB_Smooth_Draw_Glyph(render, slot, mode, origin, kModeNormal);
}

OB_Error OB_Smooth_Draw_LCD(OB_Renderer render, OB_GlyphSlot slot, OB_UInt32 mode,
                            const OB_Vector* origin) {
  OB_Error error = OB_Smooth_Draw_Glyph(render, slot, mode, origin, kModeLcd);
  if (!error) slot->bitmap.pixel_mode = OB_PIXEL_MODE_LCD;
  return error;
}

OB_Error OB_Smooth_Draw_LCD_V(OB_Renderer render, OB_GlyphSlot slot, OB_UInt32 mode,
                              const OB_Vector* origin) {
  OB_Error error = OB_Smooth_Draw_Glyph(render, slot, mode, origin, kModeLcdV);
  if (!error) slot->bitmap.pixel_mode = OB_PIXEL_MODE_LCD_V;
  return error;
}

#define OB_RENDERER_CLASS(name, title, render_entry, raster)                 \
  const OB_Renderer_Class name = {                                           \
      .root = {.module_flags = OB_MODULE_RENDERER,                           \
               .module_size = static_cast<OB_Int32>(sizeof(OB_RendererRec)), \
               .module_name = title,                                         \
               .module_version = 0x10000,                                    \
               .module_requires = 0x20000,                                   \
               .module_interface = nullptr,                                  \
               .module_init = OB_Renderer_Attach_Pool,                       \
               .module_done = nullptr,                                       \
               .get_interface = nullptr},                                    \
      .glyph_format = OB_GLYPH_FORMAT_OUTLINE,                               \
      .render_glyph = render_entry,                                          \
      .transform_glyph = OB_Renderer_Transform_Slot,                         \
      .get_glyph_cbox = OB_Renderer_Slot_CBox,                               \
      .set_mode = OB_Renderer_Forward_Mode,                                  \
      .raster_class = &raster,                                               \
  };

OB_RENDERER_CLASS(OB_Raster1_Renderer_Class, "raster1", OB_Mono_Draw_Glyph, OB_Mono_Raster_Funcs)
OB_RENDERER_CLASS(OB_Raster5_Renderer_Class, "raster5", OB_Mono_Draw_Glyph, OB_Mono_Raster_Funcs)
OB_RENDERER_CLASS(OB_Smooth_Renderer_Class, "smooth", OB_Smooth_Draw_Gray, OB_AA_Raster_Funcs)
OB_RENDERER_CLASS(OB_SmoothLcd_Renderer_Class, "smooth-lcd", OB_Smooth_Draw_LCD, OB_AA_Raster_Funcs)
OB_RENDERER_CLASS(OB_SmoothLcdV_Renderer_Class, "smooth-lcdv", OB_Smooth_Draw_LCD_V,
                  OB_AA_Raster_Funcs)
