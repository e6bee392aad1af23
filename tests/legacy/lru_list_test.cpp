// The legacy LRU lists against a small model: the maximum holds, a hit does not
// move its element, a full list recycles the element created first, failing
// inits leave nothing behind, and recycled nodes reach the class cleared.
#include <stdint.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "ombrel/errors.h"
#include "ombrel/legacy_cache.h"
#include "support/test_memory.h"

namespace {

#if OMBREL_LEVEL_LEGACY

using obtest::TestMemory;

// Counts the class's calls; keys are small integers cast to pointers, the data
// of an element is the key plus a marker so that stale data is visible.
struct Tally {
  int inits = 0;
  int dones = 0;
  int flushes = 0;
  int stale_data = 0;        // init or flush met a node whose data was not cleared
  intptr_t fail_key = -1;    // init of this key fails
  bool flush_fails = false;  // every flush fails
};

constexpr intptr_t kMarker = 0x1000;

Tally* TallyOf(OB_Lru lru) { return static_cast<Tally*>(lru->user_data); }
intptr_t KeyOf(OB_LruNode node) { return reinterpret_cast<intptr_t>(node->key); }

OB_Error CountingInit(OB_Lru lru, OB_LruNode node) {
  Tally* tally = TallyOf(lru);
  if (node->root.data) tally->stale_data++;
  if (KeyOf(node) == tally->fail_key) return OB_Err_Out_Of_Memory;
  tally->inits++;
  node->root.data = reinterpret_cast<void*>(KeyOf(node) + kMarker);
  return OB_Err_Ok;
}

void CountingDone(OB_Lru lru, OB_LruNode node) {
  TallyOf(lru)->dones++;
  node->root.data = nullptr;
}

OB_Error CountingFlush(OB_Lru lru, OB_LruNode node, OB_LruKey key) {
  Tally* tally = TallyOf(lru);
  tally->flushes++;
  if (tally->flush_fails) return OB_Err_Invalid_Argument;
  node->key = key;
  node->root.data = reinterpret_cast<void*>(KeyOf(node) + kMarker);
  return OB_Err_Ok;
}

const OB_Lru_Class kPlainClass = {sizeof(OB_LruRec), CountingInit, CountingDone, nullptr, nullptr};
const OB_Lru_Class kFlushClass = {sizeof(OB_LruRec), CountingInit, CountingDone, CountingFlush,
                                  nullptr};

OB_LruKey Key(intptr_t k) { return reinterpret_cast<OB_LruKey>(k); }

std::vector<intptr_t> Elements(OB_Lru lru) {
  std::vector<intptr_t> keys;
  for (OB_ListNode n = lru->elements.head; n; n = n->next)
    keys.push_back(KeyOf(reinterpret_cast<OB_LruNode>(n)));
  return keys;
}

// The model: keys newest first; a miss inserts at the head, evicting the tail
// when full; a hit changes nothing.
struct Model {
  std::deque<intptr_t> keys;
  size_t max;
  void Lookup(intptr_t k) {
    if (std::find(keys.begin(), keys.end(), k) != keys.end()) return;
    if (keys.size() == max) keys.pop_back();
    keys.push_front(k);
  }
};

struct Variant {
  const OB_Lru_Class* clazz;
  bool prealloc;
};

void PrintTo(const Variant& v, std::ostream* os) {
  *os << (v.clazz->flush_element ? "flush" : "no flush") << (v.prealloc ? ", preallocated" : "");
}

class LruModel : public ::testing::TestWithParam<Variant> {};

TEST_P(LruModel, RandomLookupsFollowTheModel) {
  for (OB_UInt32 max : {1u, 2u, 5u}) {
    TestMemory mem;
    Tally tally;
    OB_Lru lru = nullptr;
    ASSERT_EQ(OB_Lru_New(GetParam().clazz, max, &tally, mem.memory(), GetParam().prealloc, &lru),
              0);
    Model model{{}, max};
    std::mt19937 rng(max);
    for (int step = 0; step < 400; step++) {
      const intptr_t k = static_cast<intptr_t>(rng() % 9);
      void* object = nullptr;
      ASSERT_EQ(OB_Lru_Lookup(lru, Key(k), &object), 0);
      EXPECT_EQ(object, reinterpret_cast<void*>(k + kMarker));
      model.Lookup(k);
      ASSERT_EQ(Elements(lru), std::vector<intptr_t>(model.keys.begin(), model.keys.end()))
          << "step " << step;
      ASSERT_EQ(lru->num_elements, model.keys.size());
    }
    EXPECT_EQ(tally.stale_data, 0);
    OB_Lru_Done(lru);
    EXPECT_EQ(tally.inits, tally.dones) << "every element made is finished once";
    EXPECT_EQ(mem.live, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, LruModel,
                         ::testing::Values(Variant{&kPlainClass, true},
                                           Variant{&kPlainClass, false},
                                           Variant{&kFlushClass, true},
                                           Variant{&kFlushClass, false}));

TEST(LruList, HitsDoNotMoveSoTheFirstCreatedIsRecycled) {
  TestMemory mem;
  Tally tally;
  OB_Lru lru = nullptr;
  ASSERT_EQ(OB_Lru_New(&kPlainClass, 2, &tally, mem.memory(), 1, &lru), 0);
  void* object = nullptr;
  ASSERT_EQ(OB_Lru_Lookup(lru, Key(1), &object), 0);
  ASSERT_EQ(OB_Lru_Lookup(lru, Key(2), &object), 0);
  ASSERT_EQ(OB_Lru_Lookup(lru, Key(1), &object), 0);  // most recently used, not moved
  ASSERT_EQ(OB_Lru_Lookup(lru, Key(3), &object), 0);
  EXPECT_EQ(Elements(lru), (std::vector<intptr_t>{3, 2}));
  EXPECT_EQ(tally.dones, 1);
  OB_Lru_Done(lru);
  EXPECT_EQ(mem.live, 0);
}

TEST(LruList, FailingInitsLeaveNoElement) {
  for (const Variant v :
       {Variant{&kPlainClass, true}, Variant{&kPlainClass, false}, Variant{&kFlushClass, true}}) {
    TestMemory mem;
    Tally tally;
    OB_Lru lru = nullptr;
    ASSERT_EQ(OB_Lru_New(v.clazz, 2, &tally, mem.memory(), v.prealloc, &lru), 0);
    OB_LruNode node = reinterpret_cast<OB_LruNode>(1);
    tally.fail_key = 7;
    // Not full: the node stays free (or is freed).
    EXPECT_EQ(OB_Lru_Lookup_Node(lru, Key(7), &node), OB_Err_Out_Of_Memory);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(lru->num_elements, 0u);
    ASSERT_EQ(OB_Lru_Lookup_Node(lru, Key(1), &node), 0);
    ASSERT_EQ(OB_Lru_Lookup_Node(lru, Key(2), &node), 0);
    // Full: the recycled tail is dropped when its new init (or flush) fails.
    tally.flush_fails = true;
    EXPECT_NE(OB_Lru_Lookup_Node(lru, Key(7), &node), 0);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(Elements(lru), (std::vector<intptr_t>{2}));
    EXPECT_EQ(lru->num_elements, 1u);
    // The dropped node serves again, cleared.
    tally.fail_key = -1;
    tally.flush_fails = false;
    ASSERT_EQ(OB_Lru_Lookup_Node(lru, Key(4), &node), 0);
    EXPECT_EQ(Elements(lru), (std::vector<intptr_t>{4, 2}));
    EXPECT_EQ(tally.stale_data, 0);
    OB_Lru_Done(lru);
    EXPECT_EQ(mem.live, 0);
  }
}

TEST(LruList, RemovalsResetAndNodeReuse) {
  TestMemory mem;
  Tally tally;
  OB_Lru lru = nullptr;
  ASSERT_EQ(OB_Lru_New(&kPlainClass, 4, &tally, mem.memory(), 1, &lru), 0);
  OB_LruNode node = nullptr;
  for (intptr_t k = 1; k <= 4; k++) ASSERT_EQ(OB_Lru_Lookup_Node(lru, Key(k), &node), 0);
  // Even keys go; the walk survives removing the node it stands on.
  OB_Lru_Remove_Selection(
      lru, [](OB_Lru, OB_LruNode n, void*) -> OB_Bool { return KeyOf(n) % 2 == 0; }, nullptr);
  EXPECT_EQ(Elements(lru), (std::vector<intptr_t>{3, 1}));
  OB_Lru_Remove_Node(lru, reinterpret_cast<OB_LruNode>(lru->elements.head));
  EXPECT_EQ(Elements(lru), (std::vector<intptr_t>{1}));
  EXPECT_EQ(tally.dones, 3);
  // Freed nodes come back with no data of their previous element.
  for (intptr_t k = 5; k <= 7; k++) ASSERT_EQ(OB_Lru_Lookup_Node(lru, Key(k), &node), 0);
  EXPECT_EQ(tally.stale_data, 0);
  EXPECT_EQ(lru->num_elements, 4u);
  OB_Lru_Reset(lru);
  EXPECT_EQ(lru->num_elements, 0u);
  EXPECT_EQ(tally.dones, 7);
  int free_nodes = 0;
  for (OB_ListNode n = lru->free_nodes.head; n; n = n->next) free_nodes++;
  EXPECT_EQ(free_nodes, 4);
  ASSERT_EQ(OB_Lru_Lookup_Node(lru, Key(9), &node), 0);
  EXPECT_EQ(node, &lru->nodes[0]) << "the free list is rebuilt in array order";
  // Null and empty arguments do nothing.
  OB_Lru_Remove_Node(nullptr, node);
  OB_Lru_Remove_Node(lru, nullptr);
  OB_Lru_Remove_Selection(lru, nullptr, nullptr);
  OB_Lru_Reset(nullptr);
  OB_Lru_Done(nullptr);
  OB_Lru_Done(lru);
  EXPECT_EQ(mem.live, 0);
}

TEST(LruList, ArgumentsAndLimits) {
  TestMemory mem;
  Tally tally;
  OB_Lru lru = reinterpret_cast<OB_Lru>(1);
  EXPECT_EQ(OB_Lru_New(&kPlainClass, 2, &tally, mem.memory(), 1, nullptr), OB_Err_Invalid_Argument);
  // A list that can hold nothing is refused rather than failing on its first miss.
  EXPECT_EQ(OB_Lru_New(&kPlainClass, 0, &tally, mem.memory(), 1, &lru), OB_Err_Invalid_Argument);
  EXPECT_EQ(lru, nullptr);
  EXPECT_EQ(OB_Lru_New(&kPlainClass, 0, &tally, mem.memory(), 0, &lru), OB_Err_Invalid_Argument);
  // Node arrays whose byte size does not fit 32 bits (16 bytes a node).
  for (OB_UInt32 max : {0x10000000u, 0x10000001u, 0xFFFFFFFFu, 0x80000000u}) {
    EXPECT_EQ(OB_Lru_New(&kPlainClass, max, &tally, mem.memory(), 1, &lru), OB_Err_Array_Too_Large)
        << max;
    EXPECT_EQ(lru, nullptr);
  }
  EXPECT_EQ(mem.live, 0);
  // Allocation failures free the record.
  for (long n = 1; n <= 2; n++) {
    mem.FailNth(n);
    EXPECT_EQ(OB_Lru_New(&kPlainClass, 3, &tally, mem.memory(), 1, &lru), OB_Err_Out_Of_Memory);
    mem.FailNth(0);
    EXPECT_EQ(mem.live, 0);
  }

  ASSERT_EQ(OB_Lru_New(&kPlainClass, 3, &tally, mem.memory(), 1, &lru), 0);
  OB_LruNode node = nullptr;
  void* object = nullptr;
  EXPECT_EQ(OB_Lru_Lookup_Node(nullptr, Key(1), &node), OB_Err_Invalid_Argument);
  EXPECT_EQ(OB_Lru_Lookup_Node(lru, Key(1), nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(OB_Lru_Lookup(lru, Key(1), nullptr), OB_Err_Invalid_Argument);
  // A null key (a host's face id 0) is a key like any other.
  ASSERT_EQ(OB_Lru_Lookup(lru, Key(0), &object), 0);
  EXPECT_EQ(object, reinterpret_cast<void*>(kMarker));
  ASSERT_EQ(OB_Lru_Lookup(lru, Key(0), &object), 0);
  EXPECT_EQ(tally.inits, 1);
  OB_Lru_Done(lru);
  EXPECT_EQ(mem.live, 0);
}

#endif

}  // namespace
