// Bytecode interpreter: rounding states, super rounding, vectors and their
// normalisation, projections and the freedom-vector move, axis ratios and the
// stretched cvt, and the instructions that set or read the graphics state.
#include "truetype/interpreter_fixture.h"
#include "truetype/level_errors.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace ttest {
namespace {

using Vals = std::vector<int32_t>;

// ---- rounding -------------------------------------------------------------------------

// Each case selects a round state, then rounds every input with ROUND[0].
struct RoundCase {
  const char* what;
  Code select;
  std::vector<std::pair<int32_t, int32_t>> values;  // distance, expected
};

TEST_F(InterpTest, EveryRoundStateWithBothSigns) {
  const RoundCase cases[] = {
      {"RTG",
       Code{RTG},
       {{0, 0}, {31, 0}, {32, 64}, {95, 64}, {96, 128}, {-31, 0}, {-32, -64}, {-96, -128}}},
      {"RTHG",
       Code{RTHG},
       {{0, 32}, {10, 32}, {63, 32}, {64, 96}, {-10, -32}, {-64, -96}, {-100, -96}}},
      {"RTDG",
       Code{RTDG},
       {{0, 0}, {15, 0}, {16, 32}, {47, 32}, {48, 64}, {-15, 0}, {-16, -32}, {-48, -64}}},
      {"RDTG", Code{RDTG}, {{0, 0}, {63, 0}, {64, 64}, {127, 64}, {-63, 0}, {-127, -64}}},
      {"RUTG", Code{RUTG}, {{0, 0}, {1, 64}, {64, 64}, {65, 128}, {-1, -64}, {-65, -128}}},
      {"ROFF", Code{ROFF}, {{0, 0}, {37, 37}, {-37, -37}}},
      // Period 64, phase 0, threshold 48.
      {"SROUND 0x4A",
       Code().push({0x4A}).op(SROUND),
       {{0, 0}, {15, 0}, {16, 64}, {79, 64}, {80, 128}, {-15, 0}, {-16, -64}}},
      // Period 64, phase 16, threshold 32: 0 goes to the phase.
      {"SROUND 0x58",
       Code().push({0x58}).op(SROUND),
       {{0, 16}, {50, 80}, {47, 16}, {-50, -80}, {-47, -16}}},
      // Threshold 0 stands for period - 1: every fraction rounds up.
      {"SROUND 0x40", Code().push({0x40}).op(SROUND), {{1, 64}, {64, 64}, {65, 128}, {-1, -64}}},
      // Half period (32), phase 0, threshold (8 - 4) / 8 of it.
      {"SROUND 0x08", Code().push({0x08}).op(SROUND), {{15, 0}, {16, 32}, {48, 64}, {-16, -32}}},
      // Double period (128), phase half of it (64), threshold 64.
      {"SROUND 0xA8", Code().push({0xA8}).op(SROUND), {{0, 64}, {127, 64}, {128, 192}, {-1, -64}}},
      // 45-degree grid: period 45 (0x2D41 / 256), threshold 22, by division.
      {"S45ROUND 0x48",
       Code().push({0x48}).op(S45ROUND),
       {{0, 0}, {22, 0}, {23, 45}, {67, 45}, {68, 90}, {-22, 0}, {-23, -45}}},
  };
  for (const RoundCase& c : cases) {
    for (auto [in, expected] : c.values) {
      ASSERT_EQ(Run(Code(c.select).push({in}).op(ROUND0)), 0) << c.what;
      EXPECT_EQ(Top(), expected) << c.what << " of " << in;
    }
  }
}

TEST_F(InterpTest, SuperRoundParameters) {
  struct Case {
    uint8_t op;
    int32_t selector, period, phase, threshold;
  } cases[] = {
      {SROUND, 0x48, 64, 0, 32},   {SROUND, 0x4A, 64, 0, 48},    {SROUND, 0x00, 32, 0, 31},
      {SROUND, 0xC0, 64, 0, 63},   {SROUND, 0xBF, 128, 96, 176}, {SROUND, 0x64, 64, 32, 0},
      {S45ROUND, 0x48, 45, 0, 22}, {S45ROUND, 0x80, 90, 0, 90},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(Code().push({c.selector}).op(c.op)), 0);
    EXPECT_EQ(exec->GS.round_state, c.op == SROUND ? TT_ROUND_SUPER : TT_ROUND_SUPER_45);
    EXPECT_EQ(exec->GS.period, c.period) << std::hex << c.selector;
    EXPECT_EQ(exec->GS.phase, c.phase) << std::hex << c.selector;
    EXPECT_EQ(exec->GS.threshold, c.threshold) << std::hex << c.selector;
  }
}

