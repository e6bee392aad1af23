// Hinted loading through the "truetype" driver on one-feature fonts made with
// fontTools (tests/fixtures/make_hinting_fixtures.py): the moves with their cvt
// cut-in and minimum distance, IUP, DELTAP at its ppem only, GETINFO's answers,
// bad references with and without pedantic hinting, composite programs,
// functions of the font program, the instruction-control settings of the control
// value program, stretched sizes and the interpreter hook.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/build_config.h"
#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"
#include "truetype/driver.h"
#include "truetype/font_builder.h"
#include "truetype/level_errors.h"

// Only the deliverables with an interpreter hint.
#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace tttest {
namespace {

// Glyphs of the fixtures.
enum : OB_UInt32 {
  kMiap = 1,
  kMirp,
  kIup,
  kDelta,
  kGetInfo,
  kBadRef,
  kCall,
  kMdrp,
  kStretch,
  kComposite
};

constexpr OB_Int32 kHinted = OB_LOAD_NO_BITMAP;
constexpr OB_Int32 kPedantic = kHinted | OB_LOAD_PEDANTIC;
constexpr OB_Int32 kUnhinted = kHinted | OB_LOAD_NO_HINTING;

using XY = std::pair<OB_Pos, OB_Pos>;

class TTHintingTest : public ::testing::Test {
 protected:
  void SetUp() override { KZ_OB_Add_Default_Modules(lib_.library); }
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
  }

  OB_Error OpenData(Bytes data, OB_UInt32 ppem = 16) {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    data_ = std::move(data);
    OB_Error error = KZ_OB_New_Memory_Face(lib_.library, data_.data(),
                                           static_cast<OB_Int32>(data_.size()), 0, &face_);
    if (!error) error = KZ_OB_Set_Pixel_Sizes(face_, 0, ppem);
    return error;
  }
  OB_Error Open(const char* fixture, OB_UInt32 ppem = 16) {
    return OpenData(
        sfnttest::ReadFile(std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/truetype/" + fixture),
        ppem);
  }

  OB_Error Load(OB_UInt32 index, OB_Int32 flags = kHinted) {
    return face_->driver->clazz->load_glyph(face_->glyph, face_->size, index, flags);
  }
  std::vector<XY> Points() {
    const OB_Outline& o = face_->glyph->outline;
    std::vector<XY> points;
    for (int i = 0; i < o.n_points; i++) points.push_back({o.points[i].x, o.points[i].y});
    return points;
  }
  std::vector<OB_Pos> Ys() {
    std::vector<OB_Pos> ys;
    for (const XY& p : Points()) ys.push_back(p.second);
    return ys;
  }
  TT_Size ttsize() { return reinterpret_cast<TT_Size>(face_->size); }

  obtest::TestLibrary lib_;
  Bytes data_;
  OB_Face face_ = nullptr;
};

// At 16 ppem one font unit is one 26.6 unit: the unhinted outlines are the
// glyphs' own coordinates.
TEST_F(TTHintingTest, MovesWithCvtCutInAndMinimumDistance) {
  ASSERT_EQ(Open("hinting.ttf"), 0);
  ASSERT_EQ(Load(kMiap), 0);
  // MIAP[1]: point 1 takes cvt 1 (within the cut-in), point 0 keeps its own
  // position (beyond it), both rounded.
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{128, 448, 400, 110}));
  ASSERT_EQ(Load(kMirp), 0);
  // MIRP[min, round] from point 0: 20 rounds to 0 and is raised to the minimum
  // distance; 300 against cvt 420 is beyond the cut-in; 400 against 420 within.
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{0, 64, 320, 448}));
  // The x coordinates are left alone.
  EXPECT_EQ(Points()[1].first, 300);
}

TEST_F(TTHintingTest, IupInterpolatesUntouchedPoints) {
  ASSERT_EQ(Open("hinting.ttf"), 0);
  ASSERT_EQ(Load(kIup), 0);
  // Point 3 moved up 64, point 0 stays: 100 and 200 scale by 464/400; point 4,
  // level with point 3, follows it.
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{0, 116, 232, 464, 464}));
  EXPECT_EQ(Points()[4].first, 200);
}

TEST_F(TTHintingTest, DeltaActsAtItsPpemOnly) {
  for (OB_UInt32 ppem : {15u, 16u, 17u}) {
    ASSERT_EQ(Open("hinting.ttf", ppem), 0);
    ASSERT_EQ(Load(kDelta, kUnhinted), 0);
    std::vector<XY> unhinted = Points();
    ASSERT_EQ(Load(kDelta), 0);
    std::vector<XY> hinted = Points();
    if (ppem == 16) unhinted[1].second += 64;
    EXPECT_EQ(hinted, unhinted) << ppem;
  }
}

