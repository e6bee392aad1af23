// Both scan converters on every glyph of real fonts, unhinted: the anti-aliased
// one against the exact-area reference, the mono one against centre sampling,
// and the gray image against renders with far smaller and far larger pools and
// through the span callback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "raster/raster_helpers.h"
#include "raster/reference_raster.h"

namespace {

using rtest::Bitmap;
using rtest::Converter;

struct FontCase {
  const char* path;
  int ppem;
};

void PrintTo(const FontCase& c, std::ostream* os) { *os << c.path << " at " << c.ppem << " px"; }

std::string CaseName(const testing::TestParamInfo<FontCase>& info) {
  std::string p = info.param.path;
  std::string base = p.substr(p.rfind('/') + 1);
  base = base.substr(0, base.find('.'));
  for (char& c : base)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return base + "_" + std::to_string(info.param.ppem);
}

// Opens a font at a pixel size and walks its glyphs' unhinted outlines.
class FontGlyphs {
 public:
  explicit FontGlyphs(const FontCase& c) {
    struct stat st;
    if (stat(c.path, &st) != 0) return;
    if (KZ_OB_Init_Ombrel(&library_)) return;
    if (KZ_OB_New_Face(library_, c.path, 0, &face_)) return;
    if (KZ_OB_Set_Pixel_Sizes(face_, 0, static_cast<OB_UInt32>(c.ppem))) return;
    ok_ = true;
  }
  ~FontGlyphs() {
    if (face_) KZ_OB_Done_Face(face_);
    if (library_) KZ_OB_Done_Ombrel(library_);
  }
  bool ok() const { return ok_; }
  int count() const { return face_->num_glyphs; }
  // The glyph's outline in the slot, or null when it does not load as one.
  OB_Outline* Load(int index) {
    OB_Error e = KZ_OB_Load_Glyph(face_, static_cast<OB_UInt32>(index),
                                  OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP);
    if (e || face_->glyph->format != OB_GLYPH_FORMAT_OUTLINE) return nullptr;
    return &face_->glyph->outline;
  }

 private:
  OB_Library library_ = nullptr;
  OB_Face face_ = nullptr;
  bool ok_ = false;
};

struct PixelBox {
  int x_min, y_min, width, rows;
};

PixelBox BoxOf(const OB_Outline& o) {
  OB_BBox cb;
  KZ_OB_Outline_Get_CBox(&o, &cb);
  int x0 = cb.xMin >> 6, y0 = cb.yMin >> 6;
  int x1 = (cb.xMax + 63) >> 6, y1 = (cb.yMax + 63) >> 6;
  return {x0, y0, x1 - x0, y1 - y0};
}

// Renders the outline moved so that the box's corner is pixel (0, 0).
Bitmap Render(Converter& cv, OB_Outline& o, const PixelBox& box, bool gray) {
  const int pitch = gray ? box.width : ((box.width + 15) >> 4) << 1;
  Bitmap bm(box.width, box.rows, pitch, gray ? OB_PIXEL_MODE_GRAY : OB_PIXEL_MODE_MONO);
  KZ_OB_Outline_Translate(&o, -box.x_min * 64, -box.y_min * 64);
  EXPECT_EQ(cv.Render(&o, &bm.bm, gray ? OB_RASTER_FLAG_AA : 0), 0);
  KZ_OB_Outline_Translate(&o, box.x_min * 64, box.y_min * 64);
  return bm;
}

// The same render through the span callback, which always fills cell lists (the
// bitmap path may use a dense grid instead): the bytes it would store.
std::vector<OB_Byte> RenderBySpans(Converter& cv, OB_Outline& o, const PixelBox& box) {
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
  } t{std::vector<OB_Byte>(static_cast<size_t>(box.width) * box.rows), box.width, box.rows};
  KZ_OB_Outline_Translate(&o, -box.x_min * 64, -box.y_min * 64);
  OB_Raster_Params p{};
  p.source = &o;
  p.flags = OB_RASTER_FLAG_AA | OB_RASTER_FLAG_DIRECT | OB_RASTER_FLAG_CLIP;
  p.clip_box = OB_BBox{0, 0, box.width, box.rows};
  p.gray_spans = Target::Spans;
  p.user = &t;
  EXPECT_EQ(cv.funcs->render(cv.raster, &p), 0);
  KZ_OB_Outline_Translate(&o, box.x_min * 64, box.y_min * 64);
  return t.data;
}

