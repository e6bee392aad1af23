// Anti-aliased scan converter: exact covered area per pixel, accumulated in cells
// (1/256 pixel precision) kept in per-row lists sorted by x, band by band within
// the render pool, then swept into runs of 8-bit coverage. Bitmap targets that
// hold the whole outline use a dense grid of the same cells instead (see
// "dense grid" below). The legacy level keeps its cells in one array instead,
// every visit to a cell appended, and sorts them before the sweep adds them up.
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/build_config.h"
#include "engine/memory.h"
#include "engine/wide_integer.h"
#include "legacy/outline_tools.h"
#include "raster/raster_internal.h"

namespace cfg = ombrel::build;
using ob::raster::Vec;

namespace {

using Pos = OB_Int64;  // subpixels: 26.6 << 2, 256 per pixel

constexpr int kCellSize = 24;
constexpr int kMaxSpans = 32;
constexpr int kMaxBands = 40;
constexpr int kMaxLevels = 32;
constexpr int kArcPoints = 97;

// Spans carry 16-bit positions and lengths: columns [kSpanMinX, kSpanEndX).
constexpr OB_Int64 kSpanMinX = -32768;
constexpr OB_Int64 kSpanEndX = 32768;
constexpr OB_Int64 kSpanMaxLength = 0xFFFF;

struct Cell {
  OB_Int32 x;  // column relative to box_x_min; -1 collects everything left of the box
  OB_Int32 cover;
  OB_Int64 area;
  Cell* next;
};
static_assert(sizeof(void*) != 8 || sizeof(Cell) == kCellSize, "cells are 24 bytes");

// Cells of the legacy array: {x, y, cover, area}, 16 bytes.
constexpr int kSortedCellSize = 16;
static_assert(sizeof(OB_Gray_Cell) == kSortedCellSize, "sorted cells are 16 bytes");
// Size of a cell in the store at this level: the band size and the store's
// rounding follow it.
constexpr int kStoreCellSize = cfg::kLegacy ? kSortedCellSize : kCellSize;
// Largest area one record of the array holds; a visit with more is split over
// several records, which the sweep adds up again.
constexpr OB_Int64 kMaxRecordArea = 0x7FFFFFFF;
// The sort's 32-bit key (y << 16) + x keeps rows apart for columns -1 to 65534
// and rows 0 to 32767; wider boxes or taller bands are sorted by a wide key.
constexpr OB_Int64 kNarrowKeyMaxWidth = 65535;
constexpr OB_Int64 kNarrowKeyMaxRows = 32768;

struct Run {
  OB_Int32 x;  // absolute column
  OB_Int32 len;
  OB_Byte coverage;
};

struct Worker {
  OB_Int32 ex, ey;  // current cell, relative to the box
  OB_Int64 box_x_min, box_x_max, box_y_min, box_y_max;
  OB_Int64 box_width, box_height;
  OB_Int64 area;
  OB_Int32 cover;
  bool invalid;
  bool overflow;  // the cell store ran full: the band is split

  Cell** row_heads;
  Cell* last_cell;  // last cell recorded, and its row
  OB_Int32 last_row;
  Cell* cells;
  OB_Gray_Cell* sorted_cells;  // the legacy level's array, in place of the lists
  OB_Int64 max_cells, num_cells;

  Pos pen_x, pen_y, pen_row_y;
  Vec arcs[kArcPoints];
  int levels[kMaxLevels];

  bool even_odd;
  OB_Bitmap target;
  bool direct;
  OB_SpanFunc span_func;
  void* span_user;
  Run spans[kMaxSpans];
  int num_spans;
  OB_Int64 span_y;

  int conic_shift, cubic_shift;  // flatness divisors, as powers of two

  // Dense grid of running differences (see DenseLine): cell (ex, ey) of the box
  // is grid[ey * grid_stride + ex - grid_origin].
  OB_UInt32* grid;
  OB_Int64 grid_stride, grid_origin;
  OB_Int64 lines;  // bound on the lines drawn into the grid

