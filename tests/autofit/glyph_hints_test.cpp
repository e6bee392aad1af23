// Glyph hints on small hand-made outlines: the direction rule, reading an
// outline (links, directions, weak points, major directions), sorted edge
// insertion, growth, and the edge, strong-point and weak-point passes.
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "autofit/glyph_hints.h"
#include "autofit/scripts.h"
#include "ombrel/fixed_point.h"
#include "support/test_memory.h"

namespace {

struct Pt {
  OB_Pos x, y;
  OB_Byte tag;
};

// An outline over vectors the test owns; contours given by their end indices.
struct HandOutline {
  std::vector<OB_Vector> points;
  std::vector<OB_Byte> tags;
  std::vector<OB_Int16> ends;
  OB_Outline outline{};
  HandOutline(std::initializer_list<std::vector<Pt>> contours) {
    for (const auto& c : contours) {
      for (const Pt& p : c) {
        points.push_back({p.x, p.y});
        tags.push_back(p.tag);
      }
      ends.push_back(static_cast<OB_Int16>(points.size() - 1));
    }
    outline.n_points = static_cast<OB_Int16>(points.size());
    outline.n_contours = static_cast<OB_Int16>(ends.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
  }
};

constexpr OB_Byte kOn = OB_CURVE_TAG_ON;
constexpr OB_Byte kConic = OB_CURVE_TAG_CONIC;

// Hints over a metrics record with the given scale (deltas 0).
struct Hints {
  obtest::TestMemory mem;
  AF_LatinMetricsRec metrics{};
  AF_GlyphHintsRec hints;
  explicit Hints(OB_Fixed scale = 0x10000) {
    metrics.units_per_em = 2048;
    metrics.root.scaler.x_scale = metrics.root.scaler.y_scale = scale;
    AF_Hints_Setup(&hints, mem.memory());
    AF_Hints_Attach_Metrics(&hints, &metrics.root);
  }
  ~Hints() { AF_Hints_Release(&hints); }
};

TEST(AutofitDirection, FourteenToOneRule) {
  struct Case {
    OB_Pos dx, dy;
    OB_Int8 dir;
  } cases[] = {
      {100, 7, AF_DIR_RIGHT},
      {100, 8, AF_DIR_NONE},
      {-100, 7, AF_DIR_LEFT},
      {-100, -8, AF_DIR_NONE},
      {7, 100, AF_DIR_UP},
      {-7, -100, AF_DIR_DOWN},
      {8, -100, AF_DIR_NONE},
      {0, 0, AF_DIR_NONE},
      {1, 0, AF_DIR_RIGHT},
      {0, -1, AF_DIR_DOWN},
      {50, 50, AF_DIR_NONE},
      {-15, 211, AF_DIR_UP},
      {0x7FFFFFFF, 0x7FFFFFFF / 14 + 1, AF_DIR_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AF_Classify_Direction(c.dx, c.dy), c.dir) << c.dx << "," << c.dy;
}

// A clockwise square with an extra on-curve point in the middle of its top side
// and a conic control point on its right side.
HandOutline Square() {
  return HandOutline{{{0, 0, kOn},
                      {0, 100, kOn},
                      {50, 100, kOn},
                      {100, 100, kOn},
                      {110, 50, kConic},
                      {100, 0, kOn}}};
}

TEST(AutofitHints, LoadOutlineLinksDirectionsAndWeakPoints) {
  Hints h(2 * 0x10000);
  h.metrics.root.scaler.x_delta = 3;
  HandOutline o = Square();
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  ASSERT_EQ(h.hints.num_points, 6);
  ASSERT_EQ(h.hints.num_contours, 1);
  AF_Point p = h.hints.points;
  EXPECT_EQ(h.hints.contours[0], p);
  EXPECT_EQ(p[0].prev, p + 5);
  EXPECT_EQ(p[5].next, p);
  EXPECT_EQ(p[2].ox, 2 * 50 + 3);
  EXPECT_EQ(p[2].x, p[2].ox);
  EXPECT_EQ(p[2].oy, 200);
  EXPECT_EQ(p[2].fx, 50);

  EXPECT_EQ(p[0].in_dir, AF_DIR_LEFT);  // from (100, 0)
  EXPECT_EQ(p[0].out_dir, AF_DIR_UP);
  EXPECT_EQ(p[1].out_dir, AF_DIR_RIGHT);
  EXPECT_EQ(p[2].in_dir, AF_DIR_RIGHT);
  EXPECT_EQ(p[2].out_dir, AF_DIR_RIGHT);
  // Collinear middle point and the control point are weak; corners are not.
  EXPECT_TRUE(p[2].flags & AF_FLAG_WEAK_INTERPOLATION);
  EXPECT_TRUE(p[4].flags & AF_FLAG_WEAK_INTERPOLATION);
  EXPECT_TRUE(p[4].flags & AF_FLAG_CONIC);
  for (int i : {0, 1, 3, 5}) EXPECT_FALSE(p[i].flags & AF_FLAG_WEAK_INTERPOLATION) << i;
  // Clockwise (TrueType) outline: horizontal axis major up, vertical axis left.
  EXPECT_EQ(h.hints.axis[AF_DIMENSION_HORZ].major_dir, AF_DIR_UP);
  EXPECT_EQ(h.hints.axis[AF_DIMENSION_VERT].major_dir, AF_DIR_LEFT);
  EXPECT_GE(h.hints.max_points, 8);
}

TEST(AutofitHints, CounterClockwiseOutlineFlipsMajorDirections) {
  Hints h;
  HandOutline o{{{0, 0, kOn}, {100, 0, kOn}, {100, 100, kOn}, {0, 100, kOn}}};
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  EXPECT_EQ(h.hints.axis[AF_DIMENSION_HORZ].major_dir, AF_DIR_DOWN);
  EXPECT_EQ(h.hints.axis[AF_DIMENSION_VERT].major_dir, AF_DIR_RIGHT);
}

TEST(AutofitHints, ReversalAndFlatCornerAreWeak) {
  Hints h;
  // A spike that turns back on itself at (100, 0), and a corner of 1 unit in 100.
  HandOutline o{
      {{0, 0, kOn}, {100, 0, kOn}, {50, 1, kOn}, {0, 2, kOn}, {-100, 3, kOn}, {-100, 50, kOn}}};
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  AF_Point p = h.hints.points;
  EXPECT_EQ(p[1].in_dir, AF_DIR_RIGHT);
  EXPECT_EQ(p[1].out_dir, AF_DIR_LEFT);
  EXPECT_TRUE(p[1].flags & AF_FLAG_WEAK_INTERPOLATION);
  EXPECT_TRUE(p[3].flags & AF_FLAG_WEAK_INTERPOLATION);   // left, left
  EXPECT_FALSE(p[5].flags & AF_FLAG_WEAK_INTERPOLATION);  // up then down-right: a corner
}

TEST(AutofitHints, RefusesContoursOutsideThePoints) {
  Hints h;
  HandOutline o = Square();
  o.ends[0] = 9;
  EXPECT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), OB_Err_Invalid_Outline);
  OB_Outline empty{};
  EXPECT_EQ(AF_Hints_Load_Outline(&h.hints, &empty), 0);
  EXPECT_EQ(h.hints.num_points, 0);
}

TEST(AutofitHints, StoreOutlineWritesPositionsAndTags) {
  Hints h;
  HandOutline o = Square();
  o.tags[1] = OB_CURVE_TAG_ON | 4;  // extra bits are dropped
  o.tags[3] = OB_CURVE_TAG_CUBIC;
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  h.hints.points[2].x = 77;
  h.hints.points[2].y = 99;
  AF_Hints_Store_Outline(&h.hints, &o.outline);
  EXPECT_EQ(o.points[2].x, 77);
  EXPECT_EQ(o.points[2].y, 99);
  EXPECT_EQ(o.tags[1], OB_CURVE_TAG_ON);
  EXPECT_EQ(o.tags[3], OB_CURVE_TAG_CUBIC);
  EXPECT_EQ(o.tags[4], OB_CURVE_TAG_CONIC);
}

TEST(AutofitHints, EdgesStaySortedAndEqualPositionsFollowTheMajorDirection) {
  obtest::TestMemory mem;
  AF_AxisHintsRec axis{};
  axis.major_dir = AF_DIR_UP;
  AF_Edge e = nullptr;
  ASSERT_EQ(AF_Axis_Add_Edge(&axis, 100, AF_DIR_UP, mem.memory(), &e), 0);
  e->score = 1;
  ASSERT_EQ(AF_Axis_Add_Edge(&axis, 50, AF_DIR_DOWN, mem.memory(), &e), 0);
  e->score = 2;
  ASSERT_EQ(AF_Axis_Add_Edge(&axis, 100, AF_DIR_UP, mem.memory(), &e), 0);  // after the first 100
  e->score = 3;
  ASSERT_EQ(AF_Axis_Add_Edge(&axis, 100, AF_DIR_DOWN, mem.memory(), &e), 0);  // before both
  e->score = 4;
  ASSERT_EQ(AF_Axis_Add_Edge(&axis, 200, AF_DIR_DOWN, mem.memory(), &e), 0);
  e->score = 5;
  ASSERT_EQ(axis.num_edges, 5);
  const OB_Int32 scores[] = {2, 4, 1, 3, 5};
  const OB_Int16 positions[] = {50, 100, 100, 100, 200};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(axis.edges[i].score, scores[i]) << i;
    EXPECT_EQ(axis.edges[i].fpos, positions[i]) << i;
  }
  // A new edge is zero-filled but for its position and direction.
  EXPECT_EQ(axis.edges[4].dir, AF_DIR_DOWN);
  EXPECT_EQ(axis.edges[4].link, nullptr);
  mem.memory()->free(mem.memory(), axis.edges);
}

