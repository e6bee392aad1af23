// Sizes: creation, size requests, strike selection and scaled kerning.
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/record_layout.h"
#include "ombrel/fixed_point.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/list.h"

// Hosts read and fill these records by field: keep the documented order.
static_assert(ob::Ascending<offsetof(OB_SizeRec, face), offsetof(OB_SizeRec, generic),
                            offsetof(OB_SizeRec, metrics), offsetof(OB_SizeRec, internal)>());
// Two 16-bit ppem fields and six 32-bit fields give the 28 bytes checked here, so an added member
// or one that changes width stops the build.
static_assert(
    ob::Ascending<offsetof(OB_Size_Metrics, x_ppem), offsetof(OB_Size_Metrics, y_ppem),
                  offsetof(OB_Size_Metrics, x_scale), offsetof(OB_Size_Metrics, y_scale),
                  offsetof(OB_Size_Metrics, ascender), offsetof(OB_Size_Metrics, descender),
                  offsetof(OB_Size_Metrics, height), offsetof(OB_Size_Metrics, max_advance)>() &&
    sizeof(OB_Size_Metrics) == 28);
static_assert(ob::Ascending<offsetof(OB_Size_RequestRec, type), offsetof(OB_Size_RequestRec, width),
                            offsetof(OB_Size_RequestRec, height),
                            offsetof(OB_Size_RequestRec, horiResolution),
                            offsetof(OB_Size_RequestRec, vertResolution)>() &&
              sizeof(OB_Size_RequestRec) == 20);

namespace {

// Saturates instead of wrapping, so a 64-bit intermediate outside the 32-bit range becomes the
// nearest limit and keeps its sign.
inline OB_Int32 Clamp32(OB_Int64 v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<OB_Int32>(v);
}

// Multiples of 64 (26.6 whole pixels), computed without wrapping.
inline OB_Int32 PixFloor(OB_Int32 v) { return v & -64; }
// Adding 63 before masking takes any fraction up to the next pixel: 65 becomes 128, while 64 stays
// 64. The sum is made in 64 bits because it could pass INT32_MAX.
inline OB_Int32 PixCeil(OB_Int32 v) { return Clamp32((static_cast<OB_Int64>(v) + 63) & -64); }
// Rounds to the nearest pixel with halves going up, also below zero: 95 gives 64, 96 gives 128 and
// -96 gives -64.
inline OB_Int32 PixRound(OB_Int32 v) { return Clamp32((static_cast<OB_Int64>(v) + 32) & -64); }

// Whole pixels per EM of a 26.6 dimension, kept within the 16-bit field.
inline OB_UInt16 PixelsPerEM(OB_Int32 v) {
  // Half a pixel is added before the shift, so 800 (12.5 pixels) gives 832 >> 6 = 13.
  OB_Int64 ppem = (static_cast<OB_Int64>(v) + 32) >> 6;
  return static_cast<OB_UInt16>(ppem < 0 ? 0 : ppem > 0xFFFF ? 0xFFFF : ppem);
}

// Takes a 64-bit value so that callers can pass the difference of two 32-bit metrics without
// overflow, and so that negating INT32_MIN is well defined.
inline OB_Int32 Abs32(OB_Int64 v) { return Clamp32(v < 0 ? -v : v); }

}  // namespace

// Turns a requested dimension into 26.6 pixels. With a resolution the value is in 26.6 points, 72
// to the inch, and 36 is half the divisor, for rounding: 12 points at 96 dpi is (768 * 96 + 36) /
// 72 = 1024, or 16 pixels. With resolution 0 the value is taken as pixels already and returned
// unchanged.
OB_Int32 OB_Size_RequestedDimension(OB_Int32 value, OB_UInt32 resolution) {
  if (!resolution) return value;
  return Clamp32((static_cast<OB_Int64>(value) * resolution + 36) / 72);
}

// ---- size objects ---------------------------------------------------------------------

