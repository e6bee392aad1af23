// Both scan converters on every glyph of real fonts, unhinted: the anti-aliased
// one against the exact-area reference, the mono one against centre sampling,
// and the gray image against renders with far smaller and far larger pools and
// through the span callback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/build_config.h"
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
  OB_GlyphSlot slot() const { return face_->glyph; }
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
  KZ_OB_Outline_Translate(&o, -box.x_min * 64, -box.y_min * 64);
  OB_Error error;
  std::vector<OB_Byte> image = rtest::SpanImage(cv, &o, box.width, box.rows, &error);
  EXPECT_EQ(error, 0);
  KZ_OB_Outline_Translate(&o, box.x_min * 64, box.y_min * 64);
  return image;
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

namespace {

// The renderer modules hand their own converter the slot outline less the box's
// corner instead of moving the outline there and back: every bitmap must be the
// converter's bitmap of the moved outline, in each gray mode, and the outline must
// stay where the loader put it.
class SlotRender : public testing::TestWithParam<FontCase> {};

TEST_P(SlotRender, BitmapsAreTheConverterOnTheMovedOutline) {
  FontGlyphs font(GetParam());
  if (!font.ok()) GTEST_SKIP() << "font not installed: " << GetParam().path;
  Converter gray(&OB_AA_Raster_Funcs);
  // The legacy deliverable has no LCD renderers.
  const int num_modes = ombrel::build::kLegacy ? 1 : 3;
  const OB_UInt32 all_modes[] = {OB_RENDER_MODE_NORMAL, OB_RENDER_MODE_LCD, OB_RENDER_MODE_LCD_V};
  const std::vector<OB_UInt32> modes(all_modes, all_modes + num_modes);
  int glyphs = 0, bad_glyphs = 0;
  for (int g = 0; g < font.count(); g++) {
    OB_Outline* o = font.Load(g);
    if (!o || o->n_points == 0) continue;
    glyphs++;
    const PixelBox box = BoxOf(*o);
    const Bitmap want = Render(gray, *o, box, true);
    std::string bad;
    for (OB_UInt32 mode : modes) {
      o = font.Load(g);
      ASSERT_NE(o, nullptr);
      const std::vector<OB_Vector> points(o->points, o->points + o->n_points);
      OB_GlyphSlot slot = font.slot();
      if (KZ_OB_Render_Glyph(slot, mode) != 0) {
        bad += " mode " + std::to_string(mode) + " failed;";
        continue;
      }
      if (!std::equal(
              points.begin(), points.end(), slot->outline.points,
              [](const OB_Vector& a, const OB_Vector& b) { return a.x == b.x && a.y == b.y; }))
        bad += " mode " + std::to_string(mode) + " moved the outline;";
      const OB_Bitmap& bm = slot->bitmap;
      const int sx = mode == OB_RENDER_MODE_LCD ? 3 : 1, sy = mode == OB_RENDER_MODE_LCD_V ? 3 : 1;
      if (static_cast<int>(bm.width) != box.width * sx ||
          static_cast<int>(bm.rows) != box.rows * sy || slot->bitmap_left != box.x_min ||
          slot->bitmap_top != box.y_min + box.rows) {
        bad += " mode " + std::to_string(mode) + " placed wrongly;";
        continue;
      }
      for (int y = 0; y < static_cast<int>(bm.rows); y++)
        for (int x = 0; x < static_cast<int>(bm.width); x++) {
          // Gray(x, y) counts rows from the bottom; the slot's rows go down.
          const int got = bm.buffer[static_cast<size_t>(y) * bm.pitch + x];
          if (got != want.Gray(x / sx, box.rows - 1 - y / sy)) {
            bad += " mode " + std::to_string(mode) + " pixel (" + std::to_string(x) + ", " +
                   std::to_string(y) + ");";
            y = static_cast<int>(bm.rows);
            break;
          }
        }
    }
    if (!bad.empty() && bad_glyphs++ < 10) ADD_FAILURE() << "glyph " << g << ":" << bad;
  }
  EXPECT_EQ(bad_glyphs, 0);
  EXPECT_GT(glyphs, 100);
}

const FontCase kSlotCases[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 100},
    {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 13},
};

INSTANTIATE_TEST_SUITE_P(Fonts, SlotRender, testing::ValuesIn(kSlotCases), CaseName);

}  // namespace
