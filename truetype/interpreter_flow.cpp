// Bytecode interpreter: pushes, stack operations, arithmetic, storage and cvt
// access, conditionals and jumps, function and instruction definitions and calls.
#include "truetype/interpreter_internal.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

#include <string.h>

namespace tt {
namespace {

// ---- pushes -------------------------------------------------------------------------

// Room for n more values on the stack.
bool RoomFor(TT_ExecContext exec, OB_Int32 n) {
  if (static_cast<OB_Int64>(n) > static_cast<OB_Int64>(exec->stack_size) - exec->top) {
    exec->error = OB_Err_Stack_Overflow;
    return false;
  }
  return true;
}

void PushBytes(TT_ExecContext exec, OB_Int32 n, OB_Int32 first) {
  OB_Int32* out = exec->stack + exec->args;
  for (OB_Int32 i = 0; i < n; i++) out[i] = exec->code[first + i];
}

void PushWords(TT_ExecContext exec, OB_Int32 n) {
  OB_Int32* out = exec->stack + exec->args;
  for (OB_Int32 i = 0; i < n; i++) out[i] = static_cast<OB_Int16>(FetchWord(exec));
  exec->step_ins = 0;
}

void Push(TT_ExecContext exec, OB_Byte op) {
  switch (op) {
    case kOpNPUSHB: {
      OB_Int32 n = exec->code[exec->IP + 1];
      if (!RoomFor(exec, n)) return;
      ChargeWork(exec, n);
      PushBytes(exec, n, exec->IP + 2);
      exec->new_top += n;
      return;
    }
    case kOpNPUSHW: {
      OB_Int32 n = exec->code[exec->IP + 1];
      if (!RoomFor(exec, n)) return;
      ChargeWork(exec, n);
      exec->IP += 2;
      PushWords(exec, n);
      exec->new_top += n;
      return;
    }
    default:
      if (op < kOpPUSHW) {  // PUSHB[k]
        PushBytes(exec, op - kOpPUSHB + 1, exec->IP + 1);
      } else {  // PUSHW[k]
        exec->IP += 1;
        PushWords(exec, op - kOpPUSHW + 1);
      }
      return;
  }
}

// ---- stack ----------------------------------------------------------------------------

// CINDEX and MINDEX: k must name a value below the index argument.
bool ValidIndex(TT_ExecContext exec, OB_Int32 k) {
  if (k < 1 || k > exec->args) {
    exec->error = OB_Err_Invalid_Reference;
    return false;
  }
  return true;
}

// ---- conditionals ------------------------------------------------------------------------

// Skips forward to the ELSE or EIF that matches the IF just run (stop_at_else) or
// to the EIF that closes the ELSE just met. IP is left on it.
void SkipConditional(TT_ExecContext exec, bool stop_at_else) {
  OB_Int32 depth = 1;
  while (SkipInstruction(exec)) {
    ChargeWork(exec, 1);
    OB_Byte op = exec->opcode;
    if (op == kOpIF) {
      depth++;
    } else if (op == kOpELSE) {
      if (stop_at_else && depth == 1) return;
    } else if (op == kOpEIF) {
      if (--depth == 0) return;
    }
  }
}

void Jump(TT_ExecContext exec, OB_Int32 offset) {
  OB_Int64 target = static_cast<OB_Int64>(exec->IP) + offset;
  if (target < 0) {
    exec->error = OB_Err_Code_Overflow;
    return;
  }
  if (offset <= 0) ChargeWork(exec, kWorkPerTransfer);  // a loop goes round
  exec->IP = target > exec->code_size ? exec->code_size : static_cast<OB_Int32>(target);
  exec->step_ins = 0;
}

// ---- definitions ------------------------------------------------------------------------

// The definition with that number, or null; the search is charged as work.
TT_Def_Record* FindDefinition(TT_ExecContext exec, TT_Def_Record* defs, OB_UInt32 count,
                              OB_UInt32 number) {
  for (OB_UInt32 i = 0; i < count; i++)
    if (defs[i].opc == number) {
      ChargeWork(exec, i);
      return &defs[i];
    }
  ChargeWork(exec, count);
  return nullptr;
}

// FDEF and IDEF: record the definition, then skip its body up to ENDF.
void Define(TT_ExecContext exec, OB_UInt32 number, bool function) {
  OB_UInt32& count = function ? exec->num_function_defs : exec->num_instruction_defs;
  OB_UInt32 max = function ? exec->max_function_defs : exec->max_instruction_defs;
  TT_Def_Record* defs = function ? exec->function_defs : exec->instruction_defs;
  OB_Error full = function ? OB_Err_Too_Many_Function_Defs : OB_Err_Too_Many_Instruction_Defs;
  if (number > (function ? 0xFFFFu : 0xFFu)) {
    exec->error = full;
    return;
  }
  TT_Def_Record* def = FindDefinition(exec, defs, count, number);
  if (!def) {
    if (count >= max || !defs) {
      exec->error = full;
      return;
    }
    def = &defs[count++];
  }
  def->range = exec->cur_range;
  def->start = exec->IP + 1;
  def->opc = function ? number : static_cast<OB_Byte>(number);
  def->active = 1;
  OB_UInt32& highest = function ? exec->max_func : exec->max_ins;
  if (number > highest) highest = number;

  while (SkipInstruction(exec)) {
    ChargeWork(exec, 1);
    if (exec->opcode == kOpFDEF || exec->opcode == kOpIDEF) {
      exec->error = OB_Err_Nested_DEFS;
      return;
    }
    if (exec->opcode == kOpENDF) return;
  }
}

// Enters a definition body `count` times; the caller resumes after IP + 1.
void Enter(TT_ExecContext exec, const TT_Def_Record* def, OB_Int32 count) {
  if (exec->call_top >= exec->call_size) {
    exec->error = OB_Err_Stack_Overflow;
    return;
  }
  TT_Call_Record& rec = exec->call_stack[exec->call_top];
  rec.caller_range = exec->cur_range;
  rec.caller_ip = exec->IP + 1;
  rec.count = count;
  rec.restart = def->start;
  OB_Error error = JumpToRange(exec, def->range, def->start);
  if (error) {
    exec->error = error;
    return;
  }
  exec->call_top++;
  exec->step_ins = 0;
  ChargeWork(exec, kWorkPerTransfer);
}

// CALL and LOOPCALL: the active function numbered f, or null with the error set.
const TT_Def_Record* LookUpFunction(TT_ExecContext exec, OB_UInt32 f) {
  const TT_Def_Record* def = nullptr;
  if (f <= exec->max_func && exec->function_defs) {
    if (exec->num_function_defs == exec->max_func + 1 && f < exec->num_function_defs &&
        exec->function_defs[f].opc == f)
      def = &exec->function_defs[f];
    else
      def = FindDefinition(exec, exec->function_defs, exec->num_function_defs, f);
  }
  if (!def || !def->active) {
    exec->error = OB_Err_Invalid_Reference;
    return nullptr;
  }
  return def;
}

void EndDefinition(TT_ExecContext exec) {
  if (exec->call_top <= 0) {
    exec->error = OB_Err_ENDF_In_Exec_Stream;
    return;
  }
  TT_Call_Record& rec = exec->call_stack[exec->call_top - 1];
  rec.count--;
  exec->step_ins = 0;
  if (rec.count > 0) {
    exec->IP = rec.restart;
    ChargeWork(exec, kWorkPerTransfer);
    return;
  }
  exec->call_top--;
  OB_Error error = JumpToRange(exec, rec.caller_range, rec.caller_ip);
  if (error) exec->error = error;
}

// ---- storage and cvt -------------------------------------------------------------------

void ReadIndexed(TT_ExecContext exec, OB_Int32* args, bool cvt) {
  OB_Int32 i = args[0];
  if (!InRange(i, cvt ? exec->cvt_size : exec->storage_size)) {
    BadReference(exec);
    args[0] = 0;
    return;
  }
  args[0] = cvt ? exec->func_read_cvt(exec, static_cast<OB_UInt32>(i)) : exec->storage[i];
}

}  // namespace

void UnknownInstruction(TT_ExecContext exec) {
  for (OB_UInt32 i = 0; i < exec->num_instruction_defs && exec->instruction_defs; i++) {
    const TT_Def_Record& def = exec->instruction_defs[i];
    ChargeWork(exec, 1);
    if (def.active && def.opc == exec->opcode) {
      Enter(exec, &def, 1);
      return;
    }
  }
  exec->error = OB_Err_Invalid_Opcode;
}

void RunFlowInstruction(TT_ExecContext exec, OB_Int32* args) {
  OB_Byte op = exec->opcode;
  switch (op) {
    // stack
    case 0x20:
      args[1] = args[0];
      break;  // DUP
    case 0x21:
      break;  // POP
    case 0x22:
      exec->new_top = 0;
      break;      // CLEAR
    case 0x23: {  // SWAP
      OB_Int32 t = args[0];
      args[0] = args[1];
      args[1] = t;
      break;
    }
    case 0x24:
      args[0] = exec->top;
      break;    // DEPTH
    case 0x25:  // CINDEX
      if (ValidIndex(exec, args[0])) args[0] = exec->stack[exec->args - args[0]];
      break;
    case 0x26: {  // MINDEX
      OB_Int32 k = args[0];
      if (!ValidIndex(exec, k)) break;
      ChargeWork(exec, k);
      OB_Int32* from = exec->stack + exec->args - k;
      OB_Int32 v = *from;
      memmove(from, from + 1, static_cast<size_t>(k - 1) * sizeof(OB_Int32));
      exec->stack[exec->args - 1] = v;
      break;
    }
    case 0x8A: {  // ROLL: (a, b, c) -> (b, c, a)
      OB_Int32 a = args[0];
      args[0] = args[1];
      args[1] = args[2];
      args[2] = a;
      break;
    }

    // comparisons and logic
    case 0x50:
      args[0] = args[0] < args[1];
      break;  // LT
    case 0x51:
      args[0] = args[0] <= args[1];
      break;  // LTEQ
    case 0x52:
      args[0] = args[0] > args[1];
      break;  // GT
    case 0x53:
      args[0] = args[0] >= args[1];
      break;  // GTEQ
    case 0x54:
      args[0] = args[0] == args[1];
      break;  // EQ
    case 0x55:
      args[0] = args[0] != args[1];
      break;  // NEQ
    case 0x5A:
      args[0] = args[0] && args[1];
      break;  // AND
    case 0x5B:
      args[0] = args[0] || args[1];
      break;  // OR
    case 0x5C:
      args[0] = !args[0];
      break;  // NOT

    // arithmetic
    case 0x60:
      args[0] = ob::WrapAdd(args[0], args[1]);
      break;  // ADD
    case 0x61:
      args[0] = ob::WrapSub(args[0], args[1]);
      break;    // SUB
    case 0x62:  // DIV
      if (args[1] == 0)
        exec->error = OB_Err_Divide_By_Zero;
      else
        args[0] = OB_MulDiv_Truncate(args[0], 64, args[1]);
      break;
    case 0x63:
      // Keeps the low 32 bits at every level (the legacy MulDiv saturates).
      args[0] = OB_MulDiv_Wrapping(args[0], args[1], 64);
      break;  // MUL
    case 0x64:
      args[0] = args[0] < 0 ? ob::WrapNeg(args[0]) : args[0];
      break;  // ABS
    case 0x65:
      args[0] = ob::WrapNeg(args[0]);
      break;  // NEG
    case 0x66:
      args[0] &= ~63;
      break;  // FLOOR
    case 0x67:
      args[0] = ob::WrapAdd(args[0], 63) & ~63;
      break;  // CEILING
    case 0x8B:
      args[0] = args[0] > args[1] ? args[0] : args[1];
      break;  // MAX
    case 0x8C:
      args[0] = args[0] < args[1] ? args[0] : args[1];
      break;  // MIN

    // storage and cvt
    case 0x42:  // WS
      if (InRange(args[0], exec->storage_size))
        exec->storage[args[0]] = args[1];
      else
        BadReference(exec);
      break;
    case 0x43:
      ReadIndexed(exec, args, false);
      break;    // RS
    case 0x44:  // WCVTP
      if (InRange(args[0], exec->cvt_size))
        exec->func_write_cvt(exec, static_cast<OB_UInt32>(args[0]), args[1]);
      else
        BadReference(exec);
      break;
    case 0x45:
      ReadIndexed(exec, args, true);
      break;    // RCVT
    case 0x70:  // WCVTF
      if (InRange(args[0], exec->cvt_size))
        exec->cvt[args[0]] = KZ_OB_MulFix(args[1], exec->tt_metrics.scale);
      else
        BadReference(exec);
      break;

    // conditionals and jumps
    case 0x58:  // IF
      if (args[0] == 0) SkipConditional(exec, true);
      break;
    case 0x1B:  // ELSE
      SkipConditional(exec, false);
      break;
    case 0x59:
      break;  // EIF
    case 0x1C:
      Jump(exec, args[0]);
      break;  // JMPR
    case 0x78:
      if (args[1]) Jump(exec, args[0]);
      break;  // JROT
    case 0x79:
      if (!args[1]) Jump(exec, args[0]);
      break;  // JROF
    case 0x4F:
      exec->error = OB_Err_Debug_OpCode;
      break;  // DEBUG

    // definitions and calls
    case 0x2C:
      Define(exec, static_cast<OB_UInt32>(args[0]), true);
      break;  // FDEF
    case 0x89:
      Define(exec, static_cast<OB_UInt32>(args[0]), false);
      break;  // IDEF
    case 0x2D:
      EndDefinition(exec);
      break;    // ENDF
    case 0x2B:  // CALL
      if (const TT_Def_Record* def = LookUpFunction(exec, static_cast<OB_UInt32>(args[0])))
        Enter(exec, def, 1);
      break;
    case 0x2A:  // LOOPCALL
      if (const TT_Def_Record* def = LookUpFunction(exec, static_cast<OB_UInt32>(args[1])))
        if (args[0] > 0) Enter(exec, def, args[0]);
      break;

    default:  // NPUSHB, NPUSHW, PUSHB[k], PUSHW[k]
      Push(exec, op);
      break;
  }
}

}  // namespace tt

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