  OB_Int64 origin_x, origin_y;  // subtracted from every point (26.6)
};

// Where the walk stores its pieces: the cell lists, the dense grid of a band, or
// the dense grid of the whole box (then no piece lies outside it).
enum Store { kLists, kDenseBand, kDenseBox };

inline Pos FloorDiv(Pos a, Pos b) {  // b > 0
  Pos q = a / b;
  if ((a % b) < 0) q--;
  return q;
}

// Exact crossings along a piece: the first step, to the first border, is
// floor(p / d); each border after it lies 256 further and adds 256 * n / d with
// the remainder carried, so every crossing is an exact floor.
struct Steps {
  Pos d, mod, lift = 0, rem = 0;
  Pos Start(Pos p, Pos divisor) {  // divisor > 0
    d = divisor;
    const Pos q = FloorDiv(p, d);
    mod = p - q * d;
    return q;
  }
  void Borders(Pos n) {
    const Pos p = 256 * n;
    lift = FloorDiv(p, d);
    rem = p - lift * d;
    mod -= d;
  }
  Pos Next() {
    Pos delta = lift;
    mod += rem;
    if (mod >= 0) {
      mod -= d;
      delta++;
    }
    return delta;
  }
};

// A piece's way across the columns of its row: the numerator of its first step,
// the x it leaves its first cell by (256 or 0), the column step and |dx|.
struct Across {
  Pos p, first;
  int incr;
  Pos dx;
};

inline Across AcrossRow(Pos dx, Pos fx1, Pos dy) {
  if (dx > 0) return {(256 - fx1) * dy, 256, 1, dx};
  return {fx1 * dy, 0, -1, -dx};
}

// ---- cells ------------------------------------------------------------------

// Appends the current cell to the legacy array (its area split over several
// records where it passes 32 bits).
void AppendCell(Worker& w) {
  OB_Int64 area = w.area;
  OB_Int32 cover = w.cover;
  do {
    if (w.num_cells >= w.max_cells) {
      w.overflow = true;
      return;
    }
    const OB_Int64 part =
        area > kMaxRecordArea ? kMaxRecordArea : (area < -kMaxRecordArea ? -kMaxRecordArea : area);
    w.sorted_cells[w.num_cells++] = OB_Gray_Cell{w.ex, w.ey, cover, static_cast<OB_Int32>(part)};
    area -= part;
    cover = 0;
  } while (area != 0);
}

__attribute__((always_inline)) inline void RecordCell(Worker& w) {
  if (!(w.area | w.cover) || w.overflow) return;
  if constexpr (cfg::kLegacy) {
    AppendCell(w);
    return;
  }
  Cell* cell;
  Cell** link;
  // The search starts at the last cell recorded when it lies left of this one in
  // the same row (lists are sorted and never lose cells).
  if (w.last_cell && w.last_row == w.ey && w.last_cell->x <= w.ex) {
    cell = w.last_cell;
    link = nullptr;
  } else {
    link = &w.row_heads[w.ey];
    cell = *link;
  }
  while (cell && cell->x < w.ex) {
    link = &cell->next;
    cell = *link;
  }
  if (!cell || cell->x != w.ex) {
    if (w.num_cells >= w.max_cells) {
      w.overflow = true;
      return;
    }
    Cell* fresh = w.cells + w.num_cells++;
    fresh->x = w.ex;
    fresh->cover = 0;
    fresh->area = 0;
    fresh->next = cell;
    *link = fresh;
    cell = fresh;
  }
  cell->area += w.area;
  cell->cover += w.cover;
  w.last_cell = cell;
  w.last_row = w.ey;
}

// ex, ey in absolute pixels.
inline void SetCell(Worker& w, Pos ex, Pos ey) {
  ey -= w.box_y_min;
  if (ex > w.box_x_max) ex = w.box_x_max;
  ex -= w.box_x_min;
  if (ex < 0) ex = -1;
  // Rows outside the band all map to one invalid row.
  OB_Int32 row = (ey < 0 || ey >= w.box_height) ? -1 : static_cast<OB_Int32>(ey);
  OB_Int32 col = static_cast<OB_Int32>(ex);
  if (col != w.ex || row != w.ey) {
    if (!w.invalid) RecordCell(w);
    w.area = 0;
    w.cover = 0;
    w.ex = col;
    w.ey = row;
  }
  w.invalid = row < 0 || col >= w.box_width;
}

void StartCell(Worker& w, Pos ex, Pos ey) {
  if (ex > w.box_x_max) ex = w.box_x_max;
  if (ex < w.box_x_min - 1) ex = w.box_x_min - 1;
  w.area = 0;
  w.cover = 0;
  w.pen_row_y = ey * 256;
  w.invalid = false;
  SetCell(w, ex, ey);
}

// ---- lines ------------------------------------------------------------------

// Piece of a line within row ey, from (x1, fy1) to (x2, fy2), fy within the row.
// Inlined into its one caller: the call itself cost as much as short pieces.
__attribute__((always_inline)) inline void RenderRowPiece(Worker& w, Pos ey, Pos x1, Pos fy1,
                                                          Pos x2, Pos fy2) {
  Pos ex1 = x1 >> 8, ex2 = x2 >> 8;
  if (fy1 == fy2) {
    SetCell(w, ex2, ey);
    return;
  }
  Pos fx1 = x1 - ex1 * 256, fx2 = x2 - ex2 * 256;
  if (ex1 == ex2) {
    w.cover += static_cast<OB_Int32>(fy2 - fy1);
    w.area += (fx1 + fx2) * (fy2 - fy1);
    return;
  }
  // Wholly left of the box: only the cover of the left cell matters; wholly right:
  // nothing is recorded.
  if (ex1 < w.box_x_min && ex2 < w.box_x_min) {
    w.cover += static_cast<OB_Int32>(fy2 - fy1);
    SetCell(w, ex2, ey);
    return;
  }
  if (ex1 >= w.box_x_max && ex2 >= w.box_x_max) {
    SetCell(w, ex2, ey);
    return;
  }
  const Pos dy = fy2 - fy1;
  const auto [p, first, incr, dx] = AcrossRow(x2 - x1, fx1, dy);
  Steps steps;
  Pos delta = steps.Start(p, dx);
  w.area += (fx1 + first) * delta;
  w.cover += static_cast<OB_Int32>(delta);
  ex1 += incr;
  SetCell(w, ex1, ey);
  Pos y1 = fy1 + delta;
  if (ex1 != ex2) {
    steps.Borders(dy);
    while (ex1 != ex2) {
      // Columns left of the box share one cell whose cover alone matters, those
      // right of it are never recorded: cross them in one step.
      bool left = ex1 < w.box_x_min, right = ex1 >= w.box_x_max;
      if ((incr > 0 && right) || (incr < 0 && left)) {
        if (left) w.cover += static_cast<OB_Int32>(fy2 - y1);
        SetCell(w, ex2, ey);
        return;
      }
      if ((incr > 0 && left && ex1 + 1 < w.box_x_min) ||
          (incr < 0 && right && ex1 - 1 >= w.box_x_max)) {
        Pos col = incr > 0 ? w.box_x_min : w.box_x_max - 1;
        if (incr > 0 ? col > ex2 : col < ex2) col = ex2;
        Pos num = incr > 0 ? col * 256 - x1 : x1 - (col + 1) * 256;
        Pos q = FloorDiv(num * dy, dx);
        Pos y = fy1 + q;
        if (left) w.cover += static_cast<OB_Int32>(y - y1);
        y1 = y;
        steps.mod = num * dy - q * dx - dx;
        ex1 = col;
        SetCell(w, ex1, ey);
        continue;
      }
      delta = steps.Next();
      w.area += 256 * delta;
      w.cover += static_cast<OB_Int32>(delta);
      y1 += delta;
      ex1 += incr;
      SetCell(w, ex1, ey);
    }
  }
  delta = fy2 - y1;
  w.area += (fx2 + 256 - first) * delta;
  w.cover += static_cast<OB_Int32>(delta);
}

// x + floor(num * dx / den), den > 0, without overflow for any subpixel input.
inline Pos CrossX(Pos x, Pos num, Pos dx, Pos den, Pos* mod) {
#ifdef __SIZEOF_INT128__
  __int128 prod = static_cast<__int128>(num) * dx;
  __int128 q = prod / den;
  __int128 r = prod % den;
  if (r < 0) {
    q--;
    r += den;
  }
  *mod = static_cast<Pos>(r);
  return x + static_cast<Pos>(q);
#else
  // The product may need more than 64 bits: divide its magnitude, then floor.
  const bool negative = (num < 0) != (dx < 0);
  const OB_UInt64 un = num < 0 ? 0 - static_cast<OB_UInt64>(num) : static_cast<OB_UInt64>(num);
  const OB_UInt64 ud = dx < 0 ? 0 - static_cast<OB_UInt64>(dx) : static_cast<OB_UInt64>(dx);
  OB_UInt64 r = 0;
  OB_UInt64 q = ob::WideDiv(ob::WideMul(un, ud), static_cast<OB_UInt64>(den), &r);
  if (negative) {
    if (r) {
      q++;
      r = static_cast<OB_UInt64>(den) - r;
    }
    q = 0 - q;
  }
  *mod = static_cast<Pos>(r);
  return static_cast<Pos>(static_cast<OB_UInt64>(x) + q);
#endif
}

void RenderLine(Worker& w, Pos to_x, Pos to_y) {
  Pos x1 = w.pen_x, y1 = w.pen_y, x2 = to_x, y2 = to_y;
  Pos ey1 = w.pen_row_y >> 8, ey2 = y2 >> 8;
  Pos fy1 = y1 - w.pen_row_y, fy2 = y2 - ey2 * 256;

  if ((ey1 >= w.box_y_max && ey2 >= w.box_y_max) || (ey1 < w.box_y_min && ey2 < w.box_y_min))
    goto End;
  if (ey1 == ey2) {
    RenderRowPiece(w, ey1, x1, fy1, x2, fy2);
    goto End;
  }
  {
    Pos dx = x2 - x1, dy = y2 - y1;
    Pos first;
    int incr;
    if (dy > 0) {
      first = 256;
      incr = 1;
    } else {
      first = 0;
      incr = -1;
    }
    // Rows to skip (outside the band) and the row after which nothing is recorded.
    Pos enter = incr > 0 ? w.box_y_min : w.box_y_max - 1;
    bool (*past)(Pos, const Worker&) =
        incr > 0 ? +[](Pos r, const Worker& ww) { return r >= ww.box_y_max; }
                 : +[](Pos r, const Worker& ww) { return r < ww.box_y_min; };

    if (dx == 0) {
      Pos ex = x1 >> 8;
      Pos two_fx = 2 * (x1 - ex * 256);
      Pos delta = first - fy1;
      w.area += two_fx * delta;
      w.cover += static_cast<OB_Int32>(delta);
      ey1 += incr;
      SetCell(w, ex, ey1);
      delta = first + first - 256;
      Pos full_area = two_fx * delta;
      while (ey1 != ey2) {
        if (incr > 0 ? ey1 < enter : ey1 > enter) {
          ey1 = incr > 0 ? (enter < ey2 ? enter : ey2) : (enter > ey2 ? enter : ey2);
          SetCell(w, ex, ey1);
          continue;
        }
        if (past(ey1, w)) {
          ey1 = ey2;
          SetCell(w, ex, ey1);
          break;
        }
        w.area += full_area;
        w.cover += static_cast<OB_Int32>(delta);
        ey1 += incr;
        SetCell(w, ex, ey1);
      }
      delta = fy2 - 256 + first;
      w.area += two_fx * delta;
      w.cover += static_cast<OB_Int32>(delta);
      goto End;
    }

    const Pos ady = dy > 0 ? dy : -dy;
    Steps steps;
    Pos x = x1 + steps.Start(dy > 0 ? (256 - fy1) * dx : fy1 * dx, ady);
    RenderRowPiece(w, ey1, x1, fy1, x, first);
    ey1 += incr;
    SetCell(w, x >> 8, ey1);
    if (ey1 != ey2) {
      steps.Borders(dx);
      while (ey1 != ey2) {
        if (incr > 0 ? ey1 < enter : ey1 > enter) {
          // Jump to the first row of the band, with the crossing computed exactly.
          Pos row = incr > 0 ? (enter < ey2 ? enter : ey2) : (enter > ey2 ? enter : ey2);
          Pos border = incr > 0 ? row * 256 : (row + 1) * 256;
          Pos num = incr > 0 ? border - y1 : y1 - border;
          x = CrossX(x1, num, dx, ady, &steps.mod);
          steps.mod -= ady;
          ey1 = row;
          SetCell(w, x >> 8, ey1);
          continue;
        }
        if (past(ey1, w)) {
          ey1 = ey2;
          x = x2;
          SetCell(w, x2 >> 8, ey2);
          goto End;
        }
        const Pos x_next = x + steps.Next();
        RenderRowPiece(w, ey1, x, 256 - first, x_next, first);
        x = x_next;
        ey1 += incr;
        SetCell(w, x >> 8, ey1);
      }
    }
    RenderRowPiece(w, ey1, x, 256 - first, x2, fy2);
  }
End:
  w.pen_x = x2;
  w.pen_y = y2;
  w.pen_row_y = ey2 * 256;
}

// ---- curves -----------------------------------------------------------------

inline Pos Abs(Pos v) { return v < 0 ? -v : v; }

inline bool OutsideBand(const Worker& w, const Vec* arc, int n) {
  Pos min = arc[0].y, max = arc[0].y;
  for (int i = 1; i < n; i++) {
    if (arc[i].y < min) min = arc[i].y;
    if (arc[i].y > max) max = arc[i].y;
  }
  return (min >> 8) >= w.box_y_max || (max >> 8) < w.box_y_min;
}

template <bool kClip>
void DenseLine(Worker& w, Pos to_x, Pos to_y);

// Curves are flattened the same way for every store, which selects the line
// routine.
template <Store kStore>
__attribute__((always_inline)) inline void Line(Worker& w, Pos x, Pos y) {
  if constexpr (kStore == kLists)
    RenderLine(w, x, y);
  else
    DenseLine<kStore == kDenseBand>(w, x, y);
}

// Inlined into the subdivision loop, its only caller: most conics of small
// glyphs are drawn at once, and a call per conic costs about as much as one of
// its two lines.
template <Store kStore>
__attribute__((always_inline)) inline void DrawConicDirect(Worker& w, const Vec* arc) {
  Line<kStore>(w, (w.pen_x + 2 * arc[1].x + arc[0].x) / 4, (w.pen_y + 2 * arc[1].y + arc[0].y) / 4);
  Line<kStore>(w, arc[0].x, arc[0].y);
}

template <Store kStore>
void RenderConic(Worker& w, Vec control, Vec to) {
  Pos d = Abs((w.pen_x >> 2) + to.x - 2 * control.x);
  Pos dy = Abs((w.pen_y >> 2) + to.y - 2 * control.y);
  if (dy > d) d = dy;
  int level = 1;
  d >>= w.conic_shift;
  while (d > 0) {
    d >>= 2;
    level++;
  }
  if constexpr (kStore != kLists) w.lines += OB_Int64{2} << (level - 1);
  Vec* arc = w.arcs;
  arc[0] = Vec{to.x * 4, to.y * 4};
  arc[1] = Vec{control.x * 4, control.y * 4};
  arc[2] = Vec{w.pen_x, w.pen_y};
  if (level == 1) {
    DrawConicDirect<kStore>(w, arc);
    return;
  }
  int top = 0;
  w.levels[0] = level;
  while (top >= 0) {
    int lvl = w.levels[top];
    if (lvl > 1 && (kStore == kDenseBox || !OutsideBand(w, arc, 3))) {
      arc[4] = arc[2];
      Pos b = arc[1].x;
      Pos a = arc[3].x = (arc[2].x + b) / 2;
      b = arc[1].x = (arc[0].x + b) / 2;
      arc[2].x = (a + b) / 2;
      b = arc[1].y;
      a = arc[3].y = (arc[2].y + b) / 2;
      b = arc[1].y = (arc[0].y + b) / 2;
      arc[2].y = (a + b) / 2;
      arc += 2;
      w.levels[top] = lvl - 1;
      w.levels[++top] = lvl - 1;
      continue;
    }
    DrawConicDirect<kStore>(w, arc);
    if (kStore == kLists && w.overflow) return;
    top--;
    arc -= 2;
  }
}

template <Store kStore>
void DrawCubicDirect(Worker& w, const Vec* arc) {
  Line<kStore>(w, (w.pen_x + 3 * (arc[1].x + arc[2].x) + arc[0].x) / 8,
               (w.pen_y + 3 * (arc[1].y + arc[2].y) + arc[0].y) / 8);
  Line<kStore>(w, arc[0].x, arc[0].y);
}

template <Store kStore>
void RenderCubic(Worker& w, Vec c1, Vec c2, Vec to) {
  Pos px = w.pen_x >> 2, py = w.pen_y >> 2;
  Pos da = Abs(px + to.x - 2 * c1.x);
  Pos t = Abs(py + to.y - 2 * c1.y);
  if (t > da) da = t;
  Pos db = Abs(px + to.x - 3 * (c1.x + c2.x));
  t = Abs(py + to.y - 3 * (c1.y + c2.y));
  if (t > db) db = t;
  da >>= w.cubic_shift;
  db >>= w.conic_shift;
  int level = 1;
  while (da > 0 || db > 0) {
    da >>= 2;
    db >>= 3;
    level++;
  }
  if constexpr (kStore != kLists) w.lines += OB_Int64{2} << (level - 1);
  Vec* arc = w.arcs;
  arc[0] = Vec{to.x * 4, to.y * 4};
  arc[1] = Vec{c2.x * 4, c2.y * 4};
  arc[2] = Vec{c1.x * 4, c1.y * 4};
  arc[3] = Vec{w.pen_x, w.pen_y};
  if (level == 1) {
    DrawCubicDirect<kStore>(w, arc);
    return;
  }
  int top = 0;
  w.levels[0] = level;
  while (top >= 0) {
    int lvl = w.levels[top];
    if (lvl > 1 && (kStore == kDenseBox || !OutsideBand(w, arc, 4))) {
      for (int k = 0; k < 2; k++) {
        Pos* b = k == 0 ? &arc[0].x : &arc[0].y;
        // Coordinate k of point i lives at b[2 * i].
        b[12] = b[6];
        Pos c = b[2], d = b[4];
        Pos a = b[2] = (b[0] + c) / 2;
        Pos e = b[10] = (b[6] + d) / 2;
        c = (c + d) / 2;
        a = b[4] = (a + c) / 2;
        e = b[8] = (e + c) / 2;
        b[6] = (a + e) / 2;
      }
      arc += 3;
      w.levels[top] = lvl - 1;
      w.levels[++top] = lvl - 1;
      continue;
    }
    DrawCubicDirect<kStore>(w, arc);
    if (kStore == kLists && w.overflow) return;
    top--;
    arc -= 3;
  }
}

// ---- outline walk -------------------------------------------------------------

struct Sink {
  Worker& w;
  int BeginContour(OB_Byte) { return 0; }
  int MoveTo(Vec p) {
    if (!w.invalid) RecordCell(w);
    Pos x = p.x * 4, y = p.y * 4;
    StartCell(w, x >> 8, y >> 8);
    w.pen_x = x;
    w.pen_y = y;
    return w.overflow;
  }
  int LineTo(Vec p) {
    RenderLine(w, p.x * 4, p.y * 4);
    return w.overflow;
  }
  int ConicTo(Vec c, Vec p) {
    RenderConic<kLists>(w, c, p);
    return w.overflow;
  }
  int CubicTo(Vec c1, Vec c2, Vec p) {
    RenderCubic<kLists>(w, c1, c2, p);
    return w.overflow;
  }
};

// ---- dense grid ---------------------------------------------------------------

// When the box lies inside a bitmap target and a band of a few rows of one
// 32-bit value per cell fits the store, the walk adds every piece straight into
// a grid of running differences: a piece of height dy and area a in cell x adds
// 512 * dy - a to g[x] and a to g[x + 1]. The sum of a row up to x is then
// cover * 512 - area of pixel x, the value the cell sweep computes from the cell
// lists, whichever cell a piece on a cell border is booked to. The pieces are
// those of the cell walk (the same exact floors over the same absolute
// coordinates), so the image is the same, while no cell is searched or linked.
// The whole outline lies in the box, so only rows need clipping; two spare
// columns take the pieces on the box's right edge.

// A line changes a row sum by at most 2^17 (a whole pixel), so up to this many
// lines the sums, taken modulo 2^32 on the way, are exact. Beyond it the cell
// lists take over.
constexpr OB_Int64 kDenseMaxLines = 16383;
constexpr OB_Int64 kDenseMaxBands = 3;

// at: grid index of the piece's cell.
__attribute__((always_inline)) inline void DenseAdd(Worker& w, OB_Int64 at, Pos dy, Pos area) {
  w.grid[at] += static_cast<OB_UInt32>(512 * dy - area);
  w.grid[at + 1] += static_cast<OB_UInt32>(area);
}

// Piece of a line within row ey, as RenderRowPiece.
// Without kClip the row is in the box unless the piece is empty (on its top edge).
template <bool kClip>
__attribute__((always_inline)) inline void DenseRowPiece(Worker& w, Pos ey, Pos x1, Pos fy1, Pos x2,
                                                         Pos fy2) {
  if (fy1 == fy2 || (kClip && (ey < w.box_y_min || ey >= w.box_y_max))) return;
  const OB_Int64 row = ey * w.grid_stride - w.grid_origin;
  Pos ex1 = x1 >> 8, ex2 = x2 >> 8;
  Pos fx1 = x1 - ex1 * 256, fx2 = x2 - ex2 * 256;
  Pos dy = fy2 - fy1;
  if (ex1 == ex2) {
    DenseAdd(w, row + ex1, dy, (fx1 + fx2) * dy);
    return;
  }
  const auto [p, first, incr, dx] = AcrossRow(x2 - x1, fx1, dy);
  Steps steps;
  Pos delta = steps.Start(p, dx);
  DenseAdd(w, row + ex1, delta, (fx1 + first) * delta);
  ex1 += incr;
  Pos y1 = fy1 + delta;
  if (ex1 != ex2) {
    steps.Borders(dy);
    do {
      delta = steps.Next();
      DenseAdd(w, row + ex1, delta, 256 * delta);
      y1 += delta;
      ex1 += incr;
    } while (ex1 != ex2);
  }
  delta = fy2 - y1;
  DenseAdd(w, row + ex2, delta, (fx2 + 256 - first) * delta);
}

// A line from the pen, as RenderLine; with kClip, rows outside the band are
// passed over.
template <bool kClip>
__attribute__((always_inline)) inline void DenseLine(Worker& w, Pos x2, Pos y2) {
  const Pos x1 = w.pen_x, y1 = w.pen_y;
  w.pen_x = x2;
  w.pen_y = y2;
  Pos ey1 = y1 >> 8;
  const Pos ey2 = y2 >> 8;
  if (kClip &&
      ((ey1 >= w.box_y_max && ey2 >= w.box_y_max) || (ey1 < w.box_y_min && ey2 < w.box_y_min)))
    return;
  const Pos fy1 = y1 - ey1 * 256, fy2 = y2 - ey2 * 256;
  if (ey1 == ey2) {
    DenseRowPiece<kClip>(w, ey1, x1, fy1, x2, fy2);
    return;
  }
  const Pos dx = x2 - x1, dy = y2 - y1;
  const Pos first = dy > 0 ? 256 : 0;
  const int incr = dy > 0 ? 1 : -1;
  if (dx == 0) {
    const Pos ex = x1 >> 8;
    const Pos two_fx = 2 * (x1 - ex * 256);
    const OB_Int64 stride = incr * w.grid_stride;
    OB_Int64 row = ey1 * w.grid_stride - w.grid_origin;
    // Unclipped, only a piece on the box's top edge (empty) lies outside it.
    auto inside = [&w](Pos ey) { return kClip ? ey >= w.box_y_min && ey < w.box_y_max : true; };
    Pos delta = first - fy1;
    if (delta && inside(ey1)) DenseAdd(w, row + ex, delta, two_fx * delta);
    row += stride;
    ey1 += incr;
    const Pos full = first + first - 256;
    for (; ey1 != ey2; ey1 += incr, row += stride)
      if (inside(ey1)) DenseAdd(w, row + ex, full, two_fx * full);
    delta = fy2 - 256 + first;
    if (delta && inside(ey1)) DenseAdd(w, row + ex, delta, two_fx * delta);
    return;
  }
  Steps steps;
  Pos x = x1 + steps.Start(dy > 0 ? (256 - fy1) * dx : fy1 * dx, dy > 0 ? dy : -dy);
  DenseRowPiece<kClip>(w, ey1, x1, fy1, x, first);
  ey1 += incr;
  if (ey1 != ey2) {
    steps.Borders(dx);
    do {
      const Pos x_next = x + steps.Next();
      DenseRowPiece<kClip>(w, ey1, x, 256 - first, x_next, first);
      x = x_next;
      ey1 += incr;
    } while (ey1 != ey2);
  }
  DenseRowPiece<kClip>(w, ey1, x, 256 - first, x2, fy2);
}

// The walk stops once the bound on its lines passes kDenseMaxLines.
template <Store kStore>
struct DenseSink {
  Worker& w;
  int BeginContour(OB_Byte) { return 0; }
  int MoveTo(Vec p) {
    w.pen_x = p.x * 4;
    w.pen_y = p.y * 4;
    return 0;
  }
  __attribute__((always_inline)) int LineTo(Vec p) {
    DenseLine<kStore == kDenseBand>(w, p.x * 4, p.y * 4);
    return ++w.lines > kDenseMaxLines;
  }
  int ConicTo(Vec c, Vec p) {
    RenderConic<kStore>(w, c, p);
    return w.lines > kDenseMaxLines;
  }
  int CubicTo(Vec c1, Vec c2, Vec p) {
    RenderCubic<kStore>(w, c1, c2, p);
    return w.lines > kDenseMaxLines;
  }
};

// ---- spans ------------------------------------------------------------------

void WriteRuns(Worker& w) {
  if (w.num_spans == 0) return;
  if (!w.direct) {
    const OB_Bitmap& t = w.target;
    OB_Byte* row = ob::raster::BitmapRow(t, w.span_y);
    for (int i = 0; i < w.num_spans; i++) {
      const Run& s = w.spans[i];
      OB_Byte* q = row + s.x;
      if (s.len < 8) {
        for (OB_Int32 k = 0; k < s.len; k++) q[k] = s.coverage;
      } else {
        memset(q, s.coverage, static_cast<size_t>(s.len));
      }
    }
  } else if (w.span_func) {
    // Spans carry 16-bit positions: runs are clipped to what they can express.
    OB_Span out[kMaxSpans * 2];
    int n = 0;
    for (int i = 0; i < w.num_spans; i++) {
      OB_Int64 a = w.spans[i].x, b = a + w.spans[i].len;  // [a, b)
      if (a < kSpanMinX) a = kSpanMinX;
      if (b > kSpanEndX) b = kSpanEndX;
      while (a < b) {
        OB_Int64 len = b - a > kSpanMaxLength ? kSpanMaxLength : b - a;
        out[n].x = static_cast<OB_Int16>(a);
        out[n].len = static_cast<OB_UInt16>(len);
        out[n].coverage = w.spans[i].coverage;
        n++;
        a += len;
      }
    }
    if (n) w.span_func(static_cast<OB_Int32>(w.span_y), n, out, w.span_user);
  }
  w.num_spans = 0;
}

inline OB_Byte CoverageOf(const Worker& w, OB_Int64 area);

void AddRun(Worker& w, OB_Int64 x, OB_Int64 y, OB_Int64 len, OB_Int64 area) {
  const OB_Byte c = CoverageOf(w, area);
  if (c == 0) return;
  x += w.box_x_min;
  y += w.box_y_min;
  if (w.num_spans > 0) {
    Run& last = w.spans[w.num_spans - 1];
    if (w.span_y == y && last.x + last.len == x && last.coverage == c) {
      last.len += static_cast<OB_Int32>(len);
      return;
    }
  }
  if (w.span_y != y || w.num_spans >= kMaxSpans) {
    WriteRuns(w);
    w.span_y = y;
  }
  Run& s = w.spans[w.num_spans++];
  s.x = static_cast<OB_Int32>(x);
  s.len = static_cast<OB_Int32>(len);
  s.coverage = static_cast<OB_Byte>(c);
}

template <bool kEvenOdd>
inline OB_Byte Coverage(OB_Int64 area) {
  OB_Int64 c = area >> 9;
  if (c < 0) c = -c;
  if (kEvenOdd) {
    c &= 511;
    if (c > 256)
      c = 512 - c;
    else if (c == 256)
      c = 255;
  } else if (c >= 256) {
    c = 255;
  }
  return static_cast<OB_Byte>(c);
}

inline OB_Byte CoverageOf(const Worker& w, OB_Int64 area) {
  return w.even_odd ? Coverage<true>(area) : Coverage<false>(area);
}

// A row's cell as the sweep reads it: its column, with the cover and area of
// every piece in it added up.
struct SweptCell {
  OB_Int64 x, cover, area;
};

// Sweeps one row whose cells `next(&cell)` yields in ascending x, one per
// column, until it returns false. Direct renders buffer the runs for the span
// callback; bitmap targets get their coverage stored straight into the row: the
// same bytes the span writer would store, without buffering the spans.
template <bool kDirect, class Next>
__attribute__((always_inline)) inline void SweepRow(Worker& w, OB_Int64 row, Next next) {
  OB_Byte* line = nullptr;
  if constexpr (!kDirect) line = ob::raster::BitmapRow(w.target, row + w.box_y_min) + w.box_x_min;
  OB_Int64 x = 0;
  OB_Int64 cover = 0;
  SweptCell cell;
  while (next(&cell)) {
    if (cell.x > x && cover != 0) {
      if constexpr (kDirect) {
        AddRun(w, x, row, cell.x - x, cover * 512);
      } else {
        OB_Byte c = CoverageOf(w, cover * 512);
        if (c) {
          const OB_Int64 len = cell.x - x;
          if (len < 8) {
            for (OB_Int64 k = 0; k < len; k++) line[x + k] = c;
          } else {
            memset(line + x, c, static_cast<size_t>(len));
          }
        }
      }
    }
    cover += cell.cover;
    OB_Int64 area = cover * 512 - cell.area;
    if (area != 0 && cell.x >= 0) {
      if constexpr (kDirect) {
        AddRun(w, cell.x, row, 1, area);
      } else {
        OB_Byte c = CoverageOf(w, area);
        if (c) line[cell.x] = c;
      }
    }
    x = cell.x + 1;
  }
  if (cover != 0 && x < w.box_width) {
    if constexpr (kDirect) {
      AddRun(w, x, row, w.box_width - x, cover * 512);
    } else {
      OB_Byte c = CoverageOf(w, cover * 512);
      if (c) memset(line + x, c, static_cast<size_t>(w.box_width - x));
    }
  }
}

#if defined(__SSE2__)
// Non-zero rule, 16 pixels at a time: prefix sums in four lanes, then the
// magnitude over 512 saturated to 255 by the packs; zero coverage keeps the
// target's byte. Returns the running sum and sets *done to the pixels swept.
inline OB_UInt32 SweepDenseBlocks(const OB_UInt32* g, OB_Byte* line, OB_Int64 width,
                                  OB_Int64* done) {
  __m128i carry = _mm_setzero_si128();
  // Four running sums from g[x], shifted to whole pixels, as magnitudes.
  auto part = [g, &carry](OB_Int64 x) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    carry = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
    v = _mm_srai_epi32(v, 9);
    const __m128i sign = _mm_srai_epi32(v, 31);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
  };
  OB_Int64 x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i p0 = part(x), p1 = part(x + 4), p2 = part(x + 8), p3 = part(x + 12);
    const __m128i c = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    __m128i* out = reinterpret_cast<__m128i*>(line + x);
    const __m128i keep =
        _mm_and_si128(_mm_cmpeq_epi8(c, _mm_setzero_si128()), _mm_loadu_si128(out));
    _mm_storeu_si128(out, _mm_or_si128(keep, c));
  }
  // Rows of small glyphs are mostly narrower than 16 pixels: four at a time,
  // reading and writing only the row's own bytes.
  for (; x + 4 <= width; x += 4) {
    const __m128i p0 = part(x);
    const __m128i c = _mm_packus_epi16(_mm_packs_epi32(p0, p0), _mm_setzero_si128());
    OB_Int32 old_bytes;
    memcpy(&old_bytes, line + x, 4);
    const __m128i keep =
        _mm_and_si128(_mm_cmpeq_epi8(c, _mm_setzero_si128()), _mm_cvtsi32_si128(old_bytes));
    const OB_Int32 bytes = _mm_cvtsi128_si32(_mm_or_si128(keep, c));
    memcpy(line + x, &bytes, 4);
  }
  *done = x;
  return static_cast<OB_UInt32>(_mm_cvtsi128_si32(carry));
}
#endif

