// Table-validation state. A failed check stores its error and jumps straight back
// to the point that started the validation.
#ifndef OMBREL_ENGINE_VALIDATOR_H
#define OMBREL_ENGINE_VALIDATOR_H

#include <setjmp.h>

#include "ombrel/types.h"

/* Validation level: every validation runs at the default level. */
enum { OB_VALIDATE_DEFAULT = 0 };

/* Validating code extends this record with its own fields after these. */
typedef struct OB_ValidatorRec_ {
  const OB_Byte* base;  /* first byte of the data to validate */
  const OB_Byte* limit; /* one past the last byte */
  OB_UInt32 level;
  OB_Error error; /* 0 while no check failed */
  jmp_buf jump_buffer;
} OB_ValidatorRec;
typedef struct OB_ValidatorRec_* OB_Validator;

/* Between the set-up and a failure only plain-data frames may be live: the jump
   runs no destructors. Memory allocated on the way must be reachable from the
   starting point (keep it in the extended record) so that it can be freed. */

/* Stores base, limit and level and clears the error. The caller then arms the jump
   buffer with setjmp, or lets OB_Validator_Run do it. */
void OB_Validator_Setup(OB_Validator valid, const OB_Byte* base, const OB_Byte* limit,
                        OB_UInt32 level);
/* Stores error and jumps back to the starting point (setjmp returns 1). */
[[noreturn]] void OB_Validator_Fail(OB_Validator valid, OB_Error error);

/* Starting point: arms the jump buffer and runs check(valid, data). Returns the error
   a failing check stored, else what check returned (0 when every check passed). */
typedef OB_Error (*OB_Validator_CheckFunc)(OB_Validator valid, void* data);
OB_Error OB_Validator_Run(OB_Validator valid, OB_Validator_CheckFunc check, void* data);

#endif