OB_Error KZ_OB_New_Size(OB_Face face, OB_Size* asize) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!asize) return OB_Err_Invalid_Size_Handle;
  OB_Driver driver = face->driver;
  if (!driver) return OB_Err_Invalid_Driver_Handle;
  *asize = nullptr;

  const OB_Driver_Class* clazz = driver->clazz;
  OB_Memory memory = face->memory;
  OB_Error error = OB_Err_Ok;
  OB_Int32 object_size = clazz->size_object_size;
  // The driver's size record starts with OB_SizeRec, so its declared size is raised to at least
  // that much; a class that leaves the field at 0 still gets a full base record.
  if (object_size < static_cast<OB_Int32>(sizeof(OB_SizeRec)))
    object_size = static_cast<OB_Int32>(sizeof(OB_SizeRec));
  OB_Size size = static_cast<OB_Size>(OB_Memory_AllocZeroed(memory, object_size, &error));
  if (error) return error;
  // The list node is allocated before the driver's init_size runs. That leaves init_size as the
  // last step that can fail, so no path here has to undo a successful driver initialisation.
  OB_ListNode node = ob::New<OB_ListNodeRec>(memory, &error);
  if (error) {
    OB_Memory_Free(memory, size);
    return error;
  }
  // The face link must be set before init_size, which receives nothing but the size and can reach
  // the face through it.
  size->face = face;
  size->internal = nullptr;
  if (clazz->init_size) error = clazz->init_size(size);
  if (error) {
    OB_Memory_Free(memory, node);
    OB_Memory_Free(memory, size);
    return error;
  }
  node->data = size;
  // The size joins the face's list only once it is fully set up. It does not become the active
  // size here; that takes KZ_OB_Activate_Size.
  KZ_OB_List_Add(&face->sizes_list, node);
  *asize = size;
  return OB_Err_Ok;
}

// Frees a size without touching the face's list or face->size, so the caller must have unlinked it
// first, as KZ_OB_Done_Size does. The host's finalizer runs first, while the driver's data still
// exists, then the driver's done_size, and the memory goes last.
void OB_Size_Destroy(OB_Size size) {
  OB_Face face = size->face;
  OB_Memory memory = face->memory;
  if (size->generic.finalizer) size->generic.finalizer(size);
  if (face->driver->clazz->done_size) face->driver->clazz->done_size(size);
  OB_Memory_Free(memory, size->internal);
  OB_Memory_Free(memory, size);
}

OB_Error KZ_OB_Done_Size(OB_Size size) {
  if (!size) return OB_Err_Invalid_Size_Handle;
  OB_Face face = size->face;
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!face->driver) return OB_Err_Invalid_Driver_Handle;
  // The lookup doubles as a membership check: a size that is not in its face's list is refused
  // before anything is changed.
  OB_ListNode node = KZ_OB_List_Find(&face->sizes_list, size);
  if (!node) return OB_Err_Invalid_Size_Handle;

  KZ_OB_List_Remove(&face->sizes_list, node);
  OB_Memory_Free(face->memory, node);
  // If the active size is being removed, the head of the remaining list takes over, or null when
  // none is left. This happens before the destroy call, so face->size does not point at freed
  // memory.
  if (face->size == size) {
    face->size =
        face->sizes_list.head ? static_cast<OB_Size>(face->sizes_list.head->data) : nullptr;
  }
  OB_Size_Destroy(size);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Activate_Size(OB_Size size) {
  if (!size || !size->face || !size->face->driver) return OB_Err_Invalid_Argument;
  // Only the pointer changes. Each size keeps its own metrics, so switching back to an earlier
  // size needs no new request.
  size->face->size = size;
  return OB_Err_Ok;
}

// ---- scaling ---------------------------------------------------------------------------

