// Bytecode interpreter: decode tables, the run loop and its limits, the context,
// stack and arithmetic instructions, conditionals, definitions and calls.
#include "truetype/interpreter_fixture.h"
#include "truetype/level_errors.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

#include <limits.h>

namespace ttest {
namespace {

using Vals = std::vector<int32_t>;

// ---- decode tables ---------------------------------------------------------------------

// Pops and pushes of every opcode, written from the instruction set by name.
struct Effect {
  // The opcode range is inclusive at both ends.
  int first, last, pops, pushes;
};
// 0xB0 to 0xBF are absent because the number of values they push depends on the opcode;
// StackEffects checks them by formula instead.
constexpr Effect kEffects[] = {
    {0x00, 0x05, 0, 0},  // SVTCA, SPVTCA, SFVTCA
    {0x06, 0x0B, 2, 0},  // SPVTL, SFVTL, SPVFS, SFVFS
    {0x0C, 0x0D, 0, 2},  // GPV, GFV
    {0x0E, 0x0E, 0, 0},  // SFVTPV
    {0x0F, 0x0F, 5, 0},  // ISECT
    {0x10, 0x17, 1, 0},  // SRP0-2, SZP0-2, SZPS, SLOOP
    {0x18, 0x19, 0, 0},  // RTG, RTHG
    {0x1A, 0x1A, 1, 0},  // SMD
    {0x1B, 0x1B, 0, 0},  // ELSE
    {0x1C, 0x1F, 1, 0},  // JMPR, SCVTCI, SSWCI, SSW
    {0x20, 0x20, 1, 2},  // DUP
    {0x21, 0x21, 1, 0},  // POP
    {0x22, 0x22, 0, 0},  // CLEAR
    {0x23, 0x23, 2, 2},  // SWAP
    {0x24, 0x24, 0, 1},  // DEPTH
    {0x25, 0x25, 1, 1},  // CINDEX
    {0x26, 0x26, 1, 0},  // MINDEX
    {0x27, 0x27, 2, 0},  // ALIGNPTS
    {0x28, 0x28, 0, 0},  // undefined
    {0x29, 0x29, 1, 0},  // UTP
    {0x2A, 0x2A, 2, 0},  // LOOPCALL
    {0x2B, 0x2C, 1, 0},  // CALL, FDEF
    {0x2D, 0x2D, 0, 0},  // ENDF
    {0x2E, 0x2F, 1, 0},  // MDAP
    {0x30, 0x33, 0, 0},  // IUP, SHP
    {0x34, 0x38, 1, 0},  // SHC, SHZ, SHPIX
    {0x39, 0x39, 0, 0},  // IP
    {0x3A, 0x3B, 2, 0},  // MSIRP
    {0x3C, 0x3D, 0, 0},  // ALIGNRP, RTDG
    {0x3E, 0x3F, 2, 0},  // MIAP
    {0x40, 0x41, 0, 0},  // NPUSHB, NPUSHW
    {0x42, 0x42, 2, 0},  // WS
    {0x43, 0x43, 1, 1},  // RS
    {0x44, 0x44, 2, 0},  // WCVTP
    {0x45, 0x47, 1, 1},  // RCVT, GC
    {0x48, 0x48, 2, 0},  // SCFS
    {0x49, 0x4A, 2, 1},  // MD
    {0x4B, 0x4C, 0, 1},  // MPPEM, MPS
    {0x4D, 0x4E, 0, 0},  // FLIPON, FLIPOFF
    {0x4F, 0x4F, 1, 0},  // DEBUG
    {0x50, 0x55, 2, 1},  // LT ... NEQ
    {0x56, 0x57, 1, 1},  // ODD, EVEN
    {0x58, 0x58, 1, 0},  // IF
    {0x59, 0x59, 0, 0},  // EIF
    {0x5A, 0x5B, 2, 1},  // AND, OR
    {0x5C, 0x5C, 1, 1},  // NOT
    {0x5D, 0x5F, 1, 0},  // DELTAP1, SDB, SDS
    {0x60, 0x63, 2, 1},  // ADD, SUB, DIV, MUL
    {0x64, 0x6F, 1, 1},  // ABS, NEG, FLOOR, CEILING, ROUND, NROUND
    {0x70, 0x70, 2, 0},  // WCVTF
    {0x71, 0x77, 1, 0},  // DELTAP2-3, DELTAC1-3, SROUND, S45ROUND
    {0x78, 0x79, 2, 0},  // JROT, JROF
    {0x7A, 0x7D, 0, 0},  // ROFF, undefined, RUTG, RDTG
    {0x7E, 0x7F, 1, 0},  // SANGW, AA
    {0x80, 0x80, 0, 0},  // FLIPPT
    {0x81, 0x82, 2, 0},  // FLIPRGON, FLIPRGOFF
    {0x83, 0x84, 0, 0},  // undefined
    {0x85, 0x85, 1, 0},  // SCANCTRL
    {0x86, 0x87, 2, 0},  // SDPVTL
    {0x88, 0x88, 1, 1},  // GETINFO
    {0x89, 0x89, 1, 0},  // IDEF
    {0x8A, 0x8A, 3, 3},  // ROLL
    {0x8B, 0x8C, 2, 1},  // MAX, MIN
    {0x8D, 0x8D, 1, 0},  // SCANTYPE
    {0x8E, 0x8E, 2, 0},  // INSTCTRL
    {0x8F, 0xAF, 0, 0},  // undefined
    {0xC0, 0xDF, 1, 0},  // MDRP
    {0xE0, 0xFF, 2, 0},  // MIRP
};

// Compares the table with kEffects row by row, then the sixteen short pushes by formula. The seen
// array proves that the two together reach all 256 opcodes, so a row dropped from kEffects fails
// the test instead of passing unnoticed.
TEST(InterpTables, StackEffects) {
  bool seen[256] = {};
  for (const Effect& e : kEffects)
    for (int op = e.first; op <= e.last; op++) {
      EXPECT_EQ(tt::kOpcodes[op].pops, e.pops) << std::hex << op;
      EXPECT_EQ(tt::kOpcodes[op].pushes, e.pushes) << std::hex << op;
      seen[op] = true;
    }
  for (int n = 0; n < 8; n++) {
    EXPECT_EQ(tt::kOpcodes[0xB0 + n].pushes, n + 1) << "PUSHB " << n;
    EXPECT_EQ(tt::kOpcodes[0xB8 + n].pushes, n + 1) << "PUSHW " << n;
    // One sum covers both opcodes: neither push may pop anything.
    EXPECT_EQ(tt::kOpcodes[0xB0 + n].pops + tt::kOpcodes[0xB8 + n].pops, 0);
    seen[0xB0 + n] = seen[0xB8 + n] = true;
  }
  for (int op = 0; op < 256; op++) EXPECT_TRUE(seen[op]) << std::hex << op;
}

// Lengths include the opcode byte. PUSHB with n + 1 values takes n + 2 bytes, so 0xB7 is 9 long;
// PUSHW takes 2n + 3, so 0xBF is 17 long. The negative entries mark the two instructions whose
// length depends on a count byte in the program.
TEST(InterpTables, Lengths) {
  for (int op = 0; op < 256; op++) {
    int expected = 1;
    if (op == 0x40) expected = -1;
    if (op == 0x41) expected = -2;
    if (op >= 0xB0 && op <= 0xB7) expected = op - 0xB0 + 2;
    if (op >= 0xB8 && op <= 0xBF) expected = 2 * (op - 0xB8) + 3;
    EXPECT_EQ(tt::kOpcodes[op].length, expected) << std::hex << op;
  }
}

TEST(InterpTables, NamesAndUndefinedOpcodes) {
  for (int op = 0; op < 256; op++) {
    const bool undefined =
        op == 0x28 || op == 0x7B || op == 0x83 || op == 0x84 || (op >= 0x8F && op <= 0xAF);
    // Checked in both directions: an undefined opcode must have no name, and a defined one must
    // have one.
    EXPECT_EQ(tt::kOpcodes[op].name == nullptr, undefined) << std::hex << op;
  }
  const struct {
    int op;
    const char* name;
  } names[] = {{0x00, "SVTCA"},  {0x0F, "ISECT"},    {0x40, "NPUSHB"}, {0x4A, "MD"},
               {0x6F, "NROUND"}, {0x8E, "INSTCTRL"}, {0xB7, "PUSHB"},  {0xBF, "PUSHW"},
               {0xDF, "MDRP"},   {0xE0, "MIRP"}};
  for (const auto& n : names) EXPECT_STREQ(tt::kOpcodes[n.op].name, n.name) << std::hex << n.op;
}

// The second argument is the number of bytes available. NPUSHB with a count of 3 is 2 + 3 = 5
// bytes and NPUSHW is 2 + 2 * 3 = 8. Only a missing count byte yields 0; a length may exceed what
// is available, so a caller still has to compare it with the bytes left.
TEST(InterpTables, InstructionLengthReadsTheCountByte) {
  const OB_Byte npushb[] = {0x40, 3}, npushw[] = {0x41, 3}, pushw[] = {0xB9};
  EXPECT_EQ(tt::InstructionLength(npushb, 2), 5u);
  EXPECT_EQ(tt::InstructionLength(npushw, 2), 8u);
  EXPECT_EQ(tt::InstructionLength(npushb, 1), 0u);  // the count byte is missing
  EXPECT_EQ(tt::InstructionLength(pushw, 1), 5u);   // longer than what is there
}

// ---- the run loop ----------------------------------------------------------------------

TEST_F(InterpTest, RunLoopErrors) {
  // Numbers too large for a word push are computed: 256 * 0x4000 / 64 is 65536, one above 0xFFFF.
  // Jumps count from the opcode of the jump itself: -4 is pushed by three bytes, so JMPR sits at
  // offset 3 and aims at -1, which is an error, while a target past the end simply finishes the
  // program at call depth 0.
  struct Case {
    const char* what;
    Code code;
    OB_Error error;
  } cases[] = {
      {"empty program", Code{}, 0},
      {"NPUSHB as last byte", Code{NPUSHB}, tttest::Level(OB_Err_Code_Overflow)},
      {"NPUSHB data past the end", Code{NPUSHB, 3, 1, 2}, tttest::Level(OB_Err_Code_Overflow)},
      {"PUSHW data past the end", Code{PUSHW + 1, 0, 1, 0}, tttest::Level(OB_Err_Code_Overflow)},
      {"too few arguments", Code{ADD}, tttest::Level(OB_Err_Too_Few_Arguments)},
      {"undefined opcode", Code{0x91}, tttest::Level(OB_Err_Invalid_Opcode)},
      {"DEBUG", Code().push({0}).op(DEBUG), tttest::Level(OB_Err_Debug_OpCode)},
      {"ENDF at depth 0", Code{ENDF}, tttest::Level(OB_Err_ENDF_In_Exec_Stream)},
      {"FDEF without ENDF", Code().push({0}).ops({FDEF, DUP, POP}),
       tttest::Level(OB_Err_Code_Overflow)},
      {"nested FDEF", Code().push({0, 1}).ops({FDEF, FDEF, ENDF, ENDF}),
       tttest::Level(OB_Err_Nested_DEFS)},
      {"IDEF inside FDEF", Code().push({0x91, 1}).ops({FDEF, IDEF, ENDF, ENDF}),
       tttest::Level(OB_Err_Nested_DEFS)},
      {"IF without EIF", Code().push({0}).ops({IF, DUP}), tttest::Level(OB_Err_Code_Overflow)},
      {"jump before the start", Code().push({-4}).op(JMPR), tttest::Level(OB_Err_Code_Overflow)},
      {"jump past the end", Code().push({100}).op(JMPR), 0},
      {"SLOOP negative", Code().push({-1}).op(SLOOP), tttest::Level(OB_Err_Bad_Argument)},
      {"DIV by zero", Code().push({64, 0}).op(DIV), tttest::Level(OB_Err_Divide_By_Zero)},
      {"CALL undefined", Code().push({0}).op(CALL), tttest::Level(OB_Err_Invalid_Reference)},
      {"CINDEX 0", Code().push({5, 0}).op(CINDEX), tttest::Level(OB_Err_Invalid_Reference)},
      {"CINDEX too deep", Code().push({5, 2}).op(CINDEX), tttest::Level(OB_Err_Invalid_Reference)},
      {"MINDEX too deep", Code().push({5, 2}).op(MINDEX), tttest::Level(OB_Err_Invalid_Reference)},
      {"FDEF number above 0xFFFF", Code().push({256, 0x4000}).ops({MUL, FDEF, ENDF}),
       tttest::Level(OB_Err_Too_Many_Function_Defs)},
      {"IDEF number above 255", Code().push({256}).ops({IDEF, ENDF}),
       tttest::Level(OB_Err_Too_Many_Instruction_Defs)},
  };
  for (const Case& c : cases) {
    // Each case starts without the definitions an earlier one left in the size.
    size.num_function_defs = size.num_instruction_defs = 0;
    size.max_func = size.max_ins = 0;
    EXPECT_EQ(Run(c.code), c.error) << c.what;
    // The error is both returned and left in the context.
    EXPECT_EQ(exec->error, c.error) << c.what;
  }
}

// Fills the stack to exactly its limit, 4 + 32 = 36 values, and then goes one over it, first with
// a single push and then with one instruction that carries too many values.
TEST_F(InterpTest, StackLimit) {
  // The stack holds maxStackElements + 32 values.
  face.max_profile.maxStackElements = 4;
  Code fill;
  for (int i = 0; i < 36; i++) fill.push({1});
  EXPECT_EQ(Run(fill), 0);
  EXPECT_EQ(exec->top, 36);
  // The copy keeps fill itself unchanged.
  EXPECT_EQ(Run(Code(fill).push({1})), tttest::Level(OB_Err_Stack_Overflow));
  // NPUSHB checks its count against the room left.
  Code npush;
  // Written with raw because the data bytes are added in a loop, which the initializer list of
  // push cannot take.
  npush.raw({NPUSHB, 37});
  for (int i = 0; i < 37; i++) npush.raw({1});
  EXPECT_EQ(Run(npush), tttest::Level(OB_Err_Stack_Overflow));
}

// PUSHW is three bytes long, so JMPR sits at offset 3 and -3 leads back to offset 0. In the second
// program 3000 * 6400 / 64 gives 300,000 rounds of push, POP and ENDF, about 900,000 instructions;
// the product is needed because a word push cannot hold the count.
TEST_F(InterpTest, MillionInstructionLimit) {
  // PUSHW -3, JMPR: a two-instruction loop.
  EXPECT_EQ(Run(Code{PUSHW, 0xFF, 0xFD, JMPR}), tttest::Level(OB_Err_Execution_Too_Long));
  // The count is per run: a LOOPCALL of 300,000 three-instruction rounds passes.
  EXPECT_EQ(Run(Code()
                    .push({0})
                    .op(FDEF)
                    .push({1})
                    .ops({POP, ENDF})
                    .push({3000, 6400})
                    .op(MUL)
                    .push({0})
                    .op(LOOPCALL)),
            0);
  // 4000 * 6400 / 64 gives 400,000 rounds, about 1,200,000 instructions, so the same function now
  // runs over the limit.
  EXPECT_EQ(Run(Code()
                    .push({0})
                    .op(FDEF)
                    .push({1})
                    .ops({POP, ENDF})
                    .push({4000, 6400})
                    .op(MUL)
                    .push({0})
                    .op(LOOPCALL)),
            tttest::Level(OB_Err_Execution_Too_Long));
}

TEST_F(InterpTest, CallDepthLimit) {
  // Function 0 calls itself: the 33rd call fails.
  EXPECT_EQ(Run(Code().push({0}).op(FDEF).push({0}).ops({CALL, ENDF}).push({0}).op(CALL)),
            tttest::Level(OB_Err_Stack_Overflow));
  // The refused call adds no record, so the call stack is left exactly full.
  EXPECT_EQ(exec->call_top, TT_CALL_STACK_SIZE);
}

// The same kind of jump ends a program normally at call depth 0, as the "jump past the end" case
// shows. Inside a call it is an error, because the function never reached its ENDF.
TEST_F(InterpTest, RangeEndingInsideAFunction) {
  // The body jumps out past the end of the range while still inside the call.
  EXPECT_EQ(Run(Code().push({0}).op(FDEF).push({50}).ops({JMPR, ENDF}).push({0}).op(CALL)),
            tttest::Level(OB_Err_Code_Overflow));
}

// Sets up the range by hand, since Run would call the interpreter only once. The two pushes are
// kept apart so that the program has three instructions, and the loop resumes from the IP that
// each step leaves in the context.
TEST_F(InterpTest, SingleStepReturnsAfterEachInstruction) {
  ASSERT_EQ(TT_Context_Load(exec, &face, &size), 0);
  Code code = Code().push({1}).push({2}).op(ADD);
  // Range numbers start at 1, so range 3 uses programs[2], the same pairing as in RunAgain. The
  // bytes must outlive the stepping loop.
  programs[2] = code.bytes;
  TT_Set_Range(exec, 3, programs[2].data(), static_cast<OB_Int32>(programs[2].size()));
  TT_Goto_Range(exec, 3, 0);
  exec->single_step = 1;
  int steps = 0;
  // The bound of 10 makes an IP that does not move fail the step count instead of hanging the
  // test.
  while (exec->IP < exec->code_size && steps < 10) {
    ASSERT_EQ(KZ_TT_RunIns(exec), 0);
    steps++;
  }
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(Values(), Vals{3});
}

// A context in an impossible state is refused before any instruction runs. Each bad field is put
// back before the next one is tried, so a refusal can only come from the field under test.
TEST_F(InterpTest, HostContextChecks) {
  EXPECT_EQ(KZ_TT_RunIns(nullptr), OB_Err_Invalid_Argument);
  ASSERT_EQ(TT_Context_Load(exec, &face, &size), 0);
  // One above the capacity is the smallest value of top that must be refused.
  exec->top = static_cast<OB_Int32>(exec->stack_size) + 1;
  EXPECT_EQ(KZ_TT_RunIns(exec), OB_Err_Invalid_Argument);
  exec->top = 0;
  exec->GS.round_state = 8;
  EXPECT_EQ(KZ_TT_RunIns(exec), OB_Err_Invalid_Argument);
  exec->GS.round_state = TT_ROUND_TO_GRID;
  // Tables that are announced but missing, or counts above their capacity.
  struct Case {
    const char* what;
    void (*spoil)(TT_ExecContext);
  } cases[] = {
      {"cvt", [](TT_ExecContext e) { e->cvt = nullptr; }},
      {"storage", [](TT_ExecContext e) { e->storage = nullptr; }},
      {"functions", [](TT_ExecContext e) { e->function_defs = nullptr; }},
      {"function count", [](TT_ExecContext e) { e->num_function_defs = e->max_function_defs + 1; }},
      {"instructions", [](TT_ExecContext e) { e->instruction_defs = nullptr; }},
      {"instruction count",
       [](TT_ExecContext e) { e->num_instruction_defs = e->max_instruction_defs + 1; }},
  };
  for (const auto& c : cases) {
    // Loading again restores the pointers and counts that the previous case spoiled, because they
    // come from the size.
    ASSERT_EQ(TT_Context_Load(exec, &face, &size), 0);
    // A successful run first shows that the context was acceptable, so the refusal below is due to
    // the spoiled field alone.
    EXPECT_EQ(KZ_TT_RunIns(exec), 0) << c.what;
    c.spoil(exec);
    EXPECT_EQ(KZ_TT_RunIns(exec), OB_Err_Invalid_Argument) << c.what;
  }
}

// ---- context ---------------------------------------------------------------------------

TEST(InterpContext, NewContextIsTheDriversAndUnwinds) {
  // Fails the first allocation, then the second, and so on, with a new driver each time, until
  // creation gets through. The loop has no condition of its own and ends at the break after the
  // first success.
  for (long fail = 1;; fail++) {
    obtest::TestMemory mem;
    TT_DriverRec driver{};
    driver.root.root.memory = mem.memory();
    mem.FailNth(fail);
    TT_ExecContext exec = KZ_TT_New_Context(&driver);
    if (!exec) {
      // A failed creation must not leave a half-built context in the driver.
      EXPECT_EQ(driver.context, nullptr);
      continue;
    }
    EXPECT_EQ(driver.context, exec);
    // A second request returns the context the driver already has instead of making another.
    EXPECT_EQ(KZ_TT_New_Context(&driver), exec);
    EXPECT_EQ(exec->call_size, TT_CALL_STACK_SIZE);
    EXPECT_EQ(exec->stack_size, 0u);
    EXPECT_EQ(exec->memory, mem.memory());
    TT_Context_Free(exec);
    // Success on the third round at the earliest means that at least two allocation failures were
    // really exercised.
    EXPECT_GE(fail, 3);
    break;
  }
  EXPECT_EQ(KZ_TT_New_Context(nullptr), nullptr);
}

// Loading sizes the context's own stack and glyph buffers from the face but only borrows the cvt,
// storage and twilight arrays of the size, which is why the pointers are compared. Storing then
// carries the definition counts and code ranges back.
TEST_F(InterpTest, LoadGrowsBuffersAndStoreHandsBack) {
  ASSERT_EQ(TT_Context_Load(exec, &face, &size), 0);
  EXPECT_EQ(exec->stack_size, 64u + 32u);
  EXPECT_EQ(exec->glyph_size, 512u);
  EXPECT_EQ(exec->cvt, cvt.data());
  EXPECT_EQ(exec->storage, storage.data());
  EXPECT_EQ(exec->twilight.org, size.twilight.org);
  // Loading leaves the glyph zone empty, so Run has to install one after the load.
  EXPECT_EQ(exec->pts.n_points, 0);
  // A smaller face keeps the buffers; a failing growth reports the error.
  face.max_profile.maxStackElements = 8;
  ASSERT_EQ(TT_Context_Load(exec, &face, &size), 0);
  // The smaller face needs only 8 + 32 = 40 values, yet the 96 already there are kept.
  EXPECT_EQ(exec->stack_size, 96u);
  face.max_profile.maxSizeOfInstructions = 4000;
  // 4000 bytes exceed the 512 held, so the load has to allocate and meets the failure. The Run
  // below loads the same face again and succeeds, which shows that a failed growth leaves the
  // context usable.
  mem.FailNth(1);
  EXPECT_EQ(TT_Context_Load(exec, &face, &size), OB_Err_Out_Of_Memory);

  // Definitions made by a program go back to the size.
  EXPECT_EQ(Run(Code().push({3}).ops({FDEF, ENDF}), TT_CODERANGE_FONT), 0);
  EXPECT_EQ(size.num_function_defs, 1u);
  // This is the highest function number, not a count: one definition with number 3 gives 1 and 3.
  EXPECT_EQ(size.max_func, 3u);
  EXPECT_EQ(size.code_ranges[0].base, programs[0].data());
}

// The zone is built with five allocations: rounds 1 to 5 each fail one of them, and round 6 gets
// through. The zone starts uninitialized, so the failing path itself has to leave it in a state
// that can be freed.
TEST_F(InterpTest, ZoneAllocationUnwinds) {
  for (long fail = 1; fail <= 6; fail++) {
    TT_Point_Zone zone;
    mem.FailNth(fail);
    OB_Error error = TT_Zone_New(mem.memory(), 10, 2, &zone);
    // Disarms the failure, which in round 6 has not been used up and would otherwise hit a later
    // allocation.
    mem.FailNth(0);
    if (fail <= 5) {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << fail;
      EXPECT_EQ(zone.org, nullptr);
    } else {
      ASSERT_EQ(error, 0);
      EXPECT_EQ(zone.max_points, 10);
      EXPECT_EQ(zone.max_contours, 2);
      EXPECT_EQ(zone.n_points, 0);
    }
    TT_Zone_Free(&zone);
    TT_Zone_Free(&zone);  // a freed zone is left alone
  }
}

// The first program leaves three values on the stack, vectors on the y axis, half-grid rounding
// and a loop count of 5. The second one reads these back to show that none of them survives into
// the next glyph.
TEST_F(InterpTest, GlyphRunStartsFromACleanState) {
  SetGlyph({{0, 0}});
  ASSERT_EQ(TT_Context_Load(exec, &face, &size), 0);
  exec->pts = glyph;
  Code leaves = Code().push({1, 2, 3}).ops({SVTCA_Y, RTHG}).push({5}).op(SLOOP);
  programs[2] = leaves.bytes;
  TT_Set_Range(exec, 3, programs[2].data(), static_cast<OB_Int32>(programs[2].size()));
  ASSERT_EQ(TT_Context_Run_Glyph(exec, nullptr), 0);
  EXPECT_EQ(exec->top, 3);
  // The next glyph program sees an empty stack and the default vectors.
  Code next = Code().ops({DEPTH, GPV}).push({64}).op(ROUND0);
  programs[2] = next.bytes;
  TT_Set_Range(exec, 3, programs[2].data(), static_cast<OB_Int32>(programs[2].size()));
  ASSERT_EQ(TT_Context_Run_Glyph(exec, nullptr), 0);
  // From the bottom: depth 0, the projection vector on the x axis (0x4000 is 1.0), and 64 rounded
  // to the grid. Half-grid rounding left over from the first program would have given 96.
  EXPECT_EQ(Values(), (Vals{0, 0x4000, 0, 64}));
  // The loop count cannot be read by an instruction, so it is checked in the context.
  EXPECT_EQ(exec->GS.loop, 1);
}

// ---- stack and arithmetic ------------------------------------------------------------

TEST_F(InterpTest, StackAndArithmetic) {
  // Arithmetic works on 26.6 values, where 64 is 1.0. DIV computes 64 * 64 / 192 = 21.33 and drops
  // the fraction, towards zero for negative results too; MUL computes 3 * 11 / 64 = 0.52 and
  // rounds to 1. CINDEX and MINDEX count from 1 at the top, so 3 picks the 7 out of 7, 8, 9: the
  // first copies it, the second moves it.
  struct Case {
    const char* what;
    Code code;
    // Listed from the bottom of the stack to the top, the order in which Values() returns them.
    Vals expected;
  } cases[] = {
      {"DUP", Code().push({7}).op(DUP), {7, 7}},
      {"POP", Code().push({7, 8}).op(POP), {7}},
      {"CLEAR", Code().push({7, 8}).op(CLEAR), {}},
      {"SWAP", Code().push({7, 8}).op(SWAP), {8, 7}},
      {"DEPTH", Code().push({7, 8}).op(DEPTH), {7, 8, 2}},
      {"CINDEX", Code().push({7, 8, 9, 3}).op(CINDEX), {7, 8, 9, 7}},
      {"MINDEX", Code().push({7, 8, 9, 3}).op(MINDEX), {8, 9, 7}},
      {"MINDEX 1", Code().push({7, 8, 1}).op(MINDEX), {7, 8}},
      {"ROLL", Code().push({1, 2, 3}).op(ROLL), {2, 3, 1}},
      {"LT", Code().push({-1, 2}).op(LT).push({2, 2}).op(LT), {1, 0}},
      {"LTEQ", Code().push({2, 2}).op(LTEQ).push({3, 2}).op(LTEQ), {1, 0}},
      {"GT GTEQ", Code().push({3, -2}).op(GT).push({-2, -2}).op(GTEQ), {1, 1}},
      {"EQ NEQ", Code().push({5, 5}).op(EQ).push({5, 5}).op(NEQ), {1, 0}},
      {"AND OR NOT", Code().push({2, 0}).op(AND).push({2, 0}).op(OR).push({0}).op(NOT), {0, 1, 1}},
      {"ADD SUB", Code().push({-64, 100}).op(ADD).push({5, 70}).op(SUB), {36, -65}},
      {"DIV truncates", Code().push({64, 192}).op(DIV).push({-64, 192}).op(DIV), {21, -21}},
      {"MUL rounds", Code().push({64, 96}).op(MUL).push({3, 11}).op(MUL), {96, 1}},
      {"ABS NEG", Code().push({-5}).op(ABS).push({5}).op(NEG), {5, -5}},
      {"FLOOR", Code().push({100}).op(FLOOR).push({-100}).op(FLOOR), {64, -128}},
      {"CEILING", Code().push({100}).op(CEILING).push({-100}).op(CEILING), {128, -64}},
      {"MAX MIN", Code().push({-3, 4}).op(MAX).push({-3, 4}).op(MIN), {4, -3}},
      {"PUSHW sign-extends", Code{PUSHW + 1, 0xFF, 0xFF, 0x80, 0x00}, {-1, -32768}},
      {"NPUSHW", Code{NPUSHW, 2, 0x12, 0x34, 0xFE, 0xDC}, {0x1234, -292}},
      {"NPUSHB is unsigned", Code{NPUSHB, 2, 0xFF, 0x01}, {255, 1}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.code), 0) << c.what;
    EXPECT_EQ(Values(), c.expected) << c.what;
  }
}

// Results that do not fit wrap to 32 bits. INT_MAX squared, divided by 64 and rounded, is 2^56 -
// 2^26, whose low 32 bits are 0xFC000000. INT_MIN divided by -64, which is -1.0, is 2^31 and wraps
// back to INT_MIN.
TEST_F(InterpTest, ArithmeticAtTheLimitsWraps) {
  ASSERT_EQ(TT_Context_Load(exec, &face, &size), 0);
  struct Case {
    const char* what;
    uint8_t op;
    std::vector<int32_t> in;
    int32_t expected;
  } cases[] = {
      {"ADD wraps", ADD, {INT_MAX, 1}, INT_MIN},
      {"SUB wraps", SUB, {INT_MIN, 1}, INT_MAX},
      {"ABS of INT_MIN", ABS, {INT_MIN}, INT_MIN},
      {"NEG of INT_MIN", NEG, {INT_MIN}, INT_MIN},
      {"CEILING wraps", CEILING, {INT_MAX}, INT_MIN},
      {"FLOOR of INT_MIN", FLOOR, {INT_MIN}, INT_MIN},
      {"MUL keeps the low 32 bits", MUL, {INT_MAX, INT_MAX}, static_cast<int32_t>(0xFC000000u)},
      {"DIV of INT_MIN by -1", DIV, {INT_MIN, -64}, INT_MIN},
  };
  for (const Case& c : cases) {
    // Place the operands directly on the stack and run the single instruction.
    programs[2] = {c.op};
    TT_Set_Range(exec, 3, programs[2].data(), 1);
    TT_Goto_Range(exec, 3, 0);
    exec->call_top = 0;
    // A push instruction carries 16 bits per value at most, so operands such as INT_MAX cannot
    // come from the program.
    for (size_t i = 0; i < c.in.size(); i++) exec->stack[i] = c.in[i];
    exec->top = static_cast<OB_Int32>(c.in.size());
    ASSERT_EQ(KZ_TT_RunIns(exec), 0) << c.what;
    EXPECT_EQ(Top(), c.expected) << c.what;
  }
}

// ---- conditionals and jumps -----------------------------------------------------------

TEST_F(InterpTest, Conditionals) {
  // A skipped branch is walked instruction by instruction, with nested IF and EIF pairs counted,
  // so an inner ELSE does not end the outer skip and push data that looks like EIF is stepped
  // over. In "JMPR forward" the jump sits at offset 2 and 3 leads to offset 5, past the push of 1.
  // JROT and JROF take the condition from the top and the offset below it; any nonzero condition,
  // such as 7, is true.
  struct Case {
    const char* what;
    Code code;
    Vals expected;
  } cases[] = {
      {"IF true", Code().push({1}).op(IF).push({10}).op(ELSE).push({20}).op(EIF), {10}},
      {"IF false", Code().push({0}).op(IF).push({10}).op(ELSE).push({20}).op(EIF), {20}},
      {"IF false, no ELSE", Code().push({0}).op(IF).push({10}).op(EIF).push({30}), {30}},
      {"nested IF before the ELSE",
       Code()
           .push({0})
           .op(IF)
           .push({1})
           .op(IF)
           .push({10})
           .op(ELSE)
           .push({11})
           .op(EIF)
           .op(ELSE)
           .push({20})
           .op(EIF),
       {20}},
      {"ELSE skips nested pairs",
       Code().push({1}).op(IF).push({10}).op(ELSE).push({0}).op(IF).push({11}).op(EIF).op(EIF).push(
           {30}),
       {10, 30}},
      {"IF skips pushes holding opcode bytes",
       Code().push({0}).op(IF).raw({PUSHB + 1, EIF, ELSE}).op(EIF).push({5}),
       {5}},
      {"JMPR forward", Code().push({3}).op(JMPR).push({1}).push({2}), {2}},
      {"JROT taken", Code().push({3, 1}).op(JROT).push({1}).push({2}), {2}},
      {"JROT not taken", Code().push({4, 0}).op(JROT).push({1}), {1}},
      {"JROF taken", Code().push({3, 0}).op(JROF).push({1}).push({2}), {2}},
      {"JROF not taken", Code().push({4, 7}).op(JROF).push({1}), {1}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.code), 0) << c.what;
    EXPECT_EQ(Values(), c.expected) << c.what;
  }
}

