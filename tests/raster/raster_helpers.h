// Outline and bitmap builders shared by the scan-converter tests.
#ifndef OMBREL_TESTS_RASTER_RASTER_HELPERS_H
#define OMBREL_TESTS_RASTER_RASTER_HELPERS_H

#include <cstring>
#include <vector>

#include "ombrel/raster.h"
#include "raster/raster_internal.h"
#include "support/test_memory.h"

namespace rtest {

// An outline that owns its arrays. Points are in 26.6.
struct Shape {
  std::vector<OB_Vector> points;
  std::vector<OB_Byte> tags;
  std::vector<OB_Int16> contours;
  OB_Int32 flags = 0;

  // Adds a contour of on-curve points (x, y pairs in 26.6).
  Shape& Poly(std::initializer_list<OB_Pos> xy) {
    std::vector<OB_Pos> v(xy);
    for (size_t i = 0; i + 1 < v.size(); i += 2) Add(v[i], v[i + 1], OB_CURVE_TAG_ON);
    return Close();
  }
  // Axis-aligned rectangle; ccw = counter-clockwise.
  Shape& Rect(OB_Pos x0, OB_Pos y0, OB_Pos x1, OB_Pos y1, bool ccw = false) {
    if (ccw) return Poly({x0, y0, x1, y0, x1, y1, x0, y1});
    return Poly({x0, y0, x0, y1, x1, y1, x1, y0});
  }
  // Circle of eight conic arcs around (cx, cy), radius r (26.6).
  Shape& Circle(double cx, double cy, double r) {
    const double k = 0.41421356;  // tan(22.5 degrees)
    const double on[8][2] = {{1, 0},  {0.7071, 0.7071},   {0, 1},  {-0.7071, 0.7071},
                             {-1, 0}, {-0.7071, -0.7071}, {0, -1}, {0.7071, -0.7071}};
    const double off[8][2] = {{1, k},   {k, 1},   {-k, 1}, {-1, k},
                              {-1, -k}, {-k, -1}, {k, -1}, {1, -k}};
    for (int i = 0; i < 8; i++) {
      Add(static_cast<OB_Pos>(cx + r * on[i][0]), static_cast<OB_Pos>(cy + r * on[i][1]),
          OB_CURVE_TAG_ON);
      Add(static_cast<OB_Pos>(cx + r * off[i][0]), static_cast<OB_Pos>(cy + r * off[i][1]),
          OB_CURVE_TAG_CONIC);
    }
    return Close();
  }
  Shape& Add(OB_Pos x, OB_Pos y, OB_Byte tag) {
    points.push_back(OB_Vector{x, y});
    tags.push_back(tag);
    return *this;
  }
  Shape& Close() {
    contours.push_back(static_cast<OB_Int16>(points.size() - 1));
    return *this;
  }
  OB_Outline outline() {
    OB_Outline o;
    o.n_contours = static_cast<OB_Int16>(contours.size());
    o.n_points = static_cast<OB_Int16>(points.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    o.flags = flags;
    return o;
  }
};

// A target bitmap that owns its buffer; row 0 of At() is the top row.
struct Bitmap {
  OB_Bitmap bm{};
  std::vector<OB_Byte> data;
  Bitmap(int width, int rows, int pitch, OB_Byte mode) {
    data.assign(static_cast<size_t>(pitch < 0 ? -pitch : pitch) * rows, 0);
    bm.width = width;
    bm.rows = rows;
    bm.pitch = pitch;
    bm.buffer = data.data();
    bm.pixel_mode = mode;
    bm.num_grays = mode == OB_PIXEL_MODE_GRAY ? 256 : 2;
  }
  // Byte of row y counted from the top in memory order of a positive pitch.
  const OB_Byte* Row(int y_from_top) const {
    int p = bm.pitch;
    if (p >= 0) return data.data() + static_cast<size_t>(y_from_top) * p;
    return data.data() + static_cast<size_t>(bm.rows - 1 - y_from_top) * (-p);
  }
  int Gray(int x, int y_from_bottom) const { return Row(bm.rows - 1 - y_from_bottom)[x]; }
  int Mono(int x, int y_from_bottom) const {
    return (Row(bm.rows - 1 - y_from_bottom)[x >> 3] >> (7 - (x & 7))) & 1;
  }
};

// A scan converter bound to a pool of its own.
struct Converter {
  obtest::TestMemory mem;
  const OB_Raster_Funcs* funcs;
  OB_Raster raster = nullptr;
  std::vector<OB_Byte> pool;
  explicit Converter(const OB_Raster_Funcs* f, int pool_size = 16384) : funcs(f) {
    funcs->create(mem.memory(), &raster);
    SetPool(pool_size);
  }
  ~Converter() { funcs->destroy(raster); }
  void SetPool(int size) {
    pool.assign(static_cast<size_t>(size) + 16, 0);
    funcs->reset(raster, pool.data(), size);
  }
  OB_Error Render(OB_Outline* outline, OB_Bitmap* target, OB_Int32 flags) {
    OB_Raster_Params p{};
    p.target = target;
    p.source = outline;
    p.flags = flags;
    return funcs->render(raster, &p);
  }
};

// Renders through the span callback, clipped to `clip`.
inline OB_Error RenderSpans(Converter& cv, OB_Outline* outline, const OB_BBox& clip,
                            OB_SpanFunc spans, void* user) {
  OB_Raster_Params p{};
  p.source = outline;
  p.flags = OB_RASTER_FLAG_AA | OB_RASTER_FLAG_DIRECT | OB_RASTER_FLAG_CLIP;
  p.clip_box = clip;
  p.gray_spans = spans;
  p.user = user;
  return cv.funcs->render(cv.raster, &p);
}

// The bytes (top row first) that the spans of a render clipped to a width x rows
// bitmap store, as the bitmap writer stores them.
inline std::vector<OB_Byte> SpanImage(Converter& cv, OB_Outline* outline, int width, int rows,
                                      OB_Error* error) {
  struct Target {
    std::vector<OB_Byte> data;
    int width, rows;
    static void Spans(OB_Int32 y, OB_Int32 count, const OB_Span* spans, void* user) {
      auto* t = static_cast<Target*>(user);
      for (int i = 0; i < count; i++)
        for (int k = 0; k < spans[i].len; k++)
          t->data[static_cast<size_t>(t->rows - 1 - y) * t->width + spans[i].x + k] =
              spans[i].coverage;
    }
  } t{std::vector<OB_Byte>(static_cast<size_t>(width) * rows), width, rows};
  *error = RenderSpans(cv, outline, OB_BBox{0, 0, width, rows}, Target::Spans, &t);
  return t.data;
}

}  // namespace rtest

#endif
