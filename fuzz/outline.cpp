// Arbitrary bytes read as a host's outline (contour ends, tags and points taken as
// they come, coordinates of glyph size or of any 32-bit value) and handed to every
// outline operation: check, walk, boxes, orientation, emboldening, reversal,
// transforms and copies.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ombrel/ombrel.h"
#include "ombrel/oboutline.h"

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
  OB_Outline outline = {static_cast<OB_Int16>(n_contours), static_cast<OB_Int16>(n_points),
                        points, tags, contours, static_cast<OB_Int32>(in.Byte())};

  Sink sink;
  const OB_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo,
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
