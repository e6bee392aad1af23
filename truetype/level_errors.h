// Error numbers of the "truetype" driver and its interpreter at each engine level:
// the legacy level numbers them in an older scheme, from 0x400.
#ifndef OMBREL_TRUETYPE_LEVEL_ERRORS_H
#define OMBREL_TRUETYPE_LEVEL_ERRORS_H

#include "engine/build_config.h"
#include "ombrel/errors.h"

namespace tt {

struct LegacyErrorNumber {
  OB_Error current;
  OB_Error legacy;
};

// The one table of the older numbers; errors not listed keep their number.
inline constexpr LegacyErrorNumber kLegacyErrorNumbers[] = {
    {OB_Err_Invalid_Opcode, 0x400},         {OB_Err_Too_Few_Arguments, 0x401},
    {OB_Err_Stack_Overflow, 0x402},         {OB_Err_Code_Overflow, 0x403},
    {OB_Err_Bad_Argument, 0x404},           {OB_Err_Divide_By_Zero, 0x405},
    {OB_Err_Invalid_Reference, 0x408},      {OB_Err_Debug_OpCode, 0x40B},
    {OB_Err_ENDF_In_Exec_Stream, 0x40C},    {OB_Err_Nested_DEFS, 0x40E},
    {OB_Err_Invalid_CodeRange, 0x40F},      {OB_Err_Execution_Too_Long, 0x411},
    {OB_Err_Too_Many_Function_Defs, 0x412}, {OB_Err_Too_Many_Instruction_Defs, 0x413},
    {OB_Err_Invalid_PPem, 0x442},           {OB_Err_Could_Not_Find_Context, 0x450},
};

// The number of an error at the engine level being built. Numbers already in the
// older scheme are not in the table's first column, so they stay as they are.
constexpr OB_Error LevelError(OB_Error error) {
  if constexpr (ombrel::build::kLegacy) {
    for (const LegacyErrorNumber& row : kLegacyErrorNumbers)
      if (row.current == error) return row.legacy;
  }
  return error;
}

}  // namespace tt

#endif
