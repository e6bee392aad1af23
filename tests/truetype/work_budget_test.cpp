// The work budget of bytecode runs: instructions that walk many points, skip
// code or loop are charged what they do, so that a run ends by the budget long
// before the instruction limit; the driver's loads handle the end of a budget as
// they handle the instruction limit; a failed control value program is not run
// again on every load; real fonts stay well inside their budgets.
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
#include "truetype/interpreter_fixture.h"
#include "truetype/level_errors.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace {

using namespace ttest;

// ---- the interpreter -----------------------------------------------------------------

// A glyph zone of many points for the loop tests, in one contour.
constexpr OB_UInt16 kBigZone = 1000;

class WorkBudgetTest : public InterpTest {
 protected:
  void UseBigZone() {
    TT_Zone_Free(&glyph);
    ASSERT_EQ(TT_Zone_New(mem.memory(), kBigZone, 1, &glyph), 0);
    for (OB_UInt16 i = 0; i < kBigZone; i++) {
      glyph.org[i] = glyph.cur[i] = glyph.orus[i] = OB_Vector{i, i};
      glyph.tags[i] = TT_TAG_ON_CURVE;
    }
    glyph.n_points = kBigZone;
    glyph.contours[0] = kBigZone - 1;
    glyph.n_contours = 1;
    face.max_profile.maxStackElements = 600;
  }
};

// `setup` once, then `body` for ever, each round adding 1 to storage 0.
Code Looping(const Code& setup, const Code& body) {
  Code code = setup;
  const size_t start = code.bytes.size();
  code.push({0, 0}).op(RS).push({1}).op(ADD).op(WS);
  code.bytes.insert(code.bytes.end(), body.bytes.begin(), body.bytes.end());
  const int32_t back =
      -static_cast<int32_t>(code.bytes.size() + 3 - start);  // to the round's start
  code.raw({PUSHW, static_cast<uint8_t>((back >> 8) & 0xFF), static_cast<uint8_t>(back & 0xFF)});
  return code.op(JMPR);
}

Code PointList(int count) {  // NPUSHB count points (point 5)
  Code c;
  c.raw({NPUSHB, static_cast<uint8_t>(count)});
  for (int i = 0; i < count; i++) c.raw({5});
  return c;
}

