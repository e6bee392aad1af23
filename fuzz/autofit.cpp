// The auto-fitter on arbitrary input. The first byte chooses the road:
// odd: the rest is a font, opened with the auto-fitter registered, and its first
//   glyphs are loaded with the auto-hinter forced at a few sizes and targets;
// even: the rest describes one outline and the metrics it is fitted with (units
//   per EM, scale, render mode, standard widths, blue zones), fitted by the latin
//   and the CJK routines directly.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "autofit/scripts.h"
#include "engine/module_classes.h"
#include "fuzz/fuzz_host.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"

namespace {

// Turns each input into auto-fitter work by one of two routes, picked by the low bit of its first
// byte. The font route builds a library for that input and tears it down again, going through the
// public face calls. The outline route reads numbers off the front of the data in a fixed order,
// and the bytes left over become points. Both script classes then fit copies of the same metrics,
// scaler and outline, so neither sees what the other changed.
constexpr OB_Int32 kMaxGlyphs = 40;
constexpr size_t kMaxPoints = 600;

void FuzzFace(const uint8_t* data, size_t size) {
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return;
  KZ_OB_Add_Default_Modules(library);
  if (KZ_OB_Add_Module(library, &af_autofitter_module_class)) {
    KZ_OB_Done_Library(library);
    return;
  }
  OB_Face face = nullptr;
  if (!KZ_OB_New_Memory_Face(library, data, static_cast<OB_Int32>(size), 0, &face)) {
    const OB_Int32 count = face->num_glyphs < kMaxGlyphs ? face->num_glyphs : kMaxGlyphs;
    for (OB_UInt32 ppem : {7u, 16u, 41u}) {
      if (KZ_OB_Set_Pixel_Sizes(face, 0, ppem)) continue;
      for (OB_Int32 target :
           {OB_LOAD_TARGET_NORMAL, OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO, OB_LOAD_TARGET_LCD}) {
        for (OB_Int32 g = 0; g < count; g++)
          KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g),
                           OB_LOAD_FORCE_AUTOHINT | OB_LOAD_RENDER | target);
      }
    }
    KZ_OB_Done_Face(face);
  }
  KZ_OB_Done_Library(library);
}

// Consumes the input from the front and yields zeros once it runs out, so a short input still
// gives a complete set of metrics and callers need no length checks.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t Byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  // Narrowing to 16 bits before the signed cast gives negative values: two 0xFF bytes read as -1,
  // not 65535.
  int32_t S16() { return static_cast<int16_t>(static_cast<uint16_t>(Byte() << 8 | Byte())); }
  uint32_t U32() { return Byte() << 24 | Byte() << 16 | Byte() << 8 | Byte(); }
};

// The metrics and scaler arrive by value and the outline is copied below, because the routines get
// writable pointers to them and the caller passes the same originals twice.
void Fit(const AF_Script_ClassRec& clazz, AF_LatinMetricsRec metrics, AF_ScalerRec scaler,
         const std::vector<OB_Vector>& points, const std::vector<OB_Byte>& tags,
         const std::vector<OB_Int16>& ends) {
  std::vector<OB_Vector> work = points;
  std::vector<OB_Byte> work_tags = tags;
  std::vector<OB_Int16> work_ends = ends;
  OB_Outline outline = {};
  outline.n_points = static_cast<OB_Int16>(work.size());
  outline.n_contours = static_cast<OB_Int16>(work_ends.size());
  // The outline only borrows the vectors' storage, so they must not grow until the hints have been
  // applied.
  outline.points = work.data();
  outline.tags = work_tags.data();
  outline.contours = work_ends.data();

  metrics.root.clazz = &clazz;
  AF_GlyphHintsRec hints;
  AF_Hints_Setup(&hints, fuzz_host::Memory());
  clazz.script_metrics_scale(&metrics.root, &scaler);
  clazz.script_hints_init(&hints, &metrics.root);
  clazz.script_hints_apply(&hints, &outline, &metrics.root);
  AF_Hints_Release(&hints);
}

