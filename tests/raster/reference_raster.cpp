/*
 * Computes exact floating-point answers about an outline, against which a scan converter's pixels
 * can be checked. Flatten turns the contours into directed straight edges in pixel units, and the
 * other public functions work only on that edge list. Rasterize integrates covered area per pixel
 * and records how far the winding varies inside it, while Winding, CentreWindings and Distance
 * answer questions about single points or pixel centres. Nothing is kept between calls, and row 0
 * is the lowest row throughout because y grows upwards.
 */
#include "raster/reference_raster.h"

#include <algorithm>
#include <cmath>

namespace reference {
namespace {

struct P {
  double x, y;
};

// Converts 26.6 units to pixels; a coordinate of 58 becomes 0.90625. The division is exact in a
// double for ordinary outline coordinates, so no rounding enters here.
P Pt(const OB_Vector& v) { return P{v.x / 64.0, v.y / 64.0}; }

// Horizontal edges are kept (distances need them); the area and winding
// computations pass over them.
void AddLine(std::vector<Edge>& out, P a, P b) {
  // Zero-length edges are dropped, so a contour whose last point repeats its first closes without
  // a degenerate edge.
  if (a.y != b.y || a.x != b.x) out.push_back(Edge{a.x, a.y, b.x, b.y});
}

void AddConic(std::vector<Edge>& out, P a, P c, P b, double tol) {
  double dx = a.x - 2 * c.x + b.x, dy = a.y - 2 * c.y + b.y;
  double dev = std::sqrt(dx * dx + dy * dy) / 4;  // distance of the curve from its chord
  // Cutting a parabola into n equal steps of t divides its deviation by n squared, hence the
  // square root. With a = (0, 0), c = (1, 2), b = (2, 0) the deviation is 1, and a tolerance of
  // 1/16 gives n = 4.
  int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(dev / tol))));
  P prev = a;
  for (int i = 1; i <= n; i++) {
    double t = static_cast<double>(i) / n, u = 1 - t;
    P q{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
    if (i == n) q = b;
    AddLine(out, prev, q);
    prev = q;
  }
}

void AddCubic(std::vector<Edge>& out, P a, P c1, P c2, P b, double tol) {
  double d1 = std::hypot(a.x - 2 * c1.x + c2.x, a.y - 2 * c1.y + c2.y);
  double d2 = std::hypot(c1.x - 2 * c2.x + b.x, c1.y - 2 * c2.y + b.y);
  // An upper bound, not the exact deviation: the second derivative is at most 6 times the larger
  // control difference, and a chord strays by at most an eighth of that, giving 6/8.
  double dev = 0.75 * std::max(d1, d2);
  int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(dev / tol))));
  P prev = a;
  for (int i = 1; i <= n; i++) {
    double t = static_cast<double>(i) / n, u = 1 - t;
    P q{u * u * u * a.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * b.x,
        u * u * u * a.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * b.y};
    if (i == n) q = b;
    AddLine(out, prev, q);
    prev = q;
  }
}

// Integral over [y0, y1] of clamp(x(y), lo, hi), x linear from xa (at y0) to xb (at y1).
double ClampIntegral(double xa, double xb, double y0, double y1, double lo, double hi) {
  // Between cuts the clamped value is either constant or linear, so midpoint times length is
  // exact. For x running from 0 to 2 over a height of 1, clamped to [0, 1], the cut falls at t =
  // 0.5 and the pieces give 0.25 + 0.5 = 0.75.
  double h = y1 - y0;
  if (h <= 0) return 0;
  // Split the interval where the line crosses lo and hi.
  std::vector<double> ts{0, 1};
  if (xa != xb) {
    for (double v : {lo, hi}) {
      double t = (v - xa) / (xb - xa);
      if (t > 0 && t < 1) ts.push_back(t);
    }
  }
  std::sort(ts.begin(), ts.end());
  size_t n = ts.size();
  double sum = 0;
  for (size_t i = 0; i + 1 < n; i++) {
    double ta = ts[i], tb = ts[i + 1];
    double xm = xa + (xb - xa) * (ta + tb) / 2;
    double v = std::min(hi, std::max(lo, xm));
    if (xm > lo && xm < hi) v = xm;  // linear on this piece: the midpoint value is exact
    sum += v * (tb - ta);
  }
  return sum * h;
}

}  // namespace

