// Bytecode interpreter: the execution context, its loading from a size, code
// ranges, the decode tables and the run loop.
#include "truetype/interpreter_internal.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

#include "engine/byte_view.h"
#include "engine/memory.h"
#include "truetype/driver.h"
#include "truetype/level_errors.h"

namespace tt {
namespace {

// Graphics state, vectors and rounding.
constexpr bool IsStateOpcode(int op) {
  // The gaps matter: 0x0F is left to IsPointOpcode, while 0x1B and 0x1C match neither test and so
  // count as control flow in MakeGroups.
  if (op <= 0x0E || (op >= 0x10 && op <= 0x1A) || (op >= 0x1D && op <= 0x1F)) return true;
  if (op >= 0x68 && op <= 0x6F) return true;
  switch (op) {
    case 0x3D:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x56:
    case 0x57:
    case 0x5E:
    case 0x5F:
    case 0x76:
    case 0x77:
    case 0x7A:
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F:
    case 0x85:
    case 0x86:
    case 0x87:
    case 0x88:
    case 0x8D:
    case 0x8E:
      return true;
    default:
      return false;
  }
}

// Instructions that measure or move points.
constexpr bool IsPointOpcode(int op) {
  // The top quarter of the opcode space, 64 codes, holds only MDRP and MIRP with their flag bits,
  // so one comparison covers it.
  if (op >= 0xC0) return true;
  if (op >= 0x2E && op <= 0x3C && op != 0x3D) return true;
  if (op >= 0x73 && op <= 0x75) return true;
  switch (op) {
    case 0x0F:
    case 0x27:
    case 0x29:
    case 0x3E:
    case 0x3F:
    case 0x46:
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x5D:
    case 0x71:
    case 0x72:
    case 0x80:
    case 0x81:
    case 0x82:
      return true;
    default:
      return false;
  }
}

// Builds the dispatch table at compile time; the struct is there because a function cannot return
// a bare array. The order of tests decides: undefined opcodes are sorted out first, then state,
// then points. A defined opcode that neither list names becomes kFlow without any diagnostic, so a
// new state or point instruction must be added to its list.
constexpr auto MakeGroups() {
  struct Table {
    OB_Byte v[256];
  } t{};
  for (int op = 0; op < 256; op++)
    t.v[op] = !IsDefined(static_cast<OB_Byte>(op)) ? kUndefined
              : IsStateOpcode(op)                  ? kState
              : IsPointOpcode(op)                  ? kPoints
                                                   : kFlow;
  return t;
}

constexpr auto kGroups = MakeGroups();

}  // namespace

// Each ROW spells out four consecutive entries, so ROW(0x1C) covers 0x1C to 0x1F and the 64 rows
// fill all 256 slots. The run loop indexes this with the raw opcode byte and needs no range check.
const OB_Byte kGroup[256] = {
#define ROW(i) kGroups.v[i], kGroups.v[i + 1], kGroups.v[i + 2], kGroups.v[i + 3]
    ROW(0x00), ROW(0x04), ROW(0x08), ROW(0x0C), ROW(0x10), ROW(0x14), ROW(0x18), ROW(0x1C),
    ROW(0x20), ROW(0x24), ROW(0x28), ROW(0x2C), ROW(0x30), ROW(0x34), ROW(0x38), ROW(0x3C),
    ROW(0x40), ROW(0x44), ROW(0x48), ROW(0x4C), ROW(0x50), ROW(0x54), ROW(0x58), ROW(0x5C),
    ROW(0x60), ROW(0x64), ROW(0x68), ROW(0x6C), ROW(0x70), ROW(0x74), ROW(0x78), ROW(0x7C),
    ROW(0x80), ROW(0x84), ROW(0x88), ROW(0x8C), ROW(0x90), ROW(0x94), ROW(0x98), ROW(0x9C),
    ROW(0xA0), ROW(0xA4), ROW(0xA8), ROW(0xAC), ROW(0xB0), ROW(0xB4), ROW(0xB8), ROW(0xBC),
    ROW(0xC0), ROW(0xC4), ROW(0xC8), ROW(0xCC), ROW(0xD0), ROW(0xD4), ROW(0xD8), ROW(0xDC),
    ROW(0xE0), ROW(0xE4), ROW(0xE8), ROW(0xEC), ROW(0xF0), ROW(0xF4), ROW(0xF8), ROW(0xFC),
#undef ROW
};

namespace {

// Length of the instruction at IP, with its inline data; 0 when the count byte
// of NPUSHB/NPUSHW or the instruction itself runs past the end of the range.
OB_Int32 InstructionLength(TT_ExecContext exec) {
  const OB_Int32 ip = exec->IP;  // inside the range
  const OB_UInt32 length =
      tt::InstructionLength(exec->code + ip, static_cast<OB_UInt64>(exec->code_size - ip));
  // The sum is taken in 64 bits so it cannot wrap. An instruction may end exactly at the end of
  // the code: with IP 10 and code_size 12, length 2 passes and length 3 yields 0.
  if (!length || static_cast<OB_Int64>(ip) + length > exec->code_size) return 0;
  return static_cast<OB_Int32>(length);
}

// Values the loop cannot run on: a host-filled context that does not hold together.
bool ContextIsUsable(TT_ExecContext exec) {
  // The loop relies on these conditions instead of testing them at each step. A null array is
  // accepted as long as its size is zero.
  if (exec->top < 0 || static_cast<OB_UInt32>(exec->top) > exec->stack_size) return false;
  // Stack indexes such as top and args are signed 32-bit values, hence the upper limit on the
  // size.
  if (exec->stack_size > 0x7FFFFFFF || (exec->stack_size && !exec->stack)) return false;
  if (exec->call_size < 0 || exec->call_top < 0 || exec->call_top > exec->call_size) return false;
  if (exec->call_size && !exec->call_stack) return false;
  if (exec->code_size < 0 || (exec->code_size && !exec->code)) return false;
  if (exec->cvt_size && !exec->cvt) return false;
  if (exec->storage_size && !exec->storage) return false;
  if (exec->num_function_defs > exec->max_function_defs ||
      (exec->max_function_defs && !exec->function_defs))
    return false;
  if (exec->num_instruction_defs > exec->max_instruction_defs ||
      (exec->max_instruction_defs && !exec->instruction_defs))
    return false;
  if (exec->GS.loop < 0) return false;
  if (exec->GS.round_state < TT_ROUND_TO_HALF_GRID || exec->GS.round_state > TT_ROUND_SUPER_45)
    return false;
  return true;
}

// Stores the same level-adjusted code that it returns, so exec->error and the run's result agree
// on each exit that goes through here.
OB_Error Finish(TT_ExecContext exec, OB_Error error) {
  exec->error = tt::LevelError(error);
  return exec->error;
}

// Grows only, never shrinks. On failure *block and *capacity keep their old values, so the caller
// can store the block back before it looks at the error.
OB_Error GrowBuffer(OB_Memory memory, OB_UInt32 needed, OB_UInt32* capacity, void** block,
                    OB_Int32 item_size) {
  if (*capacity >= needed) return OB_Err_Ok;
  OB_Error error = 0;
  void* grown = OB_Memory_ResizeArray(memory, item_size, static_cast<OB_Int32>(*capacity),
                                      static_cast<OB_Int32>(needed), *block, &error);
  if (error) return error;
  *block = grown;
  *capacity = needed;
  return OB_Err_Ok;
}

}  // namespace

// Steps over the current instruction without running it and decodes the next one. exec->length
// must still describe the instruction at IP; adding it passes over inline push data, whose bytes
// would otherwise be taken for opcodes.
bool SkipInstruction(TT_ExecContext exec) {
  OB_Int64 ip = static_cast<OB_Int64>(exec->IP) + exec->length;
  if (ip >= exec->code_size) {
    exec->error = OB_Err_Code_Overflow;
    return false;
  }
  // IP moves before the new instruction is measured, so after a failure below it points at the
  // truncated instruction, while opcode and length still describe the previous one.
  exec->IP = static_cast<OB_Int32>(ip);
  OB_Int32 length = InstructionLength(exec);
  if (!length) {
    exec->error = OB_Err_Code_Overflow;
    return false;
  }
  exec->opcode = exec->code[exec->IP];
  exec->length = length;
  return true;
}

// All checks come before the first assignment, so a refused jump leaves the current position
// untouched. Ranges are numbered from 1 and the array from 0.
OB_Error JumpToRange(TT_ExecContext exec, OB_Int32 range, OB_Int32 offset) {
  if (range < TT_CODERANGE_FONT || range > TT_CODERANGE_GLYPH) return OB_Err_Bad_Argument;
  const TT_Code_Range& r = exec->code_ranges[range - 1];
  if (!r.base) return OB_Err_Invalid_CodeRange;
  // An offset equal to the size is allowed: it is the end of the code, which the run loop handles
  // as such.
  if (offset < 0 || offset > r.size) return OB_Err_Code_Overflow;
  exec->cur_range = range;
  exec->code = r.base;
  exec->code_size = r.size;
  exec->IP = offset;
  return OB_Err_Ok;
}

// Advances first and then reads behind itself: from IP 5 it moves to 7 and returns bytes 5 and 6
// as an unsigned big-endian value. Both bytes must already be known to lie inside the range.
OB_Int32 FetchWord(TT_ExecContext exec) {
  exec->IP += 2;
  return ob::PeekU16(exec->code + exec->IP - 2);
}

}  // namespace tt