TEST_F(WorkBudgetTest, RunsEndByTheWorkTheyDoNotTheirInstructions) {
  // Each round does at least `work` units; with a budget of 40,000 units a run
  // gets through at most 40,000 / work + 1 rounds, where counting instructions
  // alone would give it thousands.
  constexpr OB_Int64 kBudget = 40000;
  Code skipped = Code().push({0}).op(IF);  // IF 0 over 500 instructions
  skipped.bytes.insert(skipped.bytes.end(), 500, SVTCA_X);
  skipped.op(EIF);
  struct Case {
    const char* what;
    Code setup, body;
    OB_Int64 work;
  } cases[] = {
      {"IUP[x] walks the glyph zone", {}, Code{IUP_X}, kBigZone},
      {"IUP[y]", {}, Code{IUP_Y}, kBigZone},
      {"SHZ shifts the zone's points", {}, Code().push({1}).op(SHZ0), kBigZone - 1},
      {"SHC shifts a contour", {}, Code().push({0}).op(SHC1), kBigZone - 1},
      {"SHP moves its loop of points",
       {},
       Code(PointList(250)).push({250}).op(SLOOP).op(SHP0),
       2 * 250},
      {"IP moves its loop of points",
       {},
       Code(PointList(250)).push({250}).op(SLOOP).op(IP),
       2 * 250},
      {"ALIGNRP moves its loop of points",
       {},
       Code(PointList(250)).push({250}).op(SLOOP).op(ALIGNRP),
       2 * 250},
      {"FLIPRGON flips a range", {}, Code().push({0, kBigZone - 1}).op(FLIPRGON), kBigZone},
      {"IF 0 skips its body", {}, skipped, 500},
      {"LOOPCALL repeats a body", Code().push({0}).op(FDEF).op(SVTCA_X).op(ENDF),
       Code().push({250, 0}).op(LOOPCALL), 250 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseBigZone();
    storage[0] = 0;
    exec->work_budget = kBudget;
    exec->work_done = 0;
    EXPECT_EQ(Run(Looping(c.setup, c.body)), tttest::Level(OB_Err_Execution_Too_Long));
    EXPECT_GT(exec->work_done, kBudget);
    EXPECT_GE(storage[0], 1) << "the body ran";
    EXPECT_LE(storage[0], kBudget / c.work + 1);
  }
}

TEST_F(WorkBudgetTest, WithoutABudgetOnlyTheInstructionLimitHolds) {
  // A host-filled context has no budget: the same loop runs on.
  UseBigZone();
  storage[0] = 0;
  exec->work_budget = 0;
  exec->work_done = 0;
  EXPECT_EQ(Run(Looping({}, Code().push({0, 1}).op(FLIPRGON))),
            tttest::Level(OB_Err_Execution_Too_Long));
  EXPECT_GT(storage[0], 100000) << "ended by the instruction limit";
}

// ---- the driver ------------------------------------------------------------------------

constexpr OB_Int32 kHinted = OB_LOAD_NO_BITMAP;
constexpr OB_Int32 kPedantic = kHinted | OB_LOAD_PEDANTIC;
constexpr OB_Int32 kMono = kHinted | OB_LOAD_TARGET_MONO;
constexpr OB_UInt32 kPpems[] = {8, 17, 50};
// The most one instruction of the fixtures' programs can charge past the end
// of a budget (a walk over a few hundred entries at most).
constexpr OB_Int64 kLargestStep = 1000;

// Every run through the library's interpreter hook, with what it spent.
struct RunRecord {
  OB_Int32 range;  // the program's
  OB_Error error;
  OB_Int64 done, budget;
  OB_Int64 own_budget;  // a size program's, from its face and size as it ran
};
std::vector<RunRecord> g_runs;

OB_Error RecordingInterpreter(void* arg) {
  TT_ExecContext exec = static_cast<TT_ExecContext>(arg);
  const OB_Int32 range = exec->cur_range;  // the run may end inside a function
  OB_Int64 own_budget = 0;
  if (range == TT_CODERANGE_FONT) own_budget = tt::FontProgramBudget(exec->face, exec->size);
  if (range == TT_CODERANGE_CVT) own_budget = tt::ControlProgramBudget(exec->face, exec->size);
  OB_Error error = KZ_TT_RunIns(exec);
  g_runs.push_back({range, error, exec->work_done, exec->work_budget, own_budget});
  return error;
}

class DriverBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_runs.clear();
    KZ_OB_Add_Default_Modules(lib_.library);
    KZ_OB_Set_Debug_Hook(lib_.library, 0, RecordingInterpreter);
  }
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
    if (other_) KZ_OB_Done_Face(other_);
  }

  OB_Error OpenData(tttest::Bytes data, OB_Face* face) {
    if (*face) KZ_OB_Done_Face(*face);
    *face = nullptr;
    OB_Error error = KZ_OB_New_Memory_Face(lib_.library, data.data(),
                                           static_cast<OB_Int32>(data.size()), 0, face);
    (face == &face_ ? data_ : other_data_) = std::move(data);
    return error;
  }
  OB_Error OpenFixture(const char* name) {
    return OpenData(sfnttest::ReadFile(std::string(OMBREL_SOURCE_DIR) +
                                       "/tests/fixtures/truetype/slow-bytecode/" + name),
                    &face_);
  }
  OB_Error Load(OB_UInt32 index, OB_Int32 flags, OB_Face face = nullptr) {
    if (!face) face = face_;
    return face->driver->clazz->load_glyph(face->glyph, face->size, index, flags);
  }
  TT_ExecContext context() { return reinterpret_cast<TT_Driver>(face_->driver)->context; }
  SFNT_Face sfnt() { return reinterpret_cast<SFNT_Face>(face_); }
  TT_Size tt_size() { return reinterpret_cast<TT_Size>(face_->size); }

  obtest::TestLibrary lib_;
  tttest::Bytes data_, other_data_;
  OB_Face face_ = nullptr;
  OB_Face other_ = nullptr;
};

