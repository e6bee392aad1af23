// The legacy level's anti-aliased converter, which appends every visit to a cell
// to one array of 16-byte cells and sorts it before the sweep: bands halved when
// the array runs full, cells outside the box, and boxes too wide or bands too
// tall for the sort's 32-bit key.
#include <gtest/gtest.h>

#include <vector>

#include "engine/build_config.h"
#include "raster/raster_helpers.h"

namespace {

using rtest::Bitmap;
using rtest::Converter;
using rtest::Shape;

#if OMBREL_LEVEL_LEGACY

// The smallest usable pool: 2048 bytes of cells after the worker, 128 cells, and
// bands of 16 rows.
constexpr int kSmallestPool = 3680;
constexpr int kSmallestPoolCells = 128;
constexpr int kSmallestPoolBand = 16;

// Bars half a pixel wide on every other column, `rows` pixels tall: each visits
// its cell twice a row (once for each side), so a band needs 2 * bars cells per
// row of the array, and every bar pixel has coverage 128.
Shape Bars(int bars, int rows) {
  Shape s;
  for (int i = 0; i < bars; i++) s.Rect(128 * i + 16, 0, 128 * i + 48, rows * 64);
  return s;
}

void ExpectBars(const Bitmap& bm, int bars, int rows) {
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < 2 * bars; x++) ASSERT_EQ(bm.Gray(x, y), x % 2 ? 0 : 128) << x << "," << y;
}

TEST(LegacyGrayCells, FullArrayHalvesTheBandDownToOneRow) {
  // 40 bars: 80 cells a row, so the 16-row band fits only once halved to single
  // rows; the image is the one a pool that never splits gives.
  const int bars = 40;
  static_assert(2 * 40 * 2 > kSmallestPoolCells && 2 * 40 <= kSmallestPoolCells);
  Shape s = Bars(bars, kSmallestPoolBand);
  for (int pool : {kSmallestPool, 1 << 20}) {
    SCOPED_TRACE(pool);
    Converter cv(&OB_AA_Raster_Funcs, pool);
    Bitmap bm(2 * bars, kSmallestPoolBand, 2 * bars, OB_PIXEL_MODE_GRAY);
    OB_Outline o = s.outline();
    ASSERT_EQ(cv.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), 0);
    ExpectBars(bm, bars, kSmallestPoolBand);
  }
  // 70 bars need 140 cells in a single row: the band cannot be halved further.
  Shape wide = Bars(70, 1);
  Converter cv(&OB_AA_Raster_Funcs, kSmallestPool);
  Bitmap bm(140, 1, 140, OB_PIXEL_MODE_GRAY);
  OB_Outline o = wide.outline();
  EXPECT_EQ(cv.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), OB_Err_Cannot_Render_Band);
  Converter roomy(&OB_AA_Raster_Funcs, 1 << 20);
  ASSERT_EQ(roomy.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), 0);
  ExpectBars(bm, 70, 1);
}

// Pieces left of the box add their cover to one cell before column 0, pieces
// right of it, above it and below it are not recorded.
TEST(LegacyGrayCells, CellsOutsideTheBox) {
  Converter cv(&OB_AA_Raster_Funcs);
  struct Case {
    const char* name;
    Shape shape;
    int row_coverage[10];  // expected in every column of the row
  };
  std::vector<Case> cases(3);
  cases[0].name = "crossing all four sides";
  cases[0].shape.Rect(-320, 160, 960, 448);  // rows 2.5 to 7
  cases[1].name = "wholly outside";
  cases[1].shape.Rect(-640, 0, -64, 640).Rect(704, 0, 1280, 640).Rect(0, 704, 640, 900);
  // Rows 1 and 3 filled, row 2 not: the cell left of the box gets several
  // records of each row, which the sweep adds up.
  cases[2].name = "left part of a contour that comes back";
  cases[2].shape.Poly(
      {-640, 64, 640, 64, 640, 128, -640, 128, -640, 192, 640, 192, 640, 256, -1280, 256});
  const int want[3][10] = {
      {0, 0, 128, 255, 255, 255, 255, 0, 0, 0}, {0}, {0, 255, 0, 255, 0, 0, 0, 0, 0, 0}};
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    Bitmap bm(10, 10, 10, OB_PIXEL_MODE_GRAY);
    OB_Outline o = cases[i].shape.outline();
    ASSERT_EQ(cv.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), 0);
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) ASSERT_EQ(bm.Gray(x, y), want[i][y]) << x << "," << y;
  }
}