void OB_Size_ScaleFaceMetrics(OB_Face face, OB_Size_Metrics* metrics) {
  // The ascender is rounded up and the descender down, so the rounded extent still covers the
  // scaled one: 10.2 pixels becomes 11 and -2.3 becomes -3. Height and advance go to the nearest
  // pixel. Both scales must be set before this call.
  metrics->ascender = PixCeil(KZ_OB_MulFix(face->ascender, metrics->y_scale));
  metrics->descender = PixFloor(KZ_OB_MulFix(face->descender, metrics->y_scale));
  metrics->height = PixRound(KZ_OB_MulFix(face->height, metrics->y_scale));
  metrics->max_advance = PixRound(KZ_OB_MulFix(face->max_advance_width, metrics->x_scale));
}

// Fills the active size's metrics from a request, without consulting the driver. The face must
// have an active size. The request type picks the font-unit extent (w, h) that is to fill the
// requested dimensions; the scales follow from that ratio, and the ppem values and face metrics
// from the scales.
void OB_Size_ComputeRequest(OB_Face face, OB_Size_Request req) {
  OB_Size_Metrics* metrics = &face->size->metrics;

  // Without outlines there is nothing to scale: the metrics are cleared, ppem included, and the
  // scales set to 1.0 in 16.16.
  if (!(face->face_flags & OB_FACE_FLAG_SCALABLE)) {
    *metrics = {};
    metrics->x_scale = 0x10000;
    metrics->y_scale = 0x10000;
    return;
  }

  OB_Int32 w = 0, h = 0;
  OB_Int32 scaled_w = 0, scaled_h = 0;
  switch (req->type) {
    case OB_SIZE_REQUEST_TYPE_NOMINAL:
      w = h = face->units_per_EM;
      break;
    case OB_SIZE_REQUEST_TYPE_REAL_DIM:
      w = h = Abs32(static_cast<OB_Int64>(face->ascender) - face->descender);
      break;
    case OB_SIZE_REQUEST_TYPE_BBOX:
      w = Abs32(static_cast<OB_Int64>(face->bbox.xMax) - face->bbox.xMin);
      h = Abs32(static_cast<OB_Int64>(face->bbox.yMax) - face->bbox.yMin);
      break;
    case OB_SIZE_REQUEST_TYPE_CELL:
      w = Abs32(face->max_advance_width);
      h = Abs32(static_cast<OB_Int64>(face->ascender) - face->descender);
      break;
    case OB_SIZE_REQUEST_TYPE_SCALES:
      // The request carries the 16.16 scales themselves here, not dimensions, so resolutions play
      // no part. A zero scale is copied from the other axis.
      metrics->x_scale = req->width;
      metrics->y_scale = req->height;
      if (!metrics->x_scale) metrics->x_scale = metrics->y_scale;
      if (!metrics->y_scale) metrics->y_scale = metrics->x_scale;
      break;
    default:
      return;
  }

  if (req->type != OB_SIZE_REQUEST_TYPE_SCALES) {
    scaled_w = OB_Size_RequestedDimension(req->width, req->horiResolution);
    scaled_h = OB_Size_RequestedDimension(req->height, req->vertResolution);
    if (req->width) {
      metrics->x_scale = KZ_OB_DivFix(scaled_w, w);
      if (req->height) {
        metrics->y_scale = KZ_OB_DivFix(scaled_h, h);
        // A cell request must fit in both directions, so the smaller of the two scales is used for
        // both and the glyph proportions are kept.
        if (req->type == OB_SIZE_REQUEST_TYPE_CELL) {
          if (metrics->y_scale > metrics->x_scale)
            metrics->y_scale = metrics->x_scale;
          else
            metrics->x_scale = metrics->y_scale;
        }
      } else {
        metrics->y_scale = metrics->x_scale;
        // The missing height follows from the width in the proportion h : w. For a nominal request
        // w equals h, so both ppem values come out the same.
        scaled_h = KZ_OB_MulDiv(scaled_w, h, w);
      }
    } else {
      metrics->x_scale = metrics->y_scale = KZ_OB_DivFix(scaled_h, h);
      scaled_w = KZ_OB_MulDiv(scaled_h, w, h);
    }
  }

  // For the other types the requested dimensions do not describe the EM, so the ppem values are
  // taken from the scaled EM instead. Example: a real-dimension request for 12 pixels on a face
  // with 1000 units per EM and an ascender-to-descender span of 1200 gives a scale of 768 / 1200 =
  // 0.64, an EM of 640 and so 10 ppem.
  if (req->type != OB_SIZE_REQUEST_TYPE_NOMINAL) {
    scaled_w = KZ_OB_MulFix(face->units_per_EM, metrics->x_scale);
    scaled_h = KZ_OB_MulFix(face->units_per_EM, metrics->y_scale);
  }
  metrics->x_ppem = PixelsPerEM(scaled_w);
  metrics->y_ppem = PixelsPerEM(scaled_h);
  OB_Size_ScaleFaceMetrics(face, metrics);
}

