// Anti-aliased scan converter against the exact-area reference rasterizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "engine/build_config.h"
#include "raster/raster_helpers.h"
#include "raster/reference_raster.h"

namespace {

using rtest::Bitmap;
using rtest::Converter;
using rtest::Shape;

// Crossings are floored to 1/256 pixel at row and at column borders, so a pixel's
// area may be off by up to about 1.5/256 before its own flooring to 8 bits.
constexpr int kLineTolerance = 2;

struct Box {
  int x_min, y_min, width, rows;
};

// Renders a shape translated so that box.x_min/y_min land on pixel (0, 0).
Bitmap RenderGray(Converter& cv, Shape& shape, Box box, int pitch_sign = 1,
                  OB_Error* err = nullptr) {
  Bitmap bm(box.width, box.rows, pitch_sign * box.width, OB_PIXEL_MODE_GRAY);
  Shape moved = shape;
  for (auto& p : moved.points) {
    p.x -= box.x_min * 64;
    p.y -= box.y_min * 64;
  }
  OB_Outline o = moved.outline();
  OB_Error e = cv.Render(&o, &bm.bm, OB_RASTER_FLAG_AA);
  if (err)
    *err = e;
  else
    EXPECT_EQ(e, 0);
  return bm;
}

// Compares every pixel of the box with the reference; pixels in which the winding
// number takes values more than one apart are skipped (there the summed signed area
// and the covered area differ by nature). Returns the number of pixels compared.
int CompareWithReference(Shape& shape, Box box, int tolerance, Converter& cv) {
  OB_Outline o = shape.outline();
  bool even_odd = (shape.flags & OB_OUTLINE_EVEN_ODD_FILL) != 0;
  auto ref = reference::Rasterize(reference::Flatten(o), even_odd, box.x_min, box.y_min, box.width,
                                  box.rows);
  Bitmap bm = RenderGray(cv, shape, box);
  int compared = 0, bad = 0;
  for (int y = 0; y < box.rows; y++)
    for (int x = 0; x < box.width; x++) {
      if (ref.Range(x + box.x_min, y + box.y_min) > 1) continue;
      compared++;
      int want = reference::Coverage(ref.At(x + box.x_min, y + box.y_min));
      int got = bm.Gray(x, y);
      if (std::abs(want - got) > tolerance && bad++ < 5)
        ADD_FAILURE() << "pixel (" << x + box.x_min << ", " << y + box.y_min << "): engine " << got
                      << ", reference " << want;
    }
  EXPECT_EQ(bad, 0);
  return compared;
}

TEST(AARaster, UnitSquareAndHalfPixel) {
  Converter cv(&OB_AA_Raster_Funcs);
  Shape full;
  full.Rect(0, 0, 64, 64);
  Bitmap a = RenderGray(cv, full, {0, 0, 1, 1});
  EXPECT_EQ(a.Gray(0, 0), 255);
  Shape half;
  half.Rect(0, 0, 32, 64);
  Bitmap b = RenderGray(cv, half, {0, 0, 1, 1});
  EXPECT_EQ(b.Gray(0, 0), 128);
}

TEST(AARaster, OverlappingSquaresUnderBothRules) {
  Converter cv(&OB_AA_Raster_Funcs);
  for (bool even_odd : {false, true}) {
    Shape opposite;
    opposite.Rect(0, 0, 256, 256).Rect(0, 0, 256, 256, true);
    Shape same;
    same.Rect(0, 0, 256, 256).Rect(0, 0, 256, 256);
    if (even_odd) opposite.flags = same.flags = OB_OUTLINE_EVEN_ODD_FILL;
    Bitmap o = RenderGray(cv, opposite, {0, 0, 4, 4});
    Bitmap s = RenderGray(cv, same, {0, 0, 4, 4});
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) {
        EXPECT_EQ(o.Gray(x, y), 0);
        EXPECT_EQ(s.Gray(x, y), even_odd ? 0 : 255);
      }
  }
}

