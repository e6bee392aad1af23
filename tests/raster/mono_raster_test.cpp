// Mono scan converter: centre sampling against the reference geometry, drop-out
// control on thin fixtures, band splitting and argument errors.
#include <gtest/gtest.h>

#include <random>

#include "engine/outline_internal.h"
#include "raster/raster_helpers.h"
#include "raster/reference_raster.h"

namespace {

using rtest::Bitmap;
using rtest::Converter;
using rtest::Shape;

int MonoPitch(int width) { return ((width + 15) >> 4) << 1; }

Bitmap RenderMono(Converter& cv, Shape& shape, int width, int rows, OB_Error* err = nullptr,
                  int pitch_sign = 1) {
  Bitmap bm(width, rows, pitch_sign * MonoPitch(width), OB_PIXEL_MODE_MONO);
  OB_Outline o = shape.outline();
  OB_Error e = cv.Render(&o, &bm.bm, 0);
  if (err)
    *err = e;
  else
    EXPECT_EQ(e, 0);
  return bm;
}

// Pixels whose centre lies farther than `margin` pixels from every edge must be
// set exactly when the centre is inside (non-zero winding). With drop-out control
// the converter may add pixels near thin features: `extra_allowed` lets set pixels
// that lie within a pixel of an edge pass.
void ExpectCentreSampling(Shape& shape, int width, int rows, OB_Int32 flags, Converter& cv,
                          double margin = 1.0 / 16) {
  shape.flags = flags;
  Bitmap bm = RenderMono(cv, shape, width, rows);
  OB_Outline o = shape.outline();
  auto edges = reference::Flatten(o);
  int bad = 0;
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < width; x++) {
      double cx = x + 0.5, cy = y + 0.5;
      double d = reference::Distance(edges, cx, cy);
      if (d <= margin) continue;
      bool inside = reference::Winding(edges, cx, cy) != 0;
      int got = bm.Mono(x, y);
      // Drop-out control only ever adds pixels next to thin parts.
      if (!inside && got && d < 1.0) continue;
      if (got != static_cast<int>(inside) && bad++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): engine " << got << ", centre " << inside
                      << ", distance " << d;
    }
  EXPECT_EQ(bad, 0);
}

std::vector<Shape> SampleShapes() {
  std::vector<Shape> shapes(8);
  shapes[0].Rect(37, 21, 901, 777);
  shapes[1].Rect(-200, -100, 700, 500).Rect(100, 100, 300, 400, true);  // with a hole
  shapes[2].Poly({320, 0, 508, 580, 15, 222, 625, 222, 132, 580});      // pentagram
  shapes[3].Circle(500, 480, 431).Circle(500, 480, 200);                // ring, same winding
  shapes[4].Circle(500, 480, 431);
  {
    // The inner circle reversed: a hole.
    Shape inner;
    inner.Circle(500, 480, 200);
    for (size_t i = inner.points.size(); i-- > 0;)
      shapes[4].Add(inner.points[i].x, inner.points[i].y, inner.tags[i]);
    shapes[4].Close();
  }
  shapes[5].Poly({33, 17, 1201, 250, 1190, 260, 20, 30});  // long thin diagonal
  // A cubic loop-free blob.
  shapes[6]
      .Add(100, 100, OB_CURVE_TAG_ON)
      .Add(100, 900, OB_CURVE_TAG_CUBIC)
      .Add(1000, 900, OB_CURVE_TAG_CUBIC)
      .Add(900, 150, OB_CURVE_TAG_ON)
      .Add(600, -50, OB_CURVE_TAG_CUBIC)
      .Add(300, 300, OB_CURVE_TAG_CUBIC)
      .Close();
  shapes[7].Rect(0, 0, 640, 640).Rect(320, 320, 960, 960);  // overlap, same winding
  return shapes;
}

