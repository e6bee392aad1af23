// Allocation routines of the memory object.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "engine/memory.h"
#include "support/test_memory.h"

namespace {

TEST(Memory, AllocRawSizes) {
  obtest::TestMemory mem;
  struct Case {
    OB_Int32 size;
    bool block;
    OB_Error error;
  } cases[] = {{0, false, 0}, {-1, false, OB_Err_Invalid_Argument}, {16, true, 0}};
  for (const Case& c : cases) {
    OB_Error error = -1;
    void* p = OB_Memory_AllocRaw(mem.memory(), c.size, &error);
    EXPECT_EQ(p != nullptr, c.block) << c.size;
    EXPECT_EQ(error, c.error) << c.size;
    OB_Memory_Free(mem.memory(), p);
  }
}

TEST(Memory, AllocFailureIsOutOfMemory) {
  obtest::TestMemory mem;
  mem.FailNth(1);
  OB_Error error = 0;
  EXPECT_EQ(OB_Memory_AllocZeroed(mem.memory(), 8, &error), nullptr);
  EXPECT_EQ(error, OB_Err_Out_Of_Memory);
}

TEST(Memory, ResizeArrayKeepsAndZeroes) {
  obtest::TestMemory mem;
  OB_Error error = 0;
  auto* p =
      static_cast<unsigned char*>(OB_Memory_ResizeArray(mem.memory(), 8, 0, 3, nullptr, &error));
  ASSERT_EQ(error, 0);
  memset(p, 0xAB, 24);
  p = static_cast<unsigned char*>(OB_Memory_ResizeArray(mem.memory(), 8, 3, 5, p, &error));
  ASSERT_EQ(error, 0);
  for (int i = 0; i < 24; i++) EXPECT_EQ(p[i], 0xAB);
  for (int i = 24; i < 40; i++) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(OB_Memory_ResizeArray(mem.memory(), 8, 5, 0, p, &error), nullptr);
  EXPECT_EQ(error, 0);
}

TEST(Memory, ResizeArrayLimits) {
  obtest::TestMemory mem;
  OB_Error error = 0;
  int marker = 0;
  EXPECT_EQ(OB_Memory_ResizeArrayRaw(mem.memory(), 0x8000, 1, 0x10000, &marker, &error), &marker);
  EXPECT_EQ(error, OB_Err_Array_Too_Large);
  EXPECT_EQ(OB_Memory_ResizeArrayRaw(mem.memory(), 4, -1, 2, &marker, &error), &marker);
  EXPECT_EQ(error, OB_Err_Invalid_Argument);
  // A failed enlargement leaves the old block valid and returned.
  void* p = OB_Memory_ResizeArray(mem.memory(), 4, 0, 2, nullptr, &error);
  mem.FailNth(1);
  EXPECT_EQ(OB_Memory_ResizeArray(mem.memory(), 4, 2, 4, p, &error), p);
  EXPECT_EQ(error, OB_Err_Out_Of_Memory);
  OB_Memory_Free(mem.memory(), p);
}

TEST(Memory, StringCopyBounded) {
  struct Case {
    const char* source;
    OB_Int32 size;
    const char* expect;
    int truncated;
  } cases[] = {{"abc", 3, "ab", 1}, {"abc", 4, "abc", 0}, {"abc", 1, "", 1}, {"", 1, "", 0}};
  for (const Case& c : cases) {
    char buf[8];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(OB_String_CopyBounded(buf, c.source, c.size), c.truncated);
    EXPECT_STREQ(buf, c.expect);
  }
  // No room at all: nothing is written, not even a terminator.
  char one = 'x';
  EXPECT_EQ(OB_String_CopyBounded(&one, "abc", 0), 1);
  EXPECT_EQ(one, 'x');
}

TEST(Memory, CopyStringAndBlock) {
  obtest::TestMemory mem;
  OB_Error error = -1;
  EXPECT_EQ(OB_Memory_CopyString(mem.memory(), nullptr, &error), nullptr);
  EXPECT_EQ(error, 0);
  char* s = OB_Memory_CopyString(mem.memory(), "name", &error);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "name");
  OB_Memory_Free(mem.memory(), s);
}

// A memory object whose blocks come back filled with 0xCD, so that tests see
// which routines clear memory and which leave it as the host gave it.
struct PoisonMemory {
  OB_MemoryRec_ rec;
  long live = 0;
  static PoisonMemory* Self(OB_Memory m) { return reinterpret_cast<PoisonMemory*>(m); }
  static void* Alloc(OB_Memory m, OB_Int32 size) {
    void* p = malloc(static_cast<size_t>(size));
    memset(p, 0xCD, static_cast<size_t>(size));
    Self(m)->live++;
    return p;
  }
  static void* Realloc(OB_Memory m, OB_Int32 cur_size, OB_Int32 new_size, void* block) {
    void* p = Alloc(m, new_size);
    memcpy(p, block, static_cast<size_t>(cur_size < new_size ? cur_size : new_size));
    Free(m, block);
    return p;
  }
  static void Free(OB_Memory m, void* block) {
    Self(m)->live--;
    free(block);
  }
  PoisonMemory() : rec{this, Alloc, Free, Realloc} {}
  ~PoisonMemory() { EXPECT_EQ(live, 0); }
};

bool AllBytes(const void* block, size_t size, unsigned char value) {
  const unsigned char* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; i++)
    if (p[i] != value) return false;
  return true;
}

TEST(Memory, WhichRoutinesClear) {
  PoisonMemory mem;
  OB_Memory m = &mem.rec;
  OB_Error error = -1;
  void* raw = OB_Memory_AllocRaw(m, 16, &error);
  EXPECT_TRUE(AllBytes(raw, 16, 0xCD));  // not cleared
  void* zeroed = OB_Memory_AllocZeroed(m, 16, &error);
  EXPECT_TRUE(AllBytes(zeroed, 16, 0));
  // Growing from 0 items is a zero-filled allocation, even through the raw variant;
  // growing a live array through the raw variant leaves the new items as they come.
  int marker = 0;
  void* arr = OB_Memory_ResizeArrayRaw(m, 4, 0, 4, &marker, &error);
  ASSERT_EQ(error, 0);
  EXPECT_NE(arr, &marker);
  EXPECT_TRUE(AllBytes(arr, 16, 0));
  arr = OB_Memory_ResizeArrayRaw(m, 4, 4, 8, arr, &error);
  EXPECT_TRUE(AllBytes(arr, 16, 0));
  EXPECT_TRUE(AllBytes(static_cast<char*>(arr) + 16, 16, 0xCD));
  // A copy of a null source is allocated but not written.
  void* copy = OB_Memory_CopyBlock(m, nullptr, 8, &error);
  EXPECT_TRUE(AllBytes(copy, 8, 0xCD));
  for (void* p : {raw, zeroed, arr, copy}) OB_Memory_Free(m, p);
  OB_Memory_Free(m, nullptr);
}

}  // namespace