std::vector<Edge> Flatten(const OB_Outline& o, double tol) {
  std::vector<Edge> out;
  int first = 0;
  for (int n = 0; n < o.n_contours; n++) {
    int last = o.contours[n];
    int count = last - first + 1;
    if (count <= 0) break;
    // Only the low two bits give the point type; higher bits, such as a drop-out mode in a
    // contour's first tag, are ignored.
    auto tag = [&](int i) { return o.tags[first + ((i % count) + count) % count] & 3; };
    auto pt = [&](int i) { return Pt(o.points[first + ((i % count) + count) % count]); };
    auto on = [&](int i) { return tag(i) == 1 || (i == 0 && tag(i) == 3); };
    // Start at an on-curve point, or at the midpoint of two conic controls.
    int s = -1;
    for (int i = 0; i < count && s < 0; i++)
      if (on(i)) s = i;
    P begin;
    std::vector<int> seq;
    // With no on-curve point at all, the midpoint between the last and first controls lies on the
    // curve, and every point then has to be visited as a control.
    if (s < 0) {
      P a = pt(count - 1), b = pt(0);
      begin = P{(a.x + b.x) / 2, (a.y + b.y) / 2};
      for (int i = 0; i < count; i++) seq.push_back(i);
    } else {
      begin = pt(s);
      for (int i = 1; i < count; i++) seq.push_back((s + i) % count);
    }
    seq.push_back(-1);  // closes at the start
    P cur = begin;
    std::vector<P> ctrl;
    int kind = 0;  // 0 conic, 2 cubic
    for (int idx : seq) {
      P p = idx < 0 ? begin : pt(idx);
      int t = idx < 0 ? 1 : (on(idx) ? 1 : tag(idx));
      if (t == 1) {
        if (ctrl.empty()) {
          AddLine(out, cur, p);
        } else if (kind == 0) {
          AddConic(out, cur, ctrl[0], p, tol);
        } else {
          AddCubic(out, cur, ctrl[0], ctrl[1], p, tol);
        }
        ctrl.clear();
        cur = p;
      } else if (t == 0) {
        if (!ctrl.empty()) {
          // Two conic controls in a row imply an on-curve point halfway between them: (1, 0) and
          // (3, 2) meet at (2, 1). The finished arc ends there and the new control starts the next
          // one.
          P m{(ctrl[0].x + p.x) / 2, (ctrl[0].y + p.y) / 2};
          AddConic(out, cur, ctrl[0], m, tol);
          cur = m;
          ctrl.clear();
        }
        ctrl.push_back(p);
        kind = 0;
      } else {
        ctrl.push_back(p);
        kind = 2;
      }
    }
    first = last + 1;
  }
  return out;
}

// Each pixel row is cut into horizontal slabs at every vertex and edge crossing. Inside a slab the
// edges keep one left-to-right order, so the gaps between neighbours are trapezoids of constant
// winding whose area can be shared out exactly among the columns.
Image Rasterize(const std::vector<Edge>& edges, bool even_odd, int x_min, int y_min, int width,
                int rows) {
  Image img;
  img.x_min = x_min;
  img.y_min = y_min;
  img.width = width;
  img.rows = rows;
  img.area.assign(static_cast<size_t>(width) * rows, 0.0);
  img.winding_range.assign(static_cast<size_t>(width) * rows, 0);
  // Area lying between the outermost edges, filled or not. What is missing from 1 is the part of
  // the pixel outside the whole outline.
  std::vector<double> any(static_cast<size_t>(width) * rows, 0.0);
  std::vector<int> wmin(static_cast<size_t>(width) * rows, 1 << 20),
      wmax(static_cast<size_t>(width) * rows, -(1 << 20));

  struct RowEdge {
    double x0, y0, x1, y1;
    int dir;
    double XAt(double y) const { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
  };
  for (int r = 0; r < rows; r++) {
    double ry0 = y_min + r, ry1 = ry0 + 1;
    std::vector<RowEdge> re;
    for (const Edge& e : edges) {
      double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      if (hi <= ry0 || lo >= ry1) continue;
      RowEdge q;
      // Edges are stored pointing upwards with their direction kept in dir. A horizontal edge
      // inside the row only adds a slab boundary: it can span no slab, so XAt never divides by its
      // zero height.
      if (e.y0 < e.y1) {
        q = RowEdge{e.x0, e.y0, e.x1, e.y1, 1};
      } else {
        q = RowEdge{e.x1, e.y1, e.x0, e.y0, -1};
      }
      re.push_back(q);
    }
    if (re.empty()) continue;
    std::vector<double> ys{ry0, ry1};
    for (const RowEdge& e : re) {
      if (e.y0 > ry0 && e.y0 < ry1) ys.push_back(e.y0);
      if (e.y1 > ry0 && e.y1 < ry1) ys.push_back(e.y1);
    }
    for (size_t i = 0; i < re.size(); i++)
      for (size_t j = i + 1; j < re.size(); j++) {
        const RowEdge &a = re[i], &b = re[j];
        double lo = std::max({a.y0, b.y0, ry0}), hi = std::min({a.y1, b.y1, ry1});
        if (hi <= lo) continue;
        double da = a.XAt(lo) - b.XAt(lo), db = a.XAt(hi) - b.XAt(hi);
        if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
          // The gap between the edges changes linearly, so it vanishes at da / (da - db) of the
          // way up: for da = -1 and db = 3, a quarter.
          double y = lo + (hi - lo) * da / (da - db);
          if (y > lo && y < hi) ys.push_back(y);
        }
      }
    std::sort(ys.begin(), ys.end());
    for (size_t s = 0; s + 1 < ys.size(); s++) {
      double ya = ys[s], yb = ys[s + 1];
      if (yb - ya < 1e-12) continue;
      double ym = (ya + yb) / 2;
      struct Cut {
        double xa, xb, xm;
        int dir;
      };
      std::vector<Cut> cuts;
      for (const RowEdge& e : re)
        if (e.y0 <= ya + 1e-15 && e.y1 >= yb - 1e-15)
          cuts.push_back(Cut{e.XAt(ya), e.XAt(yb), e.XAt(ym), e.dir});
      // No edges cross within a slab, so the order at mid-height holds for its full height, even
      // where edges meet at its top or bottom.
      std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.xm < b.xm; });
      int w = 0;
      for (size_t k = 0; k + 1 < cuts.size(); k++) {
        // Winding is accumulated from the left, which for closed contours gives the opposite sign
        // to Winding(). Neither fill rule nor the winding range depends on the sign.
        w += cuts[k].dir;
        const Cut &L = cuts[k], &R = cuts[k + 1];
        bool filled = even_odd ? (w & 1) != 0 : w != 0;
        double xlo = std::min(L.xa, L.xb), xhi = std::max(R.xa, R.xb);
        int c0 = std::max(x_min, static_cast<int>(std::floor(xlo)));
        int c1 = std::min(x_min + width - 1, static_cast<int>(std::floor(xhi)));
        for (int c = c0; c <= c1; c++) {
          // The area left of the right edge minus the area left of the left edge, both clamped to
          // this column, is the gap's share of the pixel.
          double a = ClampIntegral(R.xa, R.xb, ya, yb, c, c + 1) -
                     ClampIntegral(L.xa, L.xb, ya, yb, c, c + 1);
          if (a <= 1e-12) continue;
          size_t idx = static_cast<size_t>(r) * width + (c - x_min);
          if (filled) img.area[idx] += a;
          any[idx] += a;
          wmin[idx] = std::min(wmin[idx], w);
          wmax[idx] = std::max(wmax[idx], w);
        }
      }
    }
  }
  for (size_t i = 0; i < img.area.size(); i++) {
    int lo = wmin[i], hi = wmax[i];
    // A pixel not fully between edges also contains winding 0. Half covered by winding 1 gives a
    // range of 1, wholly inside winding 2 gives 0, and an untouched pixel's sentinels collapse to
    // 0 here.
    if (any[i] < 1 - 1e-9) {
      lo = std::min(lo, 0);
      hi = std::max(hi, 0);
    }
    img.winding_range[i] = hi >= lo ? hi - lo : 0;
  }
  return img;
}

