// Hint fitting on small synthetic outlines with recorded stems. Most cases use a
// scale of 1.0 (0x10000): a font unit is then 1/64 pixel, so unfitted positions
// read directly as 26.6 values and every expected value is derived by hand.
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "pshinter/fitting.h"
#include "pshinter/globals.h"
#include "pshinter/private_dict.h"
#include "pshinter/recorder.h"
#include "support/test_memory.h"

namespace {

#if !OMBREL_LEVEL_LEGACY

using pshtest::PrivateDict;

constexpr OB_Fixed kUnit = 0x10000;  // one font unit = one 26.6 unit
constexpr OB_Fixed Fx(int v) { return static_cast<OB_Fixed>(static_cast<OB_UInt32>(v) << 16); }

// An outline held in vectors; contours added as closed polygons of on-curve points.
struct Shape {
  std::vector<OB_Vector> points;
  std::vector<OB_Byte> tags;
  std::vector<OB_Int16> ends;
  OB_Outline outline{};

  Shape& Polygon(std::initializer_list<OB_Vector> pts) {
    for (const OB_Vector& p : pts) {
      points.push_back(p);
      tags.push_back(1);
    }
    ends.push_back(static_cast<OB_Int16>(points.size() - 1));
    return *this;
  }
  // A counter-clockwise rectangle: bottom edge right, right edge up, top edge
  // left, left edge down; points (x0,y0) (x1,y0) (x1,y1) (x0,y1).
  Shape& Rect(OB_Pos x0, OB_Pos y0, OB_Pos x1, OB_Pos y1) {
    return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  }
  OB_Outline* Get() {
    outline.n_points = static_cast<OB_Int16>(points.size());
    outline.n_contours = static_cast<OB_Int16>(ends.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    return &outline;
  }
  OB_Pos X(size_t i) const { return points[i].x; }
  OB_Pos Y(size_t i) const { return points[i].y; }
};

// A recorder and globals over one counting memory.
struct Hinter {
  obtest::TestMemory mem;
  PSH_HintRecorder r;
  PSH_Globals g = nullptr;
  explicit Hinter(const PS_PrivateRec& priv, OB_Fixed scale = kUnit) {
    PSH_Recorder_Init(&r, mem.memory());
    EXPECT_EQ(PSH_Globals_Make(mem.memory(), &priv, &g), OB_Err_Ok);
    PSH_Globals_Rescale(g, scale, scale, 0, 0);
  }
  ~Hinter() {
    PSH_Globals_Dispose(g);
    PSH_Recorder_Done(&r);
  }
  void Stem(OB_UInt32 dim, int pos, int len) {
    const OB_Fixed c[2] = {Fx(pos), Fx(len)};
    PSH_T1_Add_Stem(&r, dim, c);
  }
  OB_Error Fit(Shape& s, OB_UInt32 mode = OB_RENDER_MODE_NORMAL) {
    EXPECT_EQ(PSH_Recorder_End_Glyph(&r, static_cast<OB_UInt32>(s.points.size())), OB_Err_Ok);
    return PSH_Fit_Outline(&r, s.Get(), g, mode);
  }
};

TEST(PshFitting, VerticalStemOnWholePixels) {
  // Stem x 100..160 (0.94 pixel): width 60 is at least 32, so the stem becomes one
  // pixel on the pixel holding its center: floor(100 + 60 / 2) = floor(130) = 128,
  // 128..192. The left edge runs down (the minimum edge's direction), the right
  // edge up. No horizontal stem: y is only scaled (by 1.0).
  Hinter h(PrivateDict().StemsV(0, {}));
  PSH_T1_Begin_Glyph(&h.r);
  h.Stem(0, 100, 60);
  Shape s;
  s.Rect(100, 0, 160, 1000);
  ASSERT_EQ(h.Fit(s), OB_Err_Ok);
  EXPECT_EQ(s.X(0), 128);
  EXPECT_EQ(s.X(1), 192);
  EXPECT_EQ(s.X(2), 192);
  EXPECT_EQ(s.X(3), 128);
  EXPECT_EQ(s.Y(0), 0);
  EXPECT_EQ(s.Y(2), 1000);
  // Points on stems are marked strong in the x pass (tag bit 32) only.
  for (int i = 0; i < 4; i++) EXPECT_EQ(s.tags[i], 1 | 32) << i;
}

struct StemCase {
  const char* name;
  OB_UInt32 mode;
  int pos, len;
  OB_Pos left, right;
};

TEST(PshFitting, StemWidthsAndPlacementPerRenderMode) {
  // StdVW 96 (scaled 96 at 1.0). Rounding: round(v) = (v + 32) & ~63.
  const StemCase cases[] = {
      {"0.75 pixel: one pixel, on the pixel of its center (100 + 24 = 124 -> 64)",
       OB_RENDER_MODE_NORMAL, 100, 48, 64, 128},
      // 100 is within 40 of 96: 96, fraction 32 -> 54: 118. Side snap: round(300) -
      // 300 = 20, round(418) - 418 = 30: the nearer, +20: 320..438.
      {"near the standard width", OB_RENDER_MODE_NORMAL, 300, 100, 320, 438},
      {"120 also takes the standard width", OB_RENDER_MODE_NORMAL, 300, 120, 320, 438},
      // 150 is 54 from 96: kept; fraction 22 -> 10: 138. Side snap: +20 or
      // round(438) - 438 = +10: 310..448.
      {"fraction below a half", OB_RENDER_MODE_NORMAL, 300, 150, 310, 448},
      // From 192 up the width rounds: 200 -> 192; side snap +20 either side: 320..512.
      {"over three pixels", OB_RENDER_MODE_NORMAL, 300, 200, 320, 512},
      // Under half a pixel: the grid line nearer to one of the edges: round(300) =
      // 320 is 20 away, round(320) = 320 is 0 away: 320; the width stays 20.
      {"very thin, top edge nearer", OB_RENDER_MODE_NORMAL, 300, 20, 320, 340},
      // round(270) = 256 is 14 away, round(290) = 320 is 30 away: 256.
      {"very thin, bottom edge nearer", OB_RENDER_MODE_NORMAL, 270, 20, 256, 276},
      // Light: no width change; side snap: round(100) - 100 = 28, round(148) - 148 =
      // -20: -20, 80..128.
      {"light mode keeps the width", OB_RENDER_MODE_LIGHT, 100, 48, 80, 128},
      // Mono: one pixel centered at 10.5 pixels: floor(672) + 32 - 32 = 640: 10..11.
      {"mono, one pixel", OB_RENDER_MODE_MONO, 640, 64, 640, 704},
      // Mono: 128 quantizes to 118 (near 96), then rounds to 128, an even count:
      // round(600 + 64) - 64 = 640 - 64 = 576: 9..11, centered on a pixel edge.
      {"mono, two pixels", OB_RENDER_MODE_MONO, 600, 128, 576, 704},
      {"LCD snaps x like mono", OB_RENDER_MODE_LCD, 600, 128, 576, 704},
      // Vertical LCD does not snap x: 118 wide, side snap round(600) - 600 = -24 or
      // round(718) - 718 = -14: 586..704.
      {"vertical LCD does not snap x", OB_RENDER_MODE_LCD_V, 600, 128, 586, 704},
  };
  for (const StemCase& c : cases) {
    SCOPED_TRACE(c.name);
    Hinter h(PrivateDict().StemsV(96, {}));
    PSH_T1_Begin_Glyph(&h.r);
    h.Stem(0, c.pos, c.len);
    Shape s;
    s.Rect(c.pos, 0, c.pos + c.len, 1000);
    ASSERT_EQ(h.Fit(s, c.mode), OB_Err_Ok);
    EXPECT_EQ(s.X(0), c.left);
    EXPECT_EQ(s.X(1), c.right);
  }
}

TEST(PshFitting, StemInsideAnotherFollowsItsParent) {
  // A: 100..300 (200 -> 192 wide; side snap round(100) - 100 = 28 = round(292) -
  // 292: 128..320). B: 150..210 overlaps A and was recorded after it, so A is its
  // parent: B's position = A's fitted center (128 + 96 = 224) + (B's center 180 -
  // A's center 200) - 60 / 2 = 174; 60 wide -> one pixel at floor(174 + 30) = 192.
  Hinter h(PrivateDict().StemsV(0, {}));
  PSH_T1_Begin_Glyph(&h.r);
  h.Stem(0, 100, 200);
  h.Stem(0, 150, 60);
  Shape s;
  s.Rect(100, 0, 300, 1000).Rect(150, 200, 210, 800);
  ASSERT_EQ(h.Fit(s), OB_Err_Ok);
  EXPECT_EQ(s.X(0), 128);
  EXPECT_EQ(s.X(1), 320);
  EXPECT_EQ(s.X(4), 192);
  EXPECT_EQ(s.X(5), 256);
}

TEST(PshFitting, PointsBetweenStemsInterpolate) {
  // Stems 100..160 -> 128..192 and 500..560 -> floor(530) = 512..576. The triangle
  // (250,100) (350,100) (300,500) has no point on a stem: its corners interpolate
  // between the strong points at 160 (-> 192) and 500 (-> 512):
  // 250: 192 + 90 x 320 / 340 = 192 + 84.7 -> 277; 300: 192 + 131.8 -> 324;
  // 350: 192 + 178.8 -> 371.
  Hinter h(PrivateDict().StemsV(0, {}));
  PSH_T1_Begin_Glyph(&h.r);
  h.Stem(0, 100, 60);
  h.Stem(0, 500, 60);
  Shape s;
  s.Rect(100, 0, 160, 1000).Rect(500, 0, 560, 1000).Polygon({{250, 100}, {350, 100}, {300, 500}});
  ASSERT_EQ(h.Fit(s), OB_Err_Ok);
  EXPECT_EQ(s.X(4), 512);
  EXPECT_EQ(s.X(5), 576);
  EXPECT_EQ(s.X(8), 277);
  EXPECT_EQ(s.X(9), 371);
  EXPECT_EQ(s.X(10), 324);
  // Left of every strong point: scaled from the lowest (100 -> 128): 50 -> 78.
  Hinter k(PrivateDict().StemsV(0, {}));
  PSH_T1_Begin_Glyph(&k.r);
  k.Stem(0, 100, 60);
  Shape t;
  t.Rect(100, 0, 160, 1000).Polygon({{50, 100}, {80, 100}, {60, 500}});
  ASSERT_EQ(k.Fit(t), OB_Err_Ok);
  EXPECT_EQ(t.X(4), 78);
  EXPECT_EQ(t.X(5), 108);
  EXPECT_EQ(t.X(6), 88);
}

TEST(PshFitting, HintReplacementFitsEachRunWithItsMask) {
  // Mask 1 (points 0..3): stem 100..160 -> 128..192. Mask 2 (points 4..7): stem
  // 100..200, whose parent is the first: position 160 + (150 - 130) - 50 = 130;
  // width 100 (no standard width near it): fraction 36 -> 54, 118; side snap
  // round(130) - 130 = -2: 128..246. Each rectangle's edges take their own mask's
  // stem: with the second stem alone, 160 would be 40 from its edge at 200.
  Hinter h(PrivateDict().StemsV(0, {}));
  PSH_T1_Begin_Glyph(&h.r);
  h.Stem(0, 100, 60);
  PSH_T1_New_Mask(&h.r, 4);
  h.Stem(0, 100, 100);
  Shape s;
  s.Rect(100, 0, 160, 400).Rect(100, 600, 200, 1000);
  ASSERT_EQ(h.Fit(s), OB_Err_Ok);
  EXPECT_EQ(s.X(0), 128);
  EXPECT_EQ(s.X(1), 192);
  EXPECT_EQ(s.X(4), 128);
  EXPECT_EQ(s.X(5), 246);

  // The same through Type 2 hintmask bytes: two vertical stems, the first mask
  // (0x80) selects stem 0 up to point 4, the second (0x40) stem 1.
  Hinter t2(PrivateDict().StemsV(0, {}));
  PSH_T2_Begin_Glyph(&t2.r);
  const OB_Fixed v[] = {Fx(100), Fx(60), Fx(-60), Fx(100)};  // edges 100/160, 100/200
  PSH_T2_Add_Stems(&t2.r, 0, 2, v);
  const OB_Byte first[] = {0x80}, second[] = {0x40};
  PSH_T2_Set_Mask(&t2.r, 0, 2, first);
  PSH_T2_Set_Mask(&t2.r, 4, 2, second);
  Shape u;
  u.Rect(100, 0, 160, 400).Rect(100, 600, 200, 1000);
  ASSERT_EQ(t2.Fit(u), OB_Err_Ok);
  EXPECT_EQ(u.X(1), 192);
  EXPECT_EQ(u.X(5), 246);
}

TEST(PshFitting, HorizontalStemsInBlueZones) {
  // BlueValues -15 0 500 515, fuzz 0, BlueShift 7; at scale 1.0 overshoots go
  // (65536 x 125 < 2596864 x 8). Top zone reference 500 -> 512 on the grid.
  Hinter h(PrivateDict().Blues({-15, 0, 500, 515}).Fuzz(0).StemsH(0, {}));
  PSH_T1_Begin_Glyph(&h.r);
  h.Stem(1, 440, 60);   // top 500 in the top zone: top at 512, bottom 512 - 60 = 452
  h.Stem(1, -10, 60);   // bottom -10 in the bottom zone: bottom at 0, 0..60
  h.Stem(1, 800, -20);  // a ghost top edge at 800, in no zone
  Shape s;
  s.Rect(0, 440, 100, 500).Rect(200, -10, 300, 50);
  // A flat point in the top zone not on a stem (a round top's extremum) takes the
  // zone's scaled bottom edge, 500.
  s.Polygon({{400, 0}, {450, 505}, {500, 505}, {550, 0}});
  ASSERT_EQ(h.Fit(s), OB_Err_Ok);
  EXPECT_EQ(s.Y(0), 452);
  EXPECT_EQ(s.Y(2), 512);
  EXPECT_EQ(s.Y(4), 0);
  EXPECT_EQ(s.Y(6), 60);
  EXPECT_EQ(s.Y(9), 500);
  EXPECT_EQ(s.Y(10), 500);
  EXPECT_EQ(s.tags[9], 1 | 64);
  // The x-height adjustment (500 -> 512) served the x pass only: the scales are the
  // size's own again, and y was fitted at them (a 60-unit width stays 60).
  EXPECT_EQ(h.g->dimension[kPshDimensionY].scale, kUnit);
  EXPECT_EQ(h.g->dimension[kPshDimensionX].scale, kUnit);
}

TEST(PshFitting, ExtremaOnStemEdgesAndInsideStems) {
  // The diamond (100,0) (200,300) (100,600) (0,300) has no horizontal segment. Its
  // top is a maximum of y where x falls (200 -> 100 -> 0): tested against the
  // stems' maximum edges. Stem 550..600 (50 wide -> one pixel at floor(575) = 512):
  // the top goes to 576; the other corners follow it (below the lowest strong
  // point: 576 + (u - 600)): 300 -> 276, 0 -> -24.
  Hinter h(PrivateDict().StemsH(0, {}));
  PSH_T1_Begin_Glyph(&h.r);
  h.Stem(1, 550, 50);
  Shape s;
  s.Polygon({{100, 0}, {200, 300}, {100, 600}, {0, 300}});
  ASSERT_EQ(h.Fit(s), OB_Err_Ok);
  EXPECT_EQ(s.Y(2), 576);
  EXPECT_EQ(s.Y(1), 276);
  EXPECT_EQ(s.Y(0), -24);
  EXPECT_EQ(s.tags[2], 1 | 64);
  EXPECT_EQ(s.tags[0], 1);

  // Stem 500..700: no edge within 30 units of 600, but the stem holds it: attached
  // and placed proportionally. 200 wide -> 192; side snap round(500) - 500 = 12,
  // round(692) - 692 = 12: the first, 512..704; 600 -> 512 + 100 x 192 / 200 = 608.
  Hinter k(PrivateDict().StemsH(0, {}));
  PSH_T1_Begin_Glyph(&k.r);
  k.Stem(1, 500, 200);
  Shape t;
  t.Polygon({{100, 0}, {200, 300}, {100, 600}, {0, 300}});
  ASSERT_EQ(k.Fit(t), OB_Err_Ok);
  EXPECT_EQ(t.Y(2), 608);
  EXPECT_EQ(t.tags[2], 1 | 64);
}

TEST(PshFitting, OutlinesWithoutStemsAreOnlyScaled) {
  // 10 ppem of a 1000-unit font (41943) with deltas 5 and 7:
  // 1000 -> (41943000 + 32768) >> 16 = 640, 100 -> 64, 333 -> 213.
  Hinter h(PrivateDict(), pshtest::ScaleAt(10));
  PSH_Globals_Rescale(h.g, pshtest::ScaleAt(10), pshtest::ScaleAt(10), 5, 7);
  PSH_T1_Begin_Glyph(&h.r);
  Shape s;
  s.Rect(100, 100, 1000, 333).Polygon({{333, 1000}, {100, 333}, {1000, 100}});
  ASSERT_EQ(h.Fit(s), OB_Err_Ok);
  const OB_Vector expected[] = {{69, 71},   {645, 71}, {645, 220}, {69, 220},
                                {218, 647}, {69, 220}, {645, 71}};
  for (size_t i = 0; i < s.points.size(); i++) {
    EXPECT_EQ(s.X(i), expected[i].x) << i;
    EXPECT_EQ(s.Y(i), expected[i].y) << i;
  }
}

TEST(PshFitting, EmptyAndMalformedOutlines) {
  Hinter h{PrivateDict()};
  PSH_T1_Begin_Glyph(&h.r);
  Shape empty;
  EXPECT_EQ(h.Fit(empty), OB_Err_Ok);
  Shape bad;
  bad.Rect(0, 0, 10, 10);
  bad.ends[0] = 7;  // past the last point
  EXPECT_EQ(PSH_Fit_Outline(&h.r, bad.Get(), h.g, 0), OB_Err_Invalid_Outline);
  EXPECT_EQ(bad.X(1), 10);
}

// A glyph with stems in both dimensions, blue zones, curves and more than 16
// strong points, used for determinism and allocation failures.
struct Glyph {
  Shape s;
  Glyph() {
    s.Rect(100, 0, 160, 700).Rect(400, 0, 470, 700).Rect(100, 640, 470, 700);
    s.Rect(100, 0, 470, 50).Rect(700, -10, 760, 690).Rect(600, 300, 900, 360);
    s.Polygon({{200, 200}, {250, 150}, {300, 200}, {300, 400}, {250, 450}, {200, 400}});
    s.tags[s.tags.size() - 2] = 2;  // a cubic control point
  }
};

void RecordGlyph(PSH_HintRecorder* r) {
  PSH_T1_Begin_Glyph(r);
  const int v[][2] = {{100, 60}, {400, 70}, {700, 60}};
  const int hz[][2] = {{0, 50}, {640, 60}, {300, 60}};
  for (auto& x : v) {
    const OB_Fixed c[2] = {Fx(x[0]), Fx(x[1])};
    PSH_T1_Add_Stem(r, 0, c);
  }
  for (auto& y : hz) {
    const OB_Fixed c[2] = {Fx(y[0]), Fx(y[1])};
    PSH_T1_Add_Stem(r, 1, c);
  }
}

TEST(PshFitting, SameGlyphSameOutline) {
  PrivateDict priv = PrivateDict().Blues({-15, 0, 690, 705}).StemsH(55, {}).StemsV(65, {});
  Hinter h(priv, pshtest::ScaleAt(12));
  auto fit = [&](OB_Fixed scale, OB_UInt32 mode) {
    PSH_Globals_Rescale(h.g, scale, scale, 0, 0);
    RecordGlyph(&h.r);
    Glyph glyph;
    EXPECT_EQ(h.Fit(glyph.s, mode), OB_Err_Ok);
    return glyph.s.points;
  };
  auto same = [](const std::vector<OB_Vector>& a, const std::vector<OB_Vector>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
      if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
  };
  const std::vector<OB_Vector> first = fit(pshtest::ScaleAt(12), OB_RENDER_MODE_NORMAL);
  const OB_Fixed y_scale = h.g->dimension[kPshDimensionY].scale;
  EXPECT_TRUE(same(fit(pshtest::ScaleAt(12), OB_RENDER_MODE_NORMAL), first));
  fit(pshtest::ScaleAt(31), OB_RENDER_MODE_MONO);
  fit(pshtest::ScaleAt(7), OB_RENDER_MODE_LIGHT);
  EXPECT_TRUE(same(fit(pshtest::ScaleAt(12), OB_RENDER_MODE_NORMAL), first));
  EXPECT_EQ(h.g->dimension[kPshDimensionY].scale, y_scale);
  // With deltas, and the x-height adjustment at work (690 x 50331 -> 529.9, fitted
  // 512): the deltas survive the fit, and a second fit gives the same outline.
  PSH_Globals_Rescale(h.g, pshtest::ScaleAt(12), pshtest::ScaleAt(12), 3, 5);
  RecordGlyph(&h.r);
  Glyph with_delta;
  ASSERT_EQ(h.Fit(with_delta.s), OB_Err_Ok);
  EXPECT_EQ(h.g->dimension[kPshDimensionX].delta, 3);
  EXPECT_EQ(h.g->dimension[kPshDimensionY].delta, 5);
  RecordGlyph(&h.r);
  Glyph again;
  ASSERT_EQ(h.Fit(again.s), OB_Err_Ok);
  EXPECT_TRUE(same(again.s.points, with_delta.s.points));
  // In mono mode every vertical stem edge (the x of the first five rectangles)
  // lands on a pixel, and so does every horizontal stem edge (their y, but for the
  // fifth rectangle's, which lie in no stem).
  const std::vector<OB_Vector> mono = fit(pshtest::ScaleAt(12), OB_RENDER_MODE_MONO);
  for (size_t i = 0; i < 20; i++) {
    EXPECT_EQ(mono[i].x & 63, 0) << i;
    if (i < 16) {
      EXPECT_EQ(mono[i].y & 63, 0) << i;
    }
  }
}

TEST(PshFitting, RefusedAllocationsLeaveTheOutline) {
  PrivateDict priv = PrivateDict().Blues({-15, 0, 690, 705}).StemsH(55, {}).StemsV(65, {});
  Glyph reference;
  const std::vector<OB_Vector> original = reference.s.points;
  bool met_skippable = false;
  for (long n = 1;; n++) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    Hinter h(priv, pshtest::ScaleAt(12));
    RecordGlyph(&h.r);
    ASSERT_EQ(PSH_Recorder_End_Glyph(&h.r, 30), OB_Err_Ok);
    Glyph glyph;
    h.mem.FailNth(n);
    const OB_Error error = PSH_Fit_Outline(&h.r, glyph.s.Get(), h.g, OB_RENDER_MODE_NORMAL);
    const bool refused = h.mem.failures > 0;
    h.mem.FailNth(0);
    if (!refused) {
      EXPECT_EQ(error, OB_Err_Ok);
      EXPECT_GT(n, 4);
      break;
    }
    if (error) {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory);
      for (size_t i = 0; i < original.size(); i++) {
        EXPECT_EQ(glyph.s.points[i].x, original[i].x) << i;
        EXPECT_EQ(glyph.s.points[i].y, original[i].y) << i;
      }
    } else {
      met_skippable = true;  // the strong-point sort array: only that step is skipped
    }
  }
  EXPECT_TRUE(met_skippable);
}

