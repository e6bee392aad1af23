// The stroker: stroked outlines are well formed and cover the area of the ideal
// stroke (computed here independently, by sampling the union of the pen's shapes),
// and the shapes of caps and joins are where they belong.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/glyph_internal.h"
#include "engine/outline_support.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/ombrel.h"
#include "ombrel/outline.h"
#include "ombrel/stroker.h"
#include "raster/reference_raster.h"
#include "support/test_memory.h"

namespace {

using obtest::TestOutline;
constexpr OB_Byte ON = OB_CURVE_TAG_ON;

// ---- paths -----------------------------------------------------------------------------

struct Seg {
  char kind;                   // 'L' line, 'Q' conic, 'C' cubic
  std::vector<OB_Vector> pts;  // controls, then the end point
};

struct Path {
  std::string name;
  OB_Vector start;
  std::vector<Seg> segs;
  bool open;
  bool curved() const {
    for (const Seg& s : segs)
      if (s.kind != 'L') return true;
    return false;
  }
};

OB_Vector V(OB_Pos x, OB_Pos y) { return OB_Vector{x, y}; }
Seg L(OB_Pos x, OB_Pos y) { return {'L', {V(x, y)}}; }
Seg Q(OB_Pos cx, OB_Pos cy, OB_Pos x, OB_Pos y) { return {'Q', {V(cx, cy), V(x, y)}}; }
Seg C(OB_Pos ax, OB_Pos ay, OB_Pos bx, OB_Pos by, OB_Pos x, OB_Pos y) {
  return {'C', {V(ax, ay), V(bx, by), V(x, y)}};
}

// Strokes the path alone (the borders are rewound first).
OB_Error Feed(OB_Stroker stroker, const Path& path) {
  KZ_OB_Stroker_Rewind(stroker);
  OB_Vector start = path.start;
  OB_Error error = KZ_OB_Stroker_BeginSubPath(stroker, &start, path.open);
  for (const Seg& s : path.segs) {
    if (error) return error;
    std::vector<OB_Vector> p = s.pts;
    if (s.kind == 'L') error = KZ_OB_Stroker_LineTo(stroker, &p[0]);
    if (s.kind == 'Q') error = KZ_OB_Stroker_ConicTo(stroker, &p[0], &p[1]);
    if (s.kind == 'C') error = KZ_OB_Stroker_CubicTo(stroker, &p[0], &p[1], &p[2]);
  }
  return error ? error : KZ_OB_Stroker_EndSubPath(stroker);
}

// The stroker's borders exported into an outline of their own.
struct Exported {
  OB_Library library;
  OB_Outline outline{};
  OB_UInt32 points = 0, contours = 0;
  Exported(OB_Library lib, OB_Stroker stroker) : library(lib) {
    EXPECT_EQ(KZ_OB_Stroker_GetCounts(stroker, &points, &contours), 0);
    EXPECT_EQ(KZ_OB_Outline_New(library, static_cast<OB_Int32>(points),
                                static_cast<OB_Int32>(contours), &outline),
              0);
    outline.n_points = 0;
    outline.n_contours = 0;
    KZ_OB_Stroker_Export(stroker, &outline);
  }
  ~Exported() { KZ_OB_Outline_Done(library, &outline); }
  std::vector<OB_Vector> Points() const {
    return std::vector<OB_Vector>(outline.points, outline.points + outline.n_points);
  }
};

// Exact area covered by an outline under the non-zero rule, in square pixels.
double CoveredArea(const OB_Outline& outline) {
  OB_BBox box;
  KZ_OB_Outline_Get_CBox(&outline, &box);
  int x0 = (box.xMin >> 6) - 1, y0 = (box.yMin >> 6) - 1;
  int x1 = (box.xMax >> 6) + 2, y1 = (box.yMax >> 6) + 2;
  reference::Image img =
      reference::Rasterize(reference::Flatten(outline), false, x0, y0, x1 - x0, y1 - y0);
  double sum = 0;
  for (double a : img.area) sum += a;
  return sum;
}

// ---- the ideal stroke ------------------------------------------------------------------

struct P2 {
  double x, y;
};
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator*(double k, P2 a) { return {k * a.x, k * a.y}; }
double Dot(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
double Cross(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }
double Len(P2 a) { return sqrt(Dot(a, a)); }
P2 Px(OB_Vector v) { return {v.x / 64.0, v.y / 64.0}; }
P2 Unit(P2 a) { return (1.0 / Len(a)) * a; }
P2 Left(P2 a) { return {-a.y, a.x}; }

// The set of points the pen covers: a union of convex pieces (polygons and discs).
struct Pen {
  struct Piece {
    std::vector<P2> poly;  // convex, counter-clockwise; empty for a disc
    P2 center{};
    double radius = 0;
    // Polygons may be cut by a half-plane: dot(p - cut_at, cut_dir) <= 0.
    bool cut = false;
    P2 cut_at{}, cut_dir{};
    double x0, y0, x1, y1;  // bounding box
  };
  std::vector<Piece> pieces;

  void Poly(std::vector<P2> poly) {
    double area = 0;
    for (size_t i = 0; i < poly.size(); i++) area += Cross(poly[i], poly[(i + 1) % poly.size()]);
    if (fabs(area) < 1e-12) return;
    if (area < 0) std::reverse(poly.begin(), poly.end());
    Piece piece;
    piece.poly = poly;
    Box(piece);
    pieces.push_back(piece);
  }
  void Disc(P2 c, double r) {
    Piece piece;
    piece.center = c;
    piece.radius = r;
    Box(piece);
    pieces.push_back(piece);
  }
  static void Box(Piece& p) {
    if (p.poly.empty()) {
      p.x0 = p.center.x - p.radius;
      p.x1 = p.center.x + p.radius;
      p.y0 = p.center.y - p.radius;
      p.y1 = p.center.y + p.radius;
      return;
    }
    p.x0 = p.x1 = p.poly[0].x;
    p.y0 = p.y1 = p.poly[0].y;
    for (P2 q : p.poly) {
      p.x0 = std::min(p.x0, q.x);
      p.x1 = std::max(p.x1, q.x);
      p.y0 = std::min(p.y0, q.y);
      p.y1 = std::max(p.y1, q.y);
    }
  }
  static bool Inside(const Piece& p, P2 q) {
    if (q.x < p.x0 || q.x > p.x1 || q.y < p.y0 || q.y > p.y1) return false;
    if (p.poly.empty()) return Dot(q - p.center, q - p.center) <= p.radius * p.radius;
    for (size_t i = 0; i < p.poly.size(); i++)
      if (Cross(p.poly[(i + 1) % p.poly.size()] - p.poly[i], q - p.poly[i]) < 0) return false;
    return !p.cut || Dot(q - p.cut_at, p.cut_dir) <= 0;
  }

  // Area by sampling a grid of the given step, with the pieces bucketed by cell.
  double Area(double step) const {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Piece& p : pieces) {
      x0 = std::min(x0, p.x0);
      y0 = std::min(y0, p.y0);
      x1 = std::max(x1, p.x1);
      y1 = std::max(y1, p.y1);
    }
    const double cell = 1.0;
    int cw = static_cast<int>((x1 - x0) / cell) + 1, ch = static_cast<int>((y1 - y0) / cell) + 1;
    std::vector<std::vector<int>> buckets(static_cast<size_t>(cw) * ch);
    for (size_t i = 0; i < pieces.size(); i++) {
      const Piece& p = pieces[i];
      for (int cy = static_cast<int>((p.y0 - y0) / cell);
           cy <= static_cast<int>((p.y1 - y0) / cell); cy++)
        for (int cx = static_cast<int>((p.x0 - x0) / cell);
             cx <= static_cast<int>((p.x1 - x0) / cell); cx++)
          buckets[static_cast<size_t>(cy) * cw + cx].push_back(static_cast<int>(i));
    }
    long hits = 0;
    for (double y = y0 + step / 2; y < y1; y += step) {
      for (double x = x0 + step / 2; x < x1; x += step) {
        const auto& list = buckets[static_cast<size_t>((y - y0) / cell) * cw +
                                   static_cast<size_t>((x - x0) / cell)];
        for (int i : list) {
          if (Inside(pieces[static_cast<size_t>(i)], {x, y})) {
            hits++;
            break;
          }
        }
      }
    }
    return hits * step * step;
  }
};

P2 Bezier(const std::vector<P2>& c, double t) {
  std::vector<P2> v = c;
  for (size_t n = v.size(); n > 1; n--)
    for (size_t i = 0; i + 1 < n; i++) v[i] = (1 - t) * v[i] + t * v[i + 1];
  return v[0];
}

// The ideal stroke of a path: bands along every piece of the finely flattened
// path, round inside curves, the chosen join at the corners between segments and
// the chosen caps at the ends of an open path.
Pen IdealStroke(const Path& path, double r, int cap, int join, double limit) {
  // Flattened segments, zero-length ones dropped.
  std::vector<std::vector<P2>> runs;
  P2 cur = Px(path.start);
  for (const Seg& s : path.segs) {
    std::vector<P2> ctrl = {cur};
    bool moves = false;
    for (OB_Vector v : s.pts) {
      ctrl.push_back(Px(v));
      if (v.x != ctrl[0].x * 64 || v.y != ctrl[0].y * 64) moves = true;
    }
    if (!moves) continue;
    std::vector<P2> run;
    int steps = s.kind == 'L' ? 1 : 256;
    for (int i = 0; i <= steps; i++) run.push_back(Bezier(ctrl, static_cast<double>(i) / steps));
    runs.push_back(run);
    cur = ctrl.back();
  }
  Pen pen;
  if (runs.empty()) return pen;
  auto band = [&](P2 a, P2 b) {
    P2 n = r * Left(Unit(b - a));
    pen.Poly({a + n, a - n, b - n, b + n});
  };
  // Inside a curve the gaps between neighbouring bands are filled with triangles
  // on both sides (the round offset of the curve, to within the fine flattening).
  for (const auto& run : runs) {
    P2 prev{0, 0};
    bool have_prev = false;
    for (size_t i = 0; i + 1 < run.size(); i++) {
      if (Len(run[i + 1] - run[i]) < 1e-9) continue;
      band(run[i], run[i + 1]);
      P2 n = r * Left(Unit(run[i + 1] - run[i]));
      if (have_prev) {
        pen.Poly({run[i], run[i] + prev, run[i] + n});
        pen.Poly({run[i], run[i] - prev, run[i] - n});
      }
      prev = n;
      have_prev = true;
    }
  }
  auto first_dir = [](const std::vector<P2>& run) {
    for (size_t i = 1; i < run.size(); i++)
      if (Len(run[i] - run[0]) > 1e-9) return Unit(run[i] - run[0]);
    return P2{1, 0};
  };
  auto last_dir = [](const std::vector<P2>& run) {
    for (size_t i = run.size() - 1; i-- > 0;)
      if (Len(run.back() - run[i]) > 1e-9) return Unit(run.back() - run[i]);
    return P2{1, 0};
  };
  auto corner = [&](P2 v, P2 din, P2 dout) {
    double turn = atan2(Cross(din, dout), Dot(din, dout));
    if (fabs(turn) < 1e-9) return;
    if (join == OB_STROKER_LINEJOIN_ROUND) {
      pen.Disc(v, r);
      return;
    }
    double side = turn > 0 ? -1 : 1;  // the outside: right of a left turn
    P2 nin = side * r * Left(din), nout = side * r * Left(dout);
    if (join == OB_STROKER_LINEJOIN_BEVEL) {
      pen.Poly({v, v + nin, v + nout});
      return;
    }
    double theta = turn / 2;
    if (fabs(fabs(turn) - M_PI) < 1e-9) {
      // A U-turn: the miter runs forward, cut at the limit.
      pen.Poly({v + nin, v - nin, v - nin + limit * r * din, v + nin + limit * r * din});
      return;
    }
    P2 bis = Unit(nin + nout);
    P2 tip = v + (r / cos(theta)) * bis;
    Pen::Piece piece;
    std::vector<P2> poly = {v, v + nin, tip, v + nout};
    pen.Poly(poly);
    pen.pieces.back().cut = true;
    pen.pieces.back().cut_at = v + limit * r * bis;
    pen.pieces.back().cut_dir = bis;
  };
  for (size_t i = 0; i + 1 < runs.size(); i++)
    corner(runs[i].back(), last_dir(runs[i]), first_dir(runs[i + 1]));
  P2 begin = runs.front().front(), end = runs.back().back();
  if (!path.open) {
    if (Len(end - begin) > 1e-9) {
      band(end, begin);
      corner(end, last_dir(runs.back()), Unit(begin - end));
      corner(begin, Unit(begin - end), first_dir(runs.front()));
    } else {
      corner(begin, last_dir(runs.back()), first_dir(runs.front()));
    }
    return pen;
  }
  auto do_cap = [&](P2 at, P2 dir) {  // dir points out of the path
    if (cap == OB_STROKER_LINECAP_ROUND) pen.Disc(at, r);
    if (cap == OB_STROKER_LINECAP_SQUARE) {
      P2 n = r * Left(dir);
      pen.Poly({at + n, at - n, at - n + r * dir, at + n + r * dir});
    }
  };
  do_cap(end, last_dir(runs.back()));
  do_cap(begin, -1.0 * first_dir(runs.front()));
  return pen;
}

// Length of an outline's flattened boundary, in pixels.
double Perimeter(const OB_Outline& outline) {
  double sum = 0;
  for (const reference::Edge& e : reference::Flatten(outline))
    sum += hypot(e.x1 - e.x0, e.y1 - e.y0);
  return sum;
}

// ---- well-formed strokes covering the ideal area ------------------------------------------

const std::vector<Path>& Paths() {
  static const std::vector<Path> paths = {
      {"line", V(0, 0), {L(640, 0)}, true},
      {"diagonal", V(0, 0), {L(512, 384)}, true},
      {"right angle", V(0, 0), {L(640, 0), L(640, 640)}, true},
      {"sharp turn", V(0, 0), {L(640, 0), L(0, 160)}, true},
      {"u-turn", V(0, 0), {L(640, 0), L(0, 0)}, true},
      {"zero-length pieces", V(0, 0), {L(320, 0), L(320, 0), L(640, 0), L(640, 0)}, true},
      {"zig-zag", V(0, 0), {L(256, 448), L(512, 0), L(768, 448), L(1024, 0)}, true},
      {"square", V(0, 0), {L(640, 0), L(640, 640), L(0, 640)}, false},
      {"square, start repeated", V(0, 0), {L(640, 0), L(640, 640), L(0, 640), L(0, 0)}, false},
      {"clockwise triangle", V(0, 0), {L(320, 640), L(640, 0)}, false},
      {"conic arc", V(0, 0), {Q(320, 640, 640, 0)}, true},
      {"tight conic", V(0, 0), {Q(640, 320, 0, 640)}, true},
      {"cubic s-curve", V(0, 0), {C(200, 600, 440, -600, 640, 0)}, true},
      {"cubic, coincident controls", V(0, 0), {C(640, 640, 640, 640, 640, 640)}, true},
      {"cubic, control on the start", V(0, 0), {C(0, 0, 640, 320, 640, 640)}, true},
      {"line into a curve", V(0, 0), {L(320, 0), Q(640, 0, 640, 320), L(640, 640)}, true},
      {"circle",
       V(640, 0),
       {Q(640, 265, 453, 453), Q(265, 640, 0, 640), Q(-265, 640, -453, 453), Q(-640, 265, -640, 0),
        Q(-640, -265, -453, -453), Q(-265, -640, 0, -640), Q(265, -640, 453, -453),
        Q(640, -265, 640, 0)},
       false},
      {"closed cubic drop",
       V(0, 0),
       {C(640, 0, 640, 640, 0, 960), C(-640, 640, -640, 0, 0, 0)},
       false},
  };
  return paths;
}

TEST(Stroker, StrokesCoverTheIdealArea) {
  obtest::TestLibrary lib;
  OB_Stroker stroker = nullptr;
  ASSERT_EQ(KZ_OB_Stroker_New(lib.library, &stroker), 0);
  const OB_Fixed radius = 96;  // 1.5 px
  const double r = radius / 64.0;
  struct Join {
    int join;
    OB_Fixed limit;
  };
  const Join joins[] = {{OB_STROKER_LINEJOIN_ROUND, 0x20000},
                        {OB_STROKER_LINEJOIN_BEVEL, 0x20000},
                        {OB_STROKER_LINEJOIN_MITER, 0x40000},
                        {OB_STROKER_LINEJOIN_MITER, 0x10000}};
  for (const Path& path : Paths()) {
    for (int cap = 0; cap < 3; cap++) {
      if (!path.open && cap > 0) continue;  // closed paths have no caps
      for (const Join& j : joins) {
        std::string what = path.name + ", cap " + std::to_string(cap) + ", join " +
                           std::to_string(j.join) + ", limit " + std::to_string(j.limit / 65536.0);
        KZ_OB_Stroker_Set(stroker, radius, cap, j.join, j.limit);
        ASSERT_EQ(Feed(stroker, path), 0) << what;
        Exported out(lib.library, stroker);
        ASSERT_EQ(KZ_OB_Outline_Check(&out.outline), 0) << what;
        EXPECT_EQ(static_cast<OB_UInt32>(out.outline.n_points), out.points) << what;
        EXPECT_EQ(static_cast<OB_UInt32>(out.outline.n_contours), out.contours) << what;
        ASSERT_GT(out.contours, 0u) << what;

        double got = CoveredArea(out.outline);
        double want = IdealStroke(path, r, cap, j.join, j.limit / 65536.0).Area(1.0 / 32);
        // Every stroked point is rounded to 1/64 px; curves are offset piecewise with
        // a turn below 30 degrees per piece, whose error grows with the radius.
        double per_length = 1.0 / 32 + (path.curved() ? 0.02 * r : 0.0);
        double tolerance = Perimeter(out.outline) * per_length + 0.05;
        EXPECT_NEAR(got, want, tolerance) << what;
      }
    }
  }
  KZ_OB_Stroker_Done(stroker);
}

// ---- the shapes of joins and caps -------------------------------------------------------

bool Near(OB_Vector p, OB_Pos x, OB_Pos y, OB_Pos tol = 1) {
  return p.x >= x - tol && p.x <= x + tol && p.y >= y - tol && p.y <= y + tol;
}
bool Has(const std::vector<OB_Vector>& pts, OB_Pos x, OB_Pos y, OB_Pos tol = 1) {
  for (OB_Vector p : pts)
    if (Near(p, x, y, tol)) return true;
  return false;
}

struct StrokerFixture : ::testing::Test {
  obtest::TestLibrary lib;
  OB_Stroker stroker = nullptr;
  void SetUp() override { ASSERT_EQ(KZ_OB_Stroker_New(lib.library, &stroker), 0); }
  void TearDown() override { KZ_OB_Stroker_Done(stroker); }
};

TEST_F(StrokerFixture, MiteredSquareGivesTwoSquares) {
  KZ_OB_Stroker_Set(stroker, 32, OB_STROKER_LINECAP_BUTT, OB_STROKER_LINEJOIN_MITER, 0x40000);
  Path square{"square", V(0, 0), {L(640, 0), L(640, 640), L(0, 640)}, false};
  ASSERT_EQ(Feed(stroker, square), 0);
  Exported out(lib.library, stroker);
  ASSERT_EQ(out.outline.n_contours, 2);
  std::vector<OB_Vector> pts = out.Points();
  // Outer corners where the offset sides meet; inner ones likewise.
  for (OB_Pos x : {-32, 672})
    for (OB_Pos y : {-32, 672}) EXPECT_TRUE(Has(pts, x, y)) << x << "," << y;
  for (OB_Pos x : {32, 608})
    for (OB_Pos y : {32, 608}) EXPECT_TRUE(Has(pts, x, y)) << x << "," << y;
  // Nothing else sticks out.
  OB_BBox box;
  KZ_OB_Outline_Get_CBox(&out.outline, &box);
  EXPECT_GE(box.xMin, -33);
  EXPECT_LE(box.xMax, 673);
  // Each contour is a square: no point off its four sides.
  for (OB_Vector p : pts) {
    bool outer = p.x <= 0 || p.x >= 640 || p.y <= 0 || p.y >= 640;
    OB_Pos lo = outer ? -32 : 32, hi = outer ? 672 : 608;
    EXPECT_TRUE(abs(p.x - lo) <= 1 || abs(p.x - hi) <= 1 || abs(p.y - lo) <= 1 ||
                abs(p.y - hi) <= 1)
        << p.x << "," << p.y;
  }
}

TEST_F(StrokerFixture, OpenLineIsOneContourWithItsCaps) {
  Path line{"line", V(0, 0), {L(640, 0)}, true};
  for (int cap = 0; cap < 3; cap++) {
    KZ_OB_Stroker_Set(stroker, 64, cap, OB_STROKER_LINEJOIN_ROUND, 0x20000);
    ASSERT_EQ(Feed(stroker, line), 0);
    OB_UInt32 p0, c0, p1, c1;
    ASSERT_EQ(KZ_OB_Stroker_GetBorderCounts(stroker, OB_STROKER_BORDER_LEFT, &p0, &c0), 0);
    ASSERT_EQ(KZ_OB_Stroker_GetBorderCounts(stroker, OB_STROKER_BORDER_RIGHT, &p1, &c1), 0);
    EXPECT_EQ(c0, 1u);
    EXPECT_EQ(p1, 0u);
    EXPECT_EQ(c1, 0u);
    Exported out(lib.library, stroker);
    std::vector<OB_Vector> pts = out.Points();
    // Both sides of the line.
    if (cap != OB_STROKER_LINECAP_SQUARE) {
      EXPECT_TRUE(Has(pts, 0, 64) && Has(pts, 0, -64) && Has(pts, 640, 64) && Has(pts, 640, -64))
          << cap;
    }
    int cubic_controls = 0;
    for (int i = 0; i < out.outline.n_points; i++)
      cubic_controls += OB_CURVE_TAG(out.outline.tags[i]) == OB_CURVE_TAG_CUBIC;
    OB_BBox box;
    KZ_OB_Outline_Get_CBox(&out.outline, &box);
    if (cap == OB_STROKER_LINECAP_BUTT) {
      EXPECT_EQ(cubic_controls, 0);
      EXPECT_EQ(box.xMin, 0);
      EXPECT_EQ(box.xMax, 640);
    } else if (cap == OB_STROKER_LINECAP_SQUARE) {
      EXPECT_EQ(cubic_controls, 0);
      EXPECT_TRUE(Has(pts, -64, 64) && Has(pts, -64, -64) && Has(pts, 704, 64) &&
                  Has(pts, 704, -64));
    } else {
      // Each round cap: two 90-degree cubic pieces, through the tip of the cap.
      EXPECT_EQ(cubic_controls, 8);
      EXPECT_TRUE(Has(pts, 704, 0) && Has(pts, -64, 0));
      for (int i = 0; i < out.outline.n_points; i++) {
        if (OB_CURVE_TAG(out.outline.tags[i]) != OB_CURVE_TAG_ON) continue;
        OB_Vector p = out.outline.points[i];
        OB_Pos cx = p.x > 320 ? 640 : 0;
        double d = hypot(p.x - cx, p.y);
        EXPECT_NEAR(d, 64, 1.5) << p.x << "," << p.y;
      }
    }
  }
}

// Two sides of a 90-degree corner on the outside of a left turn at (640, 0).
std::vector<OB_Vector> Corner(OB_Stroker stroker, OB_Library library, int join, OB_Fixed limit) {
  KZ_OB_Stroker_Set(stroker, 64, OB_STROKER_LINECAP_BUTT, join, limit);
  Path corner{"corner", V(0, 0), {L(640, 0), L(640, 640)}, true};
  EXPECT_EQ(Feed(stroker, corner), 0);
  Exported out(library, stroker);
  return out.Points();
}

TEST_F(StrokerFixture, CornerJoins) {
  // A miter within its limit: the intersection point of the offset sides.
  std::vector<OB_Vector> miter = Corner(stroker, lib.library, OB_STROKER_LINEJOIN_MITER, 0x20000);
  EXPECT_TRUE(Has(miter, 704, -64));
  // Limit 1: the miter is cut one radius from the corner, across the bisector.
  std::vector<OB_Vector> clipped = Corner(stroker, lib.library, OB_STROKER_LINEJOIN_MITER, 0x10000);
  EXPECT_FALSE(Has(clipped, 704, -64, 4));
  // The cut crosses the bisector 64 from the corner, at right angles, from the
  // incoming side to the outgoing one: 64 * (1 - cos 45) / sin 45 = 26.5 from the
  // sides' intersection.
  EXPECT_TRUE(Has(clipped, 640 + 26, -64, 2));
  EXPECT_TRUE(Has(clipped, 704, -26, 2));
  // A bevel: the two side ends joined straight, nothing beyond them.
  std::vector<OB_Vector> bevel = Corner(stroker, lib.library, OB_STROKER_LINEJOIN_BEVEL, 0x40000);
  EXPECT_FALSE(Has(bevel, 704, -64, 8));
  EXPECT_TRUE(Has(bevel, 640, -64) && Has(bevel, 704, 0));
  for (OB_Vector p : bevel) EXPECT_LE(p.x - 640 + (-p.y), 64 + 1) << p.x << "," << p.y;
  // Round: an arc from the one side to the other; its controls lie within the
  // 1.144 radii that a 90-degree cubic piece needs.
  std::vector<OB_Vector> round = Corner(stroker, lib.library, OB_STROKER_LINEJOIN_ROUND, 0x40000);
  EXPECT_TRUE(Has(round, 640, -64) && Has(round, 704, 0));
  for (OB_Vector p : round) {
    if (p.x > 640 && p.y < 0) {
      EXPECT_LE(hypot(p.x - 640, p.y), 64 * 1.15) << p.x << "," << p.y;
    }
  }
}

// A 180-degree turn with a bevel stays within the pen's reach.
TEST_F(StrokerFixture, UTurnStaysBounded) {
  for (int join = 0; join < 3; join++) {
    KZ_OB_Stroker_Set(stroker, 64, OB_STROKER_LINECAP_BUTT, join, 0x40000);
    Path u{"u", V(0, 0), {L(640, 0), L(0, 0)}, true};
    ASSERT_EQ(Feed(stroker, u), 0);
    Exported out(lib.library, stroker);
    OB_BBox box;
    KZ_OB_Outline_Get_CBox(&out.outline, &box);
    EXPECT_GE(box.xMin, -1) << join;
    EXPECT_LE(box.xMax, 640 + 4 * 64 + 1) << join;
    EXPECT_LE(box.yMax, 65) << join;
    EXPECT_GE(box.yMin, -65) << join;
  }
}

TEST_F(StrokerFixture, EmptyAndDegenerateSubPaths) {
  KZ_OB_Stroker_Set(stroker, 64, OB_STROKER_LINECAP_ROUND, OB_STROKER_LINEJOIN_ROUND, 0x20000);
  // Begin then end with no segment: nothing at all, open or closed.
  for (OB_Bool open : {0, 1}) {
    OB_Vector at = V(100, 100);
    ASSERT_EQ(KZ_OB_Stroker_BeginSubPath(stroker, &at, open), 0);
    ASSERT_EQ(KZ_OB_Stroker_EndSubPath(stroker), 0);
    OB_UInt32 points = 9, contours = 9;
    EXPECT_EQ(KZ_OB_Stroker_GetCounts(stroker, &points, &contours), 0);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(contours, 0u);
  }
  // A sub-path after that strokes normally.
  Path line{"line", V(0, 0), {L(640, 0)}, true};
  ASSERT_EQ(Feed(stroker, line), 0);
  {
    Exported out(lib.library, stroker);
    EXPECT_EQ(out.outline.n_contours, 1);
    EXPECT_EQ(KZ_OB_Outline_Check(&out.outline), 0);
  }
  // Only zero-length segments: an open one with round caps is a dot of the pen.
  KZ_OB_Stroker_Rewind(stroker);
  Path dot{"dot", V(320, 320), {L(320, 320)}, true};
  ASSERT_EQ(Feed(stroker, dot), 0);
  Exported out(lib.library, stroker);
  ASSERT_EQ(KZ_OB_Outline_Check(&out.outline), 0);
  EXPECT_NEAR(CoveredArea(out.outline), M_PI, 0.05);
}

TEST_F(StrokerFixture, ParseOutline) {
  KZ_OB_Stroker_Set(stroker, 32, OB_STROKER_LINECAP_BUTT, OB_STROKER_LINEJOIN_MITER, 0x40000);
  // A single-point contour is skipped; the square gives two contours.
  TestOutline shape({{{1000, 1000, ON}}, {{0, 0, ON}, {640, 0, ON}, {640, 640, ON}, {0, 640, ON}}});
  ASSERT_EQ(KZ_OB_Stroker_ParseOutline(stroker, shape.get(), 0), 0);
  {
    Exported out(lib.library, stroker);
    EXPECT_EQ(out.outline.n_contours, 2);
    EXPECT_FALSE(Has(out.Points(), 1000, 1000, 40));
  }
  // Implied on-curve points between conic controls, and a first point that is a
  // control, give the same stroke as the explicit curve.
  TestOutline conics({{{0, 0, OB_CURVE_TAG_CONIC},
                       {640, 0, OB_CURVE_TAG_CONIC},
                       {640, 640, OB_CURVE_TAG_CONIC},
                       {0, 640, OB_CURVE_TAG_CONIC}}});
  ASSERT_EQ(KZ_OB_Stroker_ParseOutline(stroker, conics.get(), 0), 0);
  Exported parsed(lib.library, stroker);
  Path rounded{"rounded",
               V(0, 320),
               {Q(0, 0, 320, 0), Q(640, 0, 640, 320), Q(640, 640, 320, 640), Q(0, 640, 0, 320)},
               false};
  ASSERT_EQ(Feed(stroker, rounded), 0);
  Exported fed(lib.library, stroker);
  EXPECT_EQ(parsed.Points().size(), fed.Points().size());
  EXPECT_NEAR(CoveredArea(parsed.outline), CoveredArea(fed.outline), 1e-9);

  // Bad tags and bad arguments.
  TestOutline bad({{{0, 0, OB_CURVE_TAG_CUBIC}, {640, 0, ON}, {640, 640, ON}}});
  EXPECT_EQ(KZ_OB_Stroker_ParseOutline(stroker, bad.get(), 0), OB_Err_Invalid_Outline);
  TestOutline lone({{{0, 0, ON}, {640, 0, OB_CURVE_TAG_CUBIC}, {640, 640, ON}}});
  EXPECT_EQ(KZ_OB_Stroker_ParseOutline(stroker, lone.get(), 0), OB_Err_Invalid_Outline);
  EXPECT_EQ(KZ_OB_Stroker_ParseOutline(nullptr, shape.get(), 0), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Stroker_ParseOutline(stroker, nullptr, 0), OB_Err_Invalid_Argument);
  // Contour ends past the points are refused before anything is read.
  shape.contours[1] = 40;
  EXPECT_EQ(KZ_OB_Stroker_ParseOutline(stroker, shape.get(), 0), OB_Err_Invalid_Outline);
}

TEST_F(StrokerFixture, CountsAndExportArguments) {
  OB_UInt32 points = 7, contours = 7;
  EXPECT_EQ(
      KZ_OB_Stroker_GetBorderCounts(stroker, static_cast<OB_StrokerBorder>(2), &points, &contours),
      OB_Err_Invalid_Argument);
  EXPECT_EQ(points, 0u);
  EXPECT_EQ(contours, 0u);
  points = contours = 7;
  EXPECT_EQ(KZ_OB_Stroker_GetCounts(nullptr, &points, &contours), OB_Err_Invalid_Argument);
  EXPECT_EQ(points + contours, 0u);
  EXPECT_EQ(KZ_OB_Stroker_GetBorderCounts(stroker, OB_STROKER_BORDER_LEFT, nullptr, nullptr), 0);

  // A border that was not counted is not exported.
  KZ_OB_Stroker_Set(stroker, 32, OB_STROKER_LINECAP_BUTT, OB_STROKER_LINEJOIN_ROUND, 0x20000);
  Path square{"square", V(0, 0), {L(640, 0), L(640, 640), L(0, 640)}, false};
  ASSERT_EQ(Feed(stroker, square), 0);
  OB_Outline outline{};
  ASSERT_EQ(KZ_OB_Outline_New(lib.library, 100, 4, &outline), 0);
  outline.n_points = 0;
  outline.n_contours = 0;
  KZ_OB_Stroker_ExportBorder(stroker, OB_STROKER_BORDER_LEFT, &outline);
  EXPECT_EQ(outline.n_points, 0);
  ASSERT_EQ(KZ_OB_Stroker_GetBorderCounts(stroker, OB_STROKER_BORDER_LEFT, &points, &contours), 0);
  KZ_OB_Stroker_ExportBorder(stroker, OB_STROKER_BORDER_LEFT, &outline);
  EXPECT_EQ(static_cast<OB_UInt32>(outline.n_points), points);
  EXPECT_EQ(outline.n_contours, 1);
  KZ_OB_Stroker_ExportBorder(stroker, static_cast<OB_StrokerBorder>(5), &outline);
  EXPECT_EQ(static_cast<OB_UInt32>(outline.n_points), points);
  // Rewinding empties the borders.
  KZ_OB_Stroker_Rewind(stroker);
  EXPECT_EQ(KZ_OB_Stroker_GetCounts(stroker, &points, &contours), 0);
  EXPECT_EQ(points, 0u);
  KZ_OB_Outline_Done(lib.library, &outline);

  KZ_OB_Stroker_Rewind(nullptr);
  KZ_OB_Stroker_Done(nullptr);
  OB_Stroker none = stroker;
  EXPECT_EQ(KZ_OB_Stroker_New(nullptr, &none), OB_Err_Invalid_Argument);
  EXPECT_EQ(none, nullptr);
}

TEST(StrokerBorders, InsideAndOutside) {
  // TrueType contours run clockwise: their outside is on the left.
  TestOutline cw({{{0, 0, ON}, {0, 640, ON}, {640, 640, ON}, {640, 0, ON}}});
  EXPECT_EQ(KZ_OB_Outline_GetOutsideBorder(cw.get()), OB_STROKER_BORDER_LEFT);
  EXPECT_EQ(KZ_OB_Outline_GetInsideBorder(cw.get()), OB_STROKER_BORDER_RIGHT);
  TestOutline ccw({{{0, 0, ON}, {640, 0, ON}, {640, 640, ON}, {0, 640, ON}}});
  EXPECT_EQ(KZ_OB_Outline_GetOutsideBorder(ccw.get()), OB_STROKER_BORDER_RIGHT);
  EXPECT_EQ(KZ_OB_Outline_GetInsideBorder(ccw.get()), OB_STROKER_BORDER_LEFT);
}

TEST(StrokerMemory, GrowthFailuresUnwind) {
  obtest::TestLibrary lib;
  const long base = lib.mem.live;
  for (long n = 1;; n++) {
    OB_Stroker stroker = nullptr;
    lib.mem.FailNth(n);
    OB_Error error = KZ_OB_Stroker_New(lib.library, &stroker);
    if (!error) {
      KZ_OB_Stroker_Set(stroker, 64, OB_STROKER_LINECAP_ROUND, OB_STROKER_LINEJOIN_ROUND, 0x20000);
      error = Feed(stroker, Paths()[16]);  // the circle: several growths
    }
    lib.mem.FailNth(0);
    KZ_OB_Stroker_Done(stroker);
    EXPECT_EQ(lib.mem.live, base) << n;
    if (!error) break;
    EXPECT_EQ(error, OB_Err_Out_Of_Memory);
  }
}

// ---- stroking glyph objects ----------------------------------------------------------------

struct GlyphFixture : StrokerFixture {
  // Blocks held by everything but the stroker, whose borders keep their capacity.
  long Live() const {
    long blocks = 1;
    for (const OB_StrokeBorderRec& b : stroker->borders)
      blocks += (b.points != nullptr) + (b.tags != nullptr);
    return lib.mem.live - blocks;
  }
  OB_Slot_InternalRec internal{};
  OB_GlyphSlotRec slot{};
  OB_Glyph MakeGlyph(const OB_Outline& outline) {
    slot.library = lib.library;
    slot.internal = &internal;
    slot.format = OB_GLYPH_FORMAT_OUTLINE;
    slot.outline = outline;
    OB_Glyph glyph = nullptr;
    EXPECT_EQ(KZ_OB_Get_Glyph(&slot, &glyph), 0);
    return glyph;
  }
};

TEST_F(GlyphFixture, StrokeAndStrokeBorder) {
  KZ_OB_Stroker_Set(stroker, 32, OB_STROKER_LINECAP_BUTT, OB_STROKER_LINEJOIN_MITER, 0x40000);
  // Clockwise square: its outside border is the left one.
  TestOutline square({{{0, 0, ON}, {0, 640, ON}, {640, 640, ON}, {640, 0, ON}}});
  OB_Glyph glyph = MakeGlyph(square.outline);
  long live = Live();

  OB_Glyph stroked = glyph;
  ASSERT_EQ(KZ_OB_Glyph_Stroke(&stroked, stroker, 0), 0);
  ASSERT_NE(stroked, glyph);
  OB_Outline& both = reinterpret_cast<OB_OutlineGlyph>(stroked)->outline;
  EXPECT_EQ(both.n_contours, 2);
  EXPECT_EQ(KZ_OB_Outline_Check(&both), 0);
  EXPECT_NEAR(CoveredArea(both), 11.0 * 11.0 - 9.0 * 9.0, 0.05);
  EXPECT_EQ(stroked->advance.x, glyph->advance.x);
  KZ_OB_Done_Glyph(stroked);

  struct Case {
    OB_Bool inside;
    double area;  // of the one border's square
  };
  for (Case c : {Case{0, 11.0 * 11.0}, Case{1, 9.0 * 9.0}}) {
    OB_Glyph one = glyph;
    ASSERT_EQ(KZ_OB_Glyph_StrokeBorder(&one, stroker, c.inside, 0), 0);
    OB_Outline& o = reinterpret_cast<OB_OutlineGlyph>(one)->outline;
    EXPECT_EQ(o.n_contours, 1);
    EXPECT_NEAR(CoveredArea(o), c.area, 0.05) << int{c.inside};
    KZ_OB_Done_Glyph(one);
  }
  EXPECT_EQ(Live(), live);

  // With destroy the old glyph goes.
  OB_Glyph copy = nullptr;
  ASSERT_EQ(KZ_OB_Glyph_Copy(glyph, &copy), 0);
  ASSERT_EQ(KZ_OB_Glyph_Stroke(&copy, stroker, 1), 0);
  KZ_OB_Done_Glyph(copy);
  EXPECT_EQ(Live(), live);

  // Only outline glyphs.
  OB_Glyph g = nullptr;
  EXPECT_EQ(KZ_OB_Glyph_Stroke(&g, stroker, 0), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Glyph_Stroke(nullptr, stroker, 0), OB_Err_Invalid_Argument);
  OB_Glyph bitmap = nullptr;
  ASSERT_EQ(OB_Glyph_Allocate(lib.library, &OB_BitmapGlyph_Class, &bitmap), 0);
  g = bitmap;
  EXPECT_EQ(KZ_OB_Glyph_StrokeBorder(&g, stroker, 0, 1), OB_Err_Invalid_Argument);
  EXPECT_EQ(g, bitmap);
  KZ_OB_Done_Glyph(bitmap);
  KZ_OB_Done_Glyph(glyph);
}

TEST_F(GlyphFixture, FailuresKeepOrDropTheCallersPointer) {
  KZ_OB_Stroker_Set(stroker, 32, OB_STROKER_LINECAP_BUTT, OB_STROKER_LINEJOIN_BEVEL, 0x20000);
  // A zig-zag of 12000 points: the bevels of its stroke need more points than an
  // outline holds, though either border alone fits.
  std::vector<obtest::Pt> zig;
  for (int i = 0; i < 12000; i++) zig.push_back({i * 64, (i % 2) * 640, ON});
  TestOutline big({zig});
  OB_Glyph glyph = MakeGlyph(big.outline);
  long live = Live();
  OB_Glyph g = glyph;
  EXPECT_EQ(KZ_OB_Glyph_Stroke(&g, stroker, 0), OB_Err_Array_Too_Large);
  EXPECT_EQ(g, nullptr);  // the caller keeps its own reference
  EXPECT_EQ(Live(), live);
  g = glyph;
  EXPECT_EQ(KZ_OB_Glyph_Stroke(&g, stroker, 1), OB_Err_Array_Too_Large);
  EXPECT_EQ(g, glyph);  // with destroy the pointer keeps the old glyph
  EXPECT_EQ(Live(), live);
  // One border of it fits.
  g = glyph;
  EXPECT_EQ(KZ_OB_Glyph_StrokeBorder(&g, stroker, 0, 0), 0);
  KZ_OB_Done_Glyph(g);

  // Every allocation failing in turn: nothing is lost.
  TestOutline square({{{0, 0, ON}, {0, 640, ON}, {640, 640, ON}, {640, 0, ON}}});
  OB_Glyph small = MakeGlyph(square.outline);
  live = Live();
  for (long n = 1;; n++) {
    g = small;
    lib.mem.FailNth(n);
    OB_Error error = KZ_OB_Glyph_Stroke(&g, stroker, 0);
    lib.mem.FailNth(0);
    if (!error) {
      KZ_OB_Done_Glyph(g);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(Live(), live) << n;
  }
  KZ_OB_Done_Glyph(small);
  KZ_OB_Done_Glyph(glyph);
}

// Every glyph of a real font strokes into a well-formed outline.
TEST(StrokerRealFont, EveryGlyphOfDejaVuSans) {
  OB_Library library = nullptr;
  ASSERT_EQ(KZ_OB_Init_Ombrel(&library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0)
      << "fonts-dejavu-core is needed";
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 24), 0);
  OB_Stroker stroker = nullptr;
  ASSERT_EQ(KZ_OB_Stroker_New(library, &stroker), 0);
  KZ_OB_Stroker_Set(stroker, 64, OB_STROKER_LINECAP_ROUND, OB_STROKER_LINEJOIN_ROUND, 0x20000);
  int stroked = 0;
  for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
    ASSERT_EQ(KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_BITMAP), 0) << g;
    OB_Glyph glyph = nullptr;
    ASSERT_EQ(KZ_OB_Get_Glyph(face->glyph, &glyph), 0) << g;
    const OB_Int16 contours = reinterpret_cast<OB_OutlineGlyph>(glyph)->outline.n_contours;
    ASSERT_EQ(KZ_OB_Glyph_Stroke(&glyph, stroker, 1), 0) << g;
    OB_Outline& o = reinterpret_cast<OB_OutlineGlyph>(glyph)->outline;
    ASSERT_EQ(KZ_OB_Outline_Check(&o), 0) << g;
    if (contours > 0) {
      EXPECT_GE(o.n_contours, contours) << g;
      stroked++;
    }
    KZ_OB_Done_Glyph(glyph);
  }
  EXPECT_GT(stroked, 1000);
  KZ_OB_Stroker_Done(stroker);
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
}

}  // namespace