TEST(AutofitHints, SegmentArrayGrowsAndFailsCleanly) {
  obtest::TestMemory mem;
  AF_AxisHintsRec axis{};
  AF_Segment seg = nullptr;
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(AF_Axis_Add_Segment(&axis, mem.memory(), &seg), 0);
    seg->pos = static_cast<OB_Int16>(i);
  }
  EXPECT_EQ(axis.num_segments, 100);
  EXPECT_EQ(axis.segments[57].pos, 57);
  mem.FailNth(1);
  const OB_Int32 capacity = axis.max_segments;
  while (axis.num_segments < capacity) ASSERT_EQ(AF_Axis_Add_Segment(&axis, mem.memory(), &seg), 0);
  EXPECT_EQ(AF_Axis_Add_Segment(&axis, mem.memory(), &seg), OB_Err_Out_Of_Memory);
  EXPECT_EQ(axis.segments[57].pos, 57);
  // A capacity at the limit cannot grow.
  AF_AxisHintsRec full{};
  full.num_segments = full.max_segments = kAFMaxSegments;
  EXPECT_EQ(AF_Axis_Add_Segment(&full, mem.memory(), &seg), OB_Err_Out_Of_Memory);
  EXPECT_EQ(kAFMaxSegments, static_cast<OB_Int32>(0x7FFFFFFF / sizeof(AF_SegmentRec)));
  mem.memory()->free(mem.memory(), axis.segments);
}