// Sets the active size's metrics from one bitmap strike. The index is not checked here;
// KZ_OB_Select_Size checks it before calling.
void OB_Size_UseStrike(OB_Face face, OB_Int32 strike_index) {
  OB_Size_Metrics* metrics = &face->size->metrics;
  const OB_Bitmap_Size* bsize = &face->available_sizes[strike_index];

  metrics->x_ppem = PixelsPerEM(bsize->x_ppem);
  metrics->y_ppem = PixelsPerEM(bsize->y_ppem);
  // A face that also has outlines gets scales that match the strike's ppem, so that outline
  // metrics agree with the bitmaps.
  if (face->face_flags & OB_FACE_FLAG_SCALABLE) {
    metrics->x_scale = KZ_OB_DivFix(bsize->x_ppem, face->units_per_EM);
    metrics->y_scale = KZ_OB_DivFix(bsize->y_ppem, face->units_per_EM);
    OB_Size_ScaleFaceMetrics(face, metrics);
  } else {
    metrics->x_scale = 0x10000;
    metrics->y_scale = 0x10000;
    // With no outline metrics to scale, the strike's own numbers stand in. The ppem fields of a
    // strike are already 26.6, while its height is in whole pixels and needs the factor 64.
    metrics->ascender = bsize->y_ppem;
    metrics->descender = 0;
    metrics->height = static_cast<OB_Pos>(bsize->height) * 64;
    metrics->max_advance = bsize->x_ppem;
  }
}

OB_Error OB_Face_MatchStrike(OB_Face face, OB_Size_Request req, bool ignore_width,
                             OB_UInt32* aindex) {
  if (!(face->face_flags & OB_FACE_FLAG_FIXED_SIZES)) return OB_Err_Invalid_Face_Handle;
  // Strikes are compared by their ppem, which corresponds to a nominal request; other types are
  // refused.
  if (req->type != OB_SIZE_REQUEST_TYPE_NOMINAL) return OB_Err_Unimplemented_Feature;

  OB_Int32 w = OB_Size_RequestedDimension(req->width, req->horiResolution);
  OB_Int32 h = OB_Size_RequestedDimension(req->height, req->vertResolution);
  if (req->width && !req->height)
    h = w;
  else if (!req->width && req->height)
    w = h;
  w = PixRound(w);
  h = PixRound(h);

  if (!face->available_sizes) return OB_Err_Invalid_Pixel_Size;
  for (OB_Int32 i = 0; i < face->num_fixed_sizes; i++) {
    const OB_Bitmap_Size* bsize = &face->available_sizes[i];
    // Both sides are rounded to whole pixels before comparing, so a strike of 12.2 ppem answers a
    // request for 12. The first match in table order wins, and *aindex is written only on a match.
    if (PixRound(bsize->y_ppem) != h) continue;
    if (ignore_width || PixRound(bsize->x_ppem) == w) {
      *aindex = static_cast<OB_UInt32>(i);
      return OB_Err_Ok;
    }
  }
  return OB_Err_Invalid_Pixel_Size;
}

#if OMBREL_LEVEL_LEGACY

// ---- character and pixel sizes (the older driver class) ---------------------------------
//
// The core scales the active size itself and then hands the size to the driver's
// set_char_sizes or set_pixel_sizes entry, whose result is the call's.

