// Shared set-up of the "sfnt" tests: a library with the module and the test driver.
#ifndef OMBREL_TESTS_SFNT_SFNT_TEST_COMMON_H
#define OMBREL_TESTS_SFNT_SFNT_TEST_COMMON_H

#include <gtest/gtest.h>

#include "engine/obconfig.h"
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

  obtest::TestLibrary lib_;
};

}  // namespace sfnttest

#endif
