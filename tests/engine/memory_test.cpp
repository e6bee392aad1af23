// Allocation routines of the memory object.
#include <string.h>

#include <gtest/gtest.h>

#include "engine/obmem.h"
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
  auto* p = static_cast<unsigned char*>(
      OB_Memory_ResizeArray(mem.memory(), 8, 0, 3, nullptr, &error));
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

}  // namespace