namespace {

// Whole pixels per EM, kept within the 16-bit field.
inline OB_UInt16 ClampPixels(OB_Int64 pixels) {
  return static_cast<OB_UInt16>(pixels < 0 ? 0 : pixels > 0xFFFF ? 0xFFFF : pixels);
}

// Scales from the pixels per EM and the face metrics rounded to the pixel grid.
void ScaleLegacySize(OB_Face face, OB_Size_Metrics* metrics) {
  metrics->x_scale = 0x10000;
  metrics->y_scale = 0x10000;
  // Bitmap-only faces keep the unit scales, and the vertical metrics and max_advance stay as they
  // were.
  if (!(face->face_flags & OB_FACE_FLAG_SCALABLE)) return;
  // The scale is derived from the whole-pixel ppem, not from the requested fraction: 12.4 pixels
  // scales exactly like 12. Multiplying by 64 turns the ppem into 26.6.
  metrics->x_scale = KZ_OB_DivFix(metrics->x_ppem * 64, face->units_per_EM);
  metrics->y_scale = KZ_OB_DivFix(metrics->y_ppem * 64, face->units_per_EM);
  metrics->ascender = PixRound(KZ_OB_MulFix(face->ascender, metrics->y_scale));
  metrics->descender = PixRound(KZ_OB_MulFix(face->descender, metrics->y_scale));
  metrics->height = PixRound(KZ_OB_MulFix(face->height, metrics->y_scale));
  metrics->max_advance = PixRound(KZ_OB_MulFix(face->max_advance_width, metrics->x_scale));
}

// Pixels per EM of a character dimension (26.6 points) at a resolution.
inline OB_UInt16 CharPixels(OB_F26Dot6 dimension, OB_UInt32 resolution) {
  // The product is made in 64 bits and the division by 72 truncates; rounding to a whole pixel
  // follows. 10 points at 96 dpi is 96 * 640 / 72 = 853, which gives 13 pixels.
  const OB_Int64 scaled = static_cast<OB_Int64>(resolution) * dimension / 72;
  return ClampPixels(((scaled + 32) & -64) >> 6);
}

}  // namespace

OB_Error KZ_OB_Set_Char_Size(OB_Face face, OB_F26Dot6 char_width, OB_F26Dot6 char_height,
                             OB_UInt32 horz_resolution, OB_UInt32 vert_resolution) {
  if (!face || !face->size || !face->driver) return OB_Err_Invalid_Face_Handle;
  if (!char_width)
    char_width = char_height;
  else if (!char_height)
    char_height = char_width;
  // Each missing resolution becomes 72 by itself here, whereas the request-based version in the
  // other branch first copies it from the other axis.
  if (!horz_resolution) horz_resolution = 72;
  if (!vert_resolution) vert_resolution = 72;
  if (char_width < 64) char_width = 64;
  if (char_height < 64) char_height = 64;

  OB_Size_Metrics* metrics = &face->size->metrics;
  metrics->x_ppem = CharPixels(char_width, horz_resolution);
  metrics->y_ppem = CharPixels(char_height, vert_resolution);
  ScaleLegacySize(face, metrics);

  const OB_Driver_Class* clazz = face->driver->clazz;
  // The metrics are already stored when the driver is called, so they remain changed even if it
  // reports an error.
  if (!clazz->set_char_sizes) return OB_Err_Ok;
  return clazz->set_char_sizes(face->size, char_width, char_height, horz_resolution,
                               vert_resolution);
}