// ---- zones ----------------------------------------------------------------------------

OB_Error TT_Zone_New(OB_Memory memory, OB_UInt16 max_points, OB_Int16 max_contours,
                     TT_Point_Zone* zone) {
  *zone = TT_Point_Zone{};
  // Set before the first allocation because TT_Zone_Free does nothing for a zone without a memory
  // handle, and the failure path below depends on it.
  zone->memory = memory;
  OB_Error error = 0;
  zone->org = ob::NewArray<OB_Vector>(memory, max_points, &error);
  if (!error) zone->cur = ob::NewArray<OB_Vector>(memory, max_points, &error);
  if (!error) zone->orus = ob::NewArray<OB_Vector>(memory, max_points, &error);
  if (!error) zone->tags = ob::NewArray<OB_Byte>(memory, max_points, &error);
  // With no contours requested, the array stays null and that is not an error.
  if (!error && max_contours > 0)
    zone->contours = ob::NewArray<OB_UInt16>(memory, max_contours, &error);
  if (error) {
    TT_Zone_Free(zone);
    return error;
  }
  // The limits are published only once each array exists.
  zone->max_points = max_points;
  zone->max_contours = max_contours;
  return OB_Err_Ok;
}

// A null memory handle marks a zone that was never allocated or is already freed, so a repeated
// call returns at once. It is therefore cleared last.
void TT_Zone_Free(TT_Point_Zone* zone) {
  OB_Memory memory = zone->memory;
  if (!memory) return;
  ob::Free(memory, zone->contours);
  ob::Free(memory, zone->tags);
  ob::Free(memory, zone->orus);
  ob::Free(memory, zone->cur);
  ob::Free(memory, zone->org);
  zone->max_points = zone->n_points = 0;
  zone->max_contours = zone->n_contours = 0;
  zone->memory = nullptr;
}

