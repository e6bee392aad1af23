// Exact bounding box against an independent computation: the test knows every
// segment it builds and finds each arc's extrema in long double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/build_config.h"
#include "outline_support.h"

namespace {

using obtest::Pt;
using obtest::TestOutline;

constexpr OB_Byte ON = OB_CURVE_TAG_ON, Q = OB_CURVE_TAG_CONIC, C = OB_CURVE_TAG_CUBIC;

struct Box {
  long double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
  void Add(long double x, long double y) {
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
};

using V = std::pair<long double, long double>;

// Bezier of any degree by de Casteljau, one axis.
long double Eval(const std::vector<long double>& c, long double t) {
  std::vector<long double> p = c;
  for (size_t n = p.size() - 1; n > 0; n--)
    for (size_t i = 0; i < n; i++) p[i] = p[i] * (1 - t) + p[i + 1] * t;
  return p[0];
}

// Parameters in (0, 1) where the derivative of a conic or cubic vanishes.
std::vector<long double> Roots(const std::vector<long double>& c) {
  std::vector<long double> ts;
  if (c.size() == 3) {
    long double den = c[0] - 2 * c[1] + c[2];
    if (den != 0) ts.push_back((c[0] - c[1]) / den);
  } else if (c.size() == 4) {
    // B'(t)/3 = a t^2 + 2 b t + c
    long double a = c[3] - 3 * c[2] + 3 * c[1] - c[0], b = c[2] - 2 * c[1] + c[0], k = c[1] - c[0];
    if (a == 0) {
      if (b != 0) ts.push_back(-k / (2 * b));
    } else {
      long double d = b * b - a * k;
      if (d >= 0) {
        ts.push_back((-b + std::sqrt(d)) / a);
        ts.push_back((-b - std::sqrt(d)) / a);
      }
    }
  }
  std::vector<long double> inside;
  for (long double t : ts)
    if (t > 0 && t < 1) inside.push_back(t);
  return inside;
}

void AddArc(Box& box, const std::vector<V>& ctrl) {
  std::vector<long double> xs, ys;
  for (const V& v : ctrl) {
    xs.push_back(v.first);
    ys.push_back(v.second);
  }
  box.Add(xs.front(), ys.front());
  box.Add(xs.back(), ys.back());
  for (long double t : Roots(xs)) box.Add(Eval(xs, t), Eval(ys, t));
  for (long double t : Roots(ys)) box.Add(Eval(xs, t), Eval(ys, t));
}

// A random closed contour of lines, conics and cubics with explicit on-curve
// points, and its exact box.
std::vector<Pt> RandomContour(std::mt19937& rng, Box& box, OB_Pos range) {
  std::uniform_int_distribution<OB_Pos> coord(-range, range);
  std::uniform_int_distribution<int> kind(0, 2);
  int segments = 1 + static_cast<int>(rng() % 6);
  std::vector<Pt> pts;
  V start = {static_cast<long double>(coord(rng)), static_cast<long double>(coord(rng))};
  pts.push_back({static_cast<OB_Pos>(start.first), static_cast<OB_Pos>(start.second), ON});
  V cur = start;
  for (int s = 0; s < segments; s++) {
    bool last = s == segments - 1;
    V to = last ? start
                : V{static_cast<long double>(coord(rng)), static_cast<long double>(coord(rng))};
    int k = kind(rng);
    std::vector<V> arc = {cur};
    for (int i = 0; i < k; i++) {
      V c = {static_cast<long double>(coord(rng)), static_cast<long double>(coord(rng))};
      arc.push_back(c);
      pts.push_back({static_cast<OB_Pos>(c.first), static_cast<OB_Pos>(c.second), k == 1 ? Q : C});
    }
    arc.push_back(to);
    AddArc(box, arc);
    if (!last) pts.push_back({static_cast<OB_Pos>(to.first), static_cast<OB_Pos>(to.second), ON});
    cur = to;
  }
  return pts;
}

void ExpectWithin(const OB_BBox& got, const Box& want, long double tol, int i) {
  EXPECT_NEAR(got.xMin, want.xmin, tol) << i;
  EXPECT_NEAR(got.yMin, want.ymin, tol) << i;
  EXPECT_NEAR(got.xMax, want.xmax, tol) << i;
  EXPECT_NEAR(got.yMax, want.ymax, tol) << i;
}

TEST(BBox, RandomCurvesAgainstExactExtrema) {
  // The parameter of an extremum is found to 16.16 precision, so the error grows
  // with the span of the coordinates: within one unit at glyph sizes.
  const OB_Pos ranges[] = {100, 1000, 4000, 32000};
  std::mt19937 rng(2024);
  int walked = 0;
  for (int i = 0; i < 4000; i++) {
    Box exact, control;
    OB_Pos range = ranges[i % 4];
    // The legacy level subdivides cubics instead (within 8 units, see
    // tests/legacy/outline_tools_test.cpp).
    long double tol = ombrel::build::kLegacy ? 8 : (range <= 4000 ? 1 : 3);
    TestOutline t;
    int contours = 1 + i % 3;
    for (int c = 0; c < contours; c++) t.Add(RandomContour(rng, exact, range));
    for (const OB_Vector& v : t.points) control.Add(v.x, v.y);

    OB_BBox box;
    ASSERT_EQ(KZ_OB_Outline_Get_BBox(t.get(), &box), 0) << i;
    ExpectWithin(box, exact, tol, i);
    OB_BBox cbox;
    KZ_OB_Outline_Get_CBox(t.get(), &cbox);
    ExpectWithin(cbox, control, 0, i);
    if (exact.xmin > control.xmin + 1 || exact.ymax < control.ymax - 1) walked++;
  }
  EXPECT_GT(walked, 1000);  // most cases have controls outside the curve's box
}

// Chains of conic controls with implied on-points (and contours with no
// on-curve point at all): the test derives the implied points itself.
TEST(BBox, ImpliedOnPoints) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<OB_Pos> coord(-3000, 3000);
  for (int i = 0; i < 1000; i++) {
    int n = 2 + i % 7;
    std::vector<Pt> pts;
    for (int k = 0; k < n; k++) pts.push_back({coord(rng), coord(rng), Q});
    bool with_on = i % 2;
    if (with_on) pts[0].tag = ON;
    Box exact;
    auto mid = [&](int a, int b) {
      return V{(pts[a].x + pts[b].x) / 2.0L, (pts[a].y + pts[b].y) / 2.0L};
    };
    auto at = [&](int a) { return V{pts[a].x, pts[a].y}; };
    for (int k = 0; k < n; k++) {
      if (pts[k].tag == ON) continue;
      int prev = (k + n - 1) % n, next = (k + 1) % n;
      V from = pts[prev].tag == ON ? at(prev) : mid(prev, k);
      V to = pts[next].tag == ON ? at(next) : mid(k, next);
      AddArc(exact, {from, at(k), to});
    }
    TestOutline t({pts});
    OB_BBox box;
    ASSERT_EQ(KZ_OB_Outline_Get_BBox(t.get(), &box), 0) << i;
    ExpectWithin(box, exact, 1, i);
  }
}

TEST(BBox, Cases) {
  struct Case {
    const char* name;
    std::vector<Pt> contour;
    OB_BBox box;
  } cases[] = {
      {"on-curve only", {{0, 0, ON}, {50, 90, ON}, {-10, 30, ON}}, {-10, 0, 50, 90}},
      {"conic apex", {{0, 0, ON}, {64, 128, Q}, {128, 0, ON}}, {0, 0, 128, 64}},
      {"cubic apex", {{0, 0, ON}, {0, 128, C}, {128, 128, C}, {128, 0, ON}}, {0, 0, 128, 96}},
      // An off-curve first point beyond the curve must not widen the box.
      {"off-curve first point", {{64, 128, Q}, {128, 0, ON}, {0, 0, ON}}, {0, 0, 128, 64}},
      {"cubic with both extrema inside the hull",
       {{0, 0, ON}, {300, 100, C}, {-200, 100, C}, {100, 0, ON}},
       {0, 0, 0, 75}},
  };
  // The last case: x(t) = 900 t - 2400 t^2 + 1600 t^3 has a maximum and a minimum
  // in (0, 1); fill in the exact values from the oracle.
  {
    Box exact;
    AddArc(exact, {{0, 0}, {300, 100}, {-200, 100}, {100, 0}});
    cases[4].box = {static_cast<OB_Pos>(std::lround(exact.xmin)), 0,
                    static_cast<OB_Pos>(std::lround(exact.xmax)), 75};
  }
  for (const Case& c : cases) {
    TestOutline t({c.contour});
    OB_BBox box;
    ASSERT_EQ(KZ_OB_Outline_Get_BBox(t.get(), &box), 0) << c.name;
    EXPECT_NEAR(box.xMin, c.box.xMin, 1) << c.name;
    EXPECT_NEAR(box.yMin, c.box.yMin, 1) << c.name;
    EXPECT_NEAR(box.xMax, c.box.xMax, 1) << c.name;
    EXPECT_NEAR(box.yMax, c.box.yMax, 1) << c.name;
  }
}

TEST(BBox, EmptyNullAndInvalid) {
  OB_BBox box = {1, 2, 3, 4};
  TestOutline empty;
  empty.Sync();
  EXPECT_EQ(KZ_OB_Outline_Get_BBox(empty.get(), &box), 0);
  EXPECT_EQ(box.xMin | box.yMin | box.xMax | box.yMax, 0);
  EXPECT_EQ(KZ_OB_Outline_Get_BBox(empty.get(), nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Outline_Get_BBox(nullptr, &box), OB_Err_Invalid_Outline);

  // A bad tag sequence found by the walk is returned and the box left alone.
  TestOutline bad({{{0, 0, ON}, {50, 200, C}, {100, 0, Q}, {100, 50, ON}}});
  box = {1, 2, 3, 4};
  EXPECT_EQ(KZ_OB_Outline_Get_BBox(bad.get(), &box), OB_Err_Invalid_Outline);
  EXPECT_EQ(box.xMin, 1);
  EXPECT_EQ(box.yMax, 4);
}

}  // namespace