// The dense grid's rows summed into coverage, written as the cell sweep writes
// it: only non-zero values are stored.
template <bool kEvenOdd>
void SweepDense(Worker& w) {
  const OB_Bitmap& t = w.target;
  const OB_UInt32* g = w.grid;
  for (OB_Int64 row = 0; row < w.box_height; row++, g += w.grid_stride) {
    OB_Byte* line = ob::raster::BitmapRow(t, row + w.box_y_min) + w.box_x_min;
    OB_UInt32 sum = 0;
    OB_Int64 x = 0;
#if defined(__SSE2__)
    if constexpr (!kEvenOdd) sum = SweepDenseBlocks(g, line, w.box_width, &x);
#endif
    for (; x < w.box_width; x++) {
      sum += g[x];
      const OB_Byte c = Coverage<kEvenOdd>(static_cast<OB_Int32>(sum));
      if (c) line[x] = c;
    }
  }
}

// The rows of a band from their cell lists.
template <bool kDirect>
void SweepListRows(Worker& w) {
  for (OB_Int64 row = 0; row < w.box_height; row++) {
    const Cell* cell = w.row_heads[row];
    if (!cell) continue;
    SweepRow<kDirect>(w, row, [&cell](SweptCell* out) {
      if (!cell) return false;
      *out = SweptCell{cell->x, cell->cover, cell->area};
      cell = cell->next;
      return true;
    });
  }
}