TEST_F(DriverBudgetTest, GlyphProgramsThatRunLongEndByTheBudget) {
  // The font program calls IUP[x] where it called a function: every glyph
  // program spins in IUP until its budget is spent. Before the budget, each such
  // load ran a million instructions.
  ASSERT_EQ(OpenFixture("slow-hebrew-fpgm3578.min.ttf"), 0);
  for (OB_UInt32 ppem : kPpems) {
    SCOPED_TRACE(ppem);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, ppem), 0);
    int ended_by_budget = 0;
    for (OB_Int32 g = 0; g < face_->num_glyphs; g++) {
      SCOPED_TRACE(g);
      g_runs.clear();
      // Like the instruction limit: ignored unless pedantic...
      ASSERT_EQ(Load(g, kHinted), 0);
      bool spent = false;
      for (const RunRecord& r : g_runs) {
        if (r.range != TT_CODERANGE_GLYPH) continue;
        EXPECT_LE(r.budget, 2 * tt::GlyphLoadBudget()) << "a small glyph's budget";
        if (r.error == tttest::Level(OB_Err_Execution_Too_Long)) spent = true;
      }
      if (!spent) continue;
      ended_by_budget++;
      EXPECT_LE(context()->work_done, 2 * tt::GlyphLoadBudget()) << "the load's work";
      // ...and the glyph's outline is there, as far as the program got.
      EXPECT_GT(face_->glyph->outline.n_points, 0);
      // ...reported with pedantic hinting.
      EXPECT_EQ(Load(g, kPedantic), tttest::Level(OB_Err_Execution_Too_Long));
    }
    EXPECT_GE(ended_by_budget, 8) << "the glyphs with outlines";
  }
}

