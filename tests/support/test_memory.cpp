/*
 * Implements a malloc-backed allocator for the engine that counts requests and live blocks,
 * refuses the one request chosen through FailNth, and reports a test failure if blocks remain when
 * it is destroyed.
 */
#include "support/test_memory.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace obtest {
namespace {

TestMemory* Self(OB_Memory m) { return reinterpret_cast<TestMemory*>(m); }

bool Refuse(TestMemory* t) {
  t->calls++;
  if (t->fail_at && t->calls == t->fail_at) {
    t->failures++;
    return true;
  }
  return false;
}

void* Alloc(OB_Memory m, OB_Int32 size) {
  TestMemory* t = Self(m);
  if (Refuse(t)) return nullptr;
  void* p = malloc(static_cast<size_t>(size));
  if (p) t->live++;
  return p;
}

void Free(OB_Memory m, void* block) {
  if (!block) return;
  Self(m)->live--;
  free(block);
}

void* Realloc(OB_Memory m, OB_Int32, OB_Int32 new_size, void* block) {
  TestMemory* t = Self(m);
  if (Refuse(t)) return nullptr;
  if (!block) {
    void* p = malloc(static_cast<size_t>(new_size));
    if (p) t->live++;
    return p;
  }
  // A resized block still counts as one, so live stays unchanged.
  return realloc(block, static_cast<size_t>(new_size));
}

}  // namespace

TestMemory::TestMemory() {
  rec.user = this;
  rec.alloc = Alloc;
  rec.free = Free;
  rec.realloc = Realloc;
}

TestMemory::~TestMemory() { EXPECT_EQ(live, 0) << "blocks leaked by the engine"; }

TestLibrary::TestLibrary() { EXPECT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0); }

TestLibrary::~TestLibrary() {
  // This body runs before the member mem is destroyed, so the library's blocks are released ahead
  // of the leak check.
  if (library) KZ_OB_Done_Library(library);
}

}  // namespace obtest