void TT_Default_Graphics_State(TT_Hint_State* state) {
  *state = TT_Hint_State{};
  // All three vectors start along the x axis.
  state->dual_vector = state->projection_vector = state->freedom_vector =
      TT_UnitVector{tt::kOne14, 0};
  state->loop = 1;
  // Distances are in 26.6 pixels: 64 is one whole pixel, and the cut-in of 68 below is 1 1/16
  // pixels.
  state->minimum_distance = 64;
  state->round_state = TT_ROUND_TO_GRID;
  state->auto_flip = 1;
  state->control_value_cutin = 68;
  state->delta_base = 9;
  state->delta_shift = 3;
  // Zone 1 is the glyph's own zone; zone 0 would be the twilight zone.
  state->gep0 = state->gep1 = state->gep2 = 1;
  state->period = 64;
}

// ---- contexts --------------------------------------------------------------------------

TT_ExecContext KZ_TT_New_Context(TT_Driver driver) {
  if (!driver) return nullptr;
  // One context serves the whole driver and is created on first use. Whoever needs it must load it
  // again with TT_Context_Load, since another size may have used it in between.
  if (driver->context) return driver->context;
  OB_Memory memory = driver->root.root.memory;
  OB_Error error = 0;
  TT_ExecContext exec = ob::New<TT_ExecContextRec>(memory, &error);
  if (error) return nullptr;
  exec->memory = memory;
  exec->call_stack = ob::NewArray<TT_Call_Record>(memory, TT_CALL_STACK_SIZE, &error);
  // The driver has not been given the context yet, so freeing it here leaves no dangling pointer.
  // The value stack and the glyph program buffer are not allocated here; TT_Context_Load sizes
  // them by the face.
  if (error) {
    OB_Memory_Free(memory, exec);
    return nullptr;
  }
  exec->call_size = TT_CALL_STACK_SIZE;
  driver->context = exec;
  return exec;
}

OB_Error TT_Driver_Init_Context(TT_Driver driver) {
  driver->context = KZ_TT_New_Context(driver);
  return driver->context ? OB_Err_Ok : OB_Err_Could_Not_Find_Context;
}

