// Bytecode interpreter: the point instructions (measuring, direct and indirect
// moves, alignment, interpolation, intersection, shifts, deltas, flips) and their
// reference errors. At the fixture's size one font unit is one 26.6 unit, and the
// projection and freedom vectors are the x axis unless a program says otherwise.
#include "truetype/interpreter_fixture.h"
#include "truetype/level_errors.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace ttest {
namespace {

using Vals = std::vector<int32_t>;

std::vector<int32_t> Xs(const TT_Point_Zone& z) {
  std::vector<int32_t> v;
  for (int i = 0; i < z.n_points; i++) v.push_back(z.cur[i].x);
  return v;
}
std::vector<int32_t> Tags(const TT_Point_Zone& z) {
  return std::vector<int32_t>(z.tags, z.tags + z.n_points);
}
std::vector<int32_t> Ys(const TT_Point_Zone& z) {
  std::vector<int32_t> v;
  for (int i = 0; i < z.n_points; i++) v.push_back(z.cur[i].y);
  return v;
}

// ---- measuring -----------------------------------------------------------------------

TEST_F(InterpTest, MeasuringCurrentAndOriginalPoints) {
  SetGlyph({{0, 0}, {100, 50}});
  glyph.cur[1].x = 164;  // moved; the original and unscaled stay at 100
  // GC[0] projects the current point, GC[1] dual-projects the original.
  ASSERT_EQ(Run(Code().push({1}).op(GC0).push({1}).op(GC1)), 0);
  EXPECT_EQ(Values(), (Vals{164, 100}));
  // MD 0x49 measures the current points; 0x4A the unscaled originals, scaled.
  ASSERT_EQ(Run(Code().push({1, 0}).op(MD0).push({1, 0}).op(MD1)), 0);
  EXPECT_EQ(Values(), (Vals{164, 100}));
  ASSERT_EQ(Run(Code().push({0, 1}).op(MD0).push({0, 1}).op(MD1)), 0);
  EXPECT_EQ(Values(), (Vals{-164, -100}));
  // Equal scales multiply the projection; unequal ones scale each coordinate
  // before projecting (here along the y axis: 50 units at half scale).
  size.metrics.x_scale = size.metrics.y_scale = 0x20000;
  ASSERT_EQ(Run(Code().push({1, 0}).op(MD1)), 0);
  EXPECT_EQ(Top(), 200);
  size.metrics.y_scale = 0x8000;
  ASSERT_EQ(Run(Code{SVTCA_Y}.push({1, 0}).op(MD1)), 0);
  EXPECT_EQ(Top(), 25);
  size.metrics.x_scale = size.metrics.y_scale = 0x10000;
  // Unknown points measure 0.
  ASSERT_EQ(Run(Code().push({7}).op(GC0).push({7, 0}).op(MD0).push({0, 7}).op(MD1)), 0);
  EXPECT_EQ(Values(), (Vals{0, 0, 0}));
}

TEST_F(InterpTest, MdOneTakesTheOriginalDistanceAsMdrpDoes) {
  // At a scale of 2 the unscaled outline doubles, while originals in the twilight
  // zone are already scaled and stay as they are. A point in the twilight zone
  // makes MD[1] measure both points on their originals.
  size.metrics.x_scale = size.metrics.y_scale = 0x20000;
  struct Case {
    const char* what;
    Code zones;
    int32_t p1, p2;  // p1 in zp0, p2 in zp1
    int32_t expected;
  } cases[] = {
      // glyph unscaled 40 - 0 = 40, times 2
      {"both in the glyph zone", Code(), 1, 0, 80},
      // twilight originals 150 - 0
      {"both in the twilight zone", Code().push({0}).op(SZPS), 2, 1, 150},
      // twilight original 150 - glyph original 90
      {"first in the twilight zone", Code().push({0}).op(SZP0), 2, 1, 60},
      // glyph original 90 - twilight original 150
      {"second in the twilight zone", Code().push({0}).op(SZP1), 1, 2, -60},
  };
  for (const auto& c : cases) {
    SetGlyph({{0, 0}, {40, 0}});
    glyph.org[1].x = 90;  // the scaled original of the glyph point
    SetTwilight({{0, 0}, {0, 0}, {150, 0}});
    size.twilight.cur[2].x = 999;  // current positions do not count
    ASSERT_EQ(Run(Code(c.zones).push({c.p1, c.p2}).op(MD1)), 0) << c.what;
    EXPECT_EQ(Top(), c.expected) << c.what;
  }
}

TEST_F(InterpTest, ScfsSetsTheOriginalInTheTwilightZone) {
  SetGlyph({{10, 20}});
  SetTwilight({{0, 0}, {0, 0}, {30, 40}});
  ASSERT_EQ(Run(Code().push({0}).op(SZP2).push({2, 128}).op(SCFS)), 0);
  EXPECT_EQ(size.twilight.cur[2].x, 128);
  EXPECT_EQ(size.twilight.org[2].x, 128);
  ASSERT_EQ(Run(Code().push({0, 128}).op(SCFS)), 0);
  EXPECT_EQ(glyph.cur[0].x, 128);
  EXPECT_EQ(glyph.org[0].x, 10) << "the glyph zone keeps its original";
}

// ---- direct and indirect absolute moves -----------------------------------------------

TEST_F(InterpTest, MdapAndMiap) {
  SetGlyph({{100, 0}, {100, 0}});
  ASSERT_EQ(Run(Code().push({0}).op(MDAP1).push({1}).op(MDAP0)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{128, 100}));
  EXPECT_EQ(glyph.tags[1] & TT_TAG_TOUCHED_BOTH, TT_TAG_TOUCHED_X) << "touched, not moved";
  EXPECT_EQ(exec->GS.rp0, 1);
  EXPECT_EQ(exec->GS.rp1, 1);

  // MIAP[1] takes the cvt value unless it lies strictly more than the cut-in
  // (68) away from the point.
  struct Case {
    int32_t cvt, expected;
  } cases[] = {{168, 192}, {169, 128}, {32, 64}, {31, 128}};
  for (const Case& c : cases) {
    SetGlyph({{100, 0}});
    cvt[0] = c.cvt;
    ASSERT_EQ(Run(Code().push({0, 0}).op(MIAP1)), 0);
    EXPECT_EQ(glyph.cur[0].x, c.expected) << c.cvt;
  }
  // MIAP[0] neither rounds nor looks at the cut-in.
  SetGlyph({{100, 0}});
  cvt[0] = 300;
  ASSERT_EQ(Run(Code().push({0, 0}).op(MIAP0)), 0);
  EXPECT_EQ(glyph.cur[0].x, 300);
}

TEST_F(InterpTest, MiapPlacesTwilightPointsAlongTheFreedomVector) {
  SetTwilight({{5, 5}, {7, 7}});
  cvt[1] = 200;
  // Along x: the point is put at (200, 0) first, so it does not move after.
  ASSERT_EQ(Run(Code().push({0}).op(SZP0).push({1, 1}).op(MIAP0)), 0);
  EXPECT_EQ(size.twilight.org[1].x, 200);
  EXPECT_EQ(size.twilight.org[1].y, 0);
  EXPECT_EQ(size.twilight.cur[1].x, 200);
  // Along y, rounded: (0, 200) then to the grid at 192.
  ASSERT_EQ(Run(Code{SVTCA_Y}.push({0}).op(SZP0).push({1, 1}).op(MIAP1)), 0);
  EXPECT_EQ(size.twilight.org[1].y, 200);
  EXPECT_EQ(size.twilight.cur[1].y, 192);
  EXPECT_EQ(size.twilight.cur[1].x, 0);
}

// ---- relative moves --------------------------------------------------------------------

TEST_F(InterpTest, MdrpDistances) {
  // rp0 is point 0 at x 0; the moved point starts at the distance given.
  struct Case {
    const char* what;
    Code setup;
    uint8_t op;
    int32_t distance, expected;
  } cases[] = {
      {"min distance, no rounding", Code(), MDRP | kMinDist, 10, 64},
      {"min distance, no rounding, negative", Code(), MDRP | kMinDist, -10, -64},
      {"min distance above the distance", Code(), MDRP | kMinDist, 100, 100},
      {"rounding", Code(), MDRP | kRound, 10, 0},
      {"rounding, min distance", Code(), MDRP | kRound | kMinDist, 10, 64},
      {"plain", Code(), MDRP, 10, 10},
      {"rounding to grid", Code(), MDRP | kRound, 100, 128},
      {"minimum distance 0", Code().push({0}).op(SMD), MDRP | kRound | kMinDist, 10, 0},
      // Single width 64 (set in 1/1024 of a unit: 65536) with a cut-in of 20.
      {"single width", Code().push({4096, 1024}).op(MUL).op(SSW).push({20}).op(SSWCI), MDRP, 50,
       64},
      // The test is on the distance to +64: a negative distance needs a wide cut-in.
      {"single width, negative", Code().push({4096, 1024}).op(MUL).op(SSW).push({200}).op(SSWCI),
       MDRP, -50, -64},
      {"negative, outside the cut-in",
       Code().push({4096, 1024}).op(MUL).op(SSW).push({20}).op(SSWCI), MDRP, -50, -50},
      {"beyond the single width cut-in",
       Code().push({4096, 1024}).op(MUL).op(SSW).push({20}).op(SSWCI), MDRP, 40, 40},
  };
  for (const auto& c : cases) {
    SetGlyph({{0, 0}, {c.distance, 0}});
    ASSERT_EQ(Run(Code(c.setup).push({0}).op(SRP0).push({1}).op(c.op)), 0) << c.what;
    EXPECT_EQ(glyph.cur[1].x, c.expected) << c.what;
  }
  // Reference points: rp1 = rp0, rp2 = the point, rp0 too with the set-rp0 bit.
  SetGlyph({{0, 0}, {10, 0}, {20, 0}});
  ASSERT_EQ(Run(Code().push({0}).op(SRP0).push({1}).op(MDRP)), 0);
  EXPECT_EQ((Vals{exec->GS.rp0, exec->GS.rp1, exec->GS.rp2}), (Vals{0, 0, 1}));
  ASSERT_EQ(Run(Code().push({0}).op(SRP0).push({2}).op(MDRP | kSetRp0)), 0);
  EXPECT_EQ((Vals{exec->GS.rp0, exec->GS.rp1, exec->GS.rp2}), (Vals{2, 0, 2}));
}

TEST_F(InterpTest, MdrpOriginalDistanceFromTheUnscaledOutline) {
  // The current position of the moved point does not count, nor its scaled
  // original: the unscaled outline gives the distance (scaled by the size).
  SetGlyph({{0, 0}, {100, 0}});
  glyph.cur[1].x = 500;
  glyph.org[1].x = 300;
  ASSERT_EQ(Run(Code().push({0}).op(SRP0).push({1}).op(MDRP)), 0);
  EXPECT_EQ(glyph.cur[1].x, 100);
  // In the twilight zone the scaled originals are used.
  SetTwilight({{0, 0}, {0, 0}});
  size.twilight.org[1].x = 70;
  ASSERT_EQ(Run(Code().push({0}).op(SZPS).push({0}).op(SRP0).push({1}).op(MDRP)), 0);
  EXPECT_EQ(size.twilight.cur[1].x, 70);
}

TEST_F(InterpTest, MirpDistances) {
  // rp0 is point 0 at x 0; point 1 starts at `distance`; cvt 1 holds `cvt_value`.
  struct Case {
    const char* what;
    Code setup;
    uint8_t op;
    int32_t cvt_index, cvt_value, distance, expected;
  } cases[] = {
      {"cvt -1 is 0, then the minimum distance", Code(), MIRP | kRound | kMinDist, -1, 0, 10, 64},
      {"cvt -1 without minimum distance", Code(), MIRP | kRound, -1, 0, 10, 0},
      {"cvt within the cut-in", Code(), MIRP | kRound, 1, 157, 90, 128},
      {"cvt at the cut-in gives way", Code(), MIRP | kRound, 1, 158, 90, 64},
      {"no rounding: the cvt as it is", Code(), MIRP, 1, 158, 90, 158},
      {"auto flip", Code(), MIRP | kRound, 1, 100, -90, -128},
      {"no auto flip", Code{FLIPOFF}, MIRP | kRound, 1, 100, -90, -64},
      {"minimum distance takes o's sign", Code(), MIRP | kRound | kMinDist, 1, 10, -20, -64},
  };
  for (const auto& c : cases) {
    SetGlyph({{0, 0}, {c.distance, 0}});
    cvt[1] = c.cvt_value;
    ASSERT_EQ(Run(Code(c.setup).push({0}).op(SRP0).push({1, c.cvt_index}).op(c.op)), 0) << c.what;
    EXPECT_EQ(glyph.cur[1].x, c.expected) << c.what;
  }
  // In the twilight zone the point is first put at the cvt distance from rp0.
  SetTwilight({{64, 0}, {0, 0}});
  cvt[1] = 100;
  ASSERT_EQ(Run(Code().push({0}).op(SZPS).push({0}).op(SRP0).push({1, 1}).op(MIRP | kRound)), 0);
  EXPECT_EQ(size.twilight.org[1].x, 164);
  EXPECT_EQ(size.twilight.cur[1].x, 64 + 128);
  EXPECT_EQ((Vals{exec->GS.rp0, exec->GS.rp1, exec->GS.rp2}), (Vals{0, 0, 1}));
}

TEST_F(InterpTest, Msirp) {
  SetGlyph({{10, 0}, {50, 0}});
  ASSERT_EQ(Run(Code().push({0}).op(SRP0).push({1, 100}).op(MSIRP1)), 0);
  EXPECT_EQ(glyph.cur[1].x, 110);
  EXPECT_EQ((Vals{exec->GS.rp0, exec->GS.rp1, exec->GS.rp2}), (Vals{1, 0, 1}));
  // A twilight point starts at rp0's original.
  SetTwilight({{30, 0}, {0, 0}});
  ASSERT_EQ(Run(Code().push({0}).op(SZPS).push({0}).op(SRP0).push({1, 64}).op(MSIRP0)), 0);
  EXPECT_EQ(size.twilight.org[1].x, 94);
  EXPECT_EQ(size.twilight.cur[1].x, 94);
}

// ---- alignment, intersection, interpolation -----------------------------------------------

TEST_F(InterpTest, AlignRpAndAlignPts) {
  SetGlyph({{10, 0}, {50, 0}, {-30, 0}, {7, 0}});
  ASSERT_EQ(Run(Code().push({0}).op(SRP0).push({1, 2, 2}).op(SLOOP).op(ALIGNRP)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{10, 10, 10, 7}));
  EXPECT_EQ(exec->GS.loop, 1);
  EXPECT_EQ(exec->top, 0);
  // Fewer values than the loop count: nothing happens.
  SetGlyph({{10, 0}, {50, 0}});
  ASSERT_EQ(Run(Code().push({0}).op(SRP0).push({1, 2}).op(SLOOP).op(ALIGNRP)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{10, 50}));
  // ALIGNPTS meets in the middle, halves truncated toward zero.
  SetGlyph({{0, 0}, {101, 0}});
  ASSERT_EQ(Run(Code().push({0, 1}).op(ALIGNPTS)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{50, 51}));
}

TEST_F(InterpTest, IntersectionOfTwoLines) {
  // p 0, line a through points 1 and 2, line b through 3 and 4.
  SetGlyph({{7, 7}, {0, 0}, {200, 200}, {0, 200}, {200, 0}});
  ASSERT_EQ(Run(Code().push({0, 1, 2, 3, 4}).op(ISECT)), 0);
  EXPECT_EQ(glyph.cur[0].x, 100);
  EXPECT_EQ(glyph.cur[0].y, 100);
  EXPECT_EQ(glyph.tags[0] & TT_TAG_TOUCHED_BOTH, TT_TAG_TOUCHED_BOTH);
  // Parallel lines: the mean of the four points.
  SetGlyph({{7, 7}, {0, 0}, {100, 0}, {0, 10}, {100, 10}});
  ASSERT_EQ(Run(Code().push({0, 1, 2, 3, 4}).op(ISECT)), 0);
  EXPECT_EQ(glyph.cur[0].x, 50);
  EXPECT_EQ(glyph.cur[0].y, 5);
}

TEST_F(InterpTest, InterpolatePoints) {
  // rp1 = point 0 (unmoved), rp2 = point 1 moved from 100 to 200: point 2, at 50,
  // goes to 100; point 3, outside the range at 150, to 300.
  SetGlyph({{0, 0}, {100, 0}, {50, 0}, {150, 0}});
  glyph.cur[1].x = 200;
  ASSERT_EQ(Run(Code().push({0}).op(SRP1).push({1}).op(SRP2).push({2, 3, 2}).op(SLOOP).op(IP)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{0, 200, 100, 300}));
  // The references at the same original place: points with an original distance
  // stay, a point at rp1's original goes onto rp1.
  SetGlyph({{0, 0}, {0, 0}, {30, 0}, {0, 0}});
  glyph.cur[0].x = 10;
  glyph.cur[3].x = 40;
  ASSERT_EQ(Run(Code().push({0}).op(SRP1).push({1}).op(SRP2).push({2, 3, 2}).op(SLOOP).op(IP)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{10, 0, 30, 10}));
  // Fewer values than the loop count is always an error.
  EXPECT_EQ(Run(Code().push({2, 3}).op(SLOOP).op(IP)), tttest::Level(OB_Err_Invalid_Reference));
}

TEST_F(InterpTest, UntouchPoint) {
  SetGlyph({{0, 0}});
  glyph.tags[0] |= TT_TAG_TOUCHED_BOTH;
  ASSERT_EQ(Run(Code().push({0}).op(UTP)), 0);
  EXPECT_EQ(glyph.tags[0], TT_TAG_ON_CURVE | TT_TAG_TOUCHED_Y);
  ASSERT_EQ(Run(Code{SFVTCA_Y}.push({0}).op(UTP)), 0);
  EXPECT_EQ(glyph.tags[0], TT_TAG_ON_CURVE);
}

TEST_F(InterpTest, IupInterpolation) {
  // One touched point: the whole contour follows it.
  SetGlyph({{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {3});
  ASSERT_EQ(Run(Code().push({1, 20}).op(SHPIX).op(IUP_X)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{20, 30, 40, 50}));
  // Two touched points with the same unscaled coordinate: points at or below the
  // first one's original take its move, the others the second one's.
  SetGlyph({{100, 0}, {0, 0}, {100, 0}}, {2});
  glyph.org[1].x = 90, glyph.orus[1].x = 90;
  glyph.org[2].x = 120;
  glyph.cur[0].x = 110;
  glyph.cur[2].x = 150;
  glyph.tags[0] |= TT_TAG_TOUCHED_X;
  glyph.tags[2] |= TT_TAG_TOUCHED_X;
  ASSERT_EQ(Run(Code{IUP_X}), 0);
  EXPECT_EQ(glyph.cur[1].x, 100);
  glyph.org[1].x = 130;
  glyph.tags[1] &= ~TT_TAG_TOUCHED_X;
  ASSERT_EQ(Run(Code{IUP_X}), 0);
  EXPECT_EQ(glyph.cur[1].x, 160);
  // A contour without touched points, and one in y only, are left alone in x.
  SetGlyph({{0, 0}, {10, 10}, {20, 0}, {30, 30}}, {1, 3});
  ASSERT_EQ(Run(Code{SVTCA_Y}.push({3, 5}).op(SHPIX).op(IUP_X)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{0, 10, 20, 30}));
  ASSERT_EQ(Run(Code{IUP_Y}), 0);
  EXPECT_EQ(Ys(glyph), (Vals{0, 10, 5, 35})) << "point 2 follows the only touched one";
  // Contour ends past the zone's last point are cut to it.
  SetGlyph({{0, 0}, {10, 0}}, {40});
  ASSERT_EQ(Run(Code().push({0, 5}).op(SHPIX).op(IUP_X)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{5, 15}));
}

// ---- shifts ---------------------------------------------------------------------------------

TEST_F(InterpTest, ShiftsByAReferencePoint) {
  // rp1 (point 0) has moved 30 to the right.
  const Code moved = Code().push({0}).op(SRP1).push({0, 30}).op(SHPIX);
  SetGlyph({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  ASSERT_EQ(Run(Code(moved).push({1, 2, 2}).op(SLOOP).op(SHP1)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{30, 40, 50, 30}));
  EXPECT_EQ(glyph.tags[1] & TT_TAG_TOUCHED_X, TT_TAG_TOUCHED_X);
  // SHP[0] takes rp2, which has not moved.
  ASSERT_EQ(Run(Code().push({3}).op(SRP2).push({3}).op(SHP0)), 0);
  EXPECT_EQ(glyph.cur[3].x, 30);

  // SHC: the points of one contour, the reference itself excepted.
  SetGlyph({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}}, {2, 5});
  ASSERT_EQ(Run(Code().push({4}).op(SRP1).push({4, 30}).op(SHPIX).push({1}).op(SHC1)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{0, 10, 20, 60, 70, 80}));
  ASSERT_EQ(Run(Code().push({4}).op(SRP1).push({0}).op(SHC1)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{30, 40, 50, 60, 70, 80}));
  // Contour ends are counted from the zone's first point (a composite's part).
  SetGlyph({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, {12, 14});
  glyph.first_point = 10;
  ASSERT_EQ(Run(Code(moved).push({1}).op(SHC1)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{30, 10, 20, 60, 70}));
  glyph.first_point = 0;

  // SHZ: every point of zp2 up to the last contour's end, untouched; the points
  // after it (the phantom points of a glyph) stay.
  SetGlyph({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, {2});
  ASSERT_EQ(Run(Code(moved).push({1}).op(SHZ1)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{30, 40, 50, 30, 40}));
  EXPECT_EQ(glyph.tags[1] & TT_TAG_TOUCHED_BOTH, 0);
  // In the twilight zone, all of its points.
  SetGlyph({{0, 0}});
  SetTwilight({{0, 0}, {1, 0}, {2, 0}});
  ASSERT_EQ(Run(Code(moved).push({0}).op(SZP2).push({0}).op(SHZ1)), 0);
  EXPECT_EQ(Xs(size.twilight), (Vals{30, 31, 32, 30, 30, 30, 30, 30}));
  // An empty glyph zone shifts nothing (the reference is in the twilight zone).
  SetGlyph({});
  ASSERT_EQ(Run(Code().push({0}).op(SZPS).push({1, 30}).op(SHPIX)), 0);
  ASSERT_EQ(Run(Code().push({0}).op(SZP0).push({1}).op(SRP1).push({1}).op(SHZ1)), 0);
}

TEST_F(InterpTest, ShpixAlongTheFreedomVector) {
  SetGlyph({{0, 0}, {10, 0}, {20, 0}});
  ASSERT_EQ(Run(Code().push({1, 2, 2}).op(SLOOP).push({64}).op(SHPIX)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{0, 74, 84}));
  ASSERT_EQ(Run(Code{SFVTCA_Y}.push({0, -32}).op(SHPIX)), 0);
  EXPECT_EQ(glyph.cur[0].y, -32);
  EXPECT_EQ(glyph.cur[0].x, 0);
  EXPECT_EQ(Run(Code().push({1, 2, 3}).op(SLOOP).push({64}).op(SHPIX)),
            tttest::Level(OB_Err_Invalid_Reference));
}

// ---- deltas --------------------------------------------------------------------------------

TEST_F(InterpTest, DeltasActAtTheirPpem) {
  // The fixture is at 12 ppem; delta base 9 and shift 3 unless set.
  struct Case {
    const char* what;
    Code setup;
    uint8_t op;
    int32_t argument, expected;
  } cases[] = {
      {"DELTAP1 at 12 ppem, step -1", Code(), DELTAP1, 0x37, -8},
      {"DELTAP1 at 12 ppem, step +8", Code(), DELTAP1, 0x3F, 64},
      {"DELTAP1 at 13 ppem", Code(), DELTAP1, 0x4F, 0},
      {"DELTAP2 with base -9", Code().push({-9}).op(SDB), DELTAP2, 0x58, 8},
      {"DELTAP2 at the plain base", Code(), DELTAP2, 0x38, 0},
      {"DELTAP3 with base -25", Code().push({-25}).op(SDB), DELTAP3, 0x50, -64},
      {"shift 0", Code().push({0}).op(SDS), DELTAP1, 0x3F, 512},
      {"shift 6", Code().push({6}).op(SDS), DELTAP1, 0x3F, 8},
      // Shifts outside 0..6 are brought to the nearest end.
      {"shift 40", Code().push({40}).op(SDS), DELTAP1, 0x3F, 8},
      {"shift -3", Code().push({-3}).op(SDS), DELTAP1, 0x3F, 512},
  };
  for (const auto& c : cases) {
    SetGlyph({{0, 0}, {100, 0}});
    ASSERT_EQ(Run(Code(c.setup).push({c.argument, 1, 1}).op(c.op)), 0) << c.what;
    EXPECT_EQ(glyph.cur[1].x, 100 + c.expected) << c.what;
  }
  // Several pairs, with a bad point among them that is only skipped.
  SetGlyph({{0, 0}, {100, 0}});
  ASSERT_EQ(Run(Code().push({0x3F, 0, 0x38, 9, 0x37, 1, 3}).op(DELTAP1)), 0);
  EXPECT_EQ(Xs(glyph), (Vals{64, 92}));
  EXPECT_EQ(exec->top, 0);
  // DELTAC changes the cvt entry instead.
  cvt[1] = 100;
  ASSERT_EQ(Run(Code().push({0x3F, 1, 1}).op(DELTAC1)), 0);
  EXPECT_EQ(cvt[1], 164);
  // A count beyond the pairs on the stack is always an error.
  EXPECT_EQ(Run(Code().push({0x3F, 1, 2}).op(DELTAP1)), tttest::Level(OB_Err_Too_Few_Arguments));
}

// ---- flips ---------------------------------------------------------------------------------

TEST_F(InterpTest, FlipsOfTheOnCurveBit) {
  SetGlyph({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  ASSERT_EQ(Run(Code().push({0, 2, 2}).op(SLOOP).op(FLIPPT)), 0);
  EXPECT_EQ(Tags(glyph), (Vals{0, 1, 0, 1}));
  ASSERT_EQ(Run(Code().push({1, 3}).op(FLIPRGOFF)), 0);
  EXPECT_EQ(Tags(glyph), (Vals{0, 0, 0, 0}));
  ASSERT_EQ(Run(Code().push({0, 2}).op(FLIPRGON).push({3, 1}).op(FLIPRGON)), 0);
  EXPECT_EQ(Tags(glyph), (Vals{1, 1, 1, 0}));
  EXPECT_EQ(Run(Code().push({0, 1, 3}).op(SLOOP).op(FLIPPT)),
            tttest::Level(OB_Err_Too_Few_Arguments));
}

// ---- reference errors --------------------------------------------------------------------

TEST_F(InterpTest, PointReferencesFollowThePedanticRule) {
  // Each program names point 9 (the glyph has 2), cvt 9 (there are 8) or contour 5.
  struct Case {
    const char* what;
    Code code;
  } cases[] = {
      {"GC", Code().push({9}).op(GC0)},
      {"MD", Code().push({0, 9}).op(MD1)},
      {"SCFS", Code().push({9, 0}).op(SCFS)},
      {"MDAP", Code().push({9}).op(MDAP1)},
      {"MIAP point", Code().push({9, 0}).op(MIAP1)},
      {"MIAP cvt", Code().push({0, 9}).op(MIAP1)},
      {"MSIRP", Code().push({9, 0}).op(MSIRP0)},
      {"MDRP", Code().push({9}).op(MDRP)},
      {"MDRP rp0", Code().push({9}).op(SRP0).push({1}).op(MDRP)},
      {"MIRP cvt", Code().push({1, 9}).op(MIRP)},
      {"MIRP cvt -2", Code().push({1, -2}).op(MIRP)},
      {"ALIGNRP", Code().push({9}).op(ALIGNRP)},
      {"ALIGNPTS", Code().push({0, 9}).op(ALIGNPTS)},
      {"ISECT", Code().push({0, 1, 0, 9, 1}).op(ISECT)},
      {"IP rp1", Code().push({9}).op(SRP1).push({0}).op(IP)},
      {"IP point", Code().push({9}).op(IP)},
      {"UTP", Code().push({9}).op(UTP)},
      {"SHP point", Code().push({9}).op(SHP0)},
      {"SHP reference", Code().push({9}).op(SRP2).push({0}).op(SHP0)},
      {"SHC", Code().push({5}).op(SHC0)},
      {"SHZ zone", Code().push({2}).op(SHZ0)},
      {"SHPIX", Code().push({9, 64}).op(SHPIX)},
      {"DELTAP1", Code().push({0x37, 9, 1}).op(DELTAP1)},
      {"DELTAC1", Code().push({0x37, 9, 1}).op(DELTAC1)},
      {"FLIPPT", Code().push({9}).op(FLIPPT)},
      {"FLIPRGON", Code().push({0, 9}).op(FLIPRGON)},
  };
  for (const auto& c : cases) {
    SetGlyph({{0, 0}, {10, 0}}, {1});
    exec->pedantic_hinting = 0;
    EXPECT_EQ(Run(c.code), 0) << c.what;
    EXPECT_EQ(Xs(glyph), (Vals{0, 10})) << c.what;
    exec->pedantic_hinting = 1;
    EXPECT_EQ(Run(c.code), tttest::Level(OB_Err_Invalid_Reference)) << c.what;
  }
  exec->pedantic_hinting = 0;
}

}  // namespace
}  // namespace ttest

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