TEST_F(TTHintingTest, GetInfoAnswersVersionAndGrayscale) {
  ASSERT_EQ(Open("hinting.ttf"), 0);
  // Point 0 moves by the version (35); point 1 by a pixel when the control value
  // program saw a grayscale target (it runs again when the target changes).
  ASSERT_EQ(Load(kGetInfo), 0);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{35, 464, 400, 0}));
  ASSERT_EQ(Load(kGetInfo, kHinted | OB_LOAD_TARGET_MONO), 0);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{35, 400, 400, 0}));
  ASSERT_EQ(Load(kGetInfo, kHinted | OB_LOAD_TARGET_LIGHT), 0);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{35, 464, 400, 0}));
}

TEST_F(TTHintingTest, BadReferencesFailOnlyPedantic) {
  ASSERT_EQ(Open("hinting.ttf"), 0);
  // Point 99 does not exist: skipped, and the program goes on to move point 1.
  ASSERT_EQ(Load(kBadRef), 0);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{0, 464, 400, 0}));
  EXPECT_EQ(Load(kBadRef, kPedantic), tttest::Level(OB_Err_Invalid_Reference));
  // The next load is not pedantic again.
  EXPECT_EQ(Load(kBadRef), 0);
}

TEST_F(TTHintingTest, CompositeProgramRunsOnTheWholeGlyph) {
  ASSERT_EQ(Open("hinting.ttf"), 0);
  // Components: "iup" moved right by 1000 (points 0-4, hinted by their own
  // program), then "delta" (points 5-8, its DELTAP1 acts at 16 ppem). The
  // composite program moves point 5 up a pixel, then names point 99: the error
  // of a composite program is dropped even with pedantic hinting.
  for (OB_Int32 flags : {kHinted, kPedantic}) {
    ASSERT_EQ(Load(kComposite, flags), 0);
    EXPECT_EQ(Ys(), (std::vector<OB_Pos>{0, 116, 232, 464, 464, 64, 464, 400, 0}));
    EXPECT_EQ(Points()[0].first, 1000);
    EXPECT_EQ(face_->glyph->metrics.horiAdvance, 1600);
  }
}

TEST_F(TTHintingTest, GlyphProgramsCallFunctionsOfTheFontProgram) {
  ASSERT_EQ(Open("hinting.ttf"), 0);
  ASSERT_EQ(Load(kCall), 0);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{0, 400, 464, 0}));
  EXPECT_EQ(ttsize()->num_function_defs, 1u);
}

TEST_F(TTHintingTest, InstructionControlOfTheControlValueProgram) {
  // INSTCTRL 1: glyph programs are skipped; the load is the unhinted one.
  ASSERT_EQ(Open("skip.ttf"), 0);
  ASSERT_EQ(Load(kDelta, kUnhinted), 0);
  std::vector<XY> unhinted = Points();
  ASSERT_EQ(Load(kDelta), 0);
  EXPECT_EQ(Points(), unhinted);

  // INSTCTRL 2: glyph programs start from the default graphics state, not from
  // the minimum distance and cut-in of 0 that the control value program set.
  ASSERT_EQ(Open("defaults.ttf"), 0);
  ASSERT_EQ(Load(kMdrp), 0);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{0, 64, 10, 0}));
  ASSERT_EQ(Load(kMiap), 0);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{128, 448, 400, 110}));
  EXPECT_EQ(ttsize()->GS.minimum_distance, 0);
  EXPECT_EQ(ttsize()->GS.instruct_control, TT_INSTCTRL_DEFAULT_STATE);
}

TEST_F(TTHintingTest, StretchedSizeReadsTheCvtAlongTheAxis) {
  ASSERT_EQ(Open("hinting.ttf"), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 12, 16), 0);
  EXPECT_EQ(ttsize()->ttmetrics.x_ratio, 0xC000);
  ASSERT_EQ(Load(kStretch), 0);
  // cvt 1 is 420 at 16 ppem and reads 315 along x; point 1 goes there.
  EXPECT_EQ(Points()[1].first, 315);
  EXPECT_EQ(Points()[0].first, 75);  // 100 units at 12 ppem, untouched
}

// The library's hook 0 replaces the interpreter for every program of the face.
int g_hook_calls = 0;
OB_Error CountingInterpreter(void* exec) {
  g_hook_calls++;
  return KZ_TT_RunIns(static_cast<TT_ExecContext>(exec));
}