// ---- definitions and calls ------------------------------------------------------------

TEST_F(InterpTest, FunctionsLiveInTheSize) {
  // fpgm defines function 2 (adds 1 to storage 0); prep and the glyph call it.
  Code fpgm = Code().push({2}).op(FDEF).push({0, 0}).op(RS).push({1}).ops({ADD, WS, ENDF});
  // The body pushes 0 twice: RS uses up one as the cell to read, and the other waits below for WS
  // as the cell to write.
  ASSERT_EQ(Run(fpgm, TT_CODERANGE_FONT), 0);
  EXPECT_EQ(size.num_function_defs, 1u);
  ASSERT_EQ(Run(Code().push({2}).op(CALL), TT_CODERANGE_CVT), 0);
  // LOOPCALL takes the function from the top and the count below it. One call from prep, three
  // here and one more from CALL bring the cell to 5.
  ASSERT_EQ(Run(Code().push({3, 2}).op(LOOPCALL).push({2}).op(CALL)), 0);
  EXPECT_EQ(storage[0], 5);
  // LOOPCALL with a count of 0 or less does nothing, but still checks the function.
  ASSERT_EQ(Run(Code().push({0, 2}).op(LOOPCALL).push({-1, 2}).op(LOOPCALL)), 0);
  EXPECT_EQ(storage[0], 5);
  EXPECT_EQ(Run(Code().push({1, 3}).op(LOOPCALL)), tttest::Level(OB_Err_Invalid_Reference));
  // Redefining reuses the entry.
  ASSERT_EQ(Run(Code().push({2}).ops({FDEF, ENDF}), TT_CODERANGE_CVT), 0);
  // The count stays at 1 while the entry now names the range of the new definition.
  EXPECT_EQ(size.num_function_defs, 1u);
  EXPECT_EQ(fdefs[0].range, TT_CODERANGE_CVT);
  // A function whose range was cleared cannot be entered.
  TT_Clear_Range(exec, TT_CODERANGE_CVT);
  // Run loads the context from the size again, so the cleared range has to be stored there first
  // or the load would bring the old one back.
  TT_Context_Store(exec, &size);
  EXPECT_EQ(Run(Code().push({2}).op(CALL)), tttest::Level(OB_Err_Invalid_CodeRange));
}