void TT_Driver_Done_Context(TT_Driver driver) {
  if (!driver->context) return;
  TT_Context_Free(driver->context);
  // Without this, KZ_TT_New_Context would hand out the freed context again.
  driver->context = nullptr;
}

// Frees just the buffers the context allocated itself. The control values, storage, definitions
// and twilight points were borrowed from a size and are left alone.
void TT_Context_Free(TT_ExecContext exec) {
  if (!exec) return;
  OB_Memory memory = exec->memory;
  ob::Free(memory, exec->stack);
  ob::Free(memory, exec->call_stack);
  ob::Free(memory, exec->glyph_ins);
  OB_Memory_Free(memory, exec);
}

// Points the context at a size and face. Control values, storage and definitions are shared by
// pointer, so programs write straight into the size's arrays. Graphics state, metrics, counts and
// code ranges are copies, and changes to them stay in the context until someone copies them back.
// Either argument may be null, which skips its part.
OB_Error TT_Context_Load(TT_ExecContext exec, TT_Face face, TT_Size size) {
  exec->face = face;
  exec->size = size;
  if (size) {
    exec->num_function_defs = size->num_function_defs;
    exec->max_function_defs = size->max_function_defs;
    exec->function_defs = size->function_defs;
    exec->num_instruction_defs = size->num_instruction_defs;
    exec->max_instruction_defs = size->max_instruction_defs;
    exec->instruction_defs = size->instruction_defs;
    exec->metrics = size->metrics;
    exec->tt_metrics = size->ttmetrics;
    exec->max_func = size->max_func;
    exec->max_ins = size->max_ins;
    for (int i = 0; i < TT_MAX_CODE_RANGES; i++) exec->code_ranges[i] = size->code_ranges[i];
    exec->GS = size->GS;
    exec->cvt_size = size->cvt_size;
    exec->cvt = size->cvt;
    exec->storage_size = size->storage_size;
    exec->storage = size->storage;
    exec->twilight = size->twilight;
  }
  if (face) {
    const TT_MaxProfile& maxp = face->max_profile;
    void* block = exec->stack;
    // A face declaring 256 stack elements gets 288. The buffer may already be larger from an
    // earlier face, and stack_size then keeps the larger value.
    OB_Error error = tt::GrowBuffer(exec->memory, maxp.maxStackElements + 32u, &exec->stack_size,
                                    &block, static_cast<OB_Int32>(sizeof(OB_Int32)));
    exec->stack = static_cast<OB_Int32*>(block);
    if (error) return error;
    block = exec->glyph_ins;
    error = tt::GrowBuffer(exec->memory, maxp.maxSizeOfInstructions, &exec->glyph_size, &block, 1);
    exec->glyph_ins = static_cast<OB_Byte*>(block);
    if (error) return error;
  }
  // Only the counts are reset: the zones stay empty until the caller assigns exec->pts, as
  // RunGlyphProgram does before it runs.
  exec->pts.n_points = 0;
  exec->pts.n_contours = 0;
  exec->zp0 = exec->zp1 = exec->zp2 = exec->pts;
  exec->single_step = 0;
  return OB_Err_Ok;
}

// Copies back what a program may have changed in the context's own copies. Control values and
// storage need no copying because they are shared, and the graphics state is not stored here, so a
// caller that wants it kept must take it from exec->GS.
void TT_Context_Store(TT_ExecContext exec, TT_Size size) {
  size->num_function_defs = exec->num_function_defs;
  size->num_instruction_defs = exec->num_instruction_defs;
  size->max_func = exec->max_func;
  size->max_ins = exec->max_ins;
  for (int i = 0; i < TT_MAX_CODE_RANGES; i++) size->code_ranges[i] = exec->code_ranges[i];
}

// Keeps the pointer, not a copy of the code, so the bytes must outlive each run over this range.
void TT_Set_Range(TT_ExecContext exec, OB_Int32 range, OB_Byte* base, OB_Int32 size) {
  exec->code_ranges[range - 1] = TT_Code_Range{base, size};
}

void TT_Clear_Range(TT_ExecContext exec, OB_Int32 range) {
  // A null base is what makes JumpToRange refuse the range.
  exec->code_ranges[range - 1] = TT_Code_Range{nullptr, 0};
}

// The unchecked counterpart of JumpToRange: range and offset must be valid already.
void TT_Goto_Range(TT_ExecContext exec, OB_Int32 range, OB_Int32 offset) {
  const TT_Code_Range& r = exec->code_ranges[range - 1];
  exec->cur_range = range;
  exec->code = r.base;
  exec->code_size = r.size;
  exec->IP = offset;
}