// Line-only shapes: triangles, slivers, self-overlapping stars, shapes cut by the
// bitmap edges, under both fill rules.
TEST(AARaster, LineShapesMatchReferenceWithinOne) {
  Converter cv(&OB_AA_Raster_Funcs);
  std::vector<Shape> shapes(8);
  shapes[0].Poly({10, 20, 600, 77, 300, 900});
  shapes[1].Poly({0, 0, 1000, 3, 1000, 9});                         // sliver thinner than a pixel
  shapes[2].Poly({5, 5, 7, 1200, 13, 5});                           // vertical sliver
  shapes[3].Poly({320, 0, 508, 580, 15, 222, 625, 222, 132, 580});  // pentagram
  shapes[4].Rect(-200, -100, 700, 500).Poly({100, 100, 900, 150, 400, 1300});
  shapes[5].Poly({0, 0, 640, 640, 0, 640, 640, 0});        // bow tie
  shapes[6].Poly({33, 17, 1201, 250, 1190, 260, 20, 30});  // long thin diagonal
  shapes[7].Rect(17, 17, 47, 47).Rect(100, 100, 130, 130, true);
  std::mt19937 rng(7);
  for (int i = 0; i < 12; i++) {
    Shape s;
    std::uniform_int_distribution<int> d(-64, 1100);
    s.Poly({d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng)});
    shapes.push_back(s);
  }
  for (bool even_odd : {false, true})
    for (size_t i = 0; i < shapes.size(); i++) {
      SCOPED_TRACE(testing::Message() << "shape " << i << (even_odd ? " even-odd" : " non-zero"));
      shapes[i].flags = even_odd ? OB_OUTLINE_EVEN_ODD_FILL : 0;
      EXPECT_GT(CompareWithReference(shapes[i], {-2, -2, 24, 24}, kLineTolerance, cv), 200);
    }
}

// Curves: the flattening error stays within the bound its divisors allow (about
// 1/32 pixel up to 24 pixels, 1/16 up to 120, 1/8 above).
TEST(AARaster, CirclesMatchReferenceWithinFlatness) {
  Converter cv(&OB_AA_Raster_Funcs);
  struct Case {
    double radius_px;
    int tolerance;
  } cases[] = {{3.3, 13}, {11.7, 13}, {40.2, 25}, {90.5, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius_px);
    Shape s;
    double r = c.radius_px * 64;
    s.Circle(r + 37, r + 21, r);
    int side = static_cast<int>(std::ceil(c.radius_px * 2)) + 3;
    CompareWithReference(s, {0, 0, side, side}, c.tolerance, cv);
  }
}

TEST(AARaster, PoolSizeDoesNotChangeTheImage) {
  Shape s;
  s.Circle(3000, 3100, 2900).Circle(3000, 3100, 1500).Poly({0, 0, 6000, 200, 300, 6100});
  Converter base(&OB_AA_Raster_Funcs);
  Bitmap want = RenderGray(base, s, {0, 0, 100, 100});
  for (int size : {3680, 5000, 1 << 20}) {
    SCOPED_TRACE(size);
    Converter cv(&OB_AA_Raster_Funcs, size);
    Bitmap got = RenderGray(cv, s, {0, 0, 100, 100});
    EXPECT_EQ(got.data, want.data);
  }
  Converter neg(&OB_AA_Raster_Funcs);
  Bitmap flipped = RenderGray(neg, s, {0, 0, 100, 100}, -1);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 100; x++) ASSERT_EQ(flipped.Gray(x, y), want.Gray(x, y));
}

