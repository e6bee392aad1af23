// Reference rasterizer for the tests: slow, simple and independent of the engine.
// Curves are flattened finely in double precision; then each pixel gets the exact
// area of its square that the fill rule covers, computed by cutting every pixel
// row into slabs in which no two edges cross.
#ifndef OMBREL_TESTS_RASTER_REFERENCE_RASTER_H
#define OMBREL_TESTS_RASTER_REFERENCE_RASTER_H

#include <vector>

#include "ombrel/types.h"

namespace reference {

struct Edge {
  double x0, y0, x1, y1;  // pixels
};

// Flattens an outline (26.6 coordinates, the usual tag rules: on-curve, conic and
// cubic controls, implied on-curve points between two conic controls).
std::vector<Edge> Flatten(const OB_Outline& outline, double max_error_px = 0.001);

struct Image {
  int x_min = 0, y_min = 0, width = 0, rows = 0;  // pixel box; row 0 is the bottom
  std::vector<double> area;                       // covered area of each pixel under the fill rule
  std::vector<int> winding_range;                 // max - min winding number seen inside the pixel
  double At(int x, int y) const {
    return area[static_cast<size_t>(y - y_min) * width + (x - x_min)];
  }
  int Range(int x, int y) const {
    return winding_range[static_cast<size_t>(y - y_min) * width + (x - x_min)];
  }
};

// Exact coverage of the edges over the pixel box [x_min, x_min + width) x
// [y_min, y_min + rows).
Image Rasterize(const std::vector<Edge>& edges, bool even_odd, int x_min, int y_min, int width,
                int rows);

// Winding number of the edges around the point (pixels); edges that go up count +1.
int Winding(const std::vector<Edge>& edges, double x, double y);

// Winding numbers at the pixel centres of the box [x_min, x_min + width) x
// [y_min, y_min + rows), row 0 at the bottom.
std::vector<int> CentreWindings(const std::vector<Edge>& edges, int x_min, int y_min, int width,
                                int rows);

// Distance of the point from the nearest edge (pixels).
double Distance(const std::vector<Edge>& edges, double x, double y);

// The 8-bit value an exact-area converter is expected to give: floor(256 a), at most 255.
inline int Coverage(double area) {
  int c = static_cast<int>(area * 256.0 + 1e-9);
  return c > 255 ? 255 : (c < 0 ? 0 : c);
}

}  // namespace reference

#endif