TEST_F(InterpTest, SuperRoundingTravelsWithTheSavedState) {
  // A control value program leaves super rounding on; another face then sets
  // other parameters on the shared context. The saved state still rounds its way.
  ASSERT_EQ(Run(Code().push({0x58}).op(SROUND), TT_CODERANGE_CVT), 0);
  TT_Hint_State saved = exec->GS;
  ASSERT_EQ(Run(Code().push({0x00}).op(SROUND)), 0);
  size.GS = saved;
  ASSERT_EQ(Run(Code().push({50}).op(ROUND0)), 0);
  EXPECT_EQ(Top(), 80);
}

TEST_F(InterpTest, CompensationsAndOddEven) {
  // ROUND[ab] and NROUND[ab] add the compensation of their distance type.
  size.ttmetrics.compensations[1] = 10;
  ASSERT_EQ(
      Run(Code().push({0}).op(ROUND1).push({0}).op(NROUND1).push({-20}).op(NROUND1).push({5}).op(
          NROUND0)),
      0);
  EXPECT_EQ(Values(), (Vals{0, 10, -30, 5}));
  // NROUND with a compensation that crosses 0 stops at 0.
  size.ttmetrics.compensations[1] = -30;
  ASSERT_EQ(Run(Code().push({20}).op(NROUND1)), 0);
  EXPECT_EQ(Top(), 0);
  size.ttmetrics.compensations[1] = 0;
  // ODD and EVEN look at the rounded value.
  ASSERT_EQ(Run(Code()
                    .push({64})
                    .op(ODD)
                    .push({100})
                    .op(ODD)
                    .push({100})
                    .op(EVEN)
                    .push({32})
                    .op(EVEN)
                    .op(ROFF)
                    .push({64})
                    .op(ODD)
                    .push({65})
                    .op(ODD)),
            0);
  EXPECT_EQ(Values(), (Vals{1, 0, 1, 0, 1, 0}));
}

// ---- vectors --------------------------------------------------------------------------