TEST(AARaster, PoolTooSmallAndArgumentErrors) {
  Shape s;
  s.Rect(0, 0, 64, 64);
  OB_Outline o = s.outline();
  Bitmap bm(1, 1, 1, OB_PIXEL_MODE_GRAY);
  {
    Converter small(&OB_AA_Raster_Funcs, 3679);
    EXPECT_EQ(small.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), OB_Err_Invalid_Argument);
    Converter enough(&OB_AA_Raster_Funcs, 3680);
    EXPECT_EQ(enough.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), 0);
  }
  Converter cv(&OB_AA_Raster_Funcs);
  EXPECT_EQ(cv.Render(nullptr, &bm.bm, OB_RASTER_FLAG_AA), OB_Err_Invalid_Outline);
  EXPECT_EQ(cv.Render(&o, nullptr, OB_RASTER_FLAG_AA), OB_Err_Invalid_Argument);
  EXPECT_EQ(cv.Render(&o, &bm.bm, 0), OB_Err_Cannot_Render_Glyph);
  Bitmap empty(0, 1, 0, OB_PIXEL_MODE_GRAY);
  EXPECT_EQ(cv.Render(&o, &empty.bm, OB_RASTER_FLAG_AA), 0);
  OB_Outline none = o;
  none.n_points = 0;
  EXPECT_EQ(cv.Render(&none, &bm.bm, OB_RASTER_FLAG_AA), 0);
  // Contour ends that do not describe the points are refused before any read.
  OB_Int16 bad_ends[][2] = {{3, 3}, {5, 3}, {-1, 3}, {2, 1}};
  Shape two;
  two.Rect(0, 0, 64, 64);
  for (auto& ends : bad_ends) {
    OB_Outline b = two.outline();
    b.n_contours = 2;
    b.contours = ends;
    EXPECT_EQ(cv.Render(&b, &bm.bm, OB_RASTER_FLAG_AA), OB_Err_Invalid_Outline);
  }
  OB_Outline mismatch = o;
  mismatch.n_points = 3;
  EXPECT_EQ(cv.Render(&mismatch, &bm.bm, OB_RASTER_FLAG_AA), OB_Err_Invalid_Outline);
  // A contour opening on a cubic control is an invalid tag sequence.
  Shape cubic_first;
  cubic_first.Add(0, 0, OB_CURVE_TAG_CUBIC).Add(64, 0, 1).Add(64, 64, 1).Close();
  OB_Outline c = cubic_first.outline();
  EXPECT_EQ(cv.Render(&c, &bm.bm, OB_RASTER_FLAG_AA), OB_Err_Cannot_Render_Band);
}

struct Collected {
  std::map<std::pair<int, int>, int> px;  // (x, y) -> coverage
  int calls = 0;
  static void Spans(OB_Int32 y, OB_Int32 count, const OB_Span* spans, void* user) {
    auto* self = static_cast<Collected*>(user);
    self->calls++;
    EXPECT_LE(count, 32 * 2);
    for (int i = 0; i < count; i++)
      for (int k = 0; k < spans[i].len; k++) self->px[{spans[i].x + k, y}] = spans[i].coverage;
  }
};

OB_Error RenderDirect(Converter& cv, Shape& s, Collected& out, const OB_BBox* clip) {
  OB_Outline o = s.outline();
  OB_Raster_Params p{};
  p.source = &o;
  p.flags = OB_RASTER_FLAG_AA | OB_RASTER_FLAG_DIRECT | (clip ? OB_RASTER_FLAG_CLIP : 0);
  p.gray_spans = Collected::Spans;
  p.user = &out;
  if (clip) p.clip_box = *clip;
  return cv.funcs->render(cv.raster, &p);
}

TEST(AARaster, DirectSpansMatchTheBitmapAndReachNegativeCoordinates) {
  Converter cv(&OB_AA_Raster_Funcs);
  // The same pixels through the span callback as in the bitmap.
  Shape s;
  s.Circle(1300, 1200, 700).Poly({100, 950, 1400, 1030, 1000, 1500});
  Collected direct;
  ASSERT_EQ(RenderDirect(cv, s, direct, nullptr), 0);
  Bitmap bm = RenderGray(cv, s, {0, 0, 40, 40});
  int inked = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      auto it = direct.px.find({x, y});
      int want = it == direct.px.end() ? 0 : it->second;
      ASSERT_EQ(bm.Gray(x, y), want) << x << "," << y;
      inked += want > 0;
    }
  EXPECT_GT(inked, 100);
  // Negative rows and columns are reached, with the exact areas.
  Shape neg;
  neg.Poly({-900, -50, 400, 30, 0, 500}).Rect(-640, -640, -64, -100);
  Collected low;
  ASSERT_EQ(RenderDirect(cv, neg, low, nullptr), 0);
  auto ref = reference::Rasterize(reference::Flatten(neg.outline()), false, -16, -12, 24, 24);
  for (int y = -12; y < 12; y++)
    for (int x = -16; x < 8; x++) {
      auto it = low.px.find({x, y});
      int got = it == low.px.end() ? 0 : it->second;
      EXPECT_NEAR(got, reference::Coverage(ref.At(x, y)), kLineTolerance) << x << "," << y;
    }
  // Clipped (lines only, so that the flattening cannot change with the box): only
  // pixels inside the clip box are reported, with the same values.
  Shape lines;
  lines.Poly({100, 950, 1400, 1030, 1000, 1500}).Rect(300, 200, 1700, 900);
  Collected whole, clipped;
  ASSERT_EQ(RenderDirect(cv, lines, whole, nullptr), 0);
  OB_BBox clip{3, 5, 11, 14};
  ASSERT_EQ(RenderDirect(cv, lines, clipped, &clip), 0);
  size_t inside = 0;
  for (auto& [xy, c] : whole.px) {
    bool in = xy.first >= 3 && xy.first < 11 && xy.second >= 5 && xy.second < 14;
    inside += in;
    auto it = clipped.px.find(xy);
    if (in) {
      ASSERT_NE(it, clipped.px.end());
      EXPECT_EQ(it->second, c);
    }
  }
  EXPECT_EQ(clipped.px.size(), inside);
  EXPECT_GT(inside, 20u);
}

