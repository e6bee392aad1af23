// Glyph loader: growth, limits, commit rebasing, extra points, copy, failure paths.
#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/glyph_loader.h"
#include "support/test_memory.h"

namespace {

namespace cfg = ombrel::build;

// Error of a reserve too large for the level: the capacity limit, or at the
// legacy level (no limit) a block the memory routines cannot hold.
constexpr OB_Error kTooLarge = cfg::kLegacy ? OB_Err_Out_Of_Memory : OB_Err_Array_Too_Large;

struct Loader {
  obtest::TestMemory mem;
  OB_GlyphLoader loader = nullptr;
  Loader() {
    EXPECT_EQ(OB_GlyphLoader_Create(mem.memory(), &loader), 0);
    OB_GlyphLoader_Restart(loader);
  }
  ~Loader() { OB_GlyphLoader_Destroy(loader); }
};

// Checks the cursor invariants of `current` against `base`.
void ExpectSynced(OB_GlyphLoader l) {
  const OB_GlyphLoadRec& b = l->base;
  const OB_GlyphLoadRec& c = l->current;
  EXPECT_EQ(c.outline.points, b.outline.points + b.outline.n_points);
  EXPECT_EQ(c.outline.tags, b.outline.tags + b.outline.n_points);
  EXPECT_EQ(c.outline.contours, b.outline.contours + b.outline.n_contours);
  EXPECT_EQ(c.subglyphs, b.subglyphs + b.num_subglyphs);
  if (l->use_extra) {
    EXPECT_EQ(c.extra_points, b.extra_points + b.outline.n_points);
    if constexpr (cfg::kLegacy) {
      EXPECT_EQ(b.extra_points2, nullptr);  // one array at this level
    } else {
      EXPECT_EQ(c.extra_points2, b.extra_points2 + b.outline.n_points);
      EXPECT_EQ(b.extra_points2, b.extra_points + l->max_points);
    }
  }
}

// Writes one contour of n points (x = first + i) into current and commits it.
void AddContour(OB_GlyphLoader l, int n, int first) {
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(l, n, 1), 0);
  for (int i = 0; i < n; i++) {
    l->current.outline.points[i] = {first + i, -(first + i)};
    l->current.outline.tags[i] = OB_CURVE_TAG_ON;
    if (l->use_extra) {
      l->current.extra_points[i] = {first + i, 1};
      if (l->current.extra_points2) l->current.extra_points2[i] = {first + i, 2};
    }
  }
  l->current.outline.contours[0] = static_cast<OB_Int16>(n - 1);
  l->current.outline.n_points = static_cast<OB_Int16>(n);
  l->current.outline.n_contours = 1;
  OB_GlyphLoader_Commit_Current(l);
}

TEST(GlyphLoader, ZeroReserveAllocatesNothing) {
  Loader t;
  long calls = t.mem.calls;
  EXPECT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 0, 0), 0);
  EXPECT_EQ(OB_GlyphLoader_Reserve_SubGlyphs(t.loader, 0), 0);
  EXPECT_EQ(t.mem.calls, calls);
  EXPECT_EQ(t.loader->max_points, 0u);
  EXPECT_EQ(t.loader->max_contours, 0u);
}

TEST(GlyphLoader, GrowthRoundsUp) {
  Loader t;
  AddContour(t.loader, 10, 0);
  EXPECT_EQ(t.loader->max_points, 16u);
  EXPECT_EQ(t.loader->max_contours, 4u);
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 3, 0), 0);
  EXPECT_EQ(t.loader->max_points, 16u);
  long calls = t.mem.calls;
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 3, 0), 0);  // still 13 <= 16
  EXPECT_EQ(t.mem.calls, calls);
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 7, 5), 0);
  EXPECT_EQ(t.loader->max_points, 24u);
  EXPECT_EQ(t.loader->max_contours, 8u);
  ExpectSynced(t.loader);
  ASSERT_EQ(OB_GlyphLoader_Reserve_SubGlyphs(t.loader, 3), 0);
  EXPECT_EQ(t.loader->max_subglyphs, 4u);
  ExpectSynced(t.loader);
}

TEST(GlyphLoader, CapacityLimit) {
  Loader t;
  if constexpr (ombrel::build::kLegacy) {
    // The legacy level has no upper limit short of what a 32-bit size can hold.
    Loader big;
    EXPECT_EQ(OB_GlyphLoader_Reserve_Points(big.loader, 32761, 32765), 0);
    EXPECT_GE(big.loader->max_points, 32761u);
    EXPECT_GE(big.loader->max_contours, 32765u);
  } else {
    EXPECT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 32761, 0), OB_Err_Array_Too_Large);
    EXPECT_EQ(t.loader->max_points, 0u);
    EXPECT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 0, 32765), OB_Err_Array_Too_Large);
    EXPECT_EQ(t.loader->max_contours, 0u);
  }
  // Requests near 2^32 must fail instead of wrapping into a small need.
  EXPECT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 0xFFFFFFFFu, 0), kTooLarge);
  EXPECT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 0, 0xFFFFFFFCu), kTooLarge);
  EXPECT_EQ(OB_GlyphLoader_Reserve_SubGlyphs(t.loader, 0xFFFFFFFFu), kTooLarge);
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 32760, 32764), 0);
  EXPECT_EQ(t.loader->max_points, 32760u);
  EXPECT_EQ(t.loader->max_contours, 32764u);
  ExpectSynced(t.loader);
}

