// Mean absolute difference per pixel between the exact covered area of each
// glyph and the gray bitmaps of the engine and of the two peers of the render
// benchmark, on the same glyphs at the same pixels per em, unhinted:
//
//   coverage_error [--font=FILE] [--step=N] [PPEM...]   (default 16 64)
//
// The exact area comes from the tests' reference rasterizer over the glyph's
// outline in font units, scaled in double precision (so the engine's own 26.6
// rounding counts as its error). The three bitmaps are placed on one pixel grid
// by their offsets from the glyph origin; each glyph is measured over the union
// of the reference's box and the three bitmaps' boxes, a pixel outside a
// bitmap counting as 0 for it. Differences are in steps of 1/255 of a pixel
// against 255 times the area. --step=N takes every N-th glyph.
//
// Each line gives the three figures over all glyphs, then over the simple
// glyphs only (composites place their components on the pixel grid when the
// font asks for it, which the peers do not do), then the engine against the
// exact area of its own scaled outline (the converter's exactness alone).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ombrel/ombrel.h"
#include "raster/reference_raster.h"
#include "stb_truetype.h"

extern "C" {
struct CoveragePeer;
CoveragePeer* coverage_peer_open(const unsigned char* data, size_t size, unsigned index);
void coverage_peer_close(CoveragePeer* peer);
int coverage_peer_render(CoveragePeer* peer, unsigned short glyph, float ppem, int* width,
                         int* height, int* left, int* top);
const unsigned char* coverage_peer_pixels(const CoveragePeer* peer);
}

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// A coverage image on the common grid: column x and row y (y up) of pixel
// [x, x+1] x [y, y+1]; rows stored top down from `top` (exclusive).
struct Coverage {
  int left = 0, top = 0, width = 0, rows = 0;
  std::vector<unsigned char> pixels;
  int At(int x, int y) const {
    const int col = x - left, row = top - 1 - y;
    if (col < 0 || col >= width || row < 0 || row >= rows) return 0;
    return pixels[static_cast<size_t>(row) * width + col];
  }
};

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
  bool empty = true;
  void Add(int ax0, int ay0, int ax1, int ay1) {
    if (ax0 >= ax1 || ay0 >= ay1) return;
    if (empty) {
      *this = Box{ax0, ay0, ax1, ay1, false};
      return;
    }
    x0 = std::min(x0, ax0);
    y0 = std::min(y0, ay0);
    x1 = std::max(x1, ax1);
    y1 = std::max(y1, ay1);
  }
  void Add(const Coverage& c) { Add(c.left, c.top - c.rows, c.left + c.width, c.top); }
};

struct Sum {
  double error[3] = {0, 0, 0};
  long long pixels = 0;
  int glyphs = 0;
};

struct Totals {
  Sum all, simple;
  double own_error = 0;  // the engine against its own 26.6 outline
  long long own_pixels = 0;
};

void Accumulate(const reference::Image& ref, const Box& box, const Coverage* got, Sum* sum) {
  for (int y = box.y0; y < box.y1; y++)
    for (int x = box.x0; x < box.x1; x++) {
      const double want = 255.0 * std::min(1.0, std::max(0.0, ref.At(x, y)));
      for (int k = 0; k < 3; k++) sum->error[k] += fabs(got[k].At(x, y) - want);
      sum->pixels++;
    }
  sum->glyphs++;
}