TEST(MonoRaster, CentreSamplingOfShapes) {
  Converter cv(&OB_Mono_Raster_Funcs);
  const OB_Int32 flag_sets[] = {
      OB_OUTLINE_IGNORE_DROPOUTS,
      OB_OUTLINE_IGNORE_DROPOUTS | OB_OUTLINE_HIGH_PRECISION,
      OB_OUTLINE_INCLUDE_STUBS,
      OB_OUTLINE_SMART_DROPOUTS | OB_OUTLINE_HIGH_PRECISION,
      OB_OUTLINE_SMART_DROPOUTS | OB_OUTLINE_SINGLE_PASS,
      0,
  };
  auto shapes = SampleShapes();
  for (OB_Int32 flags : flag_sets)
    for (size_t i = 0; i < shapes.size(); i++) {
      SCOPED_TRACE(testing::Message() << "shape " << i << " flags 0x" << std::hex << flags);
      ExpectCentreSampling(shapes[i], 18, 17, flags, cv);
    }
  // Random simple (star-shaped) polygons, which cannot overlap themselves.
  std::mt19937 rng(11);
  for (int i = 0; i < 30; i++) {
    Shape s;
    std::uniform_real_distribution<double> radius(20, 600);
    const int n = 3 + i % 9;
    std::vector<OB_Pos> xy;
    for (int k = 0; k < n; k++) {
      double a = -6.2831853 * k / n;  // clockwise
      double r = radius(rng);
      xy.push_back(static_cast<OB_Pos>(620 + r * std::cos(a)));
      xy.push_back(static_cast<OB_Pos>(610 + r * std::sin(a)));
    }
    for (size_t k = 0; k + 1 < xy.size(); k += 2) s.Add(xy[k], xy[k + 1], OB_CURVE_TAG_ON);
    s.Close();
    SCOPED_TRACE(i);
    ExpectCentreSampling(s, 20, 20, OB_OUTLINE_IGNORE_DROPOUTS, cv);
    ExpectCentreSampling(s, 20, 20, OB_OUTLINE_SMART_DROPOUTS, cv);
  }
}

// Bits of a row as a string, leftmost pixel first.
std::string Row(const Bitmap& bm, int y) {
  std::string s;
  for (int x = 0; x < static_cast<int>(bm.bm.width); x++) s += bm.Mono(x, y) ? '#' : '.';
  return s;
}

// Rows from the top down, joined with '/'.
std::string Picture(const Bitmap& bm) {
  std::string s;
  for (int y = static_cast<int>(bm.bm.rows) - 1; y >= 0; y--) {
    s += Row(bm, y);
    if (y) s += '/';
  }
  return s;
}

constexpr OB_Int32 kSimpleFlags = OB_OUTLINE_INCLUDE_STUBS;
constexpr OB_Int32 kSimpleNoStubsFlags = 0;
constexpr OB_Int32 kNoDropoutsFlags = OB_OUTLINE_IGNORE_DROPOUTS;
constexpr OB_Int32 kSmartFlags = OB_OUTLINE_SMART_DROPOUTS | OB_OUTLINE_INCLUDE_STUBS;
constexpr OB_Int32 kSmartNoStubsFlags = OB_OUTLINE_SMART_DROPOUTS;

