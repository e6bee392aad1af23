// The growable table of byte strings: growth steps, relocation of elements and of
// a source inside the block, bad arguments, double release and refused memory.
#include <gtest/gtest.h>
#include <string.h>

#include "psaux/psaux_internal.h"
#include "support/test_memory.h"

namespace {

class TableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    table_.funcs.free(&table_);
    EXPECT_EQ(mem_.live, 0);
  }
  obtest::TestMemory mem_;
  PS_GrowTableRec table_ = {};
};

std::string Element(const PS_GrowTableRec& t, int i) {
  return std::string(reinterpret_cast<const char*>(t.elements[i]), t.lengths[i]);
}

TEST_F(TableTest, GrowsByQuartersAndRelocates) {
  ASSERT_EQ(PS_Table_Funcs.create(&table_, 4, mem_.memory()), 0);
  EXPECT_EQ(table_.init, PS_GROWTABLE_INITIALISED);
  EXPECT_EQ(table_.capacity, 0u);
  ASSERT_EQ(table_.funcs.append(&table_, 0, "0123456789", 10), 0);
  EXPECT_EQ(table_.capacity, 1024u);

  // 1024 -> 2048 (1024 + 256 + 1024 = 2304, rounded down to 1 KiB) -> 3072 (3584).
  std::string big(2000, 'x');
  ASSERT_EQ(table_.funcs.append(&table_, 1, big.data(), 2000), 0);
  EXPECT_EQ(table_.capacity, 2048u);
  ASSERT_EQ(table_.funcs.append(&table_, 2, big.data(), 1000), 0);
  EXPECT_EQ(table_.capacity, 3072u);
  EXPECT_EQ(Element(table_, 0), "0123456789");
  EXPECT_EQ(table_.elements[3], nullptr);

  // A source inside the block, across a growth, copies the right bytes.
  const OB_Byte* inside = table_.elements[0] + 2;
  std::string more(4000, 'y');
  ASSERT_EQ(table_.funcs.append(&table_, 3, more.data(), 61), 0);  // 3071 of 3072 used
  ASSERT_EQ(table_.funcs.append(&table_, 3, inside, 5), 0);
  EXPECT_GT(table_.capacity, 3072u);
  EXPECT_EQ(Element(table_, 3), "23456");
  ASSERT_EQ(table_.funcs.append(&table_, 1, more.data(), 4000), 0);
  ASSERT_EQ(table_.funcs.append(&table_, 2, table_.elements[0], 4), 0);
  EXPECT_EQ(Element(table_, 2), "0123");
  EXPECT_EQ(Element(table_, 0), "0123456789");

  table_.funcs.compact(&table_);
  EXPECT_EQ(table_.capacity, table_.cursor);
  EXPECT_EQ(Element(table_, 3), "23456");
}

TEST_F(TableTest, BadArgumentsAndRefusedMemory) {
  ASSERT_EQ(PS_Table_Funcs.create(&table_, 2, mem_.memory()), 0);
  EXPECT_EQ(table_.funcs.append(&table_, -1, "a", 1), OB_Err_Invalid_Argument);
  EXPECT_EQ(table_.funcs.append(&table_, 2, "a", 1), OB_Err_Invalid_Argument);
  EXPECT_EQ(table_.funcs.append(&table_, 0, "a", -1), OB_Err_Invalid_Argument);
  mem_.FailNth(1);
  EXPECT_EQ(table_.funcs.append(&table_, 0, "abc", 3), OB_Err_Out_Of_Memory);
  mem_.FailNth(0);
  EXPECT_EQ(table_.block, nullptr);  // unchanged, and usable
  EXPECT_EQ(table_.funcs.append(&table_, 0, "abc", 3), 0);
  EXPECT_EQ(Element(table_, 0), "abc");
  mem_.FailNth(1);
  table_.funcs.compact(&table_);  // refused: the table stays as it was
  mem_.FailNth(0);
  EXPECT_EQ(table_.capacity, 1024u);
  EXPECT_EQ(Element(table_, 0), "abc");
}

TEST_F(TableTest, CreateUnwindsAndReleaseIsIdempotent) {
  for (long n = 1; n <= 2; n++) {
    mem_.FailNth(n);
    PS_GrowTableRec t = {};
    EXPECT_EQ(PS_Table_Funcs.create(&t, 8, mem_.memory()), OB_Err_Out_Of_Memory);
    mem_.FailNth(0);
    EXPECT_EQ(mem_.live, 0);
    EXPECT_NE(t.init, PS_GROWTABLE_INITIALISED);
  }
  // Never created: release does nothing.
  PS_GrowTableRec never = {};
  never.elements = reinterpret_cast<OB_Byte**>(&never);  // not a block: must not be freed
  PS_Table_Funcs.free(&never);
  ASSERT_EQ(PS_Table_Funcs.create(&table_, 1, mem_.memory()), 0);
  table_.funcs.free(&table_);
  table_.funcs.free(&table_);
  EXPECT_EQ(mem_.live, 0);
}

}  // namespace
