// Allocation failures over the whole road of a request on real fonts: library
// set-up, face opening, sizing, hinted loading, gray and mono rendering, glyph
// objects, stroking, closing.
// The host refuses allocation 1, 2, 3 ... in turn until a run completes; every
// run that met a refusal must end with an error, leave the library usable, and
// leak nothing.
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "ombrel/glyph.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"
#include "ombrel/stroker.h"
#include "support/test_memory.h"

namespace {

using obtest::TestMemory;

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
};

// One request from opening to closing; returns the first error.
OB_Error Road(OB_Library library, const char* path) {
  OB_Face face = nullptr;
  OB_Error error = KZ_OB_New_Face(library, path, 0, &face);
  if (error) return error;
  OB_Stroker stroker = nullptr;
  error = KZ_OB_Stroker_New(library, &stroker);
  if (!error) {
    KZ_OB_Stroker_Set(stroker, 40, OB_STROKER_LINECAP_ROUND, OB_STROKER_LINEJOIN_ROUND, 0);
    error = KZ_OB_Set_Char_Size(face, 0, 16 * 64, 96, 96);
  }
  for (const char* text = "Ag&"; !error && *text; text++) {
    const OB_UInt32 index = KZ_OB_Get_Char_Index(face, static_cast<OB_Byte>(*text));
    // The legacy level builds a map's arrays on first use and answers glyph 0 when
    // that fails: the refusal shows as a missing glyph.
    if (ombrel::build::kLegacy && index == 0) error = OB_Err_Out_Of_Memory;
    if (error) break;
    error = KZ_OB_Load_Glyph(face, index, OB_LOAD_DEFAULT);
    if (!error) error = KZ_OB_Render_Glyph(face->glyph, OB_RENDER_MODE_NORMAL);
    if (!error) error = KZ_OB_Load_Glyph(face, index, OB_LOAD_TARGET_MONO);
    if (!error) error = KZ_OB_Render_Glyph(face->glyph, OB_RENDER_MODE_MONO);
    if (!error) error = KZ_OB_Load_Glyph(face, index, OB_LOAD_NO_HINTING | OB_LOAD_RENDER);
    if (!error) error = KZ_OB_Load_Glyph(face, index, OB_LOAD_NO_HINTING);
    // Glyph objects: a copy, then the glyph stroked and rendered in place (on
    // failure each call leaves the glyph it was given).
    OB_Glyph glyph = nullptr, copy = nullptr;
    if (!error) error = KZ_OB_Get_Glyph(face->glyph, &glyph);
    if (!error) error = KZ_OB_Glyph_Copy(glyph, &copy);
    if (!error) error = KZ_OB_Glyph_Stroke(&glyph, stroker, 1);
    if (!error) error = KZ_OB_Glyph_To_Bitmap(&glyph, OB_RENDER_MODE_NORMAL, nullptr, 1);
    KZ_OB_Done_Glyph(copy);
    KZ_OB_Done_Glyph(glyph);
  }
  KZ_OB_Stroker_Done(stroker);
  const OB_Error done = KZ_OB_Done_Face(face);
  return error ? error : done;
}

class RoadSweep : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (access(GetParam(), R_OK) != 0) GTEST_SKIP() << GetParam() << " is not installed";
  }
};

TEST_P(RoadSweep, LibrarySetUp) {
  for (long n = 1;; n++) {
    TestMemory mem;
    mem.FailNth(n);
    OB_Library library = nullptr;
    const OB_Error error = KZ_OB_New_Library(mem.memory(), &library);
    if (!error) KZ_OB_Add_Default_Modules(library);
    const bool refused = mem.failures > 0;
    mem.FailNth(0);
    if (error) {
      EXPECT_TRUE(refused) << "allocation " << n;
      EXPECT_EQ(library, nullptr);
      EXPECT_EQ(mem.live, 0);
      continue;
    }
    // A module that could not be added is simply missing; the library still
    // works and releases everything it holds.
    if (!refused) {
      EXPECT_EQ(Road(library, GetParam()), 0);
    }
    EXPECT_EQ(KZ_OB_Done_Library(library), 0);
    EXPECT_EQ(mem.live, 0) << "allocation " << n;
    if (!refused) break;
    ASSERT_LT(n, 1000);
  }
}

// Releases the library when a test ends early.
struct LibraryGuard {
  OB_Library library = nullptr;
  ~LibraryGuard() {
    if (library) KZ_OB_Done_Library(library);
  }
};

TEST_P(RoadSweep, EveryRefusalIsReportedAndUnwound) {
  TestMemory mem;
  LibraryGuard guard;
  ASSERT_EQ(KZ_OB_New_Library(mem.memory(), &guard.library), 0);
  OB_Library library = guard.library;
  KZ_OB_Add_Default_Modules(library);
  // A first run creates whatever the library keeps between requests.
  ASSERT_EQ(Road(library, GetParam()), 0);
  const long baseline = mem.live;
  long n = 1;
  for (;; n++) {
    mem.FailNth(n);
    mem.failures = 0;
    const OB_Error error = Road(library, GetParam());
    const bool refused = mem.failures > 0;
    mem.FailNth(0);
    EXPECT_EQ(mem.live, baseline) << "leak after refusing allocation " << n;
    if (!refused) {
      EXPECT_EQ(error, 0);
      break;
    }
    EXPECT_NE(error, 0) << "allocation " << n << " was refused but the road succeeded";
    ASSERT_EQ(Road(library, GetParam()), 0) << "library unusable after allocation " << n;
    ASSERT_LT(n, 100000);
  }
  EXPECT_GT(n, 10);  // the road allocates: the sweep really ran
  guard.library = nullptr;
  EXPECT_EQ(KZ_OB_Done_Library(library), 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, RoadSweep, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("DejaVuSans")
                                                  : std::string("LiberationSerif");
                         });

}  // namespace
