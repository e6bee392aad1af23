// Shared set-up of the "sfnt" tests: a library with the module and the test driver.
#ifndef OMBREL_TESTS_SFNT_SFNT_TEST_COMMON_H
#define OMBREL_TESTS_SFNT_SFNT_TEST_COMMON_H

#include <gtest/gtest.h>

#include <string>

#include "engine/build_config.h"
#include "sfnt/sfnt_builder.h"
#include "sfnt/sfnt_test_face.h"
#include "support/test_memory.h"

namespace sfnttest {

class SfntTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(AddModules(lib_.library), 0); }
  OB_Library library() { return lib_.library; }
  obtest::TestMemory& memory() { return lib_.mem; }

  // Opens data (kept by the caller) as face `index` of a fresh test face.
  OB_Error Open(Face& face, const Bytes& data, OB_Int32 index = 0, OB_Int32 num_params = 0,
                OB_Parameter* params = nullptr) {
    return face.OpenMemory(data.data(), data.size(), index, num_params, params);
  }

  // Fails allocation 1, 2, 3 ... of `open_and_close` in turn. Every refusal must
  // come back as OB_Err_Out_Of_Memory and leave no block behind; the sweep ends with the first run
  // that was refused nothing, which must succeed.
  template <class Run>
  void SweepAllocations(const std::string& what, Run open_and_close) {
    obtest::TestMemory& mem = memory();
    const long live = mem.live;
    for (long n = 1;; n++) {
      const long refused = mem.failures;
      mem.FailNth(n);
      const OB_Error error = open_and_close();
      mem.FailNth(0);
      EXPECT_EQ(mem.live, live) << what << ": blocks left after refusing allocation " << n;
      if (mem.failures == refused) {
        EXPECT_EQ(error, 0) << what << ": nothing refused";
        EXPECT_GT(n, 1) << what << ": the open allocates nothing";
        return;
      }
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << what << ": allocation " << n << " refused";
      if (n == 100000) {
        ADD_FAILURE() << what << ": the sweep does not end";
        return;
      }
    }
  }

  obtest::TestLibrary lib_;
};

}  // namespace sfnttest

#endif
