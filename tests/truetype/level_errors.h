// The interpreter's error numbers as each engine level reports them: the legacy
// level's older scheme, copied from its definition (not from the engine's table).
#ifndef OMBREL_TESTS_TRUETYPE_LEVEL_ERRORS_H
#define OMBREL_TESTS_TRUETYPE_LEVEL_ERRORS_H

#include "engine/build_config.h"
#include "ombrel/errors.h"

namespace tttest {

inline OB_Error Level(OB_Error error) {
  if (!ombrel::build::kLegacy) return error;
  switch (error) {
    case OB_Err_Invalid_Opcode:
      return 0x400;
    case OB_Err_Too_Few_Arguments:
      return 0x401;
    case OB_Err_Stack_Overflow:
      return 0x402;
    case OB_Err_Code_Overflow:
      return 0x403;
    case OB_Err_Bad_Argument:
      return 0x404;
    case OB_Err_Divide_By_Zero:
      return 0x405;
    case OB_Err_Invalid_Reference:
      return 0x408;
    case OB_Err_Debug_OpCode:
      return 0x40B;
    case OB_Err_ENDF_In_Exec_Stream:
      return 0x40C;
    case OB_Err_Nested_DEFS:
      return 0x40E;
    case OB_Err_Invalid_CodeRange:
      return 0x40F;
    case OB_Err_Execution_Too_Long:
      return 0x411;
    case OB_Err_Too_Many_Function_Defs:
      return 0x412;
    case OB_Err_Too_Many_Instruction_Defs:
      return 0x413;
    case OB_Err_Invalid_PPem:
      return 0x442;
    case OB_Err_Could_Not_Find_Context:
      return 0x450;
    default:
      return error;
  }
}

}  // namespace tttest

#endif