OB_Error KZ_OB_Set_Pixel_Sizes(OB_Face face, OB_UInt32 pixel_width, OB_UInt32 pixel_height) {
  if (!face || !face->size || !face->driver) return OB_Err_Invalid_Face_Handle;
  if (!pixel_width)
    pixel_width = pixel_height;
  else if (!pixel_height)
    pixel_height = pixel_width;
  // After the copying above, a zero width means both were zero, and the size becomes one pixel.
  if (!pixel_width) pixel_width = pixel_height = 1;
  // Pixels per EM are 16-bit fields.
  pixel_width = ClampPixels(pixel_width);
  pixel_height = ClampPixels(pixel_height);

  OB_Size_Metrics* metrics = &face->size->metrics;
  metrics->x_ppem = static_cast<OB_UInt16>(pixel_width);
  metrics->y_ppem = static_cast<OB_UInt16>(pixel_height);
  ScaleLegacySize(face, metrics);

  const OB_Driver_Class* clazz = face->driver->clazz;
  if (!clazz->set_pixel_sizes) return OB_Err_Ok;
  return clazz->set_pixel_sizes(face->size, pixel_width, pixel_height);
}

#else

// ---- requests ----------------------------------------------------------------------------

OB_Error KZ_OB_Select_Size(OB_Face face, OB_Int32 strike_index) {
  if (!face || !(face->face_flags & OB_FACE_FLAG_FIXED_SIZES)) return OB_Err_Invalid_Face_Handle;
  if (strike_index < 0 || strike_index >= face->num_fixed_sizes || !face->available_sizes)
    return OB_Err_Invalid_Argument;
  if (!face->size) return OB_Err_Invalid_Size_Handle;
  const OB_Driver_Class* clazz = face->driver->clazz;
  // A driver with its own select_size takes over completely and has to fill in the metrics itself;
  // OB_Size_UseStrike is the fallback.
  if (clazz->select_size)
    return clazz->select_size(face->size, static_cast<OB_UInt32>(strike_index));
  OB_Size_UseStrike(face, strike_index);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Request_Size(OB_Face face, OB_Size_Request req) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!req || req->width < 0 || req->height < 0 || req->type < OB_SIZE_REQUEST_TYPE_NOMINAL ||
      req->type > OB_SIZE_REQUEST_TYPE_SCALES)
    return OB_Err_Invalid_Argument;
  if (!face->size) return OB_Err_Invalid_Size_Handle;

  const OB_Driver_Class* clazz = face->driver->clazz;
  // The driver's request_size comes first and its result is final, so neither strike matching nor
  // the generic scaling runs after it.
  if (clazz->request_size) return clazz->request_size(face->size, req);

  // A bitmap-only face cannot be scaled, so the request must match a strike in both width and
  // height. Going through KZ_OB_Select_Size gives the driver's select_size its turn.
  if (!(face->face_flags & OB_FACE_FLAG_SCALABLE) &&
      (face->face_flags & OB_FACE_FLAG_FIXED_SIZES)) {
    OB_UInt32 strike_index = 0;
    OB_Error error = OB_Face_MatchStrike(face, req, false, &strike_index);
    if (error) return error;
    return KZ_OB_Select_Size(face, static_cast<OB_Int32>(strike_index));
  }
  OB_Size_ComputeRequest(face, req);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Set_Char_Size(OB_Face face, OB_F26Dot6 char_width, OB_F26Dot6 char_height,
                             OB_UInt32 horz_resolution, OB_UInt32 vert_resolution) {
  if (!char_width)
    char_width = char_height;
  else if (!char_height)
    char_height = char_width;
  if (!horz_resolution)
    horz_resolution = vert_resolution;
  else if (!vert_resolution)
    vert_resolution = horz_resolution;
  // The minimum of one point is applied after the zero values are filled in; the other way round,
  // a zero width would become 64 instead of taking over the height.
  if (char_width < 64) char_width = 64;
  if (char_height < 64) char_height = 64;
  // The horizontal resolution can be zero here only if both were, and 72 dpi makes one point equal
  // one pixel.
  if (!horz_resolution) horz_resolution = vert_resolution = 72;

  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_NOMINAL, char_width, char_height, horz_resolution,
                            vert_resolution};
  return KZ_OB_Request_Size(face, &req);
}