// The rows of a band from the sorted legacy array: consecutive records of one
// row and column are added up into one cell.
template <bool kDirect>
void SweepSortedRows(Worker& w) {
  const OB_Gray_Cell* cell = w.sorted_cells;
  const OB_Gray_Cell* const end = cell + w.num_cells;
  while (cell < end) {
    const OB_Int32 row = cell->y;
    SweepRow<kDirect>(w, row, [&cell, end, row](SweptCell* out) {
      if (cell == end || cell->y != row) return false;
      SweptCell sum{cell->x, cell->cover, cell->area};
      for (cell++; cell < end && cell->y == row && cell->x == sum.x; cell++) {
        sum.cover += cell->cover;
        sum.area += cell->area;
      }
      *out = sum;
      return true;
    });
  }
}

void SweepBand(Worker& w) {
  if (w.num_cells == 0) return;
  if constexpr (cfg::kLegacy) {
    const OB_Int32 count = static_cast<OB_Int32>(w.num_cells);
    if (w.box_width <= kNarrowKeyMaxWidth && w.box_height <= kNarrowKeyMaxRows)
      OB_Gray_SortCells(w.sorted_cells, count);
    else
      OB_Gray_SortCellsWide(w.sorted_cells, count);
    if (w.direct)
      SweepSortedRows<true>(w);
    else
      SweepSortedRows<false>(w);
  } else {
    if (w.direct)
      SweepListRows<true>(w);
    else
      SweepListRows<false>(w);
  }
  if (w.direct) WriteRuns(w);
}