// Flattening tolerance of the converter's curve subdivision, in coverage steps.
// A conic is cut until its control deviates less than divisor/4 (26.6, per axis)
// and each piece is drawn as two lines, which stray a quarter of that: up to
// sqrt(2) * divisor / 1024 pixels, over at most sqrt(2) pixels of curve in a
// pixel, that is divisor / 2 steps of coverage, plus the rounding of lines. The
// divisor is 32, doubled for boxes beyond 24 pixels and again beyond 120.
int CurveTolerance(const PixelBox& box) {
  const int side = std::max(box.width, box.rows);
  const int divisor = side > 120 ? 128 : side > 24 ? 64 : 32;
  return divisor / 2 + 2;
}

// Distance from the edges (pixels) beyond which a mono pixel must agree with
// centre sampling: the mono converter draws curve pieces up to half a pixel
// tall as straight lines, which stray up to a quarter pixel from a conic.
constexpr double kMonoMargin = 1.0 / 4;

class FontRaster : public testing::TestWithParam<FontCase> {};

TEST_P(FontRaster, GrayMatchesReferenceAndMonoMatchesCentres) {
  FontGlyphs font(GetParam());
  if (!font.ok()) GTEST_SKIP() << "font not installed: " << GetParam().path;
  Converter gray(&OB_AA_Raster_Funcs), mono(&OB_Mono_Raster_Funcs);
  Converter small(&OB_AA_Raster_Funcs, 3680), large(&OB_AA_Raster_Funcs, 1 << 22);
  int glyphs = 0, bad_glyphs = 0;
  for (int g = 0; g < font.count(); g++) {
    OB_Outline* o = font.Load(g);
    if (!o || o->n_points == 0) continue;
    glyphs++;
    const PixelBox box = BoxOf(*o);
    auto edges = reference::Flatten(*o, 0.002);
    const bool even_odd = (o->flags & OB_OUTLINE_EVEN_ODD_FILL) != 0;
    auto ref = reference::Rasterize(edges, even_odd, box.x_min, box.y_min, box.width, box.rows);
    Bitmap aa = Render(gray, *o, box, true);
    const int tolerance = CurveTolerance(box);
    int bad = 0;
    std::string first;
    for (int y = 0; y < box.rows; y++)
      for (int x = 0; x < box.width; x++) {
        const int px = x + box.x_min, py = y + box.y_min;
        if (ref.Range(px, py) > 1) continue;
        int want = reference::Coverage(ref.At(px, py));
        int got = aa.Gray(x, y);
        if (std::abs(want - got) > tolerance && bad++ == 0)
          first = "gray (" + std::to_string(px) + ", " + std::to_string(py) + "): engine " +
                  std::to_string(got) + ", reference " + std::to_string(want);
      }
    // Pool size changes the bands, never the image.
    if (Render(small, *o, box, true).data != aa.data) {
      bad++;
      first += " small pool differs;";
    }
    if (Render(large, *o, box, true).data != aa.data) {
      bad++;
      first += " large pool differs;";
    }
    if (RenderBySpans(gray, *o, box) != aa.data) {
      bad++;
      first += " spans differ;";
    }
    // Mono without drop-out control: pixels with centres clear of the edges.
    const OB_Int32 flags = o->flags;
    o->flags = (flags & ~OB_OUTLINE_EVEN_ODD_FILL) | OB_OUTLINE_IGNORE_DROPOUTS;
    Bitmap bw = Render(mono, *o, box, false);
    o->flags = flags;
    auto windings = reference::CentreWindings(edges, box.x_min, box.y_min, box.width, box.rows);
    for (int y = 0; y < box.rows; y++)
      for (int x = 0; x < box.width; x++) {
        const int w = windings[static_cast<size_t>(y) * box.width + x];
        if (w < -1 || w > 1) continue;  // overlapping contours
        if (bw.Mono(x, y) == (w != 0)) continue;
        double cx = box.x_min + x + 0.5, cy = box.y_min + y + 0.5;
        const double d = reference::Distance(edges, cx, cy);
        if (d <= kMonoMargin) continue;
        if (bad++ == 0)
          first = "mono (" + std::to_string(box.x_min + x) + ", " + std::to_string(box.y_min + y) +
                  "): engine " + std::to_string(bw.Mono(x, y)) + ", distance " + std::to_string(d);
      }
    if (bad && bad_glyphs++ < 10)
      ADD_FAILURE() << "glyph " << g << ": " << bad << " pixels; " << first;
  }
  EXPECT_EQ(bad_glyphs, 0);
  EXPECT_GT(glyphs, 100);
}

const FontCase kCases[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 8},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 32},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 100},
    {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 8},
    {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 16},
    {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 32},
    {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 100},
};

INSTANTIATE_TEST_SUITE_P(Fonts, FontRaster, testing::ValuesIn(kCases), CaseName);

}  // namespace