TEST_F(InterpTest, AxisVectorsAndReadingThemBack) {
  struct Case {
    const char* what;
    Code code;
    Vals expected;  // GPV then GFV
  } cases[] = {
      {"default", Code{}, {0x4000, 0, 0x4000, 0}},
      {"SVTCA[0]", Code{SVTCA_Y}, {0, 0x4000, 0, 0x4000}},
      {"SPVTCA[0]", Code{SPVTCA_Y}, {0, 0x4000, 0x4000, 0}},
      {"SFVTCA[0]", Code{SFVTCA_Y}, {0x4000, 0, 0, 0x4000}},
      {"SVTCA[0] then SPVTCA[1]", Code{SVTCA_Y, SPVTCA_X}, {0x4000, 0, 0, 0x4000}},
      {"SFVTPV", Code{SPVTCA_Y, SFVTPV}, {0, 0x4000, 0, 0x4000}},
      {"SPVFS (0, -1)", Code().push({0, -0x4000}).op(SPVFS), {0, -0x4000, 0x4000, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(Code(c.code).ops({GPV, GFV})), 0) << c.what;
    EXPECT_EQ(Values(), c.expected) << c.what;
  }
  // SPVFS keeps only the low 16 bits of each operand: 0x14000 reads as 0x4000.
  ASSERT_EQ(
      Run(Code().push({0}).push({0x400, 0x1000}).op(MUL).push({0x4000}).ops({ADD, SPVFS}).op(GPV)),
      0);
  EXPECT_EQ(Values(), (Vals{0, 0x4000}));
}

TEST_F(InterpTest, Normalisation) {
  // SPVFS (0, 0) leaves the projection as it was; the dual vector follows it.
  ASSERT_EQ(Run(Code{SPVTCA_Y}.push({0, 0}).op(SPVFS).ops({GPV})), 0);
  EXPECT_EQ(Values(), (Vals{0, 0x4000}));
  EXPECT_EQ(exec->GS.dual_vector.x, 0);
  EXPECT_EQ(exec->GS.dual_vector.y, 0x4000);
  // (1, 1): both scaled by 256, length 362, 256 x 0x4000 / 362 rounded.
  ASSERT_EQ(Run(Code().push({1, 1}).op(SFVFS).op(GFV)), 0);
  EXPECT_EQ(Values(), (Vals{11586, 11586}));
  ASSERT_EQ(Run(Code().push({-3, 4}).op(SFVFS).op(GFV)), 0);
  EXPECT_EQ(Values(), (Vals{-9830, 13107}));

  // Line vectors between points more than 0x10000 apart are brought to a
  // squared length in [0x10000000, 0x10004000) one unit at a time.
  SetGlyph({{0, 0}, {300000, 100001}, {-70001, 200000}, {0, 0x20000}});
  for (int p : {1, 2, 3}) {
    ASSERT_EQ(Run(Code().push({p, 0}).op(SPVTL).op(GPV)), 0);
    int64_t x = Values()[0], y = Values()[1];
    EXPECT_GE(x * x + y * y, 0x10000000) << p;
    EXPECT_LT(x * x + y * y, 0x10004000) << p;
    EXPECT_EQ(x < 0, p == 2) << p;
    EXPECT_GT(y, 0) << p;
  }
  ASSERT_EQ(Run(Code().push({3, 0}).op(SPVTL).op(GPV)), 0);
  EXPECT_EQ(Values(), (Vals{0, 0x4000}));
}

TEST_F(InterpTest, LineVectors) {
  SetGlyph({{10, 10}, {110, 10}, {10, 60}});
  struct Case {
    const char* what;
    Code code;
    Vals expected;
  } cases[] = {
      // p2 = args[0] in zp1, p1 = args[1] in zp2: the vector runs from p1 to p2.
      {"SPVTL along x", Code().push({1, 0}).op(SPVTL).op(GPV), {0x4000, 0}},
      {"SPVTL reversed", Code().push({0, 1}).op(SPVTL).op(GPV), {-0x4000, 0}},
      {"SPVTL[1] turns by 90 degrees", Code().push({1, 0}).op(SPVTL_PERP).op(GPV), {0, 0x4000}},
      {"SFVTL along y", Code().push({2, 0}).op(SFVTL).op(GFV), {0, 0x4000}},
      {"SFVTL[1]", Code().push({2, 0}).op(0x09).op(GFV), {-0x4000, 0}},
      {"a point onto itself keeps the vector",
       Code{SPVTCA_Y}.push({0, 0}).op(SPVTL).op(GPV),
       {0, 0x4000}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(c.code), 0) << c.what;
    EXPECT_EQ(Values(), c.expected) << c.what;
  }
  // SDPVTL: the dual vector from the originals, the projection from the current points.
  glyph.cur[1] = OB_Vector{10, 110};
  ASSERT_EQ(Run(Code().push({1, 0}).op(SDPVTL).op(GPV)), 0);
  EXPECT_EQ(Values(), (Vals{0, 0x4000}));
  EXPECT_EQ(exec->GS.dual_vector.x, 0x4000);
  EXPECT_EQ(exec->GS.dual_vector.y, 0);
  ASSERT_EQ(Run(Code().push({1, 0}).op(SDPVTL_PERP).op(GPV)), 0);
  EXPECT_EQ(Values(), (Vals{-0x4000, 0}));
  EXPECT_EQ(exec->GS.dual_vector.x, 0);
  EXPECT_EQ(exec->GS.dual_vector.y, 0x4000);
}

TEST_F(InterpTest, ProjectionsOnAxesAndDiagonals) {
  SetGlyph({{100, 50}, {-100, -50}});
  struct Case {
    const char* what;
    Code vectors;
    int32_t p0, p1;  // GC[0] of both points
  } cases[] = {
      {"x axis", Code{SPVTCA_X}, 100, -100},
      {"y axis", Code{SPVTCA_Y}, 50, -50},
      {"-x axis", Code().push({-0x4000, 0}).op(SPVFS), -100, 100},
      // (100 x 11586 + 50 x 11586 + 0x2000) >> 14, the negative sum first less 1.
      {"diagonal", Code().push({1, 1}).op(SPVFS), 106, -106},
      {"the other diagonal", Code().push({1, -1}).op(SPVFS), 35, -35},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(Code(c.vectors).push({0}).op(GC0).push({1}).op(GC0)), 0) << c.what;
    EXPECT_EQ(Values(), (Vals{c.p0, c.p1})) << c.what;
  }
}