// ---- render -----------------------------------------------------------------

// Bands the cell lists start with at most (each may then be halved).
constexpr OB_Int64 kMaxFirstBands = 39;

// Flatness: curves of boxes up to 24 pixels are flattened coarsely, past 24 and
// past 120 pixels finer by a factor of two each.
constexpr int kConicShift = 5;  // divisor 32
constexpr int kCubicShift = 4;  // divisor 16
constexpr OB_Int64 kFinerSide = 24;
constexpr OB_Int64 kFinestSide = 120;

// The pixel box of an outline's points, clipped.
struct PixelBox {
  OB_Int64 x_min, y_min, x_max, y_max;
  bool inside;  // nothing was clipped
};

// False when the box lies wholly outside the clip box (nothing to draw).
// Callers guarantee at least one point.
bool ClippedBox(const OB_Outline& outline, const OB_BBox& clip, PixelBox* box) {
  OB_Pos px_min = outline.points[0].x, px_max = px_min;
  OB_Pos py_min = outline.points[0].y, py_max = py_min;
  for (OB_Int32 i = 1; i < outline.n_points; i++) {
    const OB_Pos x = outline.points[i].x, y = outline.points[i].y;
    px_min = x < px_min ? x : px_min;
    px_max = x > px_max ? x : px_max;
    py_min = y < py_min ? y : py_min;
    py_max = y > py_max ? y : py_max;
  }
  OB_Int64 x_min = px_min, y_min = py_min, x_max = px_max, y_max = py_max;
  x_min >>= 6;
  y_min >>= 6;
  x_max = (x_max + 63) >> 6;
  y_max = (y_max + 63) >> 6;
  if (x_max <= clip.xMin || x_min >= clip.xMax || y_max <= clip.yMin || y_min >= clip.yMax)
    return false;
  box->inside =
      x_min >= clip.xMin && y_min >= clip.yMin && x_max <= clip.xMax && y_max <= clip.yMax;
  box->x_min = x_min < clip.xMin ? clip.xMin : x_min;
  box->y_min = y_min < clip.yMin ? clip.yMin : y_min;
  box->x_max = x_max > clip.xMax ? clip.xMax : x_max;
  box->y_max = y_max > clip.yMax ? clip.yMax : y_max;
  return true;
}