TEST(PshModule, FitThroughTheHintOperations) {
  obtest::TestLibrary lib;
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &PSH_Module_Class), OB_Err_Ok);
  OB_Module module = KZ_OB_Get_Module(lib.library, "pshinter");
  auto* iface =
      static_cast<const PSH_Interface*>(OB_Library_FindModuleInterface(lib.library, "pshinter"));
  PSH_Globals_Ops* gops = iface->get_globals_ops(module);
  PSH_Type1_Hint_Ops* t1 = iface->get_t1_hint_ops(module);
  PSH_Globals g = nullptr;
  PrivateDict priv = PrivateDict().StemsV(0, {});
  ASSERT_EQ(gops->make(module->memory, &priv, &g), OB_Err_Ok);
  gops->rescale(g, kUnit, kUnit, 0, 0);
  t1->begin_glyph(t1->recorder);
  const OB_Fixed c[2] = {Fx(100), Fx(60)};
  t1->add_stem(t1->recorder, 0, c);
  Shape s;
  s.Rect(100, 0, 160, 1000);
  ASSERT_EQ(t1->end_glyph(t1->recorder, 4), OB_Err_Ok);
  ASSERT_EQ(t1->fit_outline(t1->recorder, s.Get(), g, OB_RENDER_MODE_NORMAL), OB_Err_Ok);
  EXPECT_EQ(s.X(0), 128);
  EXPECT_EQ(s.X(1), 192);
  EXPECT_EQ(iface->get_t2_hint_ops(module)->fit_outline, t1->fit_outline);
  gops->dispose(g);
}

#else

// The legacy deliverable has no "pshinter" module.
TEST(PshFitting, AbsentAtTheLegacyLevel) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  EXPECT_EQ(KZ_OB_Get_Module(lib.library, "pshinter"), nullptr);
}

#endif

}  // namespace
