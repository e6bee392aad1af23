// Test host memory object: counts live blocks and can fail the N-th allocation,
// so that tests can sweep every allocation of a road for error unwinding.
#ifndef OMBREL_TESTS_SUPPORT_TEST_MEMORY_H
#define OMBREL_TESTS_SUPPORT_TEST_MEMORY_H

#include "ombrel/module.h"

namespace obtest {

struct TestMemory {
  OB_MemoryRec_ rec;  // must stay first: the engine sees only this
  long fail_at = 0;   // allocation number that fails (1-based), 0 = never
  long calls = 0;     // allocations and reallocations so far
  long live = 0;      // blocks handed out and not yet freed
  long failures = 0;  // how many requests were refused

  TestMemory();
  ~TestMemory();
  OB_Memory memory() { return &rec; }
  // Fails the n-th request counted from now (1 = the next one); 0 disables.
  void FailNth(long n) { fail_at = n ? calls + n : 0; }
};

// A library bound to a TestMemory; destroyed (with its modules) on scope exit.
struct TestLibrary {
  TestMemory mem;
  OB_Library library = nullptr;
  TestLibrary();
  ~TestLibrary();
};

}  // namespace obtest

#endif