void SetFlatness(Worker& w, OB_Int64 height) {
  w.conic_shift = kConicShift;
  w.cubic_shift = kCubicShift;
  if (w.box_width > kFinerSide || height > kFinerSide) {
    w.conic_shift++;
    w.cubic_shift++;
    if (w.box_width > kFinestSide || height > kFinestSide) {
      w.conic_shift++;
      w.cubic_shift++;
    }
  }
}

// The part of the raster's buffer that holds the cell store or the dense grid:
// row heads first, then cells, both naturally aligned.
struct CellStore {
  OB_Byte* base;
  OB_Int64 size;
};

CellStore AlignedStore(const OB_RasterRec_& raster) {
  const OB_Int64 misalign = ob::raster::Misalignment(raster.buffer, 8);
  return {raster.buffer + misalign, raster.buffer_size - misalign};
}

// Renders through the dense grid when the box lies inside a bitmap target and a
// few bands of the grid cover it (each band walks the whole outline: past a few
// the cell lists are cheaper). False when the cell lists must render the outline
// instead; they then store the same values again into rows already swept.
bool RenderDense(Worker& w, const OB_Outline& outline, const CellStore& store, const PixelBox& box,
                 OB_Error* error) {
  const OB_Int64 height = box.y_max - box.y_min;
  // A flat box goes to the cell lists, whose walk still reports a bad tag.
  if (w.direct || !box.inside || height <= 0) return false;
  const OB_Int64 stride = w.box_width + 2;
  const OB_Int64 band_rows = store.size / 4 / stride;
  if (band_rows <= 0 || height > band_rows * kDenseMaxBands) return false;
  w.grid = reinterpret_cast<OB_UInt32*>(store.base);
  w.grid_stride = stride;
  const bool whole_box = height <= band_rows;
  for (OB_Int64 bottom = box.y_min; bottom < box.y_max; bottom += band_rows) {
    const OB_Int64 rows = box.y_max - bottom < band_rows ? box.y_max - bottom : band_rows;
    memset(w.grid, 0, static_cast<size_t>(rows * stride) * 4);
    w.grid_origin = bottom * stride + box.x_min;
    w.lines = 0;
    w.box_y_min = bottom;
    w.box_y_max = bottom + rows;
    w.box_height = rows;
    int walk_error;
    if (whole_box) {
      DenseSink<kDenseBox> sink{w};
      walk_error = ob::raster::WalkOutlineAt(outline, w.origin_x, w.origin_y, 0, 0, sink);
    } else {
      DenseSink<kDenseBand> sink{w};
      walk_error = ob::raster::WalkOutlineAt(outline, w.origin_x, w.origin_y, 0, 0, sink);
    }
    // Too many lines for exact 32-bit sums.
    if (w.lines > kDenseMaxLines) return false;
    if (walk_error) {
      *error = OB_Err_Cannot_Render_Band;
      return true;
    }
    if (w.even_odd)
      SweepDense<true>(w);
    else
      SweepDense<false>(w);
  }
  *error = OB_Err_Ok;
  return true;
}