// Draws through the span callback (which always takes the cell lists) into a
// bitmap like RenderGray's: the reference image of the bitmap path.
Bitmap RenderBySpans(Converter& cv, Shape& shape, Box box, OB_Byte fill) {
  Collected spans;
  OB_BBox clip{box.x_min, box.y_min, box.x_min + box.width, box.y_min + box.rows};
  EXPECT_EQ(RenderDirect(cv, shape, spans, &clip), 0);
  Bitmap bm(box.width, box.rows, box.width, OB_PIXEL_MODE_GRAY);
  std::fill(bm.data.begin(), bm.data.end(), fill);
  for (auto& [xy, c] : spans.px)
    bm.data[static_cast<size_t>(box.rows - 1 - (xy.second - box.y_min)) * box.width +
            static_cast<size_t>(xy.first - box.x_min)] = static_cast<OB_Byte>(c);
  return bm;
}

// Bitmap targets whose box lies inside them are accumulated in a dense grid (in
// one band or a few), the rest in cell lists: every way gives the same bytes, and
// pixels of zero coverage keep what the target held.
TEST(AARaster, DenseGridAndCellListsGiveTheSameImage) {
  struct Case {
    const char* name;
    Shape shape;
  };
  std::vector<Case> cases(6);
  cases[0].name = "circles and a triangle";
  cases[0]
      .shape.Circle(1300, 1200, 700)
      .Circle(1300, 1200, 300)
      .Poly({100, 950, 2400, 1030, 1000, 2500});
  cases[1].name = "overlaps, even-odd";
  cases[1].shape.Rect(0, 0, 1600, 1600).Rect(400, 400, 2200, 2200).Circle(1200, 1200, 900);
  cases[1].shape.flags = OB_OUTLINE_EVEN_ODD_FILL;
  cases[2].name = "edges on the box's borders and cell borders";
  cases[2]
      .shape.Rect(0, 0, 2560, 64)
      .Rect(0, 0, 64, 2560)
      .Rect(2496, 0, 2560, 2560)
      .Rect(0, 2496, 2560, 2560)
      .Poly({256, 256, 2304, 2304, 2304, 256});
  cases[3].name = "slivers and a spike";
  cases[3]
      .shape.Poly({0, 10, 2555, 11, 2555, 12})
      .Poly({7, 0, 9, 2550, 11, 0})
      .Poly({100, 100, 2500, 2400, 101, 102});
  cases[4].name = "cubics";
  cases[4]
      .shape.Add(100, 100, OB_CURVE_TAG_ON)
      .Add(2560, 100, OB_CURVE_TAG_CUBIC)
      .Add(0, 2500, OB_CURVE_TAG_CUBIC)
      .Add(2400, 2400, OB_CURVE_TAG_ON)
      .Close();
  cases[5].name = "lines beyond the exact 32-bit bound (cell lists take over)";
  for (int i = 0; i < 4200; i++) cases[5].shape.Rect(64 + i % 7, 64, 2000 - i % 5, 2100);
  const Box box{0, 0, 40, 40};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Converter lists(&OB_AA_Raster_Funcs);
    if (ombrel::build::kLegacy && &c == &cases[5]) {
      // The legacy level's cell array takes a cell for every visit: 8400 in a
      // row overflow even a one-row band, on either path.
      Collected spans;
      OB_BBox clip{0, 0, box.width, box.rows};
      EXPECT_EQ(RenderDirect(lists, c.shape, spans, &clip), OB_Err_Cannot_Render_Band);
      Bitmap got(box.width, box.rows, box.width, OB_PIXEL_MODE_GRAY);
      OB_Outline o = c.shape.outline();
      EXPECT_EQ(lists.Render(&o, &got.bm, OB_RASTER_FLAG_AA), OB_Err_Cannot_Render_Band);
      continue;
    }
    for (OB_Byte fill : {0, 0x5A}) {
      Bitmap want = RenderBySpans(lists, c.shape, box, fill);
      // 16384: one band; 4000 and 6000: several bands; 3680: too small a grid.
      for (int pool : {16384, 4000, 6000, 3680}) {
        SCOPED_TRACE(pool);
        Converter cv(&OB_AA_Raster_Funcs, pool);
        Bitmap got(box.width, box.rows, box.width, OB_PIXEL_MODE_GRAY);
        std::fill(got.data.begin(), got.data.end(), fill);
        Shape moved = c.shape;
        OB_Outline o = moved.outline();
        ASSERT_EQ(cv.Render(&o, &got.bm, OB_RASTER_FLAG_AA), 0);
        EXPECT_EQ(got.data, want.data);
      }
    }
  }
}

