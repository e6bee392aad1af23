// Arbitrary bytes read as a host's outline (contour ends, tags and points taken as
// they come, coordinates of glyph size or of any 32-bit value) and handed to every
// outline operation: check, walk, boxes, orientation, emboldening, reversal,
// transforms and copies; the gray render into a bitmap and through spans must
// agree byte for byte.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ombrel/ombrel.h"
#include "ombrel/outline.h"

namespace {

constexpr int kMaxPoints = 96;
constexpr int kMaxContours = 12;

// Reads the input front to back; past its end every value is zero.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }
};

struct Sink {
  uint32_t segments = 0;
  OB_Pos sum = 0;
  void Add(const OB_Vector* v) {
    segments++;
    sum = static_cast<OB_Pos>(static_cast<uint32_t>(sum) ^ static_cast<uint32_t>(v->x) ^
                              static_cast<uint32_t>(v->y));
  }
};

int MoveTo(const OB_Vector* to, void* user) {
  static_cast<Sink*>(user)->Add(to);
  return 0;
}
int LineTo(const OB_Vector* to, void* user) {
  static_cast<Sink*>(user)->Add(to);
  return 0;
}
int ConicTo(const OB_Vector* c, const OB_Vector* to, void* user) {
  static_cast<Sink*>(user)->Add(c);
  static_cast<Sink*>(user)->Add(to);
  return 0;
}
int CubicTo(const OB_Vector* c1, const OB_Vector* c2, const OB_Vector* to, void* user) {
  static_cast<Sink*>(user)->Add(c1);
  static_cast<Sink*>(user)->Add(c2);
  static_cast<Sink*>(user)->Add(to);
  // Stop long walks now and then, as a host's callback may.
  return static_cast<Sink*>(user)->segments > 4000 ? 1 : 0;
}

constexpr int kSide = 40;

struct SpanTarget {
  OB_Byte pixels[kSide * kSide];
};

void FillSpans(OB_Int32 y, OB_Int32 count, const OB_Span* spans, void* user) {
  auto* t = static_cast<SpanTarget*>(user);
  for (OB_Int32 i = 0; i < count; i++)
    for (int k = 0; k < spans[i].len; k++) {
      const int x = spans[i].x + k;
      if (x < 0 || x >= kSide || y < 0 || y >= kSide) abort();  // outside the clip box
      t->pixels[(kSide - 1 - y) * kSide + x] = spans[i].coverage;
    }
}

// The outline folded into the bitmap, so that the bitmap path takes its dense
// grid; the span path always fills cell lists. Both must store the same bytes.
void CompareGrayPaths(OB_Library library, const OB_Outline& outline) {
  if (outline.n_points <= 0) return;
  OB_Vector folded[kMaxPoints];
  for (int p = 0; p < outline.n_points; p++)
    folded[p] = {static_cast<OB_Pos>(static_cast<uint32_t>(outline.points[p].x) % (kSide * 64)),
                 static_cast<OB_Pos>(static_cast<uint32_t>(outline.points[p].y) % (kSide * 64))};
  OB_Outline o = outline;
  o.points = folded;
  OB_Byte pixels[kSide * kSide];
  memset(pixels, 0x11, sizeof pixels);
  OB_Bitmap target;
  memset(&target, 0, sizeof target);
  target.rows = target.width = target.pitch = kSide;
  target.buffer = pixels;
  target.num_grays = 256;
  target.pixel_mode = OB_PIXEL_MODE_GRAY;
  const OB_Error by_bitmap = KZ_OB_Outline_Get_Bitmap(library, &o, &target);
  SpanTarget spans;
  memset(spans.pixels, 0x11, sizeof spans.pixels);
  OB_Raster_Params params;
  memset(&params, 0, sizeof params);
  params.flags = OB_RASTER_FLAG_AA | OB_RASTER_FLAG_DIRECT | OB_RASTER_FLAG_CLIP;
  params.clip_box = {0, 0, kSide, kSide};
  params.gray_spans = FillSpans;
  params.user = &spans;
  const OB_Error by_spans = KZ_OB_Outline_Render(library, &o, &params);
  if (by_bitmap != by_spans) abort();
  if (!by_bitmap && memcmp(pixels, spans.pixels, sizeof pixels) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint8_t mode = in.Byte();
  const int n_contours = in.Byte() % (kMaxContours + 1);
  const int n_points = in.Byte() % (kMaxPoints + 1);
  const bool wide = mode & 1;  // coordinates of any 32-bit value, else 16-bit

  OB_Vector points[kMaxPoints];
  OB_Byte tags[kMaxPoints];
  OB_Int16 contours[kMaxContours];
  for (int c = 0; c < n_contours; c++) contours[c] = static_cast<OB_Int16>(in.U16());
  for (int p = 0; p < n_points; p++) tags[p] = in.Byte();
  for (int p = 0; p < n_points; p++) {
    if (wide) {
      points[p].x = static_cast<OB_Pos>(in.U32());
      points[p].y = static_cast<OB_Pos>(in.U32());
    } else {
      points[p].x = static_cast<int16_t>(in.U16());
      points[p].y = static_cast<int16_t>(in.U16());
    }
  }
  OB_Outline outline = {
      static_cast<OB_Int16>(n_contours), static_cast<OB_Int16>(n_points), points, tags, contours,
      static_cast<OB_Int32>(in.Byte())};

  Sink sink;
  const OB_Outline_Funcs funcs = {MoveTo,
                                  LineTo,
                                  ConicTo,
                                  CubicTo,
                                  static_cast<OB_Int32>(mode >> 1 & 7),
                                  static_cast<OB_Pos>(static_cast<int16_t>(in.U16()))};
  KZ_OB_Outline_Check(&outline);
  KZ_OB_Outline_Decompose(&outline, &funcs, &sink);
  OB_BBox box;
  KZ_OB_Outline_Get_CBox(&outline, &box);
  KZ_OB_Outline_Get_BBox(&outline, &box);
  KZ_OB_Outline_Get_Orientation(&outline);

  OB_Library library = nullptr;
  if (!KZ_OB_Init_Ombrel(&library)) {
    OB_Outline copy;
    if (!KZ_OB_Outline_New(library, n_points, n_contours, &copy)) {
      KZ_OB_Outline_Copy(&outline, &copy);
      KZ_OB_Outline_Embolden(&copy, static_cast<OB_Pos>(wide ? in.U32() : in.U16()));
      KZ_OB_Outline_Get_BBox(&copy, &box);
      KZ_OB_Outline_Done(library, &copy);
    }
    OB_Bitmap target;
    memset(&target, 0, sizeof target);
    KZ_OB_Outline_Get_Bitmap(library, &outline, &target);
    CompareGrayPaths(library, outline);
    KZ_OB_Done_Ombrel(library);
  }

  KZ_OB_Outline_Reverse(&outline);
  OB_Matrix m = {static_cast<OB_Fixed>(in.U32()), static_cast<OB_Fixed>(in.U32()),
                 static_cast<OB_Fixed>(in.U32()), static_cast<OB_Fixed>(in.U32())};
  KZ_OB_Outline_Transform(&outline, &m);
  KZ_OB_Outline_Translate(&outline, static_cast<OB_Pos>(in.U32()), static_cast<OB_Pos>(in.U32()));
  KZ_OB_Outline_Get_BBox(&outline, &box);
  KZ_OB_Outline_Get_Orientation(&outline);
  OB_Vector v = {static_cast<OB_Pos>(in.U32()), static_cast<OB_Pos>(in.U32())};
  KZ_OB_Vector_Transform(&v, &m);
  return 0;
}