TEST(GlyphLoader, CommitRebasesContourEnds) {
  Loader t;
  AddContour(t.loader, 7, 0);
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 6, 2), 0);
  OB_Outline& cur = t.loader->current.outline;
  cur.contours[0] = 2;
  cur.contours[1] = 5;
  cur.n_points = 6;
  cur.n_contours = 2;
  OB_GlyphLoader_Commit_Current(t.loader);
  const OB_Outline& base = t.loader->base.outline;
  ASSERT_EQ(base.n_contours, 3);
  EXPECT_EQ(base.n_points, 13);
  EXPECT_EQ(base.contours[0], 6);
  EXPECT_EQ(base.contours[1], 9);
  EXPECT_EQ(base.contours[2], 12);
  EXPECT_EQ(t.loader->current.outline.n_points, 0);
  ExpectSynced(t.loader);
  OB_GlyphLoader_Commit_Current(nullptr);  // ignored

  OB_GlyphLoader_Restart(t.loader);
  EXPECT_EQ(t.loader->base.outline.n_points, 0);
  EXPECT_EQ(t.loader->max_points, 16u);  // arrays survive between glyphs
  ExpectSynced(t.loader);
}

TEST(GlyphLoader, ExtraPointsFollowGrowth) {
  Loader t;
  AddContour(t.loader, 5, 0);
  ASSERT_EQ(OB_GlyphLoader_Enable_Extra_Points(t.loader), 0);
  ASSERT_EQ(OB_GlyphLoader_Enable_Extra_Points(t.loader), 0);  // replaced, not leaked
  ExpectSynced(t.loader);
  const bool two_arrays = !cfg::kLegacy;
  for (int i = 0; i < 5; i++) {
    t.loader->base.extra_points[i] = {i, 1};
    if (two_arrays) t.loader->base.extra_points2[i] = {i, 2};
  }
  AddContour(t.loader, 20, 5);  // grows from 8 to 32 points
  EXPECT_EQ(t.loader->max_points, 32u);
  ExpectSynced(t.loader);
  for (int i = 0; i < 25; i++) {
    EXPECT_EQ(t.loader->base.extra_points[i].x, i);
    EXPECT_EQ(t.loader->base.extra_points[i].y, 1);
    if (two_arrays) {
      EXPECT_EQ(t.loader->base.extra_points2[i].x, i);
      EXPECT_EQ(t.loader->base.extra_points2[i].y, 2);
    }
    EXPECT_EQ(t.loader->base.outline.points[i].x, i);
  }

  OB_GlyphLoader_Release_Arrays(t.loader);
  EXPECT_TRUE(t.loader->use_extra);
  EXPECT_EQ(t.loader->base.extra_points, nullptr);
  EXPECT_EQ(t.loader->max_points, 0u);
  AddContour(t.loader, 3, 0);
  ASSERT_NE(t.loader->base.extra_points, nullptr);
  ExpectSynced(t.loader);
  EXPECT_EQ(t.loader->base.extra_points[2].y, 1);
  if (two_arrays) {
    EXPECT_EQ(t.loader->base.extra_points2[2].y, 2);
  }
}

TEST(GlyphLoader, CopyBase) {
  Loader src, dst;
  ASSERT_EQ(OB_GlyphLoader_Enable_Extra_Points(src.loader), 0);
  ASSERT_EQ(OB_GlyphLoader_Enable_Extra_Points(dst.loader), 0);
  AddContour(src.loader, 4, 0);
  AddContour(src.loader, 3, 4);
  AddContour(dst.loader, 9, 100);
  ASSERT_EQ(OB_GlyphLoader_Copy_Base(dst.loader, src.loader), 0);
  const OB_Outline& o = dst.loader->base.outline;
  ASSERT_EQ(o.n_points, 7);
  ASSERT_EQ(o.n_contours, 2);
  EXPECT_EQ(o.contours[0], 3);
  EXPECT_EQ(o.contours[1], 6);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(o.points[i].x, i);
    EXPECT_EQ(dst.loader->base.extra_points[i].x, i);
    if constexpr (!cfg::kLegacy) {
      EXPECT_EQ(dst.loader->base.extra_points2[i].x, i);
    }
  }
  ExpectSynced(dst.loader);
}

