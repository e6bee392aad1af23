// Size set-up of the "truetype" driver at the legacy level: the font program runs
// when a size is made, and every scaling rescales the cvt, clears the twilight
// zone and the storage and runs the control value program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/build_config.h"
#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"
#include "truetype/driver.h"
#include "truetype/font_builder.h"
#include "truetype/level_errors.h"

namespace tttest {
namespace {

namespace cfg = ombrel::build;

struct Run {
  OB_Int32 range;
  OB_Error error;
};
std::vector<Run> g_runs;

// Interpreter entry installed as debug hook 0: records each program run.
OB_Error RecordingInterpreter(void* arg) {
  TT_ExecContext exec = static_cast<TT_ExecContext>(arg);
  const OB_Int32 range = exec->cur_range;
  OB_Error error = KZ_TT_RunIns(exec);
  g_runs.push_back({range, error});
  return error;
}

int RunsOf(OB_Int32 range) {
  int n = 0;
  for (const Run& r : g_runs) n += r.range == range;
  return n;
}

class LegacySetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy level's size set-up";
    g_runs.clear();
    KZ_OB_Add_Default_Modules(lib_.library);
    KZ_OB_Set_Debug_Hook(lib_.library, 0, RecordingInterpreter);
  }
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
  }
  OB_Error Open(Bytes data) {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    data_ = std::move(data);
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY;
    args.memory_base = data_.data();
    args.memory_size = static_cast<OB_Int32>(data_.size());
    return KZ_OB_Open_Face(lib_.library, &args, 0, &face_);
  }
  OB_Error OpenWith(const Bytes& fpgm, const Bytes& prep, const Bytes& cvt = {}) {
    FontOptions opt;
    opt.edit = [&](Sfnt& s) {
      if (!fpgm.empty()) s[Tag("fpgm")] = fpgm;
      if (!prep.empty()) s[Tag("prep")] = prep;
      if (!cvt.empty()) s[Tag("cvt ")] = cvt;
    };
    return Open(BuildFont({kGlyph}, opt));
  }
  TT_Size ttsize() { return reinterpret_cast<TT_Size>(face_->size); }

  static inline const Glyph kGlyph = {SimpleGlyph({Square(100, 0, 400)}), 600, 100};
  obtest::TestLibrary lib_;
  Bytes data_;
  OB_Face face_ = nullptr;
};

// PUSHB 0, FDEF, ENDF: defines function 0.
const Bytes kDefineFunction = {0xB0, 0x00, 0x2C, 0x2D};
// PUSHB 1 0, RS, WS: storage 1 := storage 0.
const Bytes kCopyStorage = {0xB1, 0x01, 0x00, 0x43, 0x42};

TEST_F(LegacySetupTest, FontProgramRunsWhenTheSizeIsMade) {
  ASSERT_EQ(OpenWith(kDefineFunction, kCopyStorage), 0);
  // Opening made the face's size: the font program ran, the control value
  // program waits for a scaling.
  EXPECT_EQ(RunsOf(TT_CODERANGE_FONT), 1);
  EXPECT_EQ(RunsOf(TT_CODERANGE_CVT), 0);
  EXPECT_TRUE(ttsize()->bytecode_ready);
  EXPECT_EQ(ttsize()->num_function_defs, 1u);
  EXPECT_EQ(ttsize()->storage_size, 8u);
  EXPECT_EQ(ttsize()->twilight.n_points, 4u + 4u);
  // Another size of the face runs it again, for itself.
  OB_Size second = nullptr;
  ASSERT_EQ(KZ_OB_New_Size(face_, &second), 0);
  EXPECT_EQ(RunsOf(TT_CODERANGE_FONT), 2);
  EXPECT_EQ(reinterpret_cast<TT_Size>(second)->num_function_defs, 1u);
  // Scalings and loads do not run it again.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, 0, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(RunsOf(TT_CODERANGE_FONT), 2);
  EXPECT_EQ(KZ_OB_Done_Size(second), 0);
}

TEST_F(LegacySetupTest, FailingFontProgramFailsTheOpen) {
  const struct {
    const char* what;
    Bytes fpgm;
    OB_Error error;
  } cases[] = {
      {"CALL on an empty stack", {0x2B}, 0x401},
      {"DIV by 0", {0xB1, 0x40, 0x00, 0x62}, 0x405},
      {"a loop without end", {0xB8, 0xFF, 0xFD, 0x1C}, 0x411},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_runs.clear();
    EXPECT_EQ(OpenWith(c.fpgm, {}), c.error);
    EXPECT_EQ(face_, nullptr);
    ASSERT_EQ(RunsOf(TT_CODERANGE_FONT), 1);
    EXPECT_EQ(g_runs.back().error, c.error);
  }
}