void FuzzOutline(const uint8_t* data, size_t size) {
  Reader r = {data, size};
  AF_ScalerRec scaler = {};
  scaler.render_mode = r.Byte() % 5;
  AF_LatinMetricsRec metrics = {};
  // Adding 16 keeps the units per EM from being zero; the range is 16 to 65551.
  metrics.units_per_em = (static_cast<uint32_t>(r.Byte()) << 8 | r.Byte()) + 16;
  // Clearing the top bit keeps both scales non-negative. Each axis then shifts by its own 0 to 15
  // bits, so 0x10000 shifted by 4 gives 0x1000 and the two can differ widely.
  const uint32_t scale = r.U32() & 0x7FFFFFFF;
  scaler.x_scale = static_cast<OB_Fixed>(scale >> (r.Byte() & 15));
  scaler.y_scale = static_cast<OB_Fixed>(scale >> (r.Byte() & 15));
  // The remainder keeps its sign, so deltas run from -63 to 63: -100 becomes -36.
  scaler.x_delta = r.S16() % 64;
  scaler.y_delta = r.S16() % 64;
  for (AF_LatinAxisRec& axis : metrics.axis) {
    axis.width_count = static_cast<OB_Int32>(r.Byte() % (kAFLatinMaxWidths + 1));
    for (OB_Int32 i = 0; i < axis.width_count; i++) axis.widths[i].org = r.S16();
    AF_Order_Widths(axis.width_count, axis.widths);
    // The standard width is whichever entry the ordering call leaves first. With no widths it is
    // 50, which makes the edge threshold 10.
    axis.standard_width = axis.width_count ? axis.widths[0].org : 50;
    axis.edge_distance_threshold = axis.standard_width / 5;
  }
  AF_LatinAxisRec& vertical = metrics.axis[AF_DIMENSION_VERT];
  vertical.blue_count = static_cast<OB_Int32>(r.Byte() % (kAFLatinMaxBlues + 1));
  for (OB_Int32 i = 0; i < vertical.blue_count; i++) {
    vertical.blues[i].ref.org = r.S16();
    vertical.blues[i].shoot.org = r.S16();
    vertical.blues[i].flags = r.Byte() & (AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ADJUSTMENT);
  }

  // Points: x, y (16 bits each) and a tag byte whose bit 7 ends a contour.
  std::vector<OB_Vector> points;
  std::vector<OB_Byte> tags;
  std::vector<OB_Int16> ends;
  // A point takes five bytes, so a shorter tail is dropped rather than padded with zeros.
  while (r.n >= 5 && points.size() < kMaxPoints) {
    const OB_Pos x = r.S16(), y = r.S16();
    const uint32_t tag = r.Byte();
    points.push_back({x, y});
    // The same byte gives the point type and the contour end: 0x80 is 128, which leaves 2 modulo
    // 3, a cubic point that also closes its contour.
    tags.push_back(static_cast<OB_Byte>(tag % 3 == 0   ? OB_CURVE_TAG_ON
                                        : tag % 3 == 1 ? OB_CURVE_TAG_CONIC
                                                       : OB_CURVE_TAG_CUBIC));
    if (tag & 0x80) ends.push_back(static_cast<OB_Int16>(points.size() - 1));
  }
  // Closes a contour the data left open: three points without bit 7 give the single end index 2.
  // With no points, the outline has no contours either.
  if (!points.empty() && (ends.empty() || ends.back() != static_cast<OB_Int16>(points.size() - 1)))
    ends.push_back(static_cast<OB_Int16>(points.size() - 1));

  Fit(af_latin_script_class, metrics, scaler, points, tags, ends);
  Fit(af_cjk_script_class, metrics, scaler, points, tags, ends);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1)
    FuzzFace(data + 1, size - 1);
  else
    FuzzOutline(data + 1, size - 1);
  return 0;
}
