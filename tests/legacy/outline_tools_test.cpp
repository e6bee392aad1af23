// The legacy level's emboldening, orientation, turns, vector lengths, cubic-arc
// check and cell sort, against geometry worked out here and reference sorts.
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/outline_support.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/legacy.h"
#include "support/test_memory.h"

#if OMBREL_LEVEL_LEGACY
#include "legacy/outline_tools.h"
#endif

namespace {

#if OMBREL_LEVEL_LEGACY

using obtest::Pt;
using obtest::TestOutline;
constexpr OB_Byte ON = OB_CURVE_TAG_ON;
constexpr OB_Byte OFF = 0;

// A slot of a face with an active size.
struct SizedSlot {
  OB_FaceRec face{};
  OB_SizeRec size{};
  OB_GlyphSlotRec slot{};
  SizedSlot(OB_Library library, OB_UInt16 units_per_em, OB_Fixed y_scale) {
    face.units_per_EM = units_per_em;
    size.metrics.y_scale = y_scale;
    size.metrics.x_scale = y_scale;
    face.size = &size;
    slot.face = &face;
    slot.library = library;
  }
};

// Counter-clockwise square of side 640 (a left turn at every corner).
std::vector<Pt> Square(bool counter_clockwise) {
  std::vector<Pt> p = {{0, 0, ON}, {640, 0, ON}, {640, 640, ON}, {0, 640, ON}};
  if (!counter_clockwise) std::reverse(p.begin() + 1, p.end());
  return p;
}

TEST(LegacyOutline, EmboldenMovesEveryEdgeOutByTheStrength) {
  obtest::TestLibrary lib;
  // 2048 units per EM at y scale 1.0: c = 2048 / 60 = 34.
  for (bool ccw : {true, false}) {
    SizedSlot s(lib.library, 2048, 0x10000);
    TestOutline t({Square(ccw)});
    s.slot.outline = t.outline;
    OB_Pos advance = 640;
    ASSERT_EQ(OB_Outline_Embolden(&s.slot, &t.outline, &advance), 0);
    EXPECT_EQ(advance, 768);  // (640 + 4 x 34) down to whole pixels
    // Every edge moves out by c, then the whole outline by (c, c): the square
    // now spans 0..640 + 2c on both axes.
    OB_Pos lo_x = INT32_MAX, hi_x = INT32_MIN, lo_y = INT32_MAX, hi_y = INT32_MIN;
    for (const OB_Vector& v : t.points) {
      lo_x = std::min(lo_x, v.x), hi_x = std::max(hi_x, v.x);
      lo_y = std::min(lo_y, v.y), hi_y = std::max(hi_y, v.y);
    }
    EXPECT_NEAR(lo_x, 0, 1) << ccw;
    EXPECT_NEAR(lo_y, 0, 1) << ccw;
    EXPECT_NEAR(hi_x, 640 + 68, 1) << ccw;
    EXPECT_NEAR(hi_y, 640 + 68, 1) << ccw;
  }
}

TEST(LegacyOutline, EmboldenPassesOverZeroLengthEdgesAndChecksItsTarget) {
  obtest::TestLibrary lib;
  SizedSlot plain(lib.library, 2048, 0x10000), doubled(lib.library, 2048, 0x10000);
  TestOutline a({Square(true)});
  std::vector<Pt> with_repeat = Square(true);
  with_repeat.insert(with_repeat.begin() + 2, with_repeat[1]);  // (640, 0) twice
  TestOutline b({with_repeat});
  plain.slot.outline = a.outline;
  doubled.slot.outline = b.outline;
  ASSERT_EQ(OB_Outline_Embolden(&plain.slot, &a.outline, nullptr), 0);
  ASSERT_EQ(OB_Outline_Embolden(&doubled.slot, &b.outline, nullptr), 0);
  EXPECT_EQ(b.points[1].x, a.points[1].x);
  EXPECT_EQ(b.points[1].y, a.points[1].y);
  EXPECT_EQ(b.points[2].x, a.points[1].x);
  EXPECT_EQ(b.points[2].y, a.points[1].y);
  for (int i = 3; i < 5; i++) {
    EXPECT_EQ(b.points[i].x, a.points[i - 1].x) << i;
    EXPECT_EQ(b.points[i].y, a.points[i - 1].y) << i;
  }

  // A contour whose points all coincide moves by (c, c) only.
  SizedSlot dot(lib.library, 2048, 0x10000);
  TestOutline d({{{5, 5, ON}, {5, 5, ON}, {5, 5, OFF}}});
  dot.slot.outline = d.outline;
  ASSERT_EQ(OB_Outline_Embolden(&dot.slot, &d.outline, nullptr), 0);
  for (const OB_Vector& v : d.points) {
    EXPECT_EQ(v.x, 5 + 34);
    EXPECT_EQ(v.y, 5 + 34);
  }

  // A target with fewer points or contours than the slot's outline is refused.
  SizedSlot s(lib.library, 2048, 0x10000);
  TestOutline source({Square(true)}), small({{{0, 0, ON}, {1, 1, ON}}});
  s.slot.outline = source.outline;
  EXPECT_EQ(OB_Outline_Embolden(&s.slot, &small.outline, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(small.points[1].x, 1);
  EXPECT_EQ(OB_Outline_Embolden(nullptr, &small.outline, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(OB_Outline_Embolden(&s.slot, nullptr, nullptr), OB_Err_Invalid_Argument);
  SizedSlot no_size(lib.library, 2048, 0x10000);
  no_size.face.size = nullptr;
  EXPECT_EQ(OB_Outline_Embolden(&no_size.slot, &source.outline, nullptr), OB_Err_Invalid_Argument);
}

TEST(LegacyOutline, EmboldenUnderFailingAllocator) {
  obtest::TestLibrary lib;
  SizedSlot s(lib.library, 2048, 0x10000);
  TestOutline t({Square(true)});
  s.slot.outline = t.outline;
  lib.mem.FailNth(1);
  EXPECT_EQ(OB_Outline_Embolden(&s.slot, &t.outline, nullptr), OB_Err_Out_Of_Memory);
  EXPECT_EQ(t.points[1].x, 640);  // nothing written
}

TEST(LegacyOutline, OrientationAndTurns) {
  TestOutline ccw({Square(true)}), cw({Square(false)}), empty;
  EXPECT_EQ(OB_Outline_FindOrientation(&ccw.outline), 1);
  EXPECT_EQ(OB_Outline_FindOrientation(&cw.outline), -1);
  EXPECT_EQ(OB_Outline_FindOrientation(&empty.outline), 1);
  // Every extreme on a straight run: undecided, 1.
  TestOutline line({{{0, 0, ON}, {10, 10, ON}, {20, 20, ON}}});
  EXPECT_EQ(OB_Outline_FindOrientation(&line.outline), 1);
  // Points beyond the start values of the search: no extreme is found.
  TestOutline far({{{40000, 40000, ON}, {40100, 40000, ON}, {40100, 40100, ON}}});
  EXPECT_EQ(OB_Outline_FindOrientation(&far.outline), 1);

  struct Case {
    std::vector<Pt> contour;
    OB_Int32 index, turn;
  } cases[] = {
      {Square(true), 0, 1},
      {Square(true), 3, 1},  // wraps to the first point
      {Square(false), 1, -1},
      {{{0, 0, ON}, {10, 0, ON}, {20, 0, ON}}, 1, 0},
      {{{0, 0, ON}, {10, 0, ON}, {20, 0, ON}}, 3, 0},  // outside the contours
      {{{0, 0, ON}, {10, 0, ON}, {20, 0, ON}}, -1, 0},
  };
  for (const Case& c : cases) {
    TestOutline t({c.contour});
    EXPECT_EQ(OB_Outline_TurnAtPoint(&t.outline, c.index), c.turn) << c.index;
  }
  // The turn of the second contour's points stays inside that contour.
  TestOutline two({Square(false), Square(true)});
  EXPECT_EQ(OB_Outline_TurnAtPoint(&two.outline, 4), 1);
  EXPECT_EQ(OB_Outline_TurnAtPoint(&two.outline, 7), 1);
}

TEST(LegacyOutline, VectorLengthsAreExactRoots) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<OB_Int32> coord(-(1 << 30) + 1, (1 << 30) - 1);
  std::vector<OB_Vector> vectors = {{3, 4}, {0, 0}, {-5, 12}, {1, 1}, {(1 << 30) - 1, 0}};
  for (int i = 0; i < 3000; i++)
    vectors.push_back({coord(rng) >> (i % 30), coord(rng) >> (i % 29)});
  for (const OB_Vector& v : vectors) {
    const uint64_t sq = static_cast<uint64_t>(static_cast<int64_t>(v.x) * v.x) +
                        static_cast<uint64_t>(static_cast<int64_t>(v.y) * v.y);
    uint64_t r = static_cast<uint64_t>(sqrtl(static_cast<long double>(sq)));
    while (r * r > sq) r--;
    while ((r + 1) * (r + 1) <= sq) r++;
    ASSERT_EQ(static_cast<uint64_t>(OB_Vector_Length64(&v)), r) << v.x << "," << v.y;
  }
}

// Exact range of a cubic on one axis, from the roots of its derivative.
void ExactCubicRange(long double y1, long double y2, long double y3, long double y4,
                     long double* lo, long double* hi) {
  auto at = [&](long double t) {
    long double u = 1 - t;
    return u * u * u * y1 + 3 * u * u * t * y2 + 3 * u * t * t * y3 + t * t * t * y4;
  };
  *lo = std::min(y1, y4);
  *hi = std::max(y1, y4);
  long double a = -y1 + 3 * y2 - 3 * y3 + y4, b = 2 * (y1 - 2 * y2 + y3), c = y2 - y1;
  std::vector<long double> roots;
  if (fabsl(a) < 1e-12L) {
    if (fabsl(b) > 1e-12L) roots.push_back(-c / b);
  } else {
    long double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      roots.push_back((-b + sqrtl(disc)) / (2 * a));
      roots.push_back((-b - sqrtl(disc)) / (2 * a));
    }
  }
  for (long double t : roots)
    if (t > 0 && t < 1) {
      *lo = std::min(*lo, at(t));
      *hi = std::max(*hi, at(t));
    }
}

TEST(LegacyOutline, CubicArcCheckAgreesWithExactRange) {
  // Up to nine nested halvings, each truncating by under one unit, and beyond
  // that depth the range of an arc's four values: within 8 units (1/8 pixel)
  // of the exact range, either way.
  constexpr long double kTolerance = 8;
  std::mt19937 rng(31);
  std::uniform_int_distribution<OB_Pos> coord(-40000, 40000);
  for (int i = 0; i < 20000; i++) {
    OB_Pos y[4];
    for (OB_Pos& v : y) v = coord(rng) >> (i % 8);
    long double lo, hi;
    ExactCubicRange(y[0], y[1], y[2], y[3], &lo, &hi);
    OB_Pos min = INT32_MAX, max = INT32_MIN;
    OB_BBox_CubicArcCheck(y[0], y[1], y[2], y[3], &min, &max);
    ASSERT_NEAR(min, lo, kTolerance) << y[0] << " " << y[1] << " " << y[2] << " " << y[3];
    ASSERT_NEAR(max, hi, kTolerance) << y[0] << " " << y[1] << " " << y[2] << " " << y[3];
  }
  // Extrema right at an arc end need more splits than the stack holds; the
  // range still bounds the curve and the stack is not overrun.
  struct Case {
    OB_Pos y1, y2, y3, y4;
  } deep[] = {{0, 1 << 30, -(1 << 30), 1}, {0, 1 << 24, -(1 << 24), 0}, {0, 1, -1, 0}};
  for (const Case& c : deep) {
    OB_Pos min = INT32_MAX, max = INT32_MIN;
    OB_BBox_CubicArcCheck(c.y1, c.y2, c.y3, c.y4, &min, &max);
    long double lo, hi;
    ExactCubicRange(c.y1, c.y2, c.y3, c.y4, &lo, &hi);
    EXPECT_LE(min, lo + kTolerance) << c.y2;
    EXPECT_GE(max, hi - kTolerance) << c.y2;
    EXPECT_GE(min, c.y3);
    EXPECT_LE(max, c.y2);
  }
  // Ranges already wider are kept.
  OB_Pos min = -5, max = 5;
  OB_BBox_CubicArcCheck(0, 1, 2, 3, &min, &max);
  EXPECT_EQ(min, -5);
  EXPECT_EQ(max, 5);
}

OB_Int32 Key(const OB_Gray_Cell& c) {
  return static_cast<OB_Int32>((static_cast<OB_UInt32>(c.y) << 16) + static_cast<OB_UInt32>(c.x));
}

TEST(LegacyRaster, CellSortEqualsReferenceSort) {
  std::mt19937 rng(77);
  for (OB_Int32 count : {0, 1, 2, 9, 10, 11, 31, 100, 1000, 2048}) {
    for (int spread : {4, 300, 70000}) {
      std::uniform_int_distribution<OB_Int32> coord(-spread, spread);
      std::vector<OB_Gray_Cell> cells(static_cast<size_t>(count));
      for (size_t i = 0; i < cells.size(); i++)
        cells[i] = {coord(rng), coord(rng), static_cast<OB_Int32>(i), coord(rng)};
      std::vector<OB_Gray_Cell> reference = cells;
      OB_Gray_SortCells(cells.data(), count);
      std::stable_sort(
          reference.begin(), reference.end(),
          [](const OB_Gray_Cell& a, const OB_Gray_Cell& b) { return Key(a) < Key(b); });
      // Keys in order; every cell kept (equal keys may come in any order).
      for (size_t i = 0; i < cells.size(); i++) ASSERT_EQ(Key(cells[i]), Key(reference[i])) << i;
      auto by_id = [](const OB_Gray_Cell& a, const OB_Gray_Cell& b) { return a.cover < b.cover; };
      std::vector<OB_Gray_Cell> sorted_ids = cells;
      std::sort(sorted_ids.begin(), sorted_ids.end(), by_id);
      std::sort(reference.begin(), reference.end(), by_id);
      for (size_t i = 0; i < cells.size(); i++) {
        ASSERT_EQ(sorted_ids[i].x, reference[i].x);
        ASSERT_EQ(sorted_ids[i].y, reference[i].y);
        ASSERT_EQ(sorted_ids[i].area, reference[i].area);
      }
    }
  }
  // Already sorted, reversed and constant inputs.
  for (int shape = 0; shape < 3; shape++) {
    std::vector<OB_Gray_Cell> cells(500);
    for (int i = 0; i < 500; i++) {
      OB_Int32 x = shape == 0 ? i : (shape == 1 ? 500 - i : 7);
      cells[static_cast<size_t>(i)] = {x, 3, i, 0};
    }
    OB_Gray_SortCells(cells.data(), 500);
    for (size_t i = 1; i < cells.size(); i++) ASSERT_LE(Key(cells[i - 1]), Key(cells[i])) << shape;
  }
}

#else

TEST(LegacyOutline, OnlyAtTheLegacyLevel) { GTEST_SKIP() << "the legacy level's own outline code"; }

#endif

}  // namespace