// Two vertical edges at x = 0 and x = 100 (unscaled), fitted to 10 and 210.
struct TwoEdges : Hints {
  AF_EdgeRec edges[2]{};
  void Attach() {
    AF_AxisHints axis = &hints.axis[AF_DIMENSION_HORZ];
    edges[0].fpos = 0;
    edges[0].opos = 0;
    edges[0].pos = 10;
    edges[1].fpos = 100;
    edges[1].opos = 100;
    edges[1].pos = 210;
    axis->edges = edges;
    axis->num_edges = 2;
  }
  void Detach() {
    AF_AxisHints axis = &hints.axis[AF_DIMENSION_HORZ];
    axis->edges = nullptr;
    axis->num_edges = 0;
  }
};

TEST(AutofitHints, StrongPointsInterpolateBetweenEdgesAndShiftOutside) {
  TwoEdges h;
  // A staircase of corners (strong points) at x = -20, 0, 50, 100, 130.
  HandOutline o{{{-20, 0, kOn},
                 {-20, 100, kOn},
                 {0, 100, kOn},
                 {0, 200, kOn},
                 {50, 200, kOn},
                 {50, 300, kOn},
                 {100, 300, kOn},
                 {100, 200, kOn},
                 {130, 200, kOn},
                 {130, 0, kOn}}};
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  h.Attach();
  AF_Hints_Snap_Strong_Points(&h.hints, AF_DIMENSION_HORZ);
  AF_Point p = h.hints.points;
  const OB_Pos expected[] = {-10, -10, 10, 10, 110, 110, 210, 210, 240, 240};
  // Before the first edge and after the last: shifted with it; on an edge: its
  // fitted position; halfway between the edges: halfway between their positions.
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(p[i].x, expected[i]) << i;
    EXPECT_TRUE(p[i].flags & AF_FLAG_TOUCH_X) << i;
  }
  EXPECT_EQ(h.edges[0].scale, 2 * 0x10000);
  h.Detach();
}

TEST(AutofitHints, BinarySearchAboveEightEdgesMatchesTheLinearOne) {
  Hints h;
  HandOutline o{{{5, 0, kOn}, {35, 100, kOn}, {95, 0, kOn}, {100, 100, kOn}}};
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  AF_EdgeRec edges[10]{};
  for (int i = 0; i < 10; i++) {
    edges[i].fpos = static_cast<OB_Int16>(i * 10);
    edges[i].opos = i * 10;
    edges[i].pos = i * 10 * 3;  // a stretch by 3
  }
  AF_AxisHints axis = &h.hints.axis[AF_DIMENSION_HORZ];
  axis->edges = edges;
  axis->num_edges = 10;
  AF_Hints_Snap_Strong_Points(&h.hints, AF_DIMENSION_HORZ);
  AF_Point p = h.hints.points;
  EXPECT_EQ(p[0].x, 15);
  EXPECT_EQ(p[1].x, 105);
  EXPECT_EQ(p[3].x, 270 + 10);  // beyond the last edge at 90: shifted with it
  EXPECT_EQ(p[2].x, 270 + 5);
  axis->edges = nullptr;
  axis->num_edges = 0;
}

