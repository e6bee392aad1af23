// Validator frame: a failed check deep in a walk returns its stored error from
// the starting point, and nothing after it runs.
#include <setjmp.h>

#include <gtest/gtest.h>

#include "engine/memory.h"
#include "engine/validator.h"
#include "ombrel/errors.h"
#include "support/test_memory.h"

namespace {

// A validator extended as validating code does: allocations made on the way are
// kept in the record so that the starting point can free them.
struct WalkValidator {
  OB_ValidatorRec root;
  OB_Memory memory;
  void* scratch;
  int checks_run;
  int fail_depth;  // depth at which the walk fails, -1 never
  OB_Error fail_error;
};

void Walk(WalkValidator* v, int depth) {
  v->checks_run++;
  if (depth == 2 && !v->scratch) {
    OB_Error error = 0;
    v->scratch = OB_Memory_AllocZeroed(v->memory, 64, &error);
  }
  if (depth == v->fail_depth) OB_Validator_Fail(&v->root, v->fail_error);
  if (depth < 8) Walk(v, depth + 1);
  v->checks_run++;
}

OB_Error RunWalk(OB_Validator valid, void* data) {
  Walk(reinterpret_cast<WalkValidator*>(valid), 0);
  return (*static_cast<OB_Error*>(data));
}

TEST(Validator, ExitReturnsTheStoredError) {
  struct Case {
    int fail_depth;
    OB_Error fail_error;
    OB_Error check_result;  // what the check returns when it gets to the end
    OB_Error expect;
    int checks_run;
  } cases[] = {
      {-1, 0, 0, 0, 18},                                        // every check passes
      {-1, 0, OB_Err_Invalid_Table, OB_Err_Invalid_Table, 18},  // the check's own answer
      {0, OB_Err_Invalid_Offset, 0, OB_Err_Invalid_Offset, 1},  // the first check fails
      {6, OB_Err_Invalid_Table, 0, OB_Err_Invalid_Table, 7},    // deep inside the walk
      {8, OB_Err_Invalid_Glyph_Index, 0, OB_Err_Invalid_Glyph_Index, 9},
  };
  static const OB_Byte table[16] = {};
  for (const Case& c : cases) {
    obtest::TestMemory mem;
    WalkValidator v = {};
    v.memory = mem.memory();
    v.fail_depth = c.fail_depth;
    v.fail_error = c.fail_error;
    v.root.error = OB_Err_Invalid_Argument;  // left over from an earlier use
    OB_Validator_Setup(&v.root, table, table + sizeof table, OB_VALIDATE_DEFAULT);
    EXPECT_EQ(v.root.base, table);
    EXPECT_EQ(v.root.limit, table + sizeof table);
    EXPECT_EQ(v.root.level, 0u);
    EXPECT_EQ(v.root.error, 0);
    OB_Error check_result = c.check_result;
    EXPECT_EQ(OB_Validator_Run(&v.root, RunWalk, &check_result), c.expect) << c.fail_depth;
    EXPECT_EQ(v.checks_run, c.checks_run) << c.fail_depth;
    EXPECT_EQ(v.root.error, c.fail_error) << c.fail_depth;
    OB_Memory_Free(mem.memory(), v.scratch);  // reachable after the jump
  }
}

TEST(Validator, CallerArmedJumpBuffer) {
  // A starting point may arm the jump buffer itself right after the set-up.
  static const OB_Byte table[4] = {};
  WalkValidator v = {};
  v.fail_depth = 3;
  v.fail_error = OB_Err_Invalid_Offset;
  obtest::TestMemory mem;
  v.memory = mem.memory();
  OB_Validator_Setup(&v.root, table, table + 4, 0);
  OB_Error result;
  if (setjmp(v.root.jump_buffer) == 0) {
    Walk(&v, 0);
    result = 0;
  } else {
    result = v.root.error;
  }
  EXPECT_EQ(result, OB_Err_Invalid_Offset);
  EXPECT_EQ(v.checks_run, 4);
  OB_Memory_Free(mem.memory(), v.scratch);
}

}  // namespace
