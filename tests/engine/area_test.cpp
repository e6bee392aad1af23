// Host allocator binding and start-up against the libmerid stand-in: the area
// glue's call sequence (area builds), the persistent binding (libombrel), and the
// version each deliverable's start-up reports. The area id is process-wide and
// created once: CTest runs every test in its own process, and a test that finds
// the area already made (a whole-program run) skips.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/memory.h"
#include "ombrel/errors.h"
#include "ombrel/module.h"
#include "platform/libmerid/merid.h"

namespace {

namespace cfg = ombrel::build;

class AreaTest : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (cfg::kLegacy)
      GTEST_SKIP() << "the legacy level allocates from the C runtime heap";
    if (merid_test_create_calls() > 0 || merid_test_live_blocks() != 0)
      GTEST_SKIP() << "the process already used the host allocator";
    merid_test_reset();
    MACH__checking_level = 0;
    live_ = merid_test_live_blocks();
  }
  void TearDown() override { merid_test_set_create_result(0); }
  long live_ = 0;
};

#if OMBREL_AREA_ALLOCATOR

TEST_F(AreaTest, AreaIsCreatedOnceOnFirstUse) {
  EXPECT_EQ(merid_test_create_calls(), 0);
  const OB_Int32 id = OMBREL_SM_GetOmbrelAreaId();
  EXPECT_GT(id, 0);
  EXPECT_EQ(merid_test_create_calls(), 1);
  EXPECT_STREQ(merid_test_last_area_name(), "OmbrelArea");
  EXPECT_EQ(merid_test_last_area_size(), 0x4000);
  EXPECT_EQ(OMBREL_SM_GetOmbrelAreaId(), id);
  EXPECT_EQ(merid_test_create_calls(), 1);
}

// At checking level 0 a failed area creation yields -2 for good: no retry, and
// every allocation is attempted in area -2.
TEST_F(AreaTest, FailedCreationAtLevelZero) {
  for (int answer : {SM_INVALID_AREA_ID, SM_NULL_AREA_ID}) {
    SCOPED_TRACE(answer);
    EXPECT_EXIT(
        {
          merid_test_set_create_result(answer);
          bool ok = OMBREL_SM_GetOmbrelAreaId() == SM_NULL_AREA_ID;
          ok = ok && OMBREL_SM_GetOmbrelAreaId() == SM_NULL_AREA_ID;
          ok = ok && merid_test_create_calls() == 1;
          merid_test_set_create_result(0);  // the host would now succeed: not asked again
          OB_Memory memory = OB_New_Memory();
          ok = ok && memory && merid_test_last_alloc_area() == SM_NULL_AREA_ID;
          ok = ok && OMBREL_SM_GetOmbrelAreaId() == SM_NULL_AREA_ID;
          ok = ok && merid_test_create_calls() == 1;
          OB_Done_Memory(memory);
          exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// From checking level 1 the glue reports a failed creation and does not return.
TEST_F(AreaTest, FailedCreationAtLevelOneIsFatal) {
  struct Case {
    int answer;
    const char* report;
  } cases[] = {
      {SM_INVALID_AREA_ID, "flat/ombrel_sm_area:62: ombrelAreaId is SM_invalid_area_id"},
      {SM_NULL_AREA_ID, "flat/ombrel_sm_area:52: ombrelAreaId is SM_null_area_id"},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          MACH__checking_level = 1;
          merid_test_set_create_result(c.answer);
          OMBREL_SM_GetOmbrelAreaId();
        },
        c.report);
    EXPECT_DEATH(
        {
          MACH__checking_level = 2;
          merid_test_set_create_result(c.answer);
          OB_Library library = nullptr;
          KZ_OB_Init_Ombrel(&library);
        },
        c.report);
  }
  // The parent process never asked for the area.
  EXPECT_EQ(merid_test_create_calls(), 0);
}

#endif

// Area builds allocate everything in the engine's area, created by the first
// allocation (the memory object itself); libombrel uses the persistent heap and
// creates no area.
TEST_F(AreaTest, MemoryObjectUsesTheHostBinding) {
  auto expect_area = [] {
#if OMBREL_AREA_ALLOCATOR
    EXPECT_EQ(merid_test_last_alloc_area(), OMBREL_SM_GetOmbrelAreaId());
#endif
    EXPECT_EQ(merid_test_create_calls(), OMBREL_AREA_ALLOCATOR ? 1 : 0);
  };
  OB_Memory memory = OB_New_Memory();
  ASSERT_NE(memory, nullptr);
  expect_area();
  EXPECT_EQ(memory->user, nullptr);
  EXPECT_EQ(merid_test_live_blocks(), live_ + 1);

  const long calls = merid_test_alloc_calls();
  OB_Error error = -1;
  void* block = OB_Memory_AllocZeroed(memory, 32, &error);
  ASSERT_EQ(error, 0);
  expect_area();
  block = OB_Memory_ResizeArray(memory, 8, 4, 16, block, &error);
  ASSERT_EQ(error, 0);
  expect_area();
  EXPECT_EQ(merid_test_alloc_calls(), calls + 2);
  EXPECT_EQ(merid_test_live_blocks(), live_ + 2);
  merid_test_fail_nth_alloc(1);
  EXPECT_EQ(OB_Memory_AllocRaw(memory, 8, &error), nullptr);
  EXPECT_EQ(error, OB_Err_Out_Of_Memory);
  OB_Memory_Free(memory, block);
  OB_Done_Memory(memory);
  EXPECT_EQ(merid_test_live_blocks(), live_);
  expect_area();
}

TEST_F(AreaTest, StartUpAndShutDownThroughTheHost) {
  OB_Library library = nullptr;
  ASSERT_EQ(KZ_OB_Init_Ombrel(&library), 0);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(merid_test_create_calls(), OMBREL_AREA_ALLOCATOR ? 1 : 0);
  EXPECT_GE(merid_test_live_blocks(), live_ + 3);  // memory object, library, pool
#if !OMBREL_LEVEL_LEGACY                           // the legacy level has no version export
  OB_Int32 major = 0, minor = 0, patch = 0;
  KZ_OB_Library_Version(library, &major, &minor, &patch);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 3);
  EXPECT_EQ(patch, cfg::kCurrent ? 12 : 4);
#endif
  EXPECT_EQ(KZ_OB_Done_Ombrel(library), 0);
  EXPECT_EQ(merid_test_live_blocks(), live_);
  EXPECT_EQ(KZ_OB_Done_Ombrel(nullptr), 0);
}

TEST_F(AreaTest, StartUpFailures) {
  OB_Library library = nullptr;
  // No memory object: 7.
  merid_test_fail_nth_alloc(1);
  EXPECT_EQ(KZ_OB_Init_Ombrel(&library), OB_Err_Unimplemented_Feature);
  // The library record, then its pool: out of memory, and the memory object goes.
  for (long n = 2; n <= 3; n++) {
    merid_test_fail_nth_alloc(n);
    EXPECT_EQ(KZ_OB_Init_Ombrel(&library), OB_Err_Out_Of_Memory) << n;
    EXPECT_EQ(merid_test_live_blocks(), live_) << n;
  }
  merid_test_fail_nth_alloc(0);
}

}  // namespace