TEST(AutofitHints, WeakPointsFollowTheirTouchedNeighbours) {
  Hints h;
  // Two contours: in the first, points 0 and 3 get touched; in the second only one.
  HandOutline o{{{0, 0, kOn}, {10, 50, kConic}, {20, 50, kConic}, {40, 0, kOn}, {60, -5, kConic}},
                {{200, 0, kOn}, {210, 50, kConic}, {220, 0, kOn}}};
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  AF_Point p = h.hints.points;
  p[0].x = 4;
  p[0].flags |= AF_FLAG_TOUCH_X;
  p[3].x = 84;  // 40 -> 84
  p[3].flags |= AF_FLAG_TOUCH_X;
  p[6].x = 203;
  p[6].flags |= AF_FLAG_TOUCH_X;
  AF_Hints_Smooth_Weak_Points(&h.hints, AF_DIMENSION_HORZ);
  // Between 0 -> 4 and 40 -> 84: linear in the original position.
  EXPECT_EQ(p[1].x, 4 + KZ_OB_MulDiv(10, 80, 40));
  EXPECT_EQ(p[2].x, 4 + KZ_OB_MulDiv(20, 80, 40));
  // After the last touched point, outside the references' range: shifted with the nearer.
  EXPECT_EQ(p[4].x, 60 + 44);
  // A single touched point moves its whole contour rigidly.
  EXPECT_EQ(p[5].x, 200 - 7);  // point 6 moved from 210 to 203
  EXPECT_EQ(p[7].x, 220 - 7);
  EXPECT_EQ(p[6].x, 203);
}

TEST(AutofitHints, WeakPointsWithReversedReferences) {
  Hints h;
  // Touched at 100 -> 90 and at 0 -> 20; points between interpolate, others shift.
  HandOutline o{
      {{100, 0, kOn}, {50, 10, kConic}, {0, 0, kOn}, {-10, -10, kConic}, {120, -10, kConic}}};
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  AF_Point p = h.hints.points;
  p[0].x = 90;
  p[0].flags |= AF_FLAG_TOUCH_X;
  p[2].x = 20;
  p[2].flags |= AF_FLAG_TOUCH_X;
  AF_Hints_Smooth_Weak_Points(&h.hints, AF_DIMENSION_HORZ);
  EXPECT_EQ(p[1].x, 90 + KZ_OB_MulDiv(50 - 100, 20 - 90, 0 - 100));
  EXPECT_EQ(p[3].x, -10 + 20);
  EXPECT_EQ(p[4].x, 120 - 10);
}

TEST(AutofitHints, AlignEdgePointsMovesEverySegmentPoint) {
  Hints h;
  HandOutline o = Square();
  ASSERT_EQ(AF_Hints_Load_Outline(&h.hints, &o.outline), 0);
  AF_EdgeRec edge{};
  edge.pos = 70;
  AF_SegmentRec seg{};
  seg.first = h.hints.points + 1;
  seg.last = h.hints.points + 3;
  seg.edge = &edge;
  AF_AxisHints axis = &h.hints.axis[AF_DIMENSION_VERT];
  axis->segments = &seg;
  axis->num_segments = 1;
  AF_Hints_Align_Edge_Points(&h.hints, AF_DIMENSION_VERT);
  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(h.hints.points[i].y, 70) << i;
    EXPECT_TRUE(h.hints.points[i].flags & AF_FLAG_TOUCH_Y);
  }
  EXPECT_EQ(h.hints.points[0].y, 0);
  EXPECT_FALSE(h.hints.points[0].flags & AF_FLAG_TOUCH_Y);
  axis->segments = nullptr;
  axis->num_segments = 0;
}

TEST(AutofitHints, OrderValuesAndWidths) {
  OB_Pos values[] = {5, -3, 9, 5, 0};
  AF_Order_Values(5, values);
  const OB_Pos sorted[] = {-3, 0, 5, 5, 9};
  for (int i = 0; i < 5; i++) EXPECT_EQ(values[i], sorted[i]);
  AF_WidthRec widths[] = {{30, 1, 0}, {10, 2, 0}, {20, 3, 0}};
  AF_Order_Widths(3, widths);
  EXPECT_EQ(widths[0].org, 10);
  EXPECT_EQ(widths[0].cur, 2);
  EXPECT_EQ(widths[2].org, 30);
}

}  // namespace