TEST(MonoRaster, DropoutModesOnThinFeatures) {
  // A stem from x = 0.906 to 1.297 px, four rows tall: it covers no pixel centre.
  // Its middle is nearer the centre of column 1.
  Shape stem;
  stem.Rect(58, 0, 83, 256);
  // A bar from y = 1.09 to 1.41 px between the row centres, four columns long.
  Shape bar;
  bar.Rect(0, 70, 256, 90);
  // The stem with a wide block to its right that covers columns 1 and 2.
  Shape stem_block;
  stem_block.Rect(58, 0, 83, 256).Rect(90, 0, 200, 256);
  struct Case {
    const char* name;
    Shape* shape;
    int width, rows;
    OB_Int32 flags;
    const char* want;
  } cases[] = {
      {"stem, simple", &stem, 3, 4, kSimpleFlags, "#../#../#../#.."},
      {"stem, smart", &stem, 3, 4, kSmartFlags, ".#./.#./.#./.#."},
      {"stem, no drop-out control", &stem, 3, 4, kNoDropoutsFlags, ".../.../.../..."},
      // Without stubs the ends of the stem are left out.
      {"stem, simple without stubs", &stem, 3, 4, kSimpleNoStubsFlags, ".../#../#../..."},
      {"stem, smart without stubs", &stem, 3, 4, kSmartNoStubsFlags, ".../.#./.#./..."},
      // The bar is only seen by the horizontal pass.
      {"bar, simple", &bar, 4, 3, kSimpleFlags, "..../..../####"},
      {"bar, smart", &bar, 4, 3, kSmartFlags, "..../####/...."},
      {"bar, simple without stubs", &bar, 4, 3, kSimpleNoStubsFlags, "..../..../.##."},
      {"bar, smart without stubs", &bar, 4, 3, kSmartNoStubsFlags, "..../.##./...."},
      {"bar single pass", &bar, 4, 3, kSimpleFlags | OB_OUTLINE_SINGLE_PASS, "..../..../...."},
      {"bar, no drop-out control", &bar, 4, 3, kNoDropoutsFlags, "..../..../...."},
      // Simple drop-out control would set column 0, but column 1 is already set:
      // nothing is added.
      {"stem beside block, simple", &stem_block, 4, 4, kSimpleFlags, ".##./.##./.##./.##."},
      {"stem beside block, smart", &stem_block, 4, 4, kSmartFlags, ".##./.##./.##./.##."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converter cv(&OB_Mono_Raster_Funcs);
    c.shape->flags = c.flags;
    for (OB_Int32 precision : {0, static_cast<int>(OB_OUTLINE_HIGH_PRECISION)}) {
      c.shape->flags = c.flags | precision;
      Bitmap bm = RenderMono(cv, *c.shape, c.width, c.rows);
      EXPECT_EQ(Picture(bm), c.want) << "precision flag " << precision;
    }
  }
}

TEST(MonoRaster, ScanTypeOfTheFirstTag) {
  // Bit 2 of a contour's first tag carries a drop-out mode in its top three bits,
  // which holds from that contour on.
  Converter cv(&OB_Mono_Raster_Funcs);
  struct Case {
    int mode;
    const char* want;
  } cases[] = {{ob::kDropoutSimple, "#../#../#../#.."},
               {ob::kDropoutSmart, ".#./.#./.#./.#."},
               {ob::kDropoutNone, ".../.../.../..."},
               {ob::kDropoutSmartNoStubs, ".../.#./.#./..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Shape stem;
    stem.Rect(58, 0, 83, 256);
    stem.tags[0] = static_cast<OB_Byte>(OB_CURVE_TAG_ON | ob::kTagHasDropoutMode |
                                        (c.mode << ob::kTagDropoutModeShift));
    stem.flags = kSimpleFlags;  // overridden by the tag
    Bitmap bm = RenderMono(cv, stem, 3, 4);
    EXPECT_EQ(Picture(bm), c.want);
  }
}

TEST(MonoRaster, PoolSizeAndPitchDoNotChangeTheImage) {
  Shape s;
  s.Circle(3000, 3100, 2900).Circle(3000, 3100, 1500);
  s.Poly({0, 0, 6000, 200, 300, 6100});
  s.Rect(200, 3000, 5800, 3040);  // a bar thinner than a pixel
  for (OB_Int32 flags : {kSimpleFlags, kNoDropoutsFlags, kSmartFlags}) {
    SCOPED_TRACE(flags);
    s.flags = flags;
    Converter base(&OB_Mono_Raster_Funcs, 1 << 20);
    Bitmap want = RenderMono(base, s, 100, 100);
    for (int size : {3184, 4000, 16384}) {
      SCOPED_TRACE(size);
      Converter cv(&OB_Mono_Raster_Funcs, size);
      Bitmap got = RenderMono(cv, s, 100, 100);
      for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
          ASSERT_EQ(got.Mono(x, y), want.Mono(x, y)) << "pixel " << x << ", " << y;
    }
    Bitmap flipped = RenderMono(base, s, 100, 100, nullptr, -1);
    EXPECT_EQ(Picture(flipped), Picture(want));
  }
}

TEST(MonoRaster, ArgumentErrorsAndEmptyInput) {
  Shape s;
  s.Rect(0, 0, 64, 64);
  OB_Outline o = s.outline();
  Bitmap bm(1, 1, 2, OB_PIXEL_MODE_MONO);
  {
    Converter small(&OB_Mono_Raster_Funcs, 3183);
    EXPECT_EQ(small.Render(&o, &bm.bm, 0), OB_Err_Raster_Uninitialized);
    Converter enough(&OB_Mono_Raster_Funcs, 3184);
    EXPECT_EQ(enough.Render(&o, &bm.bm, 0), 0);
    EXPECT_EQ(bm.Mono(0, 0), 1);
  }
  Converter cv(&OB_Mono_Raster_Funcs);
  struct Case {
    const char* name;
    OB_Outline* outline;
    OB_Bitmap* target;
    OB_Int32 flags;
    OB_Error want;
  };
  OB_Outline none = o;
  none.n_points = 0;
  OB_Outline mismatch = o;
  mismatch.n_points = 3;
  OB_Outline no_points = o;
  no_points.points = nullptr;
  Bitmap empty(0, 1, 2, OB_PIXEL_MODE_MONO);
  OB_Bitmap no_buffer = bm.bm;
  no_buffer.buffer = nullptr;
  const Case cases[] = {
      {"no source", nullptr, &bm.bm, 0, OB_Err_Invalid_Outline},
      {"no points", &none, &bm.bm, 0, 0},
      {"ends disagree", &mismatch, &bm.bm, 0, OB_Err_Invalid_Outline},
      {"no point array", &no_points, &bm.bm, 0, OB_Err_Invalid_Outline},
      {"direct", &o, &bm.bm, OB_RASTER_FLAG_DIRECT, OB_Err_Cannot_Render_Glyph},
      {"no target", &o, nullptr, 0, OB_Err_Invalid_Outline},
      {"empty target", &o, &empty.bm, 0, 0},
      {"no buffer", &o, &no_buffer, 0, OB_Err_Invalid_Outline},
      {"anti-aliased", &o, &bm.bm, OB_RASTER_FLAG_AA, OB_Err_Cannot_Render_Glyph},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cv.Render(c.outline, c.target, c.flags), c.want);
  }
  // Contour ends that do not describe the points are refused before any read.
  OB_Int16 bad_ends[][2] = {{3, 3}, {5, 3}, {-1, 3}, {2, 1}};
  for (auto& ends : bad_ends) {
    OB_Outline b = o;
    b.n_contours = 2;
    b.contours = ends;
    EXPECT_EQ(cv.Render(&b, &bm.bm, 0), OB_Err_Invalid_Outline);
  }
  // A contour that opens on a cubic control is a bad tag sequence.
  Shape cubic_first;
  cubic_first.Add(0, 0, OB_CURVE_TAG_CUBIC).Add(64, 0, 1).Add(64, 64, 1).Close();
  OB_Outline c = cubic_first.outline();
  EXPECT_EQ(cv.Render(&c, &bm.bm, 0), OB_Err_Cannot_Render_Band);
}

TEST(MonoRaster, FlatContourDrawsNothing) {
  // Its profile list is empty, so the vertical pass sweeps nothing. (The
  // horizontal pass sees the same contour as a zero-width stem, which drop-out
  // control may mark.)
  Converter cv(&OB_Mono_Raster_Funcs);
  Shape flat;
  flat.Poly({0, 100, 300, 100, 100, 100});
  for (OB_Int32 flags : {kSimpleFlags | OB_OUTLINE_SINGLE_PASS,
                         kSmartFlags | OB_OUTLINE_SINGLE_PASS, kNoDropoutsFlags}) {
    flat.flags = flags;
    Bitmap bm = RenderMono(cv, flat, 8, 4);
    EXPECT_EQ(Picture(bm), "......../......../......../........") << flags;
  }
}

TEST(MonoRaster, TooManyBandSplitsFail) {
  // Two hundred full-height stripes need far more than the smallest pool holds
  // even after six halvings of the band.
  Shape stripes;
  for (int i = 0; i < 200; i++) stripes.Rect(i * 128, 0, i * 128 + 64, 1000 * 64);
  stripes.flags = kNoDropoutsFlags | OB_OUTLINE_SINGLE_PASS;
  Converter small(&OB_Mono_Raster_Funcs, 3184);
  OB_Error e = 0;
  RenderMono(small, stripes, 400, 1000, &e);
  EXPECT_EQ(e, OB_Err_Invalid_Outline);
  // A larger pool copes by splitting.
  Converter cv(&OB_Mono_Raster_Funcs, 1 << 20);
  Bitmap bm = RenderMono(cv, stripes, 400, 1000);
  EXPECT_EQ(Row(bm, 500).substr(0, 8), "#.#.#.#.");
  EXPECT_EQ(Row(bm, 0).substr(392), "#.#.#.#.");
}

TEST(MonoRaster, HugeCoordinatesStayInsideTheBitmap) {
  Converter cv(&OB_Mono_Raster_Funcs);
  const OB_Pos big = 0x3FFFFFFF;
  Shape huge;
  huge.Rect(-big, -big, big, big);
  for (OB_Int32 precision : {0, static_cast<int>(OB_OUTLINE_HIGH_PRECISION)}) {
    huge.flags = precision;
    Bitmap bm = RenderMono(cv, huge, 20, 9);
    for (int y = 0; y < 9; y++) EXPECT_EQ(Row(bm, y), std::string(20, '#'));
  }
  // A triangle with one corner far away: its edges cross the bitmap at the right x.
  Shape far;
  far.Poly({0, 0, 0, 640, big, 320});
  far.flags = kNoDropoutsFlags;
  ExpectCentreSampling(far, 10, 10, kNoDropoutsFlags, cv);
  // Everything far outside: nothing drawn, nothing overrun.
  Shape away;
  away.Rect(big - 6400, big - 6400, big, big).Rect(-big, -big, -big + 6400, -big + 6400);
  Bitmap bm = RenderMono(cv, away, 10, 10);
  EXPECT_EQ(Picture(bm).find('#'), std::string::npos);
}

}  // namespace