OB_Error KZ_OB_Set_Pixel_Sizes(OB_Face face, OB_UInt32 pixel_width, OB_UInt32 pixel_height) {
  if (!pixel_width)
    pixel_width = pixel_height;
  else if (!pixel_height)
    pixel_height = pixel_width;
  if (!pixel_width) pixel_width = 1;
  if (!pixel_height) pixel_height = 1;
  // The limit keeps the shift below in range: 0xFFFF << 6 is 4194240, which fits a signed 32-bit
  // dimension.
  if (pixel_width >= 0xFFFF) pixel_width = 0xFFFF;
  if (pixel_height >= 0xFFFF) pixel_height = 0xFFFF;

  // Zero resolutions tell OB_Size_RequestedDimension that these 26.6 values are pixels, not
  // points.
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_NOMINAL, static_cast<OB_Int32>(pixel_width << 6),
                            static_cast<OB_Int32>(pixel_height << 6), 0, 0};
  return KZ_OB_Request_Size(face, &req);
}

#endif

// ---- kerning -------------------------------------------------------------------------------

OB_Error KZ_OB_Get_Kerning(OB_Face face, OB_UInt32 left_glyph, OB_UInt32 right_glyph,
                           OB_UInt32 kern_mode, OB_Vector* akerning) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!akerning) return OB_Err_Invalid_Argument;
  akerning->x = 0;
  akerning->y = 0;
  const OB_Driver_Class* clazz = face->driver ? face->driver->clazz : nullptr;
  // A driver without kerning is no error: the caller gets the zero vector set above.
  if (!clazz || !clazz->get_kerning) return OB_Err_Ok;
  // Scaling needs the active size.
  if (kern_mode != OB_KERNING_UNSCALED && !face->size) return OB_Err_Invalid_Size_Handle;

  OB_Error error = clazz->get_kerning(face, left_glyph, right_glyph, akerning);
  // Unscaled kerning is returned as the driver gave it, which is why that mode works without an
  // active size.
  if (error || kern_mode == OB_KERNING_UNSCALED) return error;

  const OB_Size_Metrics& metrics = face->size->metrics;
  akerning->x = KZ_OB_MulFix(akerning->x, metrics.x_scale);
  akerning->y = KZ_OB_MulFix(akerning->y, metrics.y_scale);
  if (kern_mode == OB_KERNING_UNFITTED) return OB_Err_Ok;

  // Kerning is damped at small sizes, where whole-pixel rounding would exaggerate it.
  if (metrics.x_ppem < 25) akerning->x = KZ_OB_MulDiv(akerning->x, metrics.x_ppem, 25);
  // Example for either axis at 12 ppem: a scaled value of 40 becomes 40 * 12 / 25 = 19 and rounds
  // to 0, where the undamped 40 would round to a full pixel of 64.
  if (metrics.y_ppem < 25) akerning->y = KZ_OB_MulDiv(akerning->y, metrics.y_ppem, 25);
  akerning->x = PixRound(akerning->x);
  akerning->y = PixRound(akerning->y);
  return OB_Err_Ok;
}

// ---- vertical metrics ------------------------------------------------------------------------

void OB_Metrics_FillVertical(OB_Glyph_Metrics* metrics, OB_Pos advance) {
  // Held in 64 bits so that the subtraction and the factor 12 below cannot wrap.
  OB_Int64 height = metrics->height;
  if (metrics->horiBearingY < 0) {
    if (height < metrics->horiBearingY) height = metrics->horiBearingY;
  } else if (metrics->horiBearingY > 0) {
    height -= metrics->horiBearingY;
  }
  // A missing advance becomes 1.2 times the adjusted height, and half of the difference goes above
  // the glyph: height 640 with horiBearingY 512 leaves 128, so the advance is 153 and vertBearingY
  // is (153 - 128) / 2 = 12.
  if (!advance) advance = Clamp32(height * 12 / 10);
  metrics->vertBearingX =
      Clamp32(static_cast<OB_Int64>(metrics->horiBearingX) - metrics->horiAdvance / 2);
  metrics->vertBearingY = Clamp32((advance - height) / 2);
  metrics->vertAdvance = advance;
}