TEST_F(InterpTest, MovesAlongTheFreedomVector) {
  // SCFS moves p so that its projection becomes the value, along the freedom vector.
  struct Case {
    const char* what;
    Code vectors;
    Point expected;
    uint8_t tags;
  } cases[] = {
      {"x on x", Code{SVTCA_X}, {100, 20}, TT_TAG_TOUCHED_X},
      {"y on y", Code{SVTCA_Y}, {10, 100}, TT_TAG_TOUCHED_Y},
      // The freedom vector is perpendicular: the dot product stands in as 1.0.
      {"x projection, y freedom", Code{SPVTCA_X, SFVTCA_Y}, {10, 110}, TT_TAG_TOUCHED_Y},
      // A diagonal freedom vector moves both coordinates by the same share.
      {"x projection, diagonal freedom",
       Code{SPVTCA_X}.push({1, 1}).op(SFVFS),
       {100, 110},
       TT_TAG_TOUCHED_BOTH},
      // A freedom vector given as (1.0, 0) takes the same path as the x axis.
      {"SFVFS (1, 0)", Code{SPVTCA_X}.push({0x4000, 0}).op(SFVFS), {100, 20}, TT_TAG_TOUCHED_X},
  };
  for (const auto& c : cases) {
    SetGlyph({{10, 20}});
    ASSERT_EQ(Run(Code(c.vectors).push({0, 100}).op(SCFS)), 0) << c.what;
    EXPECT_EQ(glyph.cur[0].x, c.expected.x) << c.what;
    EXPECT_EQ(glyph.cur[0].y, c.expected.y) << c.what;
    EXPECT_EQ(glyph.tags[0] & TT_TAG_TOUCHED_BOTH, c.tags) << c.what;
    EXPECT_EQ(glyph.org[0].x, 10) << c.what;
  }
}

// ---- ratios, ppem and the cvt ----------------------------------------------------------

TEST_F(InterpTest, StretchedSizes) {
  SetPpem(12, 16);  // ppem 16, x ratio 0.75
  cvt[0] = 100;
  struct Case {
    const char* what;
    Code code;
    Vals expected;
  } cases[] = {
      {"MPPEM along x", Code{SVTCA_X, MPPEM, MPS}, {12, 12}},
      {"MPPEM along y", Code{SVTCA_Y, MPPEM}, {16}},
      {"MPPEM on the diagonal", Code().push({1, 1}).op(SPVFS).op(MPPEM), {14}},
      {"RCVT along x", Code{SVTCA_X}.push({0}).op(RCVT), {75}},
      {"RCVT along y", Code{SVTCA_Y}.push({0}).op(RCVT), {100}},
      {"WCVTP along x",
       Code{SVTCA_X}.push({1, 75}).op(WCVTP).push({1}).op(RCVT).op(SVTCA_Y).push({1}).op(RCVT),
       {75, 100}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(c.code), 0) << c.what;
    EXPECT_EQ(Values(), c.expected) << c.what;
  }
  // DELTAC adds its step stretched too: -1/8 pixel (-8) along x, divided by 0.75.
  cvt[2] = 0;
  ASSERT_EQ(Run(Code{SVTCA_X}.push({0x37, 2, 1}).op(DELTAC1)), 0);
  EXPECT_EQ(cvt[2], ombrel::build::kLegacy ? -10 : -11);  // the legacy DivFix truncates
}

TEST_F(InterpTest, CvtAndStorageAccess) {
  size.ttmetrics.scale = 0x8000;
  cvt[3] = 40;
  ASSERT_EQ(Run(Code()
                    .push({3})
                    .op(RCVT)
                    .push({4, 70})
                    .op(WCVTP)
                    .push({5, 100})
                    .op(WCVTF)
                    .push({1, -9})
                    .op(WS)
                    .push({1})
                    .op(RS)),
            0);
  EXPECT_EQ(Values(), (Vals{40, -9}));
  EXPECT_EQ(cvt[4], 70);
  EXPECT_EQ(cvt[5], 50);  // font units times the scale, never stretched
  EXPECT_EQ(storage[1], -9);
}

// ---- other state instructions ------------------------------------------------------------