TEST_F(DriverBudgetTest, FailedControlValueProgramIsRememberedPerSize) {
  if constexpr (ombrel::build::kLegacy)
    GTEST_SKIP() << "the legacy level runs these programs when a size is made or scaled";
  // The control value program runs out of budget: every hinted load fails with
  // its error, as a failed control value program fails them, but it runs once a
  // size, not once a load.
  ASSERT_EQ(OpenFixture("slow-hebrew-fpgm775-778.min.ttf"), 0);
  auto prep_runs = [] {
    int n = 0;
    for (const RunRecord& r : g_runs) n += r.range == TT_CODERANGE_CVT;
    return n;
  };
  for (OB_UInt32 ppem : kPpems) {
    SCOPED_TRACE(ppem);
    g_runs.clear();
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, ppem), 0);
    for (OB_Int32 g = 0; g < face_->num_glyphs; g++) {
      EXPECT_EQ(Load(g, kHinted), tttest::Level(OB_Err_Execution_Too_Long)) << g;
      EXPECT_EQ(Load(g, kPedantic), tttest::Level(OB_Err_Execution_Too_Long)) << g;
      EXPECT_EQ(Load(g, kHinted | OB_LOAD_NO_HINTING), 0) << g;
    }
    ASSERT_EQ(prep_runs(), 1);
    // It ends at the control value program's budget, not at a larger one: the
    // first hinted load of each size runs it that far.
    const RunRecord& prep = g_runs.back();
    EXPECT_EQ(prep.range, TT_CODERANGE_CVT);
    EXPECT_EQ(prep.error, tttest::Level(OB_Err_Execution_Too_Long));
    EXPECT_EQ(prep.budget, tt::ControlProgramBudget(sfnt(), tt_size()));
    EXPECT_GT(prep.done, prep.budget);
    EXPECT_LT(prep.done, prep.budget + kLargestStep);
    EXPECT_LT(prep.budget, TT_MAX_INSTRUCTIONS_PER_RUN / 50);
    // The font program is that of a real font: it ran through inside its own
    // budget, with room to spare.
    for (const RunRecord& r : g_runs) {
      if (r.range != TT_CODERANGE_FONT) continue;
      EXPECT_EQ(r.error, 0);
      EXPECT_LT(3 * r.done, r.budget);
    }
    // The monochrome target runs it with the same grayscale setting of the
    // context (a load that fails sets none): the outcome is the same.
    EXPECT_EQ(Load(0, kMono), tttest::Level(OB_Err_Execution_Too_Long));
    EXPECT_EQ(prep_runs(), 1);
  }
  // Asking for the size again runs it again.
  g_runs.clear();
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, kPpems[0]), 0);
  EXPECT_EQ(Load(0, kHinted), tttest::Level(OB_Err_Execution_Too_Long));
  EXPECT_EQ(prep_runs(), 1);
  // Another face's load that changes the context's grayscale setting makes the
  // next load run it again, with that setting.
  const tttest::Glyph square = {tttest::SimpleGlyph({tttest::Square(0, 0, 400)}), 500, 0};
  ASSERT_EQ(OpenData(tttest::BuildFont({square}), &other_), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(other_, 0, 12), 0);
  const OB_Bool grayscale = context()->grayscale;
  ASSERT_EQ(Load(0, grayscale ? kMono : kHinted, other_), 0);
  ASSERT_NE(context()->grayscale, grayscale);
  g_runs.clear();
  EXPECT_EQ(Load(0, kHinted), tttest::Level(OB_Err_Execution_Too_Long));
  EXPECT_EQ(prep_runs(), 1);
}

