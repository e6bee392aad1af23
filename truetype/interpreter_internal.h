// Internal interface of the bytecode interpreter: what the "truetype" driver's
// sizes and glyph loader call, and what the instruction files share.
#ifndef OMBREL_TRUETYPE_INTERPRETER_INTERNAL_H
#define OMBREL_TRUETYPE_INTERPRETER_INTERNAL_H

#include "engine/build_config.h"
#include "engine/fixed_point_internal.h"
#include "ombrel/errors.h"
#include "ombrel/truetype_interpreter.h"
#include "truetype/opcodes.h"

static_assert(OMBREL_HAS_BYTECODE_INTERPRETER == (ombrel::build::kHasBytecodeInterpreter ? 1 : 0),
              "the build configuration's interpreter switches disagree");

#if OMBREL_HAS_BYTECODE_INTERPRETER

// ---- for the driver: zones, contexts, ranges -------------------------------------

// Zero-fills the zone and allocates its arrays (zero-filled) for the given maxima.
OB_Error TT_Zone_New(OB_Memory memory, OB_UInt16 max_points, OB_Int16 max_contours,
                     TT_Point_Zone* zone);
void TT_Zone_Free(TT_Point_Zone* zone);

// The graphics state every program starts from.
void TT_Default_Graphics_State(TT_Hint_State* state);

void TT_Context_Free(TT_ExecContext exec);

// Takes the size's tables, metrics, graphics state, cvt, storage and twilight zone;
// grows the stack and the glyph program buffer to the face's maxima.
OB_Error TT_Context_Load(TT_ExecContext exec, TT_Face face, TT_Size size);
// Hands the definitions' counts, highest numbers and code ranges back to the size.
void TT_Context_Store(TT_ExecContext exec, TT_Size size);

void TT_Set_Range(TT_ExecContext exec, OB_Int32 range, OB_Byte* base, OB_Int32 size);
void TT_Clear_Range(TT_ExecContext exec, OB_Int32 range);
void TT_Goto_Range(TT_ExecContext exec, OB_Int32 range, OB_Int32 offset);

// Runs the glyph program of range 3 over the glyph zone with the face's entry.
OB_Error TT_Context_Run_Glyph(TT_ExecContext exec, TT_Interpreter run);

namespace tt {

// Work budgets of the driver's runs (work_budget.cpp). The font and control
// value program runs of a size get their own budgets; a glyph load starts with the
// floor and each of its glyph programs adds GlyphProgramBudget, so that a
// composite and its components share one budget. Never above the instruction
// limit.
OB_Int64 FontProgramBudget(SFNT_Face face, TT_Size size);
OB_Int64 ControlProgramBudget(SFNT_Face face, TT_Size size);
OB_Int64 GlyphLoadBudget();
OB_Int64 GlyphProgramBudget(const TT_Point_Zone& zone, OB_UInt32 program_size);
void StartWork(TT_ExecContext exec, OB_Int64 budget);  // work done back to 0
void AddWork(TT_ExecContext exec, OB_Int64 allowance);

}  // namespace tt

// ---- shared by the instruction files ------------------------------------------------

namespace tt {

constexpr OB_Int32 kOne14 = 0x4000;      // 1.0 in 2.14
constexpr OB_Int32 kOne30 = 0x40000000;  // 1.0 in 2.30

// Drop-out modes that SCANTYPE selects; other values turn drop-out control off.
enum ScanType : OB_Int32 {
  kScanDropoutsWithStubs = 0,
  kScanDropouts = 1,
  kScanSmartDropoutsWithStubs = 4,
  kScanSmartDropouts = 5,
};

// An index from the stack is valid for a zone or table of `count` entries.
inline bool InRange(OB_Int32 index, OB_UInt32 count) {
  return static_cast<OB_UInt32>(index) < count;
}

// A bad point, contour, zone, cvt or storage reference: an error only when
// pedantic; otherwise the instruction leaves that reference alone.
inline void BadReference(TT_ExecContext exec) {
  if (exec->pedantic_hinting) exec->error = OB_Err_Invalid_Reference;
}

inline OB_Vector Diff(const OB_Vector& a, const OB_Vector& b) {
  return OB_Vector{ob::WrapSub(a.x, b.x), ob::WrapSub(a.y, b.y)};
}

// ---- work budget --------------------------------------------------------------------

// Extra work units of a call, a repetition of a LOOPCALL body, an instruction
// definition's call and a backward jump: the control transfers loops are made of.
constexpr OB_Int64 kWorkPerTransfer = 4;

// Counts work beyond the instruction itself: the points an instruction walks,
// the instructions it skips, the definitions a call searches. The run loop
// compares the total with the budget after each instruction.
inline void ChargeWork(TT_ExecContext exec, OB_Int64 units) {
  if (units > 0) exec->work_done += units;
}

// Vectors, projections, moves and rounding (interpreter_state.cpp).
OB_Int32 Mul2Dot14(OB_Int32 a, OB_Int32 b);
OB_Int32 Dot2Dot14(OB_Int32 ax, OB_Int32 ay, OB_Int32 bx, OB_Int32 by);
void UpdateFunctions(TT_ExecContext exec);
void SetRoundFunction(TT_ExecContext exec);
void SetCvtFunctions(TT_ExecContext exec);
OB_Fixed CurrentRatio(TT_ExecContext exec);
OB_Int32 CurrentPpem(TT_ExecContext exec);
void SetSuperRound(TT_ExecContext exec, OB_Int32 grid_period, OB_Int32 selector);
OB_F26Dot6 RoundOff(TT_ExecContext exec, OB_F26Dot6 distance, OB_F26Dot6 compensation);
// Shift of a zp2 point by a displacement, on the axes the freedom vector uses.
void ShiftPoint(TT_ExecContext exec, OB_UInt16 point, OB_F26Dot6 dx, OB_F26Dot6 dy, bool touch);

// Run-loop helpers (interpreter.cpp).
bool SkipInstruction(TT_ExecContext exec);  // false: error set
OB_Error JumpToRange(TT_ExecContext exec, OB_Int32 range, OB_Int32 offset);
OB_Int32 FetchWord(TT_ExecContext exec);

// Instruction groups: each runs the current opcode with its arguments at `args`.
void RunStateInstruction(TT_ExecContext exec, OB_Int32* args);  // interpreter_state.cpp
void RunFlowInstruction(TT_ExecContext exec, OB_Int32* args);   // interpreter_flow.cpp
void RunPointInstruction(TT_ExecContext exec, OB_Int32* args);  // interpreter_points.cpp
void UnknownInstruction(TT_ExecContext exec);                   // interpreter_flow.cpp

// Which group runs an opcode (lengths and stack effects: truetype/opcodes.h).
enum Group : OB_Byte { kUndefined, kState, kFlow, kPoints };
extern const OB_Byte kGroup[256];

}  // namespace tt

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER

#endif
