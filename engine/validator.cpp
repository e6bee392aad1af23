// Table-validation state: set-up, the failure exit and the starting point.
#include "engine/validator.h"

#include "ombrel/errors.h"

void OB_Validator_Setup(OB_Validator valid, const OB_Byte* base, const OB_Byte* limit,
                        OB_UInt32 level) {
  valid->base = base;
  valid->limit = limit;
  valid->level = level;
  valid->error = OB_Err_Ok;
}

void OB_Validator_Fail(OB_Validator valid, OB_Error error) {
  // Stored before the jump, because OB_Validator_Run reads it once setjmp returns again.
  valid->error = error;
  longjmp(valid->jump_buffer, 1);
}

OB_Error OB_Validator_Run(OB_Validator valid, OB_Validator_CheckFunc check, void* data) {
  // The first pass yields 0 and goes on to the check; the jump comes back here with 1.
  if (setjmp(valid->jump_buffer) != 0) return valid->error;
  OB_Error error = check(valid, data);
  return error ? error : valid->error;
}