// Contours far outside the box cost nothing and change nothing; huge coordinates
// neither overflow nor hang.
TEST(AARaster, FarAndHugeCoordinates) {
  Converter cv(&OB_AA_Raster_Funcs);
  Shape inside;
  inside.Circle(300, 300, 250);
  Bitmap want = RenderGray(cv, inside, {0, 0, 10, 10});
  Shape far = inside;
  far.Rect(-2000000000, 100, -1999990000, 400)
      .Rect(5000000, -2000000000, 5000100, 2000000000)
      .Poly({-2100000000, 10, 2100000000, 30, 2100000000, 500})
      .Poly({-2100000000, 2100000000, 2100000000, -2100000000, 2100000000, 2100000000});
  Bitmap both = RenderGray(cv, far, {0, 0, 10, 10});
  // The two long triangles cover the box partly; compare with the reference.
  far.flags = 0;
  CompareWithReference(far, {0, 0, 10, 10}, kLineTolerance, cv);
  Shape only_far;
  only_far.Rect(-2000000000, 100, -1999990000, 400).Rect(2000000000, 0, 2100000000, 64);
  Bitmap none = RenderGray(cv, only_far, {0, 0, 10, 10});
  for (OB_Byte b : none.data) EXPECT_EQ(b, 0);
}

// Columns past 32767 land where they belong in a wide bitmap, and spans that a
// 16-bit position cannot express are not misplaced.
TEST(AARaster, WideBitmapsAndSpanRange) {
  Converter cv(&OB_AA_Raster_Funcs);
  Shape s;
  s.Rect(40000 * 64, 0, 40002 * 64 + 32, 64);
  Bitmap bm(40010, 1, 40010, OB_PIXEL_MODE_GRAY);
  OB_Outline o = s.outline();
  ASSERT_EQ(cv.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), 0);
  EXPECT_EQ(bm.Gray(39999, 0), 0);
  EXPECT_EQ(bm.Gray(40000, 0), 255);
  EXPECT_EQ(bm.Gray(40001, 0), 255);
  EXPECT_EQ(bm.Gray(40002, 0), 128);
  for (int x = 0; x < 39999; x++) ASSERT_EQ(bm.Gray(x, 0), 0) << x;
  OB_BBox clip{32760, 0, 40010, 1};
  Shape wide;
  wide.Rect(32760 * 64, 0, 40000 * 64, 64);
  Collected out;
  ASSERT_EQ(RenderDirect(cv, wide, out, &clip), 0);
  for (auto& [xy, c] : out.px) {
    EXPECT_GE(xy.first, 32760);
    EXPECT_LE(xy.first, 32767);
  }
  EXPECT_EQ(out.px.size(), 8u);
}

}  // namespace