TEST_F(DriverBudgetTest, LoopingSizeProgramsEndByTheirOwnBudgets) {
  if constexpr (ombrel::build::kLegacy)
    GTEST_SKIP() << "the legacy level runs these programs when a size is made or scaled";
  // A font program or a control value program that loops for ever (PUSHW -3,
  // JMPR) ends once it has done its own budget's work, far below the
  // instruction limit, and the hinted load fails as it would at that limit.
  const tttest::Bytes spin = {0xB8, 0xFF, 0xFD, 0x1C};
  const tttest::Glyph square = {tttest::SimpleGlyph({tttest::Square(0, 0, 400)}), 500, 0};
  const struct {
    OB_UInt32 table;
    OB_Int32 range;
  } cases[] = {{tttest::Tag("fpgm"), TT_CODERANGE_FONT}, {tttest::Tag("prep"), TT_CODERANGE_CVT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    tttest::FontOptions options;
    options.edit = [&](tttest::Sfnt& sfnt) { sfnt[c.table] = spin; };
    ASSERT_EQ(OpenData(tttest::BuildFont({square}, options), &face_), 0);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
    g_runs.clear();
    EXPECT_EQ(Load(0, kHinted), tttest::Level(OB_Err_Execution_Too_Long));
    ASSERT_FALSE(g_runs.empty());
    const RunRecord& r = g_runs.back();
    EXPECT_EQ(r.range, c.range);
    EXPECT_EQ(r.error, tttest::Level(OB_Err_Execution_Too_Long));
    EXPECT_EQ(r.budget, r.own_budget);
    EXPECT_GT(r.done, r.budget);
    EXPECT_LT(r.done, r.budget + kLargestStep);
    EXPECT_LT(r.budget, TT_MAX_INSTRUCTIONS_PER_RUN / 50);
  }
}

TEST_F(DriverBudgetTest, CompositeAndComponentsShareOneBudget) {
  // Three components and the composite itself each loop for ever (PUSHW -3,
  // JMPR). A budget per program would let each of the four spend a floor; the
  // load's one budget lets them spend one between them.
  const tttest::Bytes spin = {0xB8, 0xFF, 0xFD, 0x1C};
  const tttest::Glyph looping = {tttest::SimpleGlyph({tttest::Square(0, 0, 400)}, spin), 500, 0};
  const std::vector<tttest::Component> parts = {
      {0x2, 0, 0, 0, {}}, {0x2, 0, 500, 0, {}}, {0x2, 0, 1000, 0, {}}};
  ASSERT_EQ(OpenData(tttest::BuildFont({looping, {tttest::CompositeGlyph(parts, spin), 1500, 0}}),
                     &face_),
            0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  ASSERT_EQ(Load(1, kHinted), 0);  // sets the size up
  g_runs.clear();
  ASSERT_EQ(Load(1, kHinted), 0);
  ASSERT_EQ(g_runs.size(), 4u);
  OB_Int64 budget = 0;
  for (const RunRecord& r : g_runs) {
    EXPECT_EQ(r.error, tttest::Level(OB_Err_Execution_Too_Long));
    EXPECT_GT(r.done, r.budget);
    EXPECT_GE(r.budget, budget) << "the budget only grows within the load";
    budget = r.budget;
  }
  EXPECT_LT(g_runs.back().done, 2 * tt::GlyphLoadBudget());
  EXPECT_EQ(face_->glyph->outline.n_points, 12);
  // Pedantic: the first component's program reports the error.
  EXPECT_EQ(Load(1, kPedantic), tttest::Level(OB_Err_Execution_Too_Long));
}

// Every glyph of real fonts, hinted gray, mono and pedantic at several sizes: no
// font, control value or glyph program comes near its budget.
TEST_F(DriverBudgetTest, RealFontsStayWellInsideTheirBudgets) {
  const char* const fonts[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      // The largest control value program's work of the packaged fonts.
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
      // The largest font program's work, and the largest share of a size
      // program's budget.
      "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
  };
  double largest = 0;
  double largest_size_program = 0;  // font and control value programs
  int opened = 0;
  for (const char* path : fonts) {
    SCOPED_TRACE(path);
    tttest::Bytes data = sfnttest::ReadFile(path);
    if (data.empty()) continue;
    ASSERT_EQ(OpenData(std::move(data), &face_), 0);
    opened++;
    for (OB_UInt32 ppem : kPpems) {
      ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, ppem), 0);
      for (OB_Int32 flags : {kHinted, kMono, kPedantic}) {
        g_runs.clear();
        for (OB_Int32 g = 0; g < face_->num_glyphs; g++) {
          // Two glyphs of DejaVu Sans have programs that fail on their own
          // (checked by the hinting sweep); pedantic loads report them.
          OB_Error error = Load(g, flags);
          if (flags != kPedantic) {
            EXPECT_EQ(error, 0) << g;
          }
        }
        for (const RunRecord& r : g_runs) {
          ASSERT_GT(r.budget, 0);
          EXPECT_NE(r.error, tttest::Level(OB_Err_Execution_Too_Long));
          const double used = static_cast<double>(r.done) / static_cast<double>(r.budget);
          if (used > largest) largest = used;
          if (r.range != TT_CODERANGE_GLYPH && used > largest_size_program)
            largest_size_program = used;
        }
      }
    }
  }
  if (opened == 0) GTEST_SKIP() << "none of the fonts is installed";
  EXPECT_LT(largest, 0.5);
  // The size programs' budgets are the tightest: at least three times the work.
  EXPECT_LT(largest_size_program, 1.0 / 3);
  RecordProperty("largest_budget_fraction", std::to_string(largest));
  RecordProperty("largest_size_program_fraction", std::to_string(largest_size_program));
}

}  // namespace

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