int Winding(const std::vector<Edge>& edges, double x, double y) {
  int w = 0;
  for (const Edge& e : edges) {
    bool up = e.y1 > e.y0;
    double lo = up ? e.y0 : e.y1, hi = up ? e.y1 : e.y0;
    // The half-open range counts a vertex shared by two stacked edges once, and excludes
    // horizontal edges before the division by their height.
    if (y < lo || y >= hi) continue;
    double cx = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
    if (cx > x) w += up ? 1 : -1;
  }
  return w;
}

std::vector<int> CentreWindings(const std::vector<Edge>& edges, int x_min, int y_min, int width,
                                int rows) {
  std::vector<int> out(static_cast<size_t>(width) * rows, 0);
  for (int r = 0; r < rows; r++) {
    const double y = y_min + r + 0.5;
    std::vector<std::pair<double, int>> cross;  // x, direction
    for (const Edge& e : edges) {
      bool up = e.y1 > e.y0;
      double lo = up ? e.y0 : e.y1, hi = up ? e.y1 : e.y0;
      if (y < lo || y >= hi) continue;
      cross.push_back({e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), up ? 1 : -1});
    }
    std::sort(cross.begin(), cross.end());
    // Winding at x counts the crossings to its right, as Winding() does.
    int total = 0;
    for (auto& c : cross) total += c.second;
    size_t k = 0;
    int left = 0;
    for (int c = 0; c < width; c++) {
      // Centres only move right, so k never has to go back. Crossings at 0.2 (-1) and 2.7 (+1)
      // total 0; at x = 0.5 left is -1, giving winding 1, and at 3.5 both are passed, giving 0.
      const double x = x_min + c + 0.5;
      while (k < cross.size() && cross[k].first <= x) left += cross[k++].second;
      out[static_cast<size_t>(r) * width + c] = total - left;
    }
  }
  return out;
}

double Distance(const std::vector<Edge>& edges, double x, double y) {
  double best = 1e300;
  for (const Edge& e : edges) {
    double dx = e.x1 - e.x0, dy = e.y1 - e.y0;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - e.x0) * dx + (y - e.y0) * dy) / len2 : 0;
    // Clamping keeps the nearest point on the segment, so beyond an end the distance is to that
    // endpoint. An empty edge list returns 1e300, which counts as far from everything.
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(e.x0 + t * dx - x, e.y0 + t * dy - y));
  }
  return best;
}

}  // namespace reference