// Every allocation of a growing glyph may fail: the error is returned, capacities
// of the failing array stay, and Restart makes the loader usable again.
TEST(GlyphLoader, AllocationFailures) {
  for (int n = 1; n <= 4; n++) {
    Loader t;
    ASSERT_EQ(OB_GlyphLoader_Enable_Extra_Points(t.loader), 0);
    t.mem.FailNth(n);
    OB_Error error = OB_GlyphLoader_Reserve_Points(t.loader, 9, 1);
    if (n <= 3) {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
      EXPECT_EQ(t.loader->max_points, 0u) << n;
    } else {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
      EXPECT_EQ(t.loader->max_points, 16u) << n;
      EXPECT_EQ(t.loader->max_contours, 0u) << n;
    }
    t.mem.FailNth(0);
    OB_GlyphLoader_Restart(t.loader);
    AddContour(t.loader, 9, 0);
    ExpectSynced(t.loader);
  }
  Loader t;
  t.mem.FailNth(1);
  EXPECT_EQ(OB_GlyphLoader_Reserve_SubGlyphs(t.loader, 1), OB_Err_Out_Of_Memory);
  EXPECT_EQ(t.loader->max_subglyphs, 0u);
  obtest::TestMemory mem;
  mem.FailNth(1);
  OB_GlyphLoader loader = reinterpret_cast<OB_GlyphLoader>(&mem);
  EXPECT_EQ(OB_GlyphLoader_Create(mem.memory(), &loader), OB_Err_Out_Of_Memory);
  EXPECT_EQ(loader, reinterpret_cast<OB_GlyphLoader>(&mem));  // untouched on failure
  OB_GlyphLoader_Destroy(nullptr);
}

// The legacy loader: no capacity limit, one extra-point vector per point, and
// the cursors re-synchronised by every successful reserve.
TEST(GlyphLoader, LegacyCapacitiesAndCursors) {
  if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy level's loader";
  Loader t;
  ASSERT_EQ(OB_GlyphLoader_Enable_Extra_Points(t.loader), 0);
  AddContour(t.loader, 5, 0);
  // Far beyond 32767, growing every array, the extra points with the points.
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 40000, 40000), 0);
  EXPECT_EQ(t.loader->max_points, 40008u);
  EXPECT_EQ(t.loader->max_contours, 40004u);
  ExpectSynced(t.loader);
  for (int i = 0; i < 5; i++) EXPECT_EQ(t.loader->base.extra_points[i].x, i);
  // The whole block belongs to the points (the sanitizers check the bound).
  t.loader->base.extra_points[t.loader->max_points - 1] = {7, 7};
  t.loader->base.outline.contours[t.loader->max_contours - 1] = 7;

  // Byte sizes past 2^31 are refused as allocation failures, before any request
  // reaches the allocator, and leave every capacity as it was.
  struct TooLarge {
    OB_UInt32 points, contours, subglyphs;
  };
  const TooLarge cases[] = {
      {0x10000000u, 0, 0},                       // 2^28 + 8 points of 8 bytes
      {0x1FFFFFFCu, 0, 0},                       // past 2^29 points: the byte size wraps 32 bits
      {0xFFFFFFF0u, 0, 0}, {0, 0x40000000u, 0},  // 2^31 bytes of contour ends
      {0, 0xFFFFFFFFu, 0}, {0, 0, 0x10000000u},
  };
  for (const TooLarge& c : cases) {
    long calls = t.mem.calls;
    OB_Error error = c.subglyphs ? OB_GlyphLoader_Reserve_SubGlyphs(t.loader, c.subglyphs)
                                 : OB_GlyphLoader_Reserve_Points(t.loader, c.points, c.contours);
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << c.points << " " << c.contours;
    EXPECT_EQ(t.mem.calls, calls);
    EXPECT_EQ(t.loader->max_points, 40008u);
    EXPECT_EQ(t.loader->max_contours, 40004u);
  }

  // A reserve that needs no growth still re-synchronises the point cursors.
  OB_GlyphLoader_Restart(t.loader);
  AddContour(t.loader, 3, 0);
  t.loader->current.outline.points = nullptr;
  t.loader->current.outline.tags = nullptr;
  t.loader->current.outline.contours = nullptr;
  t.loader->current.extra_points = nullptr;
  long calls = t.mem.calls;
  ASSERT_EQ(OB_GlyphLoader_Reserve_Points(t.loader, 0, 0), 0);
  EXPECT_EQ(t.mem.calls, calls);
  ExpectSynced(t.loader);
  t.loader->current.outline.points = nullptr;
  t.loader->current.extra_points = nullptr;
  ASSERT_EQ(OB_GlyphLoader_Reserve_SubGlyphs(t.loader, 1), 0);
  ExpectSynced(t.loader);
}

}  // namespace