// Renders the rows [bottom, top) through the cell lists (the cell array at the
// legacy level) and sweeps them. Sets *split instead when the cell store cannot
// hold them.
OB_Error RenderListBand(Worker& w, const OB_Outline& outline, const CellStore& store,
                        OB_Int64 bottom, OB_Int64 top, bool* split) {
  const OB_Int64 rows = top - bottom;
  OB_Int64 num_cells;
  if constexpr (cfg::kLegacy) {
    num_cells = store.size / kSortedCellSize;
    w.sorted_cells = reinterpret_cast<OB_Gray_Cell*>(store.base);
  } else {
    const OB_Int64 heads = (rows * 8 + kCellSize - 1) / kCellSize * kCellSize;
    num_cells = (store.size - heads) / kCellSize;
    if (num_cells >= 2) {
      w.row_heads = reinterpret_cast<Cell**>(store.base);
      memset(w.row_heads, 0, static_cast<size_t>(rows) * sizeof(Cell*));
      w.cells = reinterpret_cast<Cell*>(store.base + heads);
    }
  }
  *split = num_cells < 2;
  if (*split) return OB_Err_Ok;
  w.max_cells = num_cells;
  w.num_cells = 0;
  w.last_cell = nullptr;
  w.last_row = -1;
  w.invalid = true;
  w.overflow = false;
  w.area = 0;
  w.cover = 0;
  w.ex = -1;
  w.ey = -1;
  w.box_y_min = bottom;
  w.box_y_max = top;
  w.box_height = rows;
  Sink sink{w};
  const int walk_error = ob::raster::WalkOutlineAt(outline, w.origin_x, w.origin_y, 0, 0, sink);
  if (!w.overflow && walk_error) return OB_Err_Cannot_Render_Band;
  if (!w.invalid) RecordCell(w);
  *split = w.overflow;
  if (!*split) SweepBand(w);
  return OB_Err_Ok;
}