// The glyph range and exec->pts must be set before this call. Vectors, zone pointers, rounding and
// loop count are reset for each glyph, while the rest of exec->GS, such as the cut-in and minimum
// distance, carries over from what the caller put there.
OB_Error TT_Context_Run_Glyph(TT_ExecContext exec, TT_Interpreter run) {
  TT_Goto_Range(exec, TT_CODERANGE_GLYPH, 0);
  exec->zp0 = exec->zp1 = exec->zp2 = exec->pts;
  exec->GS.gep0 = exec->GS.gep1 = exec->GS.gep2 = 1;
  exec->GS.projection_vector = exec->GS.freedom_vector = exec->GS.dual_vector =
      TT_UnitVector{tt::kOne14, 0};
  exec->GS.round_state = TT_ROUND_TO_GRID;
  exec->GS.loop = 1;
  exec->top = 0;
  exec->call_top = 0;
  // A null run selects the built-in interpreter.
  return (run ? run : KZ_TT_RunIns)(exec);
}

// ---- the run loop --------------------------------------------------------------------

OB_Error KZ_TT_RunIns(TT_ExecContext exec) {
  using namespace tt;
  if (!exec) return OB_Err_Invalid_Argument;
  if (!ContextIsUsable(exec)) return Finish(exec, OB_Err_Invalid_Argument);

  // The function choices and rounding values held outside GS are derived again here, because GS
  // may have been replaced as a whole since the last run.
  SetCvtFunctions(exec);
  exec->tt_metrics.ratio = 0;
  UpdateFunctions(exec);
  exec->period = exec->GS.period;
  exec->phase = exec->GS.phase;
  exec->threshold = exec->GS.threshold;
  SetRoundFunction(exec);

  long executed = 0;
  for (;;) {
    if (exec->IP < 0) return Finish(exec, OB_Err_Code_Overflow);
    // Reaching the end is a normal finish only outside any call; inside a called function it means
    // the function never returned. An empty range succeeds at once.
    if (exec->IP >= exec->code_size)
      return Finish(exec, exec->call_top == 0 ? OB_Err_Ok : OB_Err_Code_Overflow);

    OB_Byte opcode = exec->code[exec->IP];
    exec->opcode = opcode;
    OB_Int32 length = InstructionLength(exec);
    if (!length) return Finish(exec, OB_Err_Code_Overflow);
    exec->length = length;

    const Opcode& entry = kOpcodes[opcode];
    // With top 5, an instruction that pops 2 and pushes 1 gets args 3 and new_top 4: its operands
    // are args[0] and args[1], and its result goes to args[0].
    exec->args = exec->top - entry.pops;
    if (exec->args < 0) return Finish(exec, OB_Err_Too_Few_Arguments);
    exec->new_top = exec->args + entry.pushes;
    if (static_cast<OB_UInt32>(exec->new_top) > exec->stack_size)
      return Finish(exec, OB_Err_Stack_Overflow);

    // A handler that sets IP itself clears this, so that the length is not added on top of the
    // jump.
    exec->step_ins = 1;
    exec->error = 0;
    OB_Int32* args = exec->stack + exec->args;
    switch (kGroup[opcode]) {
      case kState:
        RunStateInstruction(exec, args);
        break;
      case kFlow:
        RunFlowInstruction(exec, args);
        break;
      case kPoints:
        RunPointInstruction(exec, args);
        break;
      default:
        UnknownInstruction(exec);
        break;
    }
    if (exec->error) return Finish(exec, exec->error);

    // Committed only after the handler succeeded, and read back from the context so that a
    // handler's own change to new_top counts.
    exec->top = exec->new_top;
    if (exec->step_ins) exec->IP += exec->length;
    // This count is local and starts again with each run, whereas work_done lives in the context
    // and adds up across runs.
    if (++executed > TT_MAX_INSTRUCTIONS_PER_RUN) return Finish(exec, OB_Err_Execution_Too_Long);
    // The budget bounds work where the instruction count does not: point
    // instructions over whole zones, skips, loops.
    exec->work_done++;
    // A budget of zero or less means no limit.
    if (exec->work_budget > 0 && exec->work_done > exec->work_budget)
      return Finish(exec, OB_Err_Execution_Too_Long);

    if (exec->IP < exec->code_size) {
      // IP and top are already advanced, so the next call goes on with the following instruction.
      if (exec->single_step) return Finish(exec, OB_Err_Ok);
    } else {
      return Finish(exec, exec->call_top == 0 ? OB_Err_Ok : OB_Err_Code_Overflow);
    }
  }
}

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