// Function 9 is defined first and 4 second, so they occupy entries 0 and 1 and neither number
// equals its index. A lookup that trusted the number as an index would miss both.
TEST_F(InterpTest, FunctionLookUp) {
  // Sparse numbers take the search path.
  ASSERT_EQ(Run(Code()
                    .push({9})
                    .op(FDEF)
                    .push({90})
                    .ops({ENDF})
                    .push({4})
                    .op(FDEF)
                    .push({40})
                    .op(ENDF)
                    .push({4})
                    .op(CALL)
                    .push({9})
                    .op(CALL)),
            0);
  EXPECT_EQ(Values(), (Vals{40, 90}));
  EXPECT_EQ(Run(Code().push({10}).op(CALL)),
            tttest::Level(OB_Err_Invalid_Reference));  // above the highest
  // 5 lies below the highest number, 9, so the refusal has to come from the search and not from
  // the range check.
  EXPECT_EQ(Run(Code().push({5}).op(CALL)),
            tttest::Level(OB_Err_Invalid_Reference));  // not defined
  // Entry 0 holds function 9, the first one defined. The context works on this same array, so the
  // change is seen by the next run.
  fdefs[0].active = 0;
  EXPECT_EQ(Run(Code().push({9}).op(CALL)), tttest::Level(OB_Err_Invalid_Reference));  // inactive
  // A full table refuses a new number.
  size.max_function_defs = 2;
  // Functions 9 and 4 fill both entries. The inactive one still counts as taken and is not reused
  // for number 1.
  EXPECT_EQ(Run(Code().push({1}).ops({FDEF, ENDF})), tttest::Level(OB_Err_Too_Many_Function_Defs));
}

// Both IDEFs are accepted and recorded, the one for DUP included, but a lookup happens only for
// opcodes without a built-in meaning.
TEST_F(InterpTest, InstructionDefinitions) {
  // IDEF gives undefined opcodes a body; defined opcodes keep their meaning.
  ASSERT_EQ(
      Run(Code().push({0x91}).op(IDEF).push({77}).op(ENDF).push({DUP}).op(IDEF).push({1}).op(ENDF),
          TT_CODERANGE_FONT),
      0);
  EXPECT_EQ(size.num_instruction_defs, 2u);
  // The highest opcode defined, though DUP was defined after it.
  EXPECT_EQ(size.max_ins, 0x91u);
  ASSERT_EQ(Run(Code{0x91}.push({5}).op(DUP)), 0);
  // 77 comes from the body given to 0x91. DUP still copies the 5; had its own IDEF been used, a 1
  // would stand on top.
  EXPECT_EQ(Values(), (Vals{77, 5, 5}));
  EXPECT_EQ(Run(Code{0x92}), tttest::Level(OB_Err_Invalid_Opcode));
}

}  // namespace
}  // namespace ttest

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