// The cell lists, band by band; a band the cell store cannot hold is halved, its
// lower half rendered first.
OB_Error RenderListBands(Worker& w, const OB_Outline& outline, const CellStore& store,
                         OB_Int32 raster_band_size, OB_Int64 y_min, OB_Int64 y_max) {
  const OB_Int64 band_size = raster_band_size > 0 ? raster_band_size : 1;
  OB_Int64 num_bands = (y_max - y_min) / band_size;
  if (num_bands == 0) num_bands = 1;
  if (num_bands > kMaxFirstBands) num_bands = kMaxFirstBands;

  for (OB_Int64 n = 0; n < num_bands; n++) {
    OB_Int64 stack[kMaxBands][2];
    int top = 0;
    stack[0][0] = y_min + n * band_size;
    stack[0][1] = n + 1 == num_bands ? y_max : y_min + (n + 1) * band_size;
    while (top >= 0) {
      const OB_Int64 bottom = stack[top][0], band_top = stack[top][1];
      bool split;
      const OB_Error error = RenderListBand(w, outline, store, bottom, band_top, &split);
      if (error) return error;
      if (!split) {
        top--;
        continue;
      }
      const OB_Int64 middle = bottom + ((band_top - bottom) >> 1);
      if (middle == bottom || top + 1 >= kMaxBands) return OB_Err_Cannot_Render_Band;
      stack[top][0] = middle;
      stack[top + 1][0] = bottom;
      stack[top + 1][1] = middle;
      top++;
    }
  }
  return OB_Err_Ok;
}

OB_Error ConvertBox(Worker& w, const OB_Outline& outline, const OB_RasterRec_& raster,
                    const PixelBox& box) {
  w.box_x_min = box.x_min;
  w.box_x_max = box.x_max;
  w.box_width = box.x_max - box.x_min;
  SetFlatness(w, box.y_max - box.y_min);
  const CellStore store = AlignedStore(raster);
  // The legacy level always sorts its cell array.
  if constexpr (!cfg::kLegacy) {
    OB_Error error;
    if (RenderDense(w, outline, store, box, &error)) return error;
  }
  return RenderListBands(w, outline, store, raster.band_size, box.y_min, box.y_max);
}

OB_Error Convert(Worker& w, const OB_Outline& outline, const OB_RasterRec_& raster,
                 const OB_BBox& clip) {
  PixelBox box;
  if (!ClippedBox(outline, clip, &box)) return OB_Err_Ok;
  return ConvertBox(w, outline, raster, box);
}

OB_Error AA_Raster_Create(OB_Memory memory, OB_Raster* araster) {
  return ob::raster::NewRaster(memory, araster);
}

void AA_Raster_Attach_Pool(OB_Raster raster, OB_Byte* base, OB_Int32 size) {
  if (!raster) return;
  if constexpr (cfg::kCurrent) {
    if (base && size > 0) {
      const OB_Int32 shift = static_cast<OB_Int32>(ob::raster::Misalignment(base, 16));
      base += shift;
      size -= shift;
    }
  }
  ob::raster::DetachPool(*raster);
  if (base && size >= ob::raster::kAAWorkerSize + ob::raster::kMinPoolExtra) {
    raster->worker = base;
    raster->buffer = base + ob::raster::kAAWorkerSize;
    raster->buffer_size = (size - ob::raster::kAAWorkerSize) & ~(kStoreCellSize - 1);
    raster->band_size = raster->buffer_size / (8 * kStoreCellSize);
  }
}

OB_Error AA_Raster_Draw(OB_Raster raster, const OB_Raster_Params* params) {
  if (!raster || !raster->buffer || raster->buffer_size == 0 || !params)
    return OB_Err_Invalid_Argument;
  const OB_Outline* outline = static_cast<const OB_Outline*>(params->source);
  bool draw;
  OB_Error error = ob::raster::CheckOutline(outline, &draw);
  if (error || !draw) return error;
  const bool direct = (params->flags & OB_RASTER_FLAG_DIRECT) != 0;
  const OB_Bitmap* target = params->target;
  if (!direct) {
    error = ob::raster::CheckTarget(target, OB_Err_Invalid_Argument, &draw);
    if (error || !draw) return error;
  }
  if (!(params->flags & OB_RASTER_FLAG_AA)) return OB_Err_Cannot_Render_Glyph;

  OB_BBox clip;
  if (!direct) {
    clip = OB_BBox{0, 0, target->width, target->rows};
  } else if (params->flags & OB_RASTER_FLAG_CLIP) {
    clip = params->clip_box;
  } else {
    // Unclipped: as far as spans reach.
    clip = OB_BBox{kSpanMinX, kSpanMinX, kSpanEndX - 1, kSpanEndX - 1};
  }

  Worker w;
  w.even_odd = (outline->flags & OB_OUTLINE_EVEN_ODD_FILL) != 0;
  w.direct = direct;
  if (target) w.target = *target;
  w.span_func = params->gray_spans;
  w.span_user = params->user;
  w.num_spans = 0;
  w.span_y = 0;
  w.origin_x = 0;
  w.origin_y = 0;
  return Convert(w, *outline, *raster, clip);
}

}  // namespace

OB_Error ob::raster::AA_Render_Placed(OB_Raster raster, const OB_Outline* outline,
                                      const OB_Bitmap* target, OB_Int64 x_min, OB_Int64 y_min,
                                      OB_Int64 width, OB_Int64 rows) {
  if (!raster || !raster->buffer || raster->buffer_size == 0) return OB_Err_Invalid_Argument;
  bool draw;
  OB_Error error = ob::raster::CheckOutline(outline, &draw);
  if (error || !draw) return error;
  error = ob::raster::CheckTarget(target, OB_Err_Invalid_Argument, &draw);
  if (error || !draw) return error;

  // The box of the moved points, as ClippedBox finds it: the points lie in
  // [0, 64 * width] x [0, 64 * rows] with their minima below 64, inside the target.
  PixelBox box{0, 0, width, rows, true};
  Worker w;
  w.even_odd = (outline->flags & OB_OUTLINE_EVEN_ODD_FILL) != 0;
  w.direct = false;
  w.target = *target;
  w.span_func = nullptr;
  w.span_user = nullptr;
  w.num_spans = 0;
  w.span_y = 0;
  w.origin_x = x_min;
  w.origin_y = y_min;
  return ConvertBox(w, *outline, *raster, box);
}

void OB_Raster_Destroy(OB_Raster raster) {
  if (raster) OB_Memory_Free(raster->memory, raster);
}

const OB_Raster_Funcs OB_AA_Raster_Funcs = {
    OB_GLYPH_FORMAT_OUTLINE, AA_Raster_Create,  AA_Raster_Attach_Pool, nullptr,
    AA_Raster_Draw,          OB_Raster_Destroy,
};