TEST_F(TTHintingTest, DebugHookRunsThePrograms) {
  g_hook_calls = 0;
  KZ_OB_Set_Debug_Hook(lib_.library, 0, CountingInterpreter);
  ASSERT_EQ(Open("hinting.ttf"), 0);
  ASSERT_EQ(Load(kCall), 0);
  // The font program, the control value program twice (the context starts out
  // monochrome, so the first grayscale load runs it again) and the glyph program.
  EXPECT_EQ(g_hook_calls, 4);
  EXPECT_EQ(Ys(), (std::vector<OB_Pos>{0, 400, 464, 0}));
  ASSERT_EQ(Load(kCall), 0);
  EXPECT_EQ(g_hook_calls, 5);
}

TEST_F(TTHintingTest, SizeProgramsAreNeverPedantic) {
  // The control value program reads storage 99 of 8: a bad reference that only
  // pedantic hinting reports. It must not depend on whether the previous glyph
  // load was pedantic.
  FontOptions opt;
  opt.edit = [](Sfnt& s) { s[Tag("prep")] = Bytes{0xB0, 99, 0x43, 0x21}; };  // RS 99, POP
  const Glyph g = {SimpleGlyph({Square(0, 0, 400)}), 500, 0};
  ASSERT_EQ(OpenData(BuildFont({g}, opt), 12), 0);
  ASSERT_EQ(Load(0, kPedantic), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 14), 0);
  EXPECT_EQ(Load(0, kHinted), 0);
  EXPECT_TRUE(ttsize()->cvt_ready);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 15), 0);
  EXPECT_EQ(Load(0, kPedantic), 0);
  EXPECT_EQ(Load(0, kPedantic | OB_LOAD_TARGET_MONO), 0);
}

TEST_F(TTHintingTest, FailedGlyphProgramDoesNotStopTheNextControlProgram) {
  // Glyph 1's program fails (CALL on an empty stack), which only a pedantic load
  // reports. The control value program (cvt 0 += 64) must still run for the next
  // size and after a change of target.
  FontOptions opt;
  opt.edit = [](Sfnt& s) {
    s[Tag("cvt ")] = Bytes{0x01, 0xF4};  // 500 units
    s[Tag("prep")] = Bytes{0xB1, 0, 0, 0x45, 0xB0, 64, 0x60, 0x44};
  };
  const Glyph g = {SimpleGlyph({Square(0, 0, 400)}), 500, 0};
  const Glyph failing = {SimpleGlyph({Square(0, 0, 400)}, Bytes{0x2B}), 500, 0};
  ASSERT_EQ(OpenData(BuildFont({g, failing}, opt), 12), 0);
  ASSERT_EQ(Load(1, kPedantic), tttest::Level(OB_Err_Too_Few_Arguments));
  ASSERT_EQ(Load(1), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 14), 0);
  ASSERT_EQ(Load(0), 0);
  EXPECT_EQ(ttsize()->cvt[0], KZ_OB_MulFix(500, ttsize()->ttmetrics.scale) + 64);
  ASSERT_EQ(Load(1), 0);
  ASSERT_EQ(Load(0, kHinted | OB_LOAD_TARGET_MONO), 0);
  EXPECT_EQ(ttsize()->cvt[0], KZ_OB_MulFix(500, ttsize()->ttmetrics.scale) + 64);
}

TEST_F(TTHintingTest, PointsMovedToTheEndsOfTheRangeStillGiveMetrics) {
  // SCFS puts point 0 at x = -2147418112 and point 1 at 2147352576 (each value
  // made by two MULs): the glyph's width no longer fits 32 bits and wraps.
  const Bytes program = {
      0xB0, 0,                             // PUSHB 0
      0xB9, 0x80, 0x00, 0x7F, 0xFF, 0x63,  // PUSHW -32768 32767, MUL
      0xB8, 0x20, 0x00, 0x63, 0x48,        // PUSHW 8192, MUL, SCFS
      0xB0, 1,                             // PUSHB 1
      0xB9, 0x7F, 0xFF, 0x7F, 0xFF, 0x63,  // PUSHW 32767 32767, MUL
      0xB8, 0x20, 0x00, 0x63, 0x48,        // PUSHW 8192, MUL, SCFS
  };
  const Glyph g = {SimpleGlyph({Square(0, 0, 400)}, program), 500, 0};
  ASSERT_EQ(OpenData(BuildFont({g}), 16), 0);
  ASSERT_EQ(Load(0), 0);
  EXPECT_EQ(Points()[0].first, -2147418112);
  EXPECT_EQ(Points()[1].first, 2147352576);
  EXPECT_EQ(face_->glyph->metrics.horiBearingX, -2147418112);
  EXPECT_EQ(static_cast<uint32_t>(face_->glyph->metrics.width), 2147352576u + 2147418112u);
}

}  // namespace
}  // namespace tttest

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
