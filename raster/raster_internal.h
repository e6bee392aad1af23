// Internals shared by the two scan converters and the renderer modules: the raster
// object, the converters' class records, pool constants, the checks of a request,
// bitmap row addressing and the contour walk.
#ifndef OMBREL_RASTER_RASTER_INTERNAL_H
#define OMBREL_RASTER_RASTER_INTERNAL_H

#include <stddef.h>

#include "engine/memory.h"
#include "ombrel/errors.h"
#include "ombrel/module.h"
#include "ombrel/raster.h"

// Raster object of both scan converters (the mono converter leaves band_size 0).
struct OB_RasterRec_ {
  OB_Byte* buffer;       // cell store (anti-aliased) or profile pool (mono)
  OB_Int32 buffer_size;  // bytes (anti-aliased) or 32-bit cells (mono)
  OB_Int32 band_size;    // rows per band (anti-aliased)
  OB_Memory memory;
  void* worker;  // start of the pool
};

extern const OB_Raster_Funcs OB_AA_Raster_Funcs;
extern const OB_Raster_Funcs OB_Mono_Raster_Funcs;

void OB_Raster_Destroy(OB_Raster raster);

namespace ob::raster {

// Bytes of the pool that each converter reserves for its worker record; a pool
// must hold this and 2048 bytes more to be usable.
inline constexpr OB_Int32 kAAWorkerSize = 1632;
inline constexpr OB_Int32 kMonoWorkerSize = 1136;
inline constexpr OB_Int32 kMinPoolExtra = 2048;

// Largest bitmap side (pixels) the renderers accept; larger ones are refused
// before any buffer is sized.
inline constexpr OB_Int64 kMaxBitmapSide = 0xFFFF;

struct Vec {
  OB_Int64 x, y;
};

// Allocates the zeroed raster object of either converter, bound to the memory object.
inline OB_Error NewRaster(OB_Memory memory, OB_Raster* araster) {
  if (!araster) return OB_Err_Invalid_Argument;
  *araster = nullptr;
  OB_Error error = OB_Err_Ok;
  OB_Raster raster = ob::New<OB_RasterRec_>(memory, &error);
  if (error) return error;
  raster->memory = memory;
  *araster = raster;
  return OB_Err_Ok;
}

// A raster without a usable pool: drawing is refused until one is attached.
inline void DetachPool(OB_RasterRec_& raster) {
  raster.worker = nullptr;
  raster.buffer = nullptr;
  raster.buffer_size = 0;
  raster.band_size = 0;
}

// Bytes to skip from p to the next multiple of alignment (a power of two).
inline OB_Int64 Misalignment(const void* p, OB_UInt64 alignment) {
  return static_cast<OB_Int64>((-reinterpret_cast<uintptr_t>(p)) & (alignment - 1));
}

// Checks the contour ends of an outline: each above the previous one (the first
// at least 0) and below n_points, the last n_points - 1. Converters refuse
// anything else before reading a point.
inline bool ContoursValid(const OB_Outline& outline) {
  OB_Int32 previous = -1;
  for (OB_Int32 n = 0; n < outline.n_contours; n++) {
    OB_Int32 end = outline.contours[n];
    if (end <= previous || end >= outline.n_points) return false;
    previous = end;
  }
  return previous == outline.n_points - 1;
}

// The source outline of a request: none, or one that does not describe its
// points, is OB_Err_Invalid_Outline (checked before any point is read). *draw is
// false for an outline without points or contours: nothing is drawn.
inline OB_Error CheckOutline(const OB_Outline* outline, bool* draw) {
  *draw = false;
  if (!outline) return OB_Err_Invalid_Outline;
  if (outline->n_points == 0 || outline->n_contours <= 0) return OB_Err_Ok;
  if (!outline->contours || !outline->points || !outline->tags) return OB_Err_Invalid_Outline;
  if (outline->n_points != outline->contours[outline->n_contours - 1] + 1)
    return OB_Err_Invalid_Outline;
  if (!ContoursValid(*outline)) return OB_Err_Invalid_Outline;
  *draw = true;
  return OB_Err_Ok;
}

// The bitmap target of a request: none, one without a buffer or one of negative
// size gives `invalid` (each converter has its own error for it). *draw is false
// for an empty target: nothing is drawn.
inline OB_Error CheckTarget(const OB_Bitmap* target, OB_Error invalid, bool* draw) {
  *draw = false;
  if (!target) return invalid;
  if (target->width == 0 || target->rows == 0) return OB_Err_Ok;
  if (!target->buffer || target->width < 0 || target->rows < 0) return invalid;
  *draw = true;
  return OB_Err_Ok;
}

// Row y of a bitmap, rows counted from the bottom: a positive pitch stores rows
// from the top down, a negative one from the bottom up (with pitch 0 every row is
// the buffer's start).
inline OB_Byte* BitmapRow(const OB_Bitmap& bitmap, OB_Int64 y) {
  OB_Byte* row = bitmap.buffer - static_cast<ptrdiff_t>(y) * bitmap.pitch;
  if (bitmap.pitch > 0) row += static_cast<ptrdiff_t>(bitmap.rows - 1) * bitmap.pitch;
  return row;
}

// Walks the contours of a checked outline segment by segment, with every point
// read as (p << shift) - delta and implied on-curve points at the midpoints of
// two conic controls (halved toward zero). The sink provides
//   int BeginContour(OB_Byte first_tag), MoveTo(Vec), LineTo(Vec),
//   ConicTo(Vec control, Vec to), CubicTo(Vec c1, Vec c2, Vec to);
// a non-zero result stops the walk and is returned. A bad tag sequence gives
// OB_Err_Invalid_Outline.
// WalkOutlineAt reads every point as ((p - origin) << shift) - delta instead.
template <class Sink>
int WalkOutlineAt(const OB_Outline& outline, OB_Int64 origin_x, OB_Int64 origin_y, int shift,
                  OB_Int64 delta, Sink& sink) {
  const OB_Vector* points = outline.points;
  const OB_Byte* tags = outline.tags;
  auto at = [&](OB_Int32 i) {
    return Vec{((static_cast<OB_Int64>(points[i].x) - origin_x) << shift) - delta,
               ((static_cast<OB_Int64>(points[i].y) - origin_y) << shift) - delta};
  };
  auto mid = [](Vec a, Vec b) { return Vec{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  int error = 0;
  OB_Int32 first = 0;
  for (OB_Int32 n = 0; n < outline.n_contours; n++) {
    OB_Int32 last = outline.contours[n];
    OB_Int32 limit = last;
    Vec v_start = at(first);
    Vec v_last = at(last);
    OB_Int32 point = first;
    int tag = OB_CURVE_TAG(tags[first]);
    if ((error = sink.BeginContour(tags[first])) != 0) return error;
    if (tag == OB_CURVE_TAG_CUBIC) return OB_Err_Invalid_Outline;
    if (tag == OB_CURVE_TAG_CONIC) {
      if (OB_CURVE_TAG(tags[last]) == OB_CURVE_TAG_ON) {
        v_start = v_last;
        limit--;
      } else {
        v_start = mid(v_start, v_last);
      }
      point--;
    }
    if ((error = sink.MoveTo(v_start)) != 0) return error;
    bool closed = false;
    while (point < limit && !closed) {
      point++;
      tag = OB_CURVE_TAG(tags[point]);
      if (tag == OB_CURVE_TAG_ON) {
        if ((error = sink.LineTo(at(point))) != 0) return error;
      } else if (tag == OB_CURVE_TAG_CONIC) {
        Vec control = at(point);
        for (;;) {
          if (point >= limit) {
            if ((error = sink.ConicTo(control, v_start)) != 0) return error;
            closed = true;
            break;
          }
          point++;
          Vec next = at(point);
          tag = OB_CURVE_TAG(tags[point]);
          if (tag == OB_CURVE_TAG_ON) {
            if ((error = sink.ConicTo(control, next)) != 0) return error;
            break;
          }
          if (tag != OB_CURVE_TAG_CONIC) return OB_Err_Invalid_Outline;
          if ((error = sink.ConicTo(control, mid(control, next))) != 0) return error;
          control = next;
        }
      } else {
        if (point + 1 > limit || OB_CURVE_TAG(tags[point + 1]) != OB_CURVE_TAG_CUBIC)
          return OB_Err_Invalid_Outline;
        Vec c1 = at(point);
        Vec c2 = at(point + 1);
        point += 2;
        if (point <= limit) {
          if ((error = sink.CubicTo(c1, c2, at(point))) != 0) return error;
        } else {
          if ((error = sink.CubicTo(c1, c2, v_start)) != 0) return error;
          closed = true;
        }
      }
    }
    if (!closed && (error = sink.LineTo(v_start)) != 0) return error;
    first = last + 1;
  }
  return 0;
}

template <class Sink>
int WalkOutline(const OB_Outline& outline, int shift, OB_Int64 delta, Sink& sink) {
  return WalkOutlineAt(outline, 0, 0, shift, delta, sink);
}

// Renders `outline`, less (x_min, y_min) (26.6, multiples of 64), into `target` in
// 8-bit gray as the anti-aliased converter renders the outline moved by that
// amount: for the renderer modules, whose grid-fitted box starting at (x_min,
// y_min) is `width` by `rows` pixels and lies in the target. Neither the outline
// nor its box is taken again.
OB_Error AA_Render_Placed(OB_Raster raster, const OB_Outline* outline, const OB_Bitmap* target,
                          OB_Int64 x_min, OB_Int64 y_min, OB_Int64 width, OB_Int64 rows);

}  // namespace ob::raster

#endif