TEST_F(LegacySetupTest, EveryScalingRunsTheControlValueProgram) {
  // The cvt has one entry of 1024 units.
  ASSERT_EQ(OpenWith({}, kCopyStorage, {0x04, 0x00}), 0);
  const OB_UInt16 upem = face_->units_per_EM;
  const struct {
    const char* what;
    bool pixels;
    OB_UInt32 ppem;
  } scalings[] = {{"pixel size 12", true, 12},
                  {"pixel size 12 again", true, 12},
                  {"12 points at 96 dpi", false, 16},
                  {"pixel size 30", true, 30}};
  int runs = 0;
  for (const auto& s : scalings) {
    SCOPED_TRACE(s.what);
    // Leftovers of an earlier run or of a glyph program are cleared first.
    ttsize()->storage[0] = 77;
    ttsize()->twilight.org[1] = {9, 9};
    ttsize()->twilight.cur[2] = {9, 9};
    ttsize()->GS.loop = 5;
    if (s.pixels)
      ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, s.ppem), 0);
    else
      ASSERT_EQ(KZ_OB_Set_Char_Size(face_, 0, 12 * 64, 96, 96), 0);
    EXPECT_EQ(RunsOf(TT_CODERANGE_CVT), ++runs);
    EXPECT_TRUE(ttsize()->cvt_ready);
    EXPECT_EQ(face_->size->metrics.y_ppem, s.ppem);
    EXPECT_EQ(ttsize()->storage[0], 0);
    EXPECT_EQ(ttsize()->storage[1], 0) << "the program read a cleared storage";
    EXPECT_EQ(ttsize()->twilight.org[1].x, 0);
    EXPECT_EQ(ttsize()->twilight.cur[2].y, 0);
    EXPECT_EQ(ttsize()->GS.loop, 1);
    // 1024 units in 26.6 pixels at ppem pixels per EM, rounded.
    const OB_Int64 exact = 1024LL * s.ppem * 64;
    EXPECT_NEAR(ttsize()->cvt[0], (exact + upem / 2) / upem, 1);
  }
}

TEST_F(LegacySetupTest, ScalingErrors) {
  // A control value program that fails fails the scaling with its error.
  ASSERT_EQ(OpenWith({}, {0x2B}), 0);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0x401);
  EXPECT_FALSE(ttsize()->cvt_ready);

  ASSERT_EQ(OpenWith({}, kCopyStorage), 0);
  // 1 dpi makes a one-point character 0 pixels wide and high.
  EXPECT_EQ(KZ_OB_Set_Char_Size(face_, 64, 64, 1, 1), 0x442);
  // No execution context to run the control value program on.
  TT_Driver driver = reinterpret_cast<TT_Driver>(face_->driver);
  TT_ExecContext context = driver->context;
  driver->context = nullptr;
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0x450);
  driver->context = context;
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
}

// Rounds a 26.6 value to the pixel grid.
OB_Int64 Grid(OB_Int64 v) { return (v + 32) & ~OB_Int64{63}; }
// Exact value * ppem / units per EM in 26.6, rounded half away from zero.
OB_Int64 Scaled(OB_Int64 value, OB_Int64 ppem, OB_Int64 upem) {
  const OB_Int64 n = value * ppem * 64;
  return n >= 0 ? (2 * n + upem) / (2 * upem) : -((-2 * n + upem) / (2 * upem));
}

TEST_F(LegacySetupTest, MetricsGoOnTheGridWithoutTheHeadFlags) {
  // DejaVu Sans with the 'head' flag of whole-pixel sizes cleared. The font
  // values are fontTools' reading of 'head' and 'hhea': units per EM 2048,
  // ascent 1901, descent -483, line gap 0, advanceWidthMax 3838. The face height
  // is the "sfnt" module's and is taken as it stands.
  Bytes file = sfnttest::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (file.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  Sfnt s = Sfnt::Parse(file);
  Bytes& head = s[Tag("head")];
  Set16(head, 16, (head[16] << 8 | head[17]) & ~0x8u);
  ASSERT_EQ(Open(s.Build()), 0);
  ASSERT_EQ(face_->units_per_EM, 2048);
  ASSERT_EQ(face_->ascender, 1901);
  ASSERT_EQ(face_->descender, -483);
  const OB_Int64 height = face_->height;
  for (OB_Int64 ppem = 9; ppem <= 24; ppem++) {
    SCOPED_TRACE(ppem);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, static_cast<OB_UInt32>(ppem)), 0);
    const OB_Size_Metrics& m = ttsize()->metrics;
    EXPECT_EQ(m.x_scale, ppem * 64 * 32);  // 65536 * 64 * ppem / 2048
    EXPECT_EQ(m.ascender, Grid(Scaled(1901, ppem, 2048)));
    EXPECT_EQ(m.descender, Grid(Scaled(-483, ppem, 2048)));
    EXPECT_EQ(m.height, Grid(Scaled(height, ppem, 2048)));
    EXPECT_EQ(m.max_advance, Grid(Scaled(3838, ppem, 2048)));
    EXPECT_EQ(ttsize()->ttmetrics.ppem, ppem);
    EXPECT_EQ(ttsize()->ttmetrics.scale, m.x_scale);
  }
}

}  // namespace
}  // namespace tttest