TEST_F(InterpTest, StateSetters) {
  ASSERT_EQ(Run(Code{PUSHW, 0x01, 0x05}
                    .raw({PUSHW + 1, 0x7F, 0xFF, 0xFF, 0xFF})
                    .ops({SRP0})
                    .op(SRP1)
                    .op(SRP2)),
            0);
  EXPECT_EQ(exec->GS.rp0, 0xFFFF);
  EXPECT_EQ(exec->GS.rp1, 0x7FFF);
  EXPECT_EQ(exec->GS.rp2, 0x0105);

  ASSERT_EQ(Run(Code()
                    .push({3, 2, -5, 0x1000, 20, 30, 100, 7})
                    .ops({SLOOP, SMD, SCVTCI, SSWCI, SSW, SDB, SDS, FLIPOFF})),
            0);
  const TT_Hint_State& gs = exec->GS;
  EXPECT_EQ(gs.delta_shift, 2);
  EXPECT_EQ(gs.delta_base, -5);
  EXPECT_EQ(gs.single_width_value, 4);  // 0x1000 >> 10
  EXPECT_EQ(gs.single_width_cutin, 20);
  EXPECT_EQ(gs.control_value_cutin, 30);
  EXPECT_EQ(gs.minimum_distance, 100);
  EXPECT_EQ(gs.loop, 7);
  EXPECT_EQ(gs.auto_flip, 0);
  EXPECT_EQ(exec->top, 1);  // 3 stays under the operands

  ASSERT_EQ(Run(Code().push({-0x10000 >> 6}).op(SSW).op(FLIPON).push({1, 2}).ops({SANGW, AA})), 0);
  EXPECT_EQ(exec->GS.single_width_value, -1);
  EXPECT_EQ(exec->GS.auto_flip, 1);
  EXPECT_EQ(exec->top, 0);

  ASSERT_EQ(Run(Code{PUSHW + 1, 0x7F, 0x01, 0x00, 0x02}.ops({SDS, SDB})), 0);
  EXPECT_EQ(exec->GS.delta_base, 0x7F01);
  EXPECT_EQ(exec->GS.delta_shift, 2);
}

TEST_F(InterpTest, ZonePointers) {
  SetGlyph({{1, 2}, {3, 4}});
  SetTwilight({{50, 60}});
  ASSERT_EQ(Run(Code().push({0}).op(SZP0).push({0}).op(SZP2)), 0);
  EXPECT_EQ(exec->GS.gep0, 0);
  EXPECT_EQ(exec->GS.gep1, 1);
  EXPECT_EQ(exec->GS.gep2, 0);
  EXPECT_EQ(exec->zp0.cur, size.twilight.cur);
  EXPECT_EQ(exec->zp1.cur, glyph.cur);
  EXPECT_EQ(exec->zp2.n_points, 8);
  // GC reads through zp2: the twilight point.
  ASSERT_EQ(Run(Code().push({0}).op(SZPS).push({0}).op(GC0).push({1}).op(SZPS).push({0}).op(GC0)),
            0);
  EXPECT_EQ(Values(), (Vals{50, 1}));
  // Other values are bad references: ignored, or 134 in pedantic mode.
  for (uint8_t op : {SZP0, SZP1, SZP2, SZPS}) {
    exec->pedantic_hinting = 0;
    ASSERT_EQ(Run(Code().push({0}).op(SZPS).push({2}).op(op)), 0);
    EXPECT_EQ(exec->GS.gep0 + exec->GS.gep1 + exec->GS.gep2, 0);
    exec->pedantic_hinting = 1;
    EXPECT_EQ(Run(Code().push({-1}).op(op)), tttest::Level(OB_Err_Invalid_Reference));
  }
}