struct Spans {
  std::vector<OB_Int32> rows;  // row of every call
  std::vector<std::vector<OB_Byte>> image;
  static void Collect(OB_Int32 y, OB_Int32 count, const OB_Span* spans, void* user) {
    auto* self = static_cast<Spans*>(user);
    self->rows.push_back(y);
    for (int i = 0; i < count; i++)
      for (int k = 0; k < spans[i].len; k++)
        self->image[static_cast<size_t>(y)][static_cast<size_t>(spans[i].x + k)] =
            spans[i].coverage;
  }
};

// Columns from 65535 on, and rows 65536 apart in one band, take the same 32-bit
// key (y << 16) + x as other rows' cells: such boxes are sorted by a wide key.
TEST(LegacyGrayCells, WideBoxesAndTallBandsKeepTheirRowsApart) {
  struct Case {
    const char* name;
    int width, rows, pool;
    Shape shape;
    std::vector<std::pair<int, int>> full;  // (x, y) of the whole pixels drawn
  };
  std::vector<Case> cases(2);
  // Row 0's cell at column 65540 would take the key of row 1's column 4, after
  // row 1's cells at columns 0 and 3.
  cases[0] = {"columns past 65534", 70000, 2, 32768, {}, {}};
  cases[0].shape.Rect(65530 * 64, 0, 65540 * 64, 64).Rect(0, 64, 3 * 64, 128);
  cases[0].shape.Rect(69990 * 64, 64, 69995 * 64, 128);
  for (int x = 65530; x < 65540; x++) cases[0].full.push_back({x, 0});
  for (int x = 0; x < 3; x++) cases[0].full.push_back({x, 1});
  for (int x = 69990; x < 69995; x++) cases[0].full.push_back({x, 1});
  // Bands of 16 rows, at most 39 of them: the last one runs from row 608 to the
  // top and holds rows 700 and 700 + 65536, whose cells in column 1 would take
  // one key (the upper one recorded first).
  cases[1] = {"rows 65536 apart in the last band", 2, 66240, kSmallestPool, {}, {}};
  cases[1].shape.Rect(64, 66236 * 64, 128, 66237 * 64).Rect(0, 700 * 64, 64, 701 * 64);
  cases[1].shape.Rect(0, 0, 64, 64);
  cases[1].full = {{0, 0}, {0, 700}, {1, 66236}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Converter cv(&OB_AA_Raster_Funcs, c.pool);
    std::vector<std::vector<OB_Byte>> want(static_cast<size_t>(c.rows),
                                           std::vector<OB_Byte>(static_cast<size_t>(c.width)));
    for (auto [x, y] : c.full) want[static_cast<size_t>(y)][static_cast<size_t>(x)] = 255;
    OB_Outline o = c.shape.outline();
    Bitmap bm(c.width, c.rows, c.width, OB_PIXEL_MODE_GRAY);
    ASSERT_EQ(cv.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), 0);
    int bad = 0;
    for (int y = 0; y < c.rows; y++)
      for (int x = 0; x < c.width; x++)
        if (bm.Gray(x, y) != want[static_cast<size_t>(y)][static_cast<size_t>(x)] && bad++ == 0)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << bm.Gray(x, y);
    EXPECT_EQ(bad, 0);
    // Spans carry 16-bit columns: the span callback is checked on the tall case.
    if (c.width > 32768) continue;
    // The span callback, clipped to the same box, sees the rows in order.
    Spans spans;
    spans.image = std::vector<std::vector<OB_Byte>>(
        static_cast<size_t>(c.rows), std::vector<OB_Byte>(static_cast<size_t>(c.width)));
    ASSERT_EQ(rtest::RenderSpans(cv, &o, OB_BBox{0, 0, c.width, c.rows}, Spans::Collect, &spans),
              0);
    EXPECT_TRUE(spans.image == want);
    for (size_t i = 1; i < spans.rows.size(); i++) EXPECT_LT(spans.rows[i - 1], spans.rows[i]);
  }
}

#else

TEST(LegacyGrayCells, OnlyAtTheLegacyLevel) { GTEST_SKIP() << "the legacy level's cell array"; }

#endif

}  // namespace