bool Measure(const std::string& path, int ppem, int step, Totals* totals) {
  std::vector<unsigned char> data = ReadFile(path);
  OB_Library library = nullptr;
  OB_Face face = nullptr;
  stbtt_fontinfo stb;
  if (data.empty() || KZ_OB_Init_Ombrel(&library) ||
      KZ_OB_New_Memory_Face(library, data.data(), static_cast<OB_Int32>(data.size()), 0, &face) ||
      KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem)) ||
      !stbtt_InitFont(&stb, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
    fprintf(stderr, "cannot open %s\n", path.c_str());
    if (face) KZ_OB_Done_Face(face);
    if (library) KZ_OB_Done_Ombrel(library);
    return false;
  }
  CoveragePeer* peer = coverage_peer_open(data.data(), data.size(), 0);
  if (!peer) {
    fprintf(stderr, "the second peer cannot open %s\n", path.c_str());
    return false;
  }
  const double scale = static_cast<double>(ppem) / face->units_per_EM;
  const float stb_scale = stbtt_ScaleForMappingEmToPixels(&stb, static_cast<float>(ppem));
  for (int g = 0; g < face->num_glyphs; g += step) {
    // Composites are told apart by a load that leaves them unassembled.
    if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g),
                         OB_LOAD_NO_SCALE | OB_LOAD_NO_BITMAP | OB_LOAD_NO_RECURSE))
      continue;
    const bool composite = face->glyph->format == OB_GLYPH_FORMAT_COMPOSITE;
    // The exact outline: font units as 26.6 values, the edges scaled afterwards.
    if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_SCALE | OB_LOAD_NO_BITMAP))
      continue;
    const OB_Outline& unscaled = face->glyph->outline;
    if (unscaled.n_points == 0) continue;
    const bool even_odd = (unscaled.flags & OB_OUTLINE_EVEN_ODD_FILL) != 0;
    std::vector<reference::Edge> edges = reference::Flatten(unscaled, 0.001 / (64 * scale));
    double ex0 = 1e300, ey0 = 1e300, ex1 = -1e300, ey1 = -1e300;
    for (reference::Edge& e : edges) {
      e.x0 *= 64 * scale;
      e.y0 *= 64 * scale;
      e.x1 *= 64 * scale;
      e.y1 *= 64 * scale;
      ex0 = std::min({ex0, e.x0, e.x1});
      ex1 = std::max({ex1, e.x0, e.x1});
      ey0 = std::min({ey0, e.y0, e.y1});
      ey1 = std::max({ey1, e.y0, e.y1});
    }
    if (edges.empty()) continue;

    Coverage got[3];
    std::vector<reference::Edge> own_edges;
    if (!KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g),
                          OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP) &&
        ((own_edges = reference::Flatten(face->glyph->outline, 0.001)), true) &&
        !KZ_OB_Render_Glyph(face->glyph, OB_RENDER_MODE_NORMAL)) {
      const OB_Bitmap& b = face->glyph->bitmap;
      Coverage& c = got[0];
      c.left = face->glyph->bitmap_left;
      c.top = face->glyph->bitmap_top;
      c.width = static_cast<int>(b.width);
      c.rows = static_cast<int>(b.rows);
      c.pixels.resize(static_cast<size_t>(c.width) * c.rows);
      for (int y = 0; y < c.rows; y++)
        memcpy(&c.pixels[static_cast<size_t>(y) * c.width],
               b.buffer + static_cast<ptrdiff_t>(y) * b.pitch, static_cast<size_t>(c.width));
    }
    {
      int x0, y0, x1, y1;
      stbtt_GetGlyphBitmapBox(&stb, g, stb_scale, stb_scale, &x0, &y0, &x1, &y1);
      Coverage& c = got[1];
      if (x1 > x0 && y1 > y0) {
        c.left = x0;
        c.top = -y0;
        c.width = x1 - x0;
        c.rows = y1 - y0;
        c.pixels.assign(static_cast<size_t>(c.width) * c.rows, 0);
        stbtt_MakeGlyphBitmap(&stb, c.pixels.data(), c.width, c.rows, c.width, stb_scale, stb_scale,
                              g);
      }
    }
    {
      int w = 0, h = 0, left = 0, top = 0;
      Coverage& c = got[2];
      if (coverage_peer_render(peer, static_cast<unsigned short>(g), static_cast<float>(ppem), &w,
                               &h, &left, &top) > 0) {
        c.left = left;
        c.top = top;
        c.width = w;
        c.rows = h;
        const unsigned char* p = coverage_peer_pixels(peer);
        c.pixels.assign(p, p + static_cast<size_t>(w) * h);
      }
    }

    Box box;
    box.Add(static_cast<int>(floor(ex0)), static_cast<int>(floor(ey0)), static_cast<int>(ceil(ex1)),
            static_cast<int>(ceil(ey1)));
    for (const Coverage& c : got) box.Add(c);
    if (box.empty) continue;
    const reference::Image ref =
        reference::Rasterize(edges, even_odd, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    Accumulate(ref, box, got, &totals->all);
    if (!composite) Accumulate(ref, box, got, &totals->simple);
    const reference::Image own =
        reference::Rasterize(own_edges, even_odd, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    for (int y = box.y0; y < box.y1; y++)
      for (int x = box.x0; x < box.x1; x++) {
        totals->own_error +=
            fabs(got[0].At(x, y) - 255.0 * std::min(1.0, std::max(0.0, own.At(x, y))));
        totals->own_pixels++;
      }
  }
  coverage_peer_close(peer);
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> fonts = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
  };
  std::vector<int> sizes;
  int step = 1;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "--font=", 7) == 0)
      fonts = {argv[i] + 7};
    else if (strncmp(argv[i], "--step=", 7) == 0)
      step = std::max(1, atoi(argv[i] + 7));
    else if (atoi(argv[i]) > 0)
      sizes.push_back(atoi(argv[i]));
    else {
      fprintf(stderr, "usage: coverage_error [--font=FILE] [--step=N] [PPEM...]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {16, 64};
  printf(
      "font px | glyphs pixels: engine peer second-peer | simple glyphs pixels: engine peer "
      "second-peer | engine against its own outline\n");
  for (const std::string& font : fonts)
    for (int ppem : sizes) {
      Totals t;
      if (!Measure(font, ppem, step, &t)) return 1;
      printf("%s %d", font.substr(font.find_last_of('/') + 1).c_str(), ppem);
      for (const Sum* sum : {&t.all, &t.simple}) {
        printf(" | %d %lld:", sum->glyphs, sum->pixels);
        for (double e : sum->error)
          printf(" %.3f", sum->pixels ? e / static_cast<double>(sum->pixels) : 0);
      }
      printf(" | %.3f\n", t.own_pixels ? t.own_error / static_cast<double>(t.own_pixels) : 0);
    }
  return 0;
}