TEST_F(InterpTest, ScanControlAndType) {
  struct Case {
    const char* what;
    OB_Byte before;
    int32_t value;
    OB_Byte after;
  } cases[] = {
      {"0xFF sets", 0, 0xFF, 1},
      {"0 clears", 1, 0x100, 0},
      {"at or below the ppem threshold", 0, 0x100 | 12, 1},
      {"above the threshold, no clear flag", 0, 0x100 | 11, 0},
      {"clear above the threshold", 1, 0x800 | 11, 0},
      {"clear flag at the threshold", 1, 0x800 | 12, 1},
      {"rotated and stretched never hold here", 0, 0x600 | 1, 0},
      {"nor do their clear flags", 1, 0x3000 | 1, 1},
  };
  for (const auto& c : cases) {
    size.GS.scan_control = c.before;
    ASSERT_EQ(Run(Code().push({c.value}).op(SCANCTRL)), 0) << c.what;
    EXPECT_EQ(exec->GS.scan_control, c.after) << c.what;
  }
  // A host that fills the context with a rotated, stretched size.
  size.ttmetrics.rotated = size.ttmetrics.stretched = 1;
  size.GS.scan_control = 0;
  ASSERT_EQ(Run(Code().push({0x201}).op(SCANCTRL)), 0);
  EXPECT_EQ(exec->GS.scan_control, 1);
  ASSERT_EQ(Run(Code().push({0x2001}).op(SCANCTRL)), 0);
  EXPECT_EQ(exec->GS.scan_control, 0);
  size.ttmetrics.rotated = size.ttmetrics.stretched = 0;
  size.GS.scan_control = 0;

  ASSERT_EQ(Run(Code().push({4}).op(SCANTYPE)), 0);
  EXPECT_EQ(exec->GS.scan_type, 4);
  size.GS.scan_type = 5;
  ASSERT_EQ(Run(Code().push({-1}).op(SCANTYPE)), 0);
  EXPECT_EQ(exec->GS.scan_type, 5);
}

TEST_F(InterpTest, InstructionControl) {
  // Operands: the value, then the selector on top. Selectors 1 and 2 are flags.
  struct Case {
    OB_Byte before;
    int32_t value, selector;
    OB_Byte after;
  } cases[] = {
      {0, 1, 1, 1}, {0, 5, 2, 2}, {1, 1, 2, 3}, {3, 0, 1, 2}, {3, 0, 2, 1},
      {2, 0, 1, 2}, {0, 1, 3, 0}, {0, 1, 0, 0}, {1, 1, 4, 1},
  };
  for (const auto& c : cases) {
    size.GS.instruct_control = c.before;
    exec->pedantic_hinting = 0;
    ASSERT_EQ(Run(Code().push({c.value, c.selector}).op(INSTCTRL)), 0);
    EXPECT_EQ(exec->GS.instruct_control, c.after) << c.value << " " << c.selector;
    bool valid = c.selector == 1 || c.selector == 2;
    exec->pedantic_hinting = 1;
    EXPECT_EQ(Run(Code().push({c.value, c.selector}).op(INSTCTRL)),
              valid ? 0 : tttest::Level(OB_Err_Invalid_Reference));
  }
  size.GS.instruct_control = 0;
}

TEST_F(InterpTest, GetInfo) {
  struct Case {
    int32_t selector;
    bool grayscale, rotated, stretched;
    int32_t expected;
  } cases[] = {
      {0, true, true, true, 0},
      {1, false, false, false, 35},
      {0x21, false, false, false, 35},
      {0x21, true, false, false, 35 | 0x1000},
      {0x20, true, false, false, 0x1000},
      {2, false, true, false, 0x80},
      {4, false, false, true, 0x100},
      {6, false, false, false, 0},
      {0x27, true, true, true, 35 | 0x80 | 0x100 | 0x1000},
  };
  for (const auto& c : cases) {
    size.ttmetrics.rotated = c.rotated;
    size.ttmetrics.stretched = c.stretched;
    exec->grayscale = c.grayscale;
    ASSERT_EQ(Run(Code().push({c.selector}).op(GETINFO)), 0);
    EXPECT_EQ(Top(), c.expected) << c.selector;
  }
  size.ttmetrics.rotated = size.ttmetrics.stretched = 0;
}

TEST_F(InterpTest, VectorReferencesFollowThePedanticRule) {
  SetGlyph({{0, 0}, {10, 0}});
  for (uint8_t op : {SPVTL, SFVTL, SDPVTL}) {
    for (Vals points : {Vals{0, 2}, Vals{2, 0}, Vals{-1, 0}}) {
      exec->pedantic_hinting = 0;
      ASSERT_EQ(Run(Code{SVTCA_Y}.push({points[0], points[1]}).op(op).ops({GPV, GFV})), 0);
      EXPECT_EQ(Values(), (Vals{0, 0x4000, 0, 0x4000})) << int(op);
      exec->pedantic_hinting = 1;
      EXPECT_EQ(Run(Code().push({points[0], points[1]}).op(op)),
                tttest::Level(OB_Err_Invalid_Reference));
    }
  }
  exec->pedantic_hinting = 0;
}

}  // namespace
}  // namespace ttest

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
